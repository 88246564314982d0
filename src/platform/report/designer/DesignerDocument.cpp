/*
 * Holds the report template the designer edits, with its selection, current band, clipboard and
 * undo history. Every operation copies the template, changes the copy and hands it to push().
 * push() wraps the before and after states in a SnapshotCommand; QUndoStack runs its redo() at
 * once, and redo() calls restore(), which installs the copy and emits changed(). Consecutive key
 * moves, key resizes and keyed text edits on the same selection merge into one step. Opening,
 * clearing and saving reset the stack's clean point, so isModified() reflects the edits made
 * since.
 */
#include "DesignerDocument.h"

#include "platform/report/model/TemplateXml.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

namespace report {

// A type missing from the switch gets an empty caption.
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

// Where a new band goes in the list: the list is kept in printing order.
int bandRank(Band::Type t)
{
    // Summary ranks before PageFooter, so page footer bands always sort to the end of the list. An
    // unknown type ranks with the data bands.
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
    // Heights are in millimetres.
    case Band::ReportTitle: return 20;
    case Band::ColumnHeader:
    case Band::MasterData: return 5;
    default: return 10;
    }
}

double round2(double v)
{
    // Rounds to hundredths of a millimetre: 12.3456 becomes 1234.56, which rounds to 1235 and
    // gives 12.35.
    return std::round(v * 100.0) / 100.0;
}

QString selectionKey(const QVector<ObjectRef>& refs)
{
    // Each ref adds "band.object;", so {0,2},{1,0} yields "0.2;1.0;". Steps merge only when the
    // keys are equal, so moving a different selection starts a new step.
    QString key;
    for (const ObjectRef& r : refs)
        key += QStringLiteral("%1.%2;").arg(r.band).arg(r.object);
    return key;
}

} // namespace

// One step of the history: the template and the selection before and after.
class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(DesignerDocument* d, const QString& text, const ReportTemplate& before,
                    const ReportTemplate& after, const QVector<ObjectRef>& selBefore,
                    const QVector<ObjectRef>& selAfter, int mergeId, const QString& mergeKey)
        : QUndoCommand(text), m_d(d), m_before(before), m_after(after), m_selBefore(selBefore),
          m_selAfter(selAfter), m_id(mergeId), m_key(mergeKey)
    {
    }
    // Undo and redo both replace the whole template and selection through restore().
    // QUndoStack::push calls redo() at once, so pushing a command is what applies an edit.
    void undo() override { m_d->restore(m_before, m_selBefore); }
    void redo() override { m_d->restore(m_after, m_selAfter); }
    int id() const override { return m_id; }
    // QUndoStack offers a merge only between consecutive commands with the same id other than -1.
    // Every command pushed here is a SnapshotCommand, so the cast holds. This step keeps its own
    // before state and takes the newer after state, so one undo goes back past all merged moves.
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
    DesignerDocument* m_d;
    ReportTemplate m_before, m_after;
    QVector<ObjectRef> m_selBefore, m_selAfter;
    int m_id;
    QString m_key;
};

// Edits pushed with id -1 never merge.
enum MergeId { MergeKeyMove = 1, MergeKeyResize = 2, MergeText = 3 };

DesignerDocument::DesignerDocument(ReportTemplate& tpl, QObject* parent) : QObject(parent), m_tpl(tpl)
{
    m_undo = new QUndoStack(this);
    // Past 1000 steps, the stack drops the oldest ones.
    m_undo->setUndoLimit(1000);   // each step holds two copies of a small template
}

DesignerDocument::~DesignerDocument()
{
    // While the document is whole: the stack's own teardown would announce it to listeners later.
    m_undo->clear();
}

void DesignerDocument::setDataSources(const DataSources* sources)
{
    m_sources = sources;
    emit sourcesChanged();
}

QStringList DesignerDocument::sourceNames() const
{
    // With no sources set, the list is empty.
    return m_sources ? m_sources->names() : QStringList();
}

void DesignerDocument::setVariables(const QVector<Variable>& variables)
{
    m_variables = variables;
    emit sourcesChanged();
}

