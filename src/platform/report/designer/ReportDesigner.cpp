#include "ReportDesigner.h"

#include "DesignerProperties.h"
#include "DesignerScene.h"
#include "platform/report/preview/ReportPreview.h"
#include "platform/report/model/TemplateXml.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <cmath>

namespace report {

QString bandTypeCaption(Band::Type type)
{
    switch (type) {
    case Band::ReportTitle: return QStringLiteral("Заголовок отчёта");
    case Band::PageHeader: return QStringLiteral("Верхний колонтитул");
    case Band::ColumnHeader: return QStringLiteral("Заголовок колонок");
    case Band::MasterData: return QStringLiteral("Данные");
    case Band::PageFooter: return QStringLiteral("Нижний колонтитул");
    case Band::Summary: return QStringLiteral("Итог отчёта");
    }
    return QString();
}

namespace {

const QString AppTitle = QStringLiteral("Редактор отчетов");

// Message boxes carry the application's name, as every other box of the program.
QString boxTitle()
{
    return QApplication::applicationName();
}

// Where a new band goes in the list: the list is kept in printing order.
int bandRank(Band::Type t)
{
    switch (t) {
    case Band::ReportTitle: return 0;
    case Band::PageHeader: return 1;
    case Band::ColumnHeader: return 2;
    case Band::MasterData: return 3;
    case Band::Summary: return 4;
    case Band::PageFooter: return 5;
    }
    return 3;
}

double defaultBandHeight(Band::Type t)
{
    switch (t) {
    case Band::ReportTitle: return 20;
    case Band::ColumnHeader:
    case Band::MasterData: return 5;
    default: return 10;
    }
}

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

QString selectionKey(const QVector<ObjectRef>& refs)
{
    QString key;
    for (const ObjectRef& r : refs)
        key += QStringLiteral("%1.%2;").arg(r.band).arg(r.object);
    return key;
}

// The list of fields and variables; an entry dragged onto the page carries its expression.
class FieldTree : public QTreeWidget {
protected:
    QStringList mimeTypes() const override { return {ReportDesigner::ExpressionMime}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        const QString expr = items.isEmpty() ? QString() : items.first()->data(0, Qt::UserRole).toString();
        if (expr.isEmpty())
            return nullptr;
        auto* mime = new QMimeData;
        mime->setData(ReportDesigner::ExpressionMime, expr.toUtf8());
        mime->setText(u'[' + expr + u']');
        return mime;
    }
};

} // namespace

// One step of the history: the template and the selection before and after.
class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(ReportDesigner* d, const QString& text, const ReportTemplate& before,
                    const ReportTemplate& after, const QVector<ObjectRef>& selBefore,
                    const QVector<ObjectRef>& selAfter, int mergeId, const QString& mergeKey)
        : QUndoCommand(text), m_d(d), m_before(before), m_after(after), m_selBefore(selBefore),
          m_selAfter(selAfter), m_id(mergeId), m_key(mergeKey)
    {
    }
    void undo() override { m_d->restore(m_before, m_selBefore); }
    void redo() override { m_d->restore(m_after, m_selAfter); }
    int id() const override { return m_id; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* o = static_cast<const SnapshotCommand*>(other);
        if (o->m_key != m_key)
            return false;
        m_after = o->m_after;
        m_selAfter = o->m_selAfter;
        return true;
    }

private:
    ReportDesigner* m_d;
    ReportTemplate m_before, m_after;
    QVector<ObjectRef> m_selBefore, m_selAfter;
    int m_id;
    QString m_key;
};

enum MergeId { MergeKeyMove = 1, MergeKeyResize = 2, MergeText = 3 };

