/*
 * The report designer window: a dialog that puts the field list, the designer view over a
 * DesignerScene and the property panel around one DesignerDocument, which holds the template, the
 * selection and the undo stack. Toolbar actions call into the document, which records the changes;
 * the window listens to the document's signals to keep action states, the title and the field list
 * current. Expressions reach the page by activating a list entry or dropping it on the view, each
 * wrapped in an undo macro. File commands pass through maybeSave first; preview uses an installed
 * handler, or else the report's own preview dialog.
 */
#include "ReportDesigner.h"

#include "DesignerProperties.h"
#include "DesignerScene.h"
#include "platform/report/preview/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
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

namespace report {

namespace {

// The window title's prefix; updateTitle appends the file name and a modified marker.
const QString AppTitle = QStringLiteral("Редактор отчетов");

// Message boxes carry the application's name, as every other box of the program.
QString boxTitle()
{
    return QApplication::applicationName();
}

// The list of fields and variables; an entry dragged onto the page carries its expression.
class FieldTree : public QTreeWidget {
protected:
    // Only the expression type is offered, so the view's drop handling recognises entries from
    // this list.
    QStringList mimeTypes() const override { return {DesignerView::ExpressionMime}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        // Only the first dragged item counts; headings and source nodes hold no expression, so for
        // them no drag data is made and the drag carries nothing.
        const QString expr = items.isEmpty() ? QString() : items.first()->data(0, Qt::UserRole).toString();
        if (expr.isEmpty())
            return nullptr;
        // Ownership passes to Qt's drag machinery; the plain-text form is bracketed the same way
        // insertExpression writes it, so other drop targets get the text as it would appear in a
        // report object.
        auto* mime = new QMimeData;
        mime->setData(DesignerView::ExpressionMime, expr.toUtf8());
        mime->setText(u'[' + expr + u']');
        return mime;
    }
};

} // namespace

ReportDesigner::ReportDesigner(ReportTemplate& tpl, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The document is made first because the scene, the view and the panel all read it from their
    // constructors.
    m_doc = new DesignerDocument(tpl, this);
    m_scene = new DesignerScene(m_doc, this);
    m_view = new DesignerView(m_scene);
    m_view->setObjectName(QStringLiteral("designerView"));
    // Without this the view's drag and drop handlers never see dragged expressions.
    m_view->setAcceptDrops(true);
    // Made without a parent; the scroll area below reparents it.
    m_props = new DesignerProperties(m_doc);
    m_props->setObjectName(QStringLiteral("designerProperties"));

    m_fields = new FieldTree;
    m_fields->setObjectName(QStringLiteral("designerFields"));
    m_fields->setHeaderLabels({QStringLiteral("Данные и переменные")});
    m_fields->setToolTip(QStringLiteral("Двойной щелчок или Enter вставляет выражение в выбранный текст "
                                        "(или новым текстом в текущий бэнд)"));
    m_fields->setDragEnabled(true);
    // The list only sends drags; nothing can be dropped back into it.
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    // Activation (a double click or Enter) inserts the entry's expression, the same as a drop onto
    // the selected text.
    connect(m_fields, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { fieldActivated(item); });

    auto* propsScroll = new QScrollArea;
    propsScroll->setWidget(m_props);
    propsScroll->setWidgetResizable(true);
    // No sideways scrolling: a resizable widget is sized to the area, which is at least 380 pixels
    // wide.
    propsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propsScroll->setMinimumWidth(380);

    auto* splitter = new QSplitter;
    splitter->addWidget(m_fields);
    splitter->addWidget(m_view);
    splitter->addWidget(propsScroll);
    // Only the view grows with the window; the list and the panel keep their widths, starting at
    // 220 and 400 pixels.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({220, 860, 400});

    m_status = new QLabel;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // The toolbar is created here as a child named designerToolBar, and the next line finds it by
    // that name, so this call must come first.
    buildActions();
    layout->addWidget(findChild<QToolBar*>(QStringLiteral("designerToolBar")));
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);