QStringList DesignerDocument::variableNames() const
{
    // Variables offered by the host come first. The template's own variables follow, unless a name
    // is already listed, ignoring case.
    QStringList names;
    for (const Variable& v : m_variables)
        names << v.name;
    for (const Variable& v : m_tpl.variables)
        if (!names.contains(v.name, Qt::CaseInsensitive))
            names << v.name;
    return names;
}

void DesignerDocument::setGridMm(double mm)
{
    m_gridMm = mm;
}

// ---------------------------------------------------------------------------------------------
// History

void DesignerDocument::push(const QString& what, const ReportTemplate& after,
                            const QVector<ObjectRef>& selAfter, int mergeId, const QString& mergeKey)
{
    // An edit that changes neither template nor selection, such as a move by 0, pushes nothing, so
    // the history and the clean state stay as they are.
    if (after == m_tpl && selAfter == m_selection)
        return;
    m_undo->push(new SnapshotCommand(this, what, m_tpl, after, m_selection, selAfter, mergeId, mergeKey));
}

QVector<ObjectRef> DesignerDocument::validSelection(const ReportTemplate& tpl, QVector<ObjectRef> refs)
{
    // Drops refs outside the template, such as refs into a removed band. The remaining refs keep
    // their order.
    refs.erase(std::remove_if(refs.begin(), refs.end(),
                              [&](const ObjectRef& r) {
                                  return r.band < 0 || r.band >= tpl.bands.size() || r.object < 0
                                         || r.object >= tpl.bands[r.band].objects.size();
                              }),
               refs.end());
    return refs;
}

void DesignerDocument::restore(const ReportTemplate& tpl, const QVector<ObjectRef>& selection)
{
    m_tpl = tpl;
    // Refs are validated against the template just installed, because an undone step may have
    // fewer bands or objects.
    m_selection = validSelection(m_tpl, selection);
    if (!m_selection.isEmpty())
        m_currentBand = m_selection.first().band;
    // When bands were removed, the current band falls back to the last band, or to -1 when none
    // are left.
    if (m_currentBand >= m_tpl.bands.size())
        m_currentBand = int(m_tpl.bands.size()) - 1;
    emit changed();
}

bool DesignerDocument::isModified() const
{
    return !m_undo->isClean();
}

void DesignerDocument::select(const QVector<ObjectRef>& refs)
{
    m_selection = validSelection(m_tpl, refs);
    if (!m_selection.isEmpty())
        m_currentBand = m_selection.first().band;
    emit selectionChanged();
}

void DesignerDocument::setCurrentBand(int band)
{
    // An index past the end becomes -1. A negative index is stored as given, and insertionBand()
    // treats it as no band.
    if (band >= m_tpl.bands.size())
        band = -1;
    m_currentBand = band;
    emit currentBandChanged();
}

int DesignerDocument::insertionBand() const
{
    // With no current band, new objects go into the first band, or nowhere (-1) when there are no
    // bands.
    return m_currentBand >= 0 ? m_currentBand : (m_tpl.bands.isEmpty() ? -1 : 0);
}

const ReportObject* DesignerDocument::object(const ObjectRef& ref) const
{
    if (ref.band < 0 || ref.band >= m_tpl.bands.size())
        return nullptr;
    const Band& b = m_tpl.bands[ref.band];
    return ref.object >= 0 && ref.object < b.objects.size() ? &b.objects[ref.object] : nullptr;
}