ReportDesigner::ReportDesigner(ReportTemplate& tpl, QWidget* parent) : QDialog(parent), m_tpl(tpl)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_undo = new QUndoStack(this);
    m_undo->setUndoLimit(1000);   // each step holds two copies of a small template
    m_scene = new DesignerScene(this);
    m_view = new DesignerView(m_scene, this);
    m_view->setObjectName(QStringLiteral("designerView"));
    m_view->setAcceptDrops(true);
    m_props = new DesignerProperties(this);
    m_props->setObjectName(QStringLiteral("designerProperties"));

    m_fields = new FieldTree;
    m_fields->setObjectName(QStringLiteral("designerFields"));
    m_fields->setHeaderLabels({QStringLiteral("Данные и переменные")});
    m_fields->setToolTip(QStringLiteral("Двойной щелчок или Enter вставляет выражение в выбранный текст "
                                        "(или новым текстом в текущий бэнд)"));
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    connect(m_fields, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { fieldActivated(item); });

    auto* propsScroll = new QScrollArea;
    propsScroll->setWidget(m_props);
    propsScroll->setWidgetResizable(true);
    propsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propsScroll->setMinimumWidth(380);

    auto* splitter = new QSplitter;
    splitter->addWidget(m_fields);
    splitter->addWidget(m_view);
    splitter->addWidget(propsScroll);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({220, 860, 400});

    m_status = new QLabel;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    buildActions();
    layout->addWidget(findChild<QToolBar*>(QStringLiteral("designerToolBar")));
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);

    connect(m_scene, &QGraphicsScene::selectionChanged, this, &ReportDesigner::sceneSelectionChanged);
    connect(m_undo, &QUndoStack::cleanChanged, this, [this] { updateTitle(); });
    connect(m_view, &DesignerView::cursorMoved, this, [this](QPointF at) {
        const int b = m_scene->bandAt(at.y());
        if (b < 0) {
            m_status->setText(QString());
            return;
        }
        const QPointF rel = at - m_scene->bandRect(b).topLeft();
        m_status->setText(QStringLiteral("%1: %2; %3 мм    Стрелки: сдвиг, Ctrl: на 0,1 мм, Shift: размер; "
                                         "Alt при перетаскивании: без сетки")
                              .arg(m_tpl.bands[b].name)
                              .arg(QLocale().toString(rel.x(), 'f', 1), QLocale().toString(rel.y(), 'f', 1)));
    });

    // Roomy on a large screen, never larger than the screen it opens on (the property panel
    // on the right would be cut off).
    QSize size(1500, 900);
    if (const QScreen* where = screen())
        size = size.boundedTo(where->availableGeometry().size() * 0.95);
    resize(size);
    m_view->applyZoom(m_zoom);
    fillFieldTree();
    refresh();
}

ReportDesigner::~ReportDesigner()
{
    // The stack's commands point back here, and the scene's items announce their deletion:
    // neither may reach a half-destroyed designer.
    m_scene->disconnect(this);
    m_undo->clear();
}