    // The scene and the panel follow the document themselves; this window keeps its actions,
    // title and field list in step.
    connect(m_doc, &DesignerDocument::changed, this, &ReportDesigner::refresh);
    connect(m_doc, &DesignerDocument::selectionChanged, this, &ReportDesigner::updateActions);
    connect(m_doc, &DesignerDocument::currentBandChanged, this, &ReportDesigner::updateActions);
    connect(m_doc, &DesignerDocument::sourcesChanged, this, &ReportDesigner::fillFieldTree);
    connect(m_doc, &DesignerDocument::fileNameChanged, this, &ReportDesigner::updateTitle);
    // The title's modified marker follows the stack, so undoing back to the saved state removes
    // it.
    connect(m_doc->undoStack(), &QUndoStack::cleanChanged, this, [this] { updateTitle(); });
    connect(m_scene, &DesignerScene::textEditRequested, this, &ReportDesigner::editSelectedText);
    connect(m_view, &DesignerView::zoomRequested, this, &ReportDesigner::setZoom);
    connect(m_view, &DesignerView::expressionDropped, this, &ReportDesigner::dropExpression);
    // The status line shows the cursor relative to the band's top-left corner in the current
    // locale: at scene (30, 52.3) over a strip starting at (10, 40) it reads 20.0; 12.3 mm.
    // Outside every band it is emptied.
    connect(m_view, &DesignerView::cursorMoved, this, [this](QPointF at) {
        const int b = m_scene->bandAt(at.y());
        if (b < 0) {
            m_status->setText(QString());
            return;
        }
        const QPointF rel = at - m_scene->bandRect(b).topLeft();
        m_status->setText(QStringLiteral("%1: %2; %3 мм    Стрелки: сдвиг, Ctrl: на 0,1 мм, Shift: размер; "
                                         "Alt при перетаскивании: без сетки")
                              .arg(m_doc->reportTemplate().bands[b].name)
                              .arg(QLocale().toString(rel.x(), 'f', 1), QLocale().toString(rel.y(), 'f', 1)));
    });

    // Roomy on a large screen, never larger than the screen it opens on (the property panel
    // on the right would be cut off).
    QSize size(1500, 900);
    // With a 1366×728 available area the limit is 1298×692, so the window opens at that size
    // rather than at 1500×900.
    if (const QScreen* where = screen())
        size = size.boundedTo(where->availableGeometry().size() * 0.95);
    resize(size);
    // True size until the first show; showEvent then fits the width once the viewport has its real
    // size.
    m_view->applyZoom(1.0);
    fillFieldTree();
    // The initial scene, actions and title are built here, as no document signal has fired yet.
    m_scene->rebuild();
    refresh();
}

ReportDesigner::~ReportDesigner()
{
    // Emptied while this window is whole: the stack announces it to the title and the actions.
    m_doc->undoStack()->clear();
}