QString DesignerDocument::uniqueName(const ReportTemplate& tpl, const QString& prefix)
{
    // Names are compared in lower case across bands and objects alike. The counter takes the first
    // free number: with Memo1 and Memo3 in use, Memo2 is returned.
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

int DesignerDocument::addBand(Band::Type type)
{
    ReportTemplate t = m_tpl;
    Band band;
    band.type = type;
    band.name = uniqueName(m_tpl, bandTypeName(type));
    band.heightMm = defaultBandHeight(type);
    if (type == Band::MasterData && !sourceNames().isEmpty())
        band.dataSource = sourceNames().first();
    int at = 0;
    // The band goes after every band of equal or lower rank. Adding Summary (rank 4) to
    // [PageHeader, MasterData, PageFooter] stops at index 2, before PageFooter. A second
    // MasterData goes after the first.
    while (at < t.bands.size() && bandRank(t.bands[at].type) <= bandRank(type))
        ++at;
    t.bands.insert(at, band);
    // This is set before push(); restore() keeps it because the new band exists. The selection is
    // emptied.
    m_currentBand = at;
    push(QStringLiteral("Добавление бэнда"), t, {});
    return at;
}

void DesignerDocument::removeBand(int band)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return;
    ReportTemplate t = m_tpl;
    t.bands.removeAt(band);
    // The band that slides into the removed index becomes current, or the previous one when the
    // last band was removed; -1 when none remain.
    m_currentBand = qMin(band, int(t.bands.size()) - 1);
    push(QStringLiteral("Удаление бэнда"), t, {});
}

ObjectRef DesignerDocument::addObject(int band, ReportObject object)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return {};
    if (object.name.isEmpty())
        object.name = uniqueName(m_tpl, object.type == ReportObject::Line ? QStringLiteral("Line") : QStringLiteral("Memo"));
    ReportTemplate t = m_tpl;
    t.bands[band].objects.append(object);
    // The new object is the band's last one and becomes the selection.
    const ObjectRef ref{band, int(t.bands[band].objects.size()) - 1};
    push(QStringLiteral("Добавление объекта"), t, {ref});
    return ref;
}

ObjectRef DesignerDocument::addText()
{
    const int band = insertionBand();
    if (band < 0)
        return {};
    const Band& b = m_tpl.bands[band];
    const double width = m_tpl.page.printableMm().width();
    ReportObject o;
    o.type = ReportObject::Text;
    // The height is 5 mm, capped by the band's height and at least 1: a 3 mm band gives 3, a 0.5
    // mm band gives 1, a 20 mm band gives 5.
    const double h = qMin(5.0, qMax(b.heightMm, 1.0));
    // Next to the objects already on the band's first row, so a row of cells grows rightwards.
    double left = 0;
    // Texts whose top lies above h count as the first row. With cells at 0–30 and 30–60, left
    // becomes 60.
    for (const ReportObject& other : b.objects)
        if (other.type == ReportObject::Text && other.rect.top() < h)
            left = qMax(left, other.rect.right());
    const double w = 30;
    // On printable width 190 with left at 170, 170 + 30 exceeds 190, so the cell starts over at 0.
    if (left + w > width)
        left = 0;
    o.rect = QRectF(round2(left), 0, w, h);
    o.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return addObject(band, o);
}

ObjectRef DesignerDocument::addLine()
{
    const int band = insertionBand();
    if (band < 0)
        return {};
    ReportObject o;
    o.type = ReportObject::Line;
    // The line is horizontal and zero-height, spanning the printable width.
    o.rect = QRectF(0, 0, m_tpl.page.printableMm().width(), 0);
    return addObject(band, o);
}

void DesignerDocument::removeSelection()
{
    if (m_selection.isEmpty())
        return;
    ReportTemplate t = m_tpl;
    QVector<ObjectRef> refs = m_selection;
    // Sorting descending by band, then object, means removing one object never shifts the index of
    // one still to be removed. For {0,1},{0,3}, object 3 goes first.
    std::sort(refs.begin(), refs.end(), [](const ObjectRef& a, const ObjectRef& b) {
        return a.band != b.band ? a.band > b.band : a.object > b.object;
    });
    for (const ObjectRef& r : refs)
        t.bands[r.band].objects.removeAt(r.object);
    push(QStringLiteral("Удаление объектов"), t, {});
}

void DesignerDocument::moveSelection(double dx, double dy)
{
    if (m_selection.isEmpty())
        return;
    ReportTemplate t = m_tpl;
    for (const ObjectRef& r : m_selection) {
        QRectF& rect = t.bands[r.band].objects[r.object].rect;
        rect.moveTo(round2(rect.left() + dx), round2(rect.top() + dy));
    }
    // Repeated arrow-key moves of the same selection collapse into one undo step.
    push(QStringLiteral("Перемещение"), t, m_selection, MergeKeyMove, selectionKey(m_selection));
}