void ReportDesigner::buildActions()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("designerToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [this, bar](const QString& name, const QString& text, const QKeySequence& key,
                           auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')');
        }
        connect(a, &QAction::triggered, this, slot);
        bar->addAction(a);
        return a;
    };
    add(QStringLiteral("actNew"), QStringLiteral("Новый"), QKeySequence::New, [this] { newReport(); });
    add(QStringLiteral("actOpen"), QStringLiteral("Открыть..."), QKeySequence::Open, [this] { open(); });
    add(QStringLiteral("actSave"), QStringLiteral("Сохранить"), QKeySequence::Save, [this] { save(); });
    add(QStringLiteral("actSaveAs"), QStringLiteral("Сохранить как..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
        [this] { saveAs(); });
    bar->addSeparator();
    QAction* undo = m_undo->createUndoAction(this, QStringLiteral("Отменить"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_undo->createRedoAction(this, QStringLiteral("Повторить"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();

    auto* bandMenu = new QMenu(this);
    for (Band::Type t : {Band::ReportTitle, Band::PageHeader, Band::ColumnHeader, Band::MasterData,
                         Band::Summary, Band::PageFooter}) {
        QAction* a = bandMenu->addAction(bandTypeCaption(t), this, [this, t] { addBand(t); });
        a->setObjectName(QStringLiteral("actAddBand") + bandTypeName(t));
    }
    auto* addBandAct = new QAction(QStringLiteral("Бэнд"), this);
    addBandAct->setObjectName(QStringLiteral("actAddBand"));
    addBandAct->setToolTip(QStringLiteral("Добавить бэнд"));
    addBandAct->setMenu(bandMenu);
    bar->addAction(addBandAct);
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(addBandAct)))
        b->setPopupMode(QToolButton::InstantPopup);
    add(QStringLiteral("actRemoveBand"), QStringLiteral("Удалить бэнд"), QKeySequence(),
        [this] { removeBand(m_currentBand); });
    add(QStringLiteral("actAddText"), QStringLiteral("Текст"), QKeySequence(QStringLiteral("Ctrl+T")),
        [this] { addText(); });
    add(QStringLiteral("actAddLine"), QStringLiteral("Линия"), QKeySequence(QStringLiteral("Ctrl+L")),
        [this] { addLine(); });
    add(QStringLiteral("actDelete"), QStringLiteral("Удалить"), QKeySequence(), [this] { removeSelection(); });
    bar->addSeparator();
    add(QStringLiteral("actPreview"), QStringLiteral("Просмотр"), QKeySequence(QStringLiteral("Ctrl+P")),
        [this] { preview(); });
    bar->addSeparator();

    auto* zoom = new QComboBox;
    zoom->setObjectName(QStringLiteral("designerZoom"));
    zoom->setFocusPolicy(Qt::ClickFocus);
    zoom->addItem(QStringLiteral("По ширине"), 0.0);
    for (int z : {50, 75, 100, 150, 200})
        zoom->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    zoom->setCurrentIndex(3);
    connect(zoom, &QComboBox::activated, this, [this, zoom](int i) {
        const double z = zoom->itemData(i).toDouble();
        z > 0 ? setZoom(z) : fitWidth();
    });
    bar->addWidget(new QLabel(QStringLiteral(" Масштаб: ")));
    bar->addWidget(zoom);
    auto* grid = new QComboBox;
    grid->setObjectName(QStringLiteral("designerGrid"));
    grid->setFocusPolicy(Qt::ClickFocus);
    for (double g : {0.5, 1.0, 2.5, 5.0})
        grid->addItem(QLocale().toString(g) + QStringLiteral(" мм"), g);
    grid->setCurrentIndex(1);
    connect(grid, &QComboBox::activated, this, [this, grid](int i) { setGridMm(grid->itemData(i).toDouble()); });
    bar->addWidget(new QLabel(QStringLiteral(" Сетка: ")));
    bar->addWidget(grid);
    bar->addSeparator();
    add(QStringLiteral("actClose"), QStringLiteral("Закрыть"), QKeySequence(), [this] { reject(); });
}

QAction* ReportDesigner::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void ReportDesigner::setDataSources(const DataSources* sources)
{
    m_sources = sources;
    fillFieldTree();
    m_props->load();
}

QStringList ReportDesigner::sourceNames() const
{
    return m_sources ? m_sources->names() : QStringList();
}

void ReportDesigner::setVariables(const QVector<Variable>& variables)
{
    m_variables = variables;
    fillFieldTree();
}

void ReportDesigner::setReportFolder(const QString& folder)
{
    m_folder = folder;
}

void ReportDesigner::setPreviewHandler(PreviewHandler handler)
{
    m_preview = std::move(handler);
}

void ReportDesigner::setGridMm(double mm)
{
    m_gridMm = mm;
}

void ReportDesigner::setZoom(double zoom)
{
    m_zoom = zoom;
    m_view->applyZoom(zoom);
    if (auto* combo = findChild<QComboBox*>(QStringLiteral("designerZoom"))) {
        const int i = combo->findData(zoom);
        if (i >= 0)
            combo->setCurrentIndex(i);
    }
}

void ReportDesigner::fitWidth()
{
    const double paperPx = m_tpl.page.sizeMm().width() * m_view->logicalDpiX() / 25.4;
    const double room = m_view->viewport()->width() - 24;
    if (paperPx <= 0 || room <= 0)
        return;
    m_zoom = qBound(0.25, room / paperPx, 4.0);
    m_view->applyZoom(m_zoom);
    if (auto* combo = findChild<QComboBox*>(QStringLiteral("designerZoom")))
        combo->setCurrentIndex(0);
}

void ReportDesigner::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_fitted) {
        // The whole width of the paper at first sight, whatever the screen.
        m_fitted = true;
        QTimer::singleShot(0, this, [this] { fitWidth(); });
    }
}

void ReportDesigner::fillFieldTree()
{
    m_fields->clear();
    auto* data = new QTreeWidgetItem(m_fields, {QStringLiteral("Данные")});
    for (const QString& name : sourceNames()) {
        auto* src = new QTreeWidgetItem(data, {name});
        if (const ReportDataSource* s = m_sources->find(name))
            for (const QString& field : s->fieldNames()) {
                auto* f = new QTreeWidgetItem(src, {field});
                f->setData(0, Qt::UserRole, name + QStringLiteral(".\"") + field + u'"');
            }
    }
    auto* vars = new QTreeWidgetItem(m_fields, {QStringLiteral("Переменные")});
    QStringList names;
    for (const Variable& v : m_variables)
        names << v.name;
    for (const Variable& v : m_tpl.variables)
        if (!names.contains(v.name, Qt::CaseInsensitive))
            names << v.name;
    for (const QString& n : names) {
        auto* v = new QTreeWidgetItem(vars, {n});
        v->setData(0, Qt::UserRole, n);
        v->setData(0, Qt::UserRole + 1, true);
    }
    auto* sys = new QTreeWidgetItem(m_fields, {QStringLiteral("Системные")});
    const QVector<QPair<QString, QString>> system{{QStringLiteral("<Date>"), QStringLiteral("дата печати")},
                                                  {QStringLiteral("<Time>"), QStringLiteral("время печати")},
                                                  {QStringLiteral("<Page>"), QStringLiteral("номер страницы")},
                                                  {QStringLiteral("<TotalPages>"), QStringLiteral("число страниц")},
                                                  {QStringLiteral("<Line>"), QStringLiteral("номер строки данных")}};
    for (const auto& [expr, what] : system) {
        auto* s = new QTreeWidgetItem(sys, {expr + QStringLiteral(" — ") + what});
        s->setData(0, Qt::UserRole, expr);
    }
    for (QTreeWidgetItem* heading : {data, vars, sys})
        heading->setFlags(heading->flags() & ~Qt::ItemIsDragEnabled);
    for (int i = 0; i < data->childCount(); ++i)
        data->child(i)->setFlags(data->child(i)->flags() & ~Qt::ItemIsDragEnabled);
    m_fields->expandAll();
    m_fields->setProperty("variableNames", names);
}