void ReportDesigner::buildActions()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("designerToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action is owned by the window; a non-empty shortcut is also appended to the tooltip in
    // native form, while an empty one leaves the action without a shortcut.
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
    // The stack's own actions enable themselves and append the next command's text to the given
    // prefix.
    QAction* undo = m_doc->undoStack()->createUndoAction(this, QStringLiteral("Отменить"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_doc->undoStack()->createRedoAction(this, QStringLiteral("Повторить"));
    redo->setObjectName(QStringLiteral("actRedo"));
    // Redo answers to both common shortcuts.
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();

    auto* bandMenu = new QMenu(this);
    // One menu entry per listed band type; each object name is built from bandTypeName, so
    // action() can find it.
    for (Band::Type t : {Band::ReportTitle, Band::PageHeader, Band::ColumnHeader, Band::MasterData,
                         Band::Summary, Band::PageFooter}) {
        QAction* a = bandMenu->addAction(bandTypeCaption(t), this, [this, t] { m_doc->addBand(t); });
        a->setObjectName(QStringLiteral("actAddBand") + bandTypeName(t));
    }
    auto* addBandAct = new QAction(QStringLiteral("Бэнд"), this);
    addBandAct->setObjectName(QStringLiteral("actAddBand"));
    addBandAct->setToolTip(QStringLiteral("Добавить бэнд"));
    addBandAct->setMenu(bandMenu);
    bar->addAction(addBandAct);
    // A click opens the menu at once instead of requiring the arrow.
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(addBandAct)))
        b->setPopupMode(QToolButton::InstantPopup);
    // Removes the current band; updateActions disables it while no band is current.
    add(QStringLiteral("actRemoveBand"), QStringLiteral("Удалить бэнд"), QKeySequence(),
        [this] { m_doc->removeBand(m_doc->currentBand()); });
    add(QStringLiteral("actAddText"), QStringLiteral("Текст"), QKeySequence(QStringLiteral("Ctrl+T")),
        [this] {
            // Text and lines need a band to go into; checkBandForObjects explains this to the user
            // when there is none.
            if (checkBandForObjects())
                m_doc->addText();
        });
    add(QStringLiteral("actAddLine"), QStringLiteral("Линия"), QKeySequence(QStringLiteral("Ctrl+L")),
        [this] {
            if (checkBandForObjects())
                m_doc->addLine();
        });
    // Enabled only while something is selected, see updateActions.
    add(QStringLiteral("actDelete"), QStringLiteral("Удалить"), QKeySequence(), [this] { m_doc->removeSelection(); });
    bar->addSeparator();
    add(QStringLiteral("actPreview"), QStringLiteral("Просмотр"), QKeySequence(QStringLiteral("Ctrl+P")),
        [this] { preview(); });
    bar->addSeparator();

    auto* zoom = new QComboBox;
    zoom->setObjectName(QStringLiteral("designerZoom"));
    // Both combo boxes take focus only by a click, never by Tab.
    zoom->setFocusPolicy(Qt::ClickFocus);
    // Data 0.0 stands for fitting the width; the other entries carry the factor. activated fires
    // only on a user's choice, so setting the index from setZoom or fitWidth does not call back
    // here.
    zoom->addItem(QStringLiteral("По ширине"), 0.0);
    for (int z : {50, 75, 100, 150, 200})
        zoom->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Index 3 is 100%, matching the view's starting zoom of 1.0.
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
    // Starts on the 1 mm entry.
    grid->setCurrentIndex(1);
    connect(grid, &QComboBox::activated, this, [this, grid](int i) { m_doc->setGridMm(grid->itemData(i).toDouble()); });
    bar->addWidget(new QLabel(QStringLiteral(" Сетка: ")));
    bar->addWidget(grid);
    bar->addSeparator();
    // Closing goes through reject, which asks about unsaved changes.
    add(QStringLiteral("actClose"), QStringLiteral("Закрыть"), QKeySequence(), [this] { reject(); });
}

// Looked up by object name; null when no action has that name.
QAction* ReportDesigner::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void ReportDesigner::setDataSources(const DataSources* sources)
{
    // The list is refilled when the document emits sourcesChanged.
    m_doc->setDataSources(sources);
}

void ReportDesigner::setVariables(const QVector<Variable>& variables)
{
    m_doc->setVariables(variables);
}

void ReportDesigner::setReportFolder(const QString& folder)
{
    m_folder = folder;
}

void ReportDesigner::setPreviewHandler(PreviewHandler handler)
{
    // Once set, preview() hands the template to this handler instead of opening the built-in
    // preview.
    m_preview = std::move(handler);
}

double ReportDesigner::zoom() const
{
    return m_view->zoom();
}

void ReportDesigner::setZoom(double zoom)
{
    m_view->applyZoom(zoom);
    if (auto* combo = findChild<QComboBox*>(QStringLiteral("designerZoom"))) {
        // The combo box follows only when the zoom exactly equals one of its entries; Ctrl+wheel
        // to, say, 1.25 leaves it unchanged.
        const int i = combo->findData(zoom);
        if (i >= 0)
            combo->setCurrentIndex(i);
    }
}

void ReportDesigner::fitWidth()
{
    // The paper's width in pixels at true size: a 210 mm page at 96 dpi is 210 × 96 / 25.4 ≈ 793.7
    // px. With a 1000 px viewport, 976 / 793.7 ≈ 1.23 becomes the zoom, kept within 0.25 to 4.
    const double paperPx = m_doc->reportTemplate().page.sizeMm().width() * m_view->logicalDpiX() / 25.4;
    const double room = m_view->viewport()->width() - 24;
    // Before the view has a size, or on a zero-width page, the zoom stays as it is.
    if (paperPx <= 0 || room <= 0)
        return;
    m_view->applyZoom(qBound(0.25, room / paperPx, 4.0));
    if (auto* combo = findChild<QComboBox*>(QStringLiteral("designerZoom")))
        combo->setCurrentIndex(0);
}