void DesignerDocument::resizeSelection(double dw, double dh)
{
    if (m_selection.isEmpty())
        return;
    ReportTemplate t = m_tpl;
    for (const ObjectRef& r : m_selection) {
        ReportObject& o = t.bands[r.band].objects[r.object];
        // Lines may shrink to zero, since a horizontal line has height 0. Other objects keep at
        // least 0.5 mm per side.
        const double min = o.type == ReportObject::Line ? 0.0 : 0.5;
        o.rect.setWidth(qMax(min, round2(o.rect.width() + dw)));
        o.rect.setHeight(qMax(min, round2(o.rect.height() + dh)));
    }
    push(QStringLiteral("Изменение размера"), t, m_selection, MergeKeyResize, selectionKey(m_selection));
}

void DesignerDocument::placeObjects(const QVector<Placement>& placements, const QString& what)
{
    ReportTemplate t = m_tpl;
    struct Placed {
        ObjectRef from;
        int to;
        ReportObject obj;
    };
    QVector<Placed> placed;
    for (const Placement& p : placements) {
        // Placements with a missing source object or a target band out of range are skipped.
        // Sources are read from m_tpl, so all indices refer to the template before any change.
        if (!object(p.from) || p.band < 0 || p.band >= m_tpl.bands.size())
            continue;
        ReportObject o = *object(p.from);
        const QRectF& rel = p.rectMm;
        o.rect = QRectF(round2(rel.left()), round2(rel.top()), round2(rel.width()), round2(rel.height()));
        placed.append({p.from, p.band, o});
    }
    if (placed.isEmpty())
        return;
    QVector<ObjectRef> sel;
    const bool sameBands = std::all_of(placed.begin(), placed.end(),
                                       [](const Placed& p) { return p.to == p.from.band; });
    // When every object stays in its band, it is replaced in place, so the indices and the
    // selection refs stay valid.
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
        // Appended in placement order. In a mixed move, the objects that stay in their band are
        // also taken out and appended, so they end up last in it.
        for (const Placed& p : placed) {
            t.bands[p.to].objects.append(p.obj);
            sel.append({p.to, int(t.bands[p.to].objects.size()) - 1});
        }
    }
    push(what, t, sel);
}

void DesignerDocument::setBandHeight(int band, double heightMm)
{
    if (band < 0 || band >= m_tpl.bands.size())
        return;
    ReportTemplate t = m_tpl;
    // A negative height becomes 0, and the value is rounded to hundredths.
    t.bands[band].heightMm = round2(qMax(0.0, heightMm));
    push(QStringLiteral("Высота бэнда"), t, m_selection);
}

void DesignerDocument::editObjects(const QString& what, const std::function<void(ReportObject&)>& change,
                                   const QString& mergeKey)
{
    if (m_selection.isEmpty())
        return;
    ReportTemplate t = m_tpl;
    for (const ObjectRef& r : m_selection)
        change(t.bands[r.band].objects[r.object]);
    // Only a non-empty key gives a merge id, so consecutive keyed edits of the same kind (such as
    // typing) form one step; others use -1 and never merge.
    push(what, t, m_selection, mergeKey.isEmpty() ? -1 : int(MergeText), mergeKey);
}

void DesignerDocument::editBand(const QString& what, const std::function<void(Band&)>& change)
{
    // With no valid current band, nothing is pushed.
    if (m_currentBand < 0 || m_currentBand >= m_tpl.bands.size())
        return;
    ReportTemplate t = m_tpl;
    change(t.bands[m_currentBand]);
    push(what, t, m_selection);
}

void DesignerDocument::editReport(const QString& what, const std::function<void(ReportTemplate&)>& change)
{
    ReportTemplate t = m_tpl;
    change(t);
    push(what, t, m_selection);
}

void DesignerDocument::declareVariable(const QString& name)
{
    const bool offered =
        std::any_of(m_variables.begin(), m_variables.end(),
                    [&](const Variable& v) { return v.name.compare(name, Qt::CaseInsensitive) == 0; });
    // Only names the host offers (ignoring case) and the template does not yet declare are added.
    if (!offered || m_tpl.variableIndex(name) >= 0)
        return;
    ReportTemplate t = m_tpl;
    t.setVariable(name, QStringLiteral("''"));
    push(QStringLiteral("Переменная"), t, m_selection);
}