void ReportDesigner::fieldActivated(QTreeWidgetItem* item)
{
    const QString expr = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (expr.isEmpty())
        return;
    insertExpression(expr);
}

// ---------------------------------------------------------------------------------------------
// History

void ReportDesigner::push(const QString& what, const ReportTemplate& after,
                          const QVector<ObjectRef>& selAfter, int mergeId, const QString& mergeKey)
{
    if (after == m_tpl && selAfter == m_selection)
        return;
    m_undo->push(new SnapshotCommand(this, what, m_tpl, after, m_selection, selAfter, mergeId, mergeKey));
}

QVector<ObjectRef> ReportDesigner::validSelection(const ReportTemplate& tpl, QVector<ObjectRef> refs) const
{
    refs.erase(std::remove_if(refs.begin(), refs.end(),
                              [&](const ObjectRef& r) {
                                  return r.band < 0 || r.band >= tpl.bands.size() || r.object < 0
                                         || r.object >= tpl.bands[r.band].objects.size();
                              }),
               refs.end());
    return refs;
}

void ReportDesigner::restore(const ReportTemplate& tpl, const QVector<ObjectRef>& selection)
{
    m_tpl = tpl;
    m_selection = validSelection(m_tpl, selection);
    if (!m_selection.isEmpty())
        m_currentBand = m_selection.first().band;
    if (m_currentBand >= m_tpl.bands.size())
        m_currentBand = int(m_tpl.bands.size()) - 1;
    refresh();
}

void ReportDesigner::refresh()
{
    m_scene->rebuild(m_tpl, m_selection, m_currentBand);
    m_props->load();
    QStringList names;
    for (const Variable& v : m_variables)
        names << v.name;
    for (const Variable& v : m_tpl.variables)
        if (!names.contains(v.name, Qt::CaseInsensitive))
            names << v.name;
    if (m_fields->property("variableNames").toStringList() != names)
        fillFieldTree();
    if (QAction* a = action(QStringLiteral("actRemoveBand")))
        a->setEnabled(m_currentBand >= 0);
    if (QAction* a = action(QStringLiteral("actDelete")))
        a->setEnabled(!m_selection.isEmpty());
    updateTitle();
    emit changed();
}

void ReportDesigner::updateTitle()
{
    const QString file = m_fileName.isEmpty() ? QStringLiteral("новый отчёт") : QFileInfo(m_fileName).fileName();
    setWindowTitle(AppTitle + QStringLiteral(" — ") + file + (isModified() ? QStringLiteral(" *") : QString()));
}

bool ReportDesigner::isModified() const
{
    return !m_undo->isClean();
}

void ReportDesigner::sceneSelectionChanged()
{
    m_selection = m_scene->selectedRefs();
    if (!m_selection.isEmpty() && m_selection.first().band != m_currentBand) {
        m_currentBand = m_selection.first().band;
        m_scene->setCurrentBand(m_currentBand);
        if (QAction* a = action(QStringLiteral("actRemoveBand")))
            a->setEnabled(true);
    }
    m_props->load();
    if (QAction* a = action(QStringLiteral("actDelete")))
        a->setEnabled(!m_selection.isEmpty());
}

void ReportDesigner::select(const QVector<ObjectRef>& refs)
{
    m_selection = validSelection(m_tpl, refs);
    if (!m_selection.isEmpty())
        m_currentBand = m_selection.first().band;
    m_scene->rebuild(m_tpl, m_selection, m_currentBand);
    if (!m_selection.isEmpty())
        if (QGraphicsItem* item = m_scene->itemFor(m_selection.first()))
            m_view->ensureVisible(item, 20, 20);
    m_props->load();
}