void ReportDesigner::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_fitted) {
        // The whole width of the paper at first sight, whatever the screen.
        m_fitted = true;
        // Deferred to the event loop so the layout has given the viewport its real width before it
        // is measured.
        QTimer::singleShot(0, this, [this] { fitWidth(); });
    }
}

void ReportDesigner::fillFieldTree()
{
    // Rebuilt from scratch under three headings; expressions live in UserRole, and an empty one
    // means the entry inserts nothing.
    m_fields->clear();
    auto* data = new QTreeWidgetItem(m_fields, {QStringLiteral("Данные")});
    for (const QString& name : m_doc->sourceNames()) {
        auto* src = new QTreeWidgetItem(data, {name});
        // A source the data sources cannot find is still listed, with no fields. A field's
        // expression is source."field", e.g. Orders."Sum".
        if (const ReportDataSource* s = m_doc->dataSources()->find(name))
            for (const QString& field : s->fieldNames()) {
                auto* f = new QTreeWidgetItem(src, {field});
                f->setData(0, Qt::UserRole, name + QStringLiteral(".\"") + field + u'"');
            }
    }
    auto* vars = new QTreeWidgetItem(m_fields, {QStringLiteral("Переменные")});
    const QStringList names = m_doc->variableNames();
    for (const QString& n : names) {
        auto* v = new QTreeWidgetItem(vars, {n});
        v->setData(0, Qt::UserRole, n);
        // Variables carry their bare name, plus a flag in the next role.
        v->setData(0, Qt::UserRole + 1, true);
    }
    auto* sys = new QTreeWidgetItem(m_fields, {QStringLiteral("Системные")});
    // Only the angle-bracketed expression is stored; the description is for the reader.
    const QVector<QPair<QString, QString>> system{{QStringLiteral("<Date>"), QStringLiteral("дата печати")},
                                                  {QStringLiteral("<Time>"), QStringLiteral("время печати")},
                                                  {QStringLiteral("<Page>"), QStringLiteral("номер страницы")},
                                                  {QStringLiteral("<TotalPages>"), QStringLiteral("число страниц")},
                                                  {QStringLiteral("<Line>"), QStringLiteral("номер строки данных")}};
    for (const auto& [expr, what] : system) {
        auto* s = new QTreeWidgetItem(sys, {expr + QStringLiteral(" — ") + what});
        s->setData(0, Qt::UserRole, expr);
    }
    // Headings and source nodes cannot be dragged; fields, variables and system entries can.
    for (QTreeWidgetItem* heading : {data, vars, sys})
        heading->setFlags(heading->flags() & ~Qt::ItemIsDragEnabled);
    for (int i = 0; i < data->childCount(); ++i)
        data->child(i)->setFlags(data->child(i)->flags() & ~Qt::ItemIsDragEnabled);
    m_fields->expandAll();
    // The names are kept on the list so refresh can tell whether the variables changed without
    // rebuilding every time.
    m_fields->setProperty("variableNames", names);
}

void ReportDesigner::fieldActivated(QTreeWidgetItem* item)
{
    const QString expr = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (expr.isEmpty())
        return;
    insertExpression(expr);
}

void ReportDesigner::refresh()
{
    // Runs after every document change, but the list is refilled only when the variable names
    // differ from those it was built with.
    if (m_fields->property("variableNames").toStringList() != m_doc->variableNames())
        fillFieldTree();
    updateActions();
    updateTitle();
}

void ReportDesigner::updateActions()
{
    if (QAction* a = action(QStringLiteral("actRemoveBand")))
        a->setEnabled(m_doc->currentBand() >= 0);
    if (QAction* a = action(QStringLiteral("actDelete")))
        a->setEnabled(!m_doc->selection().isEmpty());
}