void DesignerDocument::selectAllInBand()
{
    // Falls back to the band of the first selected object when no band is current.
    const int band = m_currentBand >= 0 ? m_currentBand : (m_selection.isEmpty() ? -1 : m_selection.first().band);
    if (band < 0 || band >= m_tpl.bands.size())
        return;
    QVector<ObjectRef> all;
    for (int i = 0; i < m_tpl.bands[band].objects.size(); ++i)
        all.append({band, i});
    // Only the selection changes, through select(), so this adds no undo step.
    select(all);
}

void DesignerDocument::copySelection()
{
    if (m_selection.isEmpty())
        return;
    // The clipboard holds copies of the objects, so later edits to the originals do not change
    // what is pasted. The band of the first selected object is remembered for paste().
    m_clipboard.clear();
    for (const ObjectRef& r : m_selection)
        m_clipboard.append(*object(r));
    m_clipboardBand = m_selection.first().band;
}

void DesignerDocument::paste()
{
    const int band = insertionBand();
    if (m_clipboard.isEmpty() || band < 0)
        return;
    // Into the band they came from, the copies sit one grid step lower and to the right, so
    // they are seen; into another band, where they were.
    const double shift = band == m_clipboardBand ? qMax(m_gridMm, 1.0) : 0.0;
    ReportTemplate t = m_tpl;
    QVector<ObjectRef> sel;
    for (ReportObject o : m_clipboard) {
        o.rect.translate(shift, shift);
        // Names are checked against t, which grows with each pasted copy, so two copies never get
        // the same name.
        o.name = uniqueName(t, o.type == ReportObject::Line ? QStringLiteral("Line") : QStringLiteral("Memo"));
        t.bands[band].objects.append(o);
        sel.append({band, int(t.bands[band].objects.size()) - 1});
    }
    push(QStringLiteral("Вставка объектов"), t, sel);
}

// ---------------------------------------------------------------------------------------------
// Files

bool DesignerDocument::openFile(const QString& fileName, QString* error)
{
    ReportTemplate t;
    // loadTemplate may fill error itself; only a missing file gets its message here.
    const LoadResult r = loadTemplate(fileName, t, error);
    if (r == LoadResult::Missing) {
        if (error)
            *error = QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    // On any failure, the template, history and file name stay as they were.
    if (r != LoadResult::Loaded)
        return false;
    // The stack is emptied first, so the loaded template cannot be undone away, and it is marked
    // clean after restore(), so isModified() starts false.
    m_undo->clear();
    m_fileName = fileName;
    // Reset first, so restore() does not keep a band index from the previous template.
    m_currentBand = -1;
    restore(t, {});
    m_undo->setClean();
    emit fileNameChanged();
    return true;
}

bool DesignerDocument::saveFile(const QString& fileName, QString* error)
{
    // When saving fails, the file name and the modified state stay unchanged.
    if (!report::saveTemplate(fileName, m_tpl, error))
        return false;
    m_fileName = fileName;
    // Undoing or redoing away from this point makes the document modified again, since the stack
    // compares its index with the clean index.
    m_undo->setClean();
    emit fileNameChanged();
    return true;
}

void DesignerDocument::clear()
{
    // The same order as openFile(), with a default-constructed template.
    m_undo->clear();
    m_fileName.clear();
    m_currentBand = -1;
    ReportTemplate empty;
    restore(empty, {});
    m_undo->setClean();
    emit fileNameChanged();
}

bool DesignerDocument::prepareReport(PreparedReport* out, QString* error) const
{
    // A static empty DataSources stands in when none are set. The title is the file's name, or a
    // fixed caption for an unsaved template.
    static const DataSources none;
    PrepareOptions options;
    options.title = m_fileName.isEmpty() ? QStringLiteral("Редактор отчетов") : QFileInfo(m_fileName).fileName();
    return prepare(m_tpl, m_sources ? *m_sources : none, m_variables, out, error, options);
}

} // namespace report