void ReportDesigner::setCurrentBand(int band)
{
    if (band >= m_tpl.bands.size())
        band = -1;
    m_currentBand = band;
    if (QAction* a = action(QStringLiteral("actRemoveBand")))
        a->setEnabled(m_currentBand >= 0);
    // Deferred repaint only: this may run inside an item's own mouse handler.
    m_scene->setCurrentBand(band);
    m_props->load();
}

const ReportObject* ReportDesigner::object(const ObjectRef& ref) const
{
    if (ref.band < 0 || ref.band >= m_tpl.bands.size())
        return nullptr;
    const Band& b = m_tpl.bands[ref.band];
    return ref.object >= 0 && ref.object < b.objects.size() ? &b.objects[ref.object] : nullptr;
}

QRectF ReportDesigner::bandSceneRect(int band) const
{
    return m_scene->bandRect(band);
}

QString ReportDesigner::uniqueName(const QString& prefix) const
{
    return uniqueName(m_tpl, prefix);
}

QString ReportDesigner::uniqueName(const ReportTemplate& tpl, const QString& prefix)
{
    QSet<QString> used;
    for (const Band& b : tpl.bands) {
        used.insert(b.name.toLower());
        for (const ReportObject& o : b.objects)
            used.insert(o.name.toLower());
    }
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!used.contains(name.toLower()))
            return name;
    }
}

// ---------------------------------------------------------------------------------------------
// Operations

int ReportDesigner::addBand(Band::Type type)
{
    ReportTemplate t = m_tpl;
    Band band;
    band.type = type;
    band.name = uniqueName(bandTypeName(type));
    band.heightMm = defaultBandHeight(type);
    if (type == Band::MasterData && !sourceNames().isEmpty())
        band.dataSource = sourceNames().first();
    int at = 0;
    while (at < t.bands.size() && bandRank(t.bands[at].type) <= bandRank(type))
        ++at;
    t.bands.insert(at, band);
    m_currentBand = at;
    push(QStringLiteral("Добавление бэнда"), t, {});
    return at;
}

void ReportDesigner::removeBand(int band)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return;
    ReportTemplate t = m_tpl;
    t.bands.removeAt(band);
    m_currentBand = qMin(band, int(t.bands.size()) - 1);
    push(QStringLiteral("Удаление бэнда"), t, {});
}

ObjectRef ReportDesigner::addObject(int band, ReportObject object)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return {};
    if (object.name.isEmpty())
        object.name = uniqueName(object.type == ReportObject::Line ? QStringLiteral("Line") : QStringLiteral("Memo"));
    ReportTemplate t = m_tpl;
    t.bands[band].objects.append(object);
    const ObjectRef ref{band, int(t.bands[band].objects.size()) - 1};
    push(QStringLiteral("Добавление объекта"), t, {ref});
    return ref;
}

ObjectRef ReportDesigner::addText()
{
    int band = m_currentBand >= 0 ? m_currentBand : (m_tpl.bands.isEmpty() ? -1 : 0);
    if (band < 0) {
        QMessageBox::information(this, boxTitle(), QStringLiteral("Сначала добавьте бэнд: текст и линии размещаются в бэндах."));
        return {};
    }
    const Band& b = m_tpl.bands[band];
    const double width = m_tpl.page.printableMm().width();
    ReportObject o;
    o.type = ReportObject::Text;
    const double h = qMin(5.0, qMax(b.heightMm, 1.0));
    // Next to the objects already on the band's first row, so a row of cells grows rightwards.
    double left = 0;
    for (const ReportObject& other : b.objects)
        if (other.type == ReportObject::Text && other.rect.top() < h)
            left = qMax(left, other.rect.right());
    const double w = 30;
    if (left + w > width)
        left = 0;
    o.rect = QRectF(round2(left), 0, w, h);
    o.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return addObject(band, o);
}

ObjectRef ReportDesigner::addLine()
{
    int band = m_currentBand >= 0 ? m_currentBand : (m_tpl.bands.isEmpty() ? -1 : 0);
    if (band < 0) {
        QMessageBox::information(this, boxTitle(), QStringLiteral("Сначала добавьте бэнд: текст и линии размещаются в бэндах."));
        return {};
    }
    ReportObject o;
    o.type = ReportObject::Line;
    o.rect = QRectF(0, 0, m_tpl.page.printableMm().width(), 0);
    return addObject(band, o);
}