void ReportDesigner::updateTitle()
{
    // E.g. "… — Report1.fr3 *" while the document is modified.
    const QString file = m_doc->fileName().isEmpty() ? QStringLiteral("новый отчёт") : QFileInfo(m_doc->fileName()).fileName();
    setWindowTitle(AppTitle + QStringLiteral(" — ") + file + (m_doc->isModified() ? QStringLiteral(" *") : QString()));
}

bool ReportDesigner::checkBandForObjects()
{
    // A non-negative insertion band is where new objects would go.
    if (m_doc->insertionBand() >= 0)
        return true;
    QMessageBox::information(this, boxTitle(), QStringLiteral("Сначала добавьте бэнд: текст и линии размещаются в бэндах."));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Expressions from the list

void ReportDesigner::insertExpression(const QString& expression)
{
    // The brackets mark the expression inside a text: Orders."Sum" becomes [Orders."Sum"].
    const QString text = u'[' + expression + u']';
    const QVector<ObjectRef> sel = m_doc->selection();
    int textIndex = -1;
    // The first text object in the selection receives the expression.
    for (int i = 0; i < sel.size(); ++i)
        if (const ReportObject* o = m_doc->object(sel[i]); o && o->type == ReportObject::Text) {
            textIndex = i;
            break;
        }
    // Without a selected text a new one is needed, which needs a band; otherwise nothing is done
    // and no macro is opened.
    if (textIndex < 0 && !checkBandForObjects())
        return;
    QUndoStack* undo = m_doc->undoStack();
    // One macro, so the declaration and the text change are undone as a single step.
    undo->beginMacro(QStringLiteral("Вставка ") + text);
    m_doc->declareVariable(expression);
    if (textIndex >= 0) {
        // Narrowed to that one object so the panel's text editor shows its text.
        if (sel.size() > 1)
            m_doc->select({sel[textIndex]});
        QPlainTextEdit* edit = m_props->textEdit();
        QTextCursor cursor = edit->textCursor();
        // Inserted at the editor's cursor, replacing whatever text the cursor has selected.
        cursor.insertText(text);   // the editor's change becomes the object's text
        edit->setTextCursor(cursor);
    } else if (m_doc->object(m_doc->addText())) {
        // The new object is the selection.
        m_doc->editObjects(QStringLiteral("Текст"), [text](ReportObject& o) { o.text = text; });
    }
    undo->endMacro();
}

void ReportDesigner::dropExpression(const QString& expression, const QPointF& sceneMm)
{
    // A drop outside every band is ignored.
    const int band = m_scene->bandAt(sceneMm.y());
    if (band < 0)
        return;
    // Onto a text object: into its text, as a double click in the list would put it.
    const QRectF strip = m_scene->bandRect(band);
    const QPointF rel = sceneMm - strip.topLeft();
    const QVector<ReportObject>& objects = m_doc->reportTemplate().bands[band].objects;
    // Object rectangles are relative to their band, so the point is made relative too; the search
    // runs backwards, so among overlapping texts the last in the band's list wins.
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        if (objects[i].type == ReportObject::Text && objects[i].rect.contains(rel)) {
            m_doc->select({ObjectRef{band, i}});
            // The cursor goes to the end, so the expression is appended after the existing text.
            m_props->textEdit()->moveCursor(QTextCursor::End);
            insertExpression(expression);
            return;
        }
    }
    QUndoStack* undo = m_doc->undoStack();
    // An outer macro, so the new text and its move are undone together; insertExpression opens its
    // own macro inside it.
    undo->beginMacro(QStringLiteral("Вставка [") + expression + u']');
    m_doc->setCurrentBand(band);
    // Emptying the selection makes insertExpression create a new text in this band instead of
    // writing into a text selected elsewhere.
    m_doc->select({});
    insertExpression(expression);
    if (const ReportObject* o = m_doc->object(m_doc->selection().value(0))) {
        // The new object is the selection; it goes where it was dropped.
        const QPointF at(qMax(0.0, m_scene->snap(rel.x())),
                         qMax(0.0, m_scene->snap(qMin(rel.y(), strip.height() - o->rect.height()))));
        m_doc->editObjects(QStringLiteral("Перемещение"), [at](ReportObject& x) { x.rect.moveTo(at); });
    }
    undo->endMacro();
}