void ReportDesigner::removeSelection()
{
    if (m_selection.isEmpty())
        return;
    ReportTemplate t = m_tpl;
    QVector<ObjectRef> refs = m_selection;
    std::sort(refs.begin(), refs.end(), [](const ObjectRef& a, const ObjectRef& b) {
        return a.band != b.band ? a.band > b.band : a.object > b.object;
    });
    for (const ObjectRef& r : refs)
        t.bands[r.band].objects.removeAt(r.object);
    push(QStringLiteral("Удаление объектов"), t, {});
}

void ReportDesigner::moveSelection(double dx, double dy)
{
    if (m_selection.isEmpty())
        return;
    ReportTemplate t = m_tpl;
    for (const ObjectRef& r : m_selection) {
        QRectF& rect = t.bands[r.band].objects[r.object].rect;
        rect.moveTo(round2(rect.left() + dx), round2(rect.top() + dy));
    }
    push(QStringLiteral("Перемещение"), t, m_selection, MergeKeyMove, selectionKey(m_selection));
}

void ReportDesigner::resizeSelection(double dw, double dh)
{
    if (m_selection.isEmpty())
        return;
    ReportTemplate t = m_tpl;
    for (const ObjectRef& r : m_selection) {
        ReportObject& o = t.bands[r.band].objects[r.object];
        const double min = o.type == ReportObject::Line ? 0.0 : 0.5;
        o.rect.setWidth(qMax(min, round2(o.rect.width() + dw)));
        o.rect.setHeight(qMax(min, round2(o.rect.height() + dh)));
    }
    push(QStringLiteral("Изменение размера"), t, m_selection, MergeKeyResize, selectionKey(m_selection));
}

void ReportDesigner::placeObjects(const QVector<ObjectRef>& refs, const QVector<QRectF>& sceneRects,
                                  const QString& what)
{
    ReportTemplate t = m_tpl;
    struct Placed {
        ObjectRef from;
        int to;
        ReportObject obj;
    };
    QVector<Placed> placed;
    for (int i = 0; i < refs.size() && i < sceneRects.size(); ++i) {
        const ObjectRef& r = refs[i];
        if (!object(r))
            continue;
        int to = m_scene->bandAt(sceneRects[i].top());
        if (to < 0)
            to = r.band;
        ReportObject o = *object(r);
        const QPointF origin = m_scene->bandRect(to).topLeft();
        QRectF rel = sceneRects[i].translated(-origin);
        if (to != r.band)
            rel.moveTop(qMax(0.0, m_scene->snap(rel.top())));
        o.rect = QRectF(round2(rel.left()), round2(rel.top()), round2(rel.width()), round2(rel.height()));
        placed.append({r, to, o});
    }
    if (placed.isEmpty())
        return;
    QVector<ObjectRef> sel;
    const bool sameBands = std::all_of(placed.begin(), placed.end(),
                                       [](const Placed& p) { return p.to == p.from.band; });
    if (sameBands) {
        for (const Placed& p : placed) {
            t.bands[p.from.band].objects[p.from.object] = p.obj;
            sel.append(p.from);
        }
    } else {
        // Out of their bands (highest index first, so the others keep theirs), then into the new ones.
        QVector<Placed> order = placed;
        std::sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) {
            return a.from.band != b.from.band ? a.from.band > b.from.band : a.from.object > b.from.object;
        });
        for (const Placed& p : order)
            t.bands[p.from.band].objects.removeAt(p.from.object);
        for (const Placed& p : placed) {
            t.bands[p.to].objects.append(p.obj);
            sel.append({p.to, int(t.bands[p.to].objects.size()) - 1});
        }
    }
    push(what, t, sel);
}

void ReportDesigner::setBandHeight(int band, double heightMm)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return;
    ReportTemplate t = m_tpl;
    t.bands[band].heightMm = round2(qMax(0.0, heightMm));
    push(QStringLiteral("Высота бэнда"), t, m_selection);
}

void ReportDesigner::editObjects(const QString& what, const std::function<void(ReportObject&)>& change,
                                 const QString& mergeKey)
{
    if (m_selection.isEmpty())
        return;
    ReportTemplate t = m_tpl;
    for (const ObjectRef& r : m_selection)
        change(t.bands[r.band].objects[r.object]);
    push(what, t, m_selection, mergeKey.isEmpty() ? -1 : int(MergeText), mergeKey);
}

void ReportDesigner::editBand(const QString& what, const std::function<void(Band&)>& change)
{
    if (m_currentBand < 0 || m_currentBand >= m_tpl.bands.size())
        return;
    ReportTemplate t = m_tpl;
    change(t.bands[m_currentBand]);
    push(what, t, m_selection);
}

void ReportDesigner::editReport(const QString& what, const std::function<void(ReportTemplate&)>& change)
{
    ReportTemplate t = m_tpl;
    change(t);
    push(what, t, m_selection);
}

void ReportDesigner::insertExpression(const QString& expression)
{
    const QString text = u'[' + expression + u']';
    // A variable the template uses is declared in it (empty), as the report's caller fills it.
    const bool offeredVariable =
        std::any_of(m_variables.begin(), m_variables.end(),
                    [&](const Variable& v) { return v.name.compare(expression, Qt::CaseInsensitive) == 0; });
    const bool declare = offeredVariable && m_tpl.variableIndex(expression) < 0;

    int textIndex = -1;
    for (int i = 0; i < m_selection.size(); ++i)
        if (const ReportObject* o = object(m_selection[i]); o && o->type == ReportObject::Text) {
            textIndex = i;
            break;
        }
    if (textIndex < 0 && m_currentBand < 0 && m_tpl.bands.isEmpty()) {
        QMessageBox::information(this, boxTitle(), QStringLiteral("Сначала добавьте бэнд: текст и линии размещаются в бэндах."));
        return;
    }
    m_undo->beginMacro(QStringLiteral("Вставка ") + text);
    if (declare) {
        ReportTemplate t = m_tpl;
        t.setVariable(expression, QStringLiteral("''"));
        push(QStringLiteral("Переменная"), t, m_selection);
    }
    if (textIndex >= 0) {
        if (m_selection.size() > 1)
            select({m_selection[textIndex]});
        QPlainTextEdit* edit = m_props->textEdit();
        QTextCursor cursor = edit->textCursor();
        cursor.insertText(text);   // the editor's change becomes the object's text
        edit->setTextCursor(cursor);
    } else {
        const ObjectRef ref = addText();
        if (object(ref)) {
            ReportTemplate t = m_tpl;
            t.bands[ref.band].objects[ref.object].text = text;
            push(QStringLiteral("Текст"), t, {ref});
        }
    }
    m_undo->endMacro();
}

void ReportDesigner::dropExpression(const QString& expression, const QPointF& sceneMm)
{
    const int band = m_scene->bandAt(sceneMm.y());
    if (band < 0)
        return;
    // Onto a text object: into its text, as a double click in the list would put it.
    const QRectF strip = m_scene->bandRect(band);
    const QPointF rel = sceneMm - strip.topLeft();
    const QVector<ReportObject>& objects = m_tpl.bands[band].objects;
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        if (objects[i].type == ReportObject::Text && objects[i].rect.contains(rel)) {
            select({ObjectRef{band, i}});
            m_props->textEdit()->moveCursor(QTextCursor::End);
            insertExpression(expression);
            return;
        }
    }
    m_undo->beginMacro(QStringLiteral("Вставка [") + expression + u']');
    setCurrentBand(band);
    select({});
    insertExpression(expression);
    if (!m_selection.isEmpty()) {
        const ObjectRef ref = m_selection.first();
        ReportTemplate t = m_tpl;
        QRectF& r = t.bands[ref.band].objects[ref.object].rect;
        r.moveTo(qMax(0.0, m_scene->snap(rel.x())), qMax(0.0, m_scene->snap(qMin(rel.y(), strip.height() - r.height()))));
        push(QStringLiteral("Перемещение"), t, m_selection);
    }
    m_undo->endMacro();
}

void ReportDesigner::selectAllInBand()
{
    const int band = m_currentBand >= 0 ? m_currentBand : (m_selection.isEmpty() ? -1 : m_selection.first().band);
    if (band < 0 || band >= m_tpl.bands.size())
        return;
    QVector<ObjectRef> all;
    for (int i = 0; i < m_tpl.bands[band].objects.size(); ++i)
        all.append({band, i});
    select(all);
}

void ReportDesigner::copySelection()
{
    if (m_selection.isEmpty())
        return;
    m_clipboard.clear();
    for (const ObjectRef& r : m_selection)
        m_clipboard.append(*object(r));
    m_clipboardBand = m_selection.first().band;
}

void ReportDesigner::paste()
{
    const int band = m_currentBand >= 0 ? m_currentBand : (m_tpl.bands.isEmpty() ? -1 : 0);
    if (m_clipboard.isEmpty() || band < 0)
        return;
    // Into the band they came from, the copies sit one grid step lower and to the right, so
    // they are seen; into another band, where they were.
    const double shift = band == m_clipboardBand ? qMax(m_gridMm, 1.0) : 0.0;
    ReportTemplate t = m_tpl;
    QVector<ObjectRef> sel;
    for (ReportObject o : m_clipboard) {
        o.rect.translate(shift, shift);
        o.name = uniqueName(t, o.type == ReportObject::Line ? QStringLiteral("Line") : QStringLiteral("Memo"));
        t.bands[band].objects.append(o);
        sel.append({band, int(t.bands[band].objects.size()) - 1});
    }
    push(QStringLiteral("Вставка объектов"), t, sel);
}