void ReportDesigner::editSelectedText()
{
    QPlainTextEdit* edit = m_props->textEdit();
    // Does nothing while the panel's text editor is hidden; otherwise all its text is selected so
    // typing replaces it.
    if (!edit->isVisible())
        return;
    edit->setFocus();
    edit->selectAll();
}

// ---------------------------------------------------------------------------------------------
// Files and preview

bool ReportDesigner::openFile(const QString& fileName, QString* error)
{
    // Failures come back through error.
    if (!m_doc->openFile(fileName, error))
        return false;
    // The width is fitted again only when the window is showing, the zoom is not 1.0 and the combo
    // box is on the fit-to-width entry.
    if (isVisible() && zoom() != 1.0 && findChild<QComboBox*>(QStringLiteral("designerZoom"))->currentIndex() == 0)
        fitWidth();   // another paper may have come with the file
    return true;
}

void ReportDesigner::newReport()
{
    // Any unsaved changes are saved or discarded first; Cancel keeps the current template.
    if (!maybeSave())
        return;
    m_doc->clear();
}

void ReportDesigner::open()
{
    if (!maybeSave())
        return;
    // The dialog starts in the current file's folder, or in the report folder for a file never
    // saved.
    const QString start = m_doc->fileName().isEmpty() ? m_folder : QFileInfo(m_doc->fileName()).absolutePath();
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
    // A template without a file name goes through Save As.
    if (m_doc->fileName().isEmpty())
        return saveAs();
    QString error;
    if (!m_doc->saveFile(m_doc->fileName(), &error)) {
        QMessageBox::critical(this, boxTitle(), error);
        return false;
    }
    return true;
}

bool ReportDesigner::saveAs()
{
    // A new template is suggested as Report1.fr3 in the report folder, or in the current directory
    // when no folder is set.
    const QString start = m_doc->fileName().isEmpty()
                              ? QDir(m_folder.isEmpty() ? QDir::currentPath() : m_folder).filePath(QStringLiteral("Report1.fr3"))
                              : m_doc->fileName();
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить шаблон отчёта"), start,
                                                QStringLiteral("Шаблоны отчётов (*.fr3);;Все файлы (*)"));
    if (file.isEmpty())
        return false;
    // A name without a suffix gets .fr3: "tpl" is saved as "tpl.fr3", while "tpl.txt" is kept as
    // typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".fr3");
    QString error;
    if (!m_doc->saveFile(file, &error)) {
        QMessageBox::critical(this, boxTitle(), error);
        return false;
    }
    return true;
}

void ReportDesigner::preview()
{
    // An empty set that lives on, so the handler and the dialog always get a reference even when
    // the document has no sources.
    static const DataSources none;
    if (m_preview) {
        m_preview(m_doc->reportTemplate(), m_doc->dataSources() ? *m_doc->dataSources() : none,
                  m_doc->variables(), this);
        return;
    }
    // The report's own preview: prepares on a worker thread over a copy of the rows, prints
    // and exports, so what the operator checks here is what the report window will give.
    ReportPreview dialog(this);
    dialog.setObjectName(QStringLiteral("designerPreview"));
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр — ")
                          + (m_doc->fileName().isEmpty() ? QStringLiteral("новый отчёт")
                                                         : QFileInfo(m_doc->fileName()).fileName()));
    dialog.setTemplate(m_doc->reportTemplate(), m_doc->dataSources() ? *m_doc->dataSources() : none,
                       m_doc->variables());
    dialog.exec();
}

bool ReportDesigner::maybeSave()
{
    if (!m_doc->isModified())
        return true;
    const auto answer = QMessageBox::question(this, boxTitle(), QStringLiteral("Шаблон изменён. Сохранить изменения?"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                              QMessageBox::Yes);
    // Yes saves, and a failed or cancelled save returns false so the caller goes no further; No
    // discards the changes.
    if (answer == QMessageBox::Cancel)
        return false;
    return answer == QMessageBox::No || save();
}

void ReportDesigner::reject()
{
    // Escape, the Close action and the title bar's close button all end up here, so none of them
    // loses unsaved work without asking.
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