void ReportDesigner::editSelectedText()
{
    QPlainTextEdit* edit = m_props->textEdit();
    if (!edit->isVisible())
        return;
    edit->setFocus();
    edit->selectAll();
}

// ---------------------------------------------------------------------------------------------
// Files and preview

bool ReportDesigner::openFile(const QString& fileName, QString* error)
{
    ReportTemplate t;
    const LoadResult r = loadTemplate(fileName, t, error);
    if (r == LoadResult::Missing) {
        if (error)
            *error = QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    if (r != LoadResult::Loaded)
        return false;
    m_undo->clear();
    m_fileName = fileName;
    m_currentBand = -1;
    restore(t, {});
    m_undo->setClean();
    updateTitle();
    if (isVisible() && m_zoom != 1.0 && findChild<QComboBox*>(QStringLiteral("designerZoom"))->currentIndex() == 0)
        fitWidth();   // another paper may have come with the file
    return true;
}

bool ReportDesigner::saveFile(const QString& fileName, QString* error)
{
    if (!report::saveTemplate(fileName, m_tpl, error))
        return false;
    m_fileName = fileName;
    m_undo->setClean();
    updateTitle();
    return true;
}

bool ReportDesigner::prepareReport(PreparedReport* out, QString* error) const
{
    static const DataSources none;
    PrepareOptions options;
    options.title = m_fileName.isEmpty() ? AppTitle : QFileInfo(m_fileName).fileName();
    return prepare(m_tpl, m_sources ? *m_sources : none, m_variables, out, error, options);
}

void ReportDesigner::newReport()
{
    if (!maybeSave())
        return;
    m_undo->clear();
    m_fileName.clear();
    m_currentBand = -1;
    ReportTemplate empty;
    restore(empty, {});
    m_undo->setClean();
    updateTitle();
}

void ReportDesigner::open()
{
    if (!maybeSave())
        return;
    const QString start = m_fileName.isEmpty() ? m_folder : QFileInfo(m_fileName).absolutePath();
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть шаблон отчёта"), start,
                                                      QStringLiteral("Шаблоны отчётов (*.fr3);;Все файлы (*)"));
    if (file.isEmpty())
        return;
    QString error;
    if (!openFile(file, &error))
        QMessageBox::critical(this, boxTitle(), error);
}

bool ReportDesigner::save()
{
    if (m_fileName.isEmpty())
        return saveAs();
    QString error;
    if (!saveFile(m_fileName, &error)) {
        QMessageBox::critical(this, boxTitle(), error);
        return false;
    }
    return true;
}

bool ReportDesigner::saveAs()
{
    const QString start = m_fileName.isEmpty()
                              ? QDir(m_folder.isEmpty() ? QDir::currentPath() : m_folder).filePath(QStringLiteral("Report1.fr3"))
                              : m_fileName;
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить шаблон отчёта"), start,
                                                QStringLiteral("Шаблоны отчётов (*.fr3);;Все файлы (*)"));
    if (file.isEmpty())
        return false;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".fr3");
    QString error;
    if (!saveFile(file, &error)) {
        QMessageBox::critical(this, boxTitle(), error);
        return false;
    }
    return true;
}

void ReportDesigner::preview()
{
    static const DataSources none;
    if (m_preview) {
        m_preview(m_tpl, m_sources ? *m_sources : none, m_variables, this);
        return;
    }
    // The report's own preview: prepares on a worker thread over a copy of the rows, prints
    // and exports, so what the operator checks here is what the report window will give.
    ReportPreview dialog(this);
    dialog.setObjectName(QStringLiteral("designerPreview"));
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр — ")
                          + (m_fileName.isEmpty() ? QStringLiteral("новый отчёт") : QFileInfo(m_fileName).fileName()));
    dialog.setTemplate(m_tpl, m_sources ? *m_sources : none, m_variables);
    dialog.exec();
}

bool ReportDesigner::maybeSave()
{
    if (!isModified())
        return true;
    const auto answer = QMessageBox::question(this, boxTitle(), QStringLiteral("Шаблон изменён. Сохранить изменения?"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                              QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    return answer == QMessageBox::No || save();
}

void ReportDesigner::reject()
{
    if (maybeSave())
        QDialog::reject();
}

void ReportDesigner::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the editor that has focus, never to a button of the panel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace report
