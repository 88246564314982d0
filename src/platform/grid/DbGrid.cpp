/*
 * A QTableView over a DatasetModel in which the selection follows the dataset's cursor and the
 * cursor follows the user's selection. m_syncing breaks the loop between followDataset and
 * currentChanged. Column widths follow one of two modes: stretch divides the viewport by m_shares,
 * and otherwise columns marked fill split what the other columns leave. m_fitting marks the width
 * changes made here, so sectionResized does not take them for the user's. Title clicks update the
 * SortMarks and emit sortMarksChanged, either at once or, for Ctrl clicks, once Ctrl is released,
 * through an application event filter.
 */
#include "platform/grid/DbGrid.h"

#include "platform/fb/FbDataset.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DatasetModel.h"
#include "platform/grid/DbGridDelegate.h"
#include "platform/grid/DbGridFindDialog.h"
#include "platform/grid/DbGridFooter.h"
#include "platform/grid/DbGridHeader.h"
#include "platform/grid/SortMarks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

// Holds the sort marks and the find dialog behind a pointer that the destructor deletes. The
// QPointer reads null once the dialog is gone, so it can be created again.
struct DbGrid::Marks {
    SortMarks marks;
    QPointer<DbGridFindDialog> findDialog;
};

DbGrid::DbGrid(QWidget* parent)
    : QTableView(parent), m_model(new DatasetModel(this)), m_header(new DbGridHeader(this)), m_marks(new Marks)
{
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(new DbGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Besides double-click and the edit key, any typed key opens the cell's editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setTabKeyNavigation(true);

    // The current row stays highlighted when the focus is elsewhere.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    // Row indicator: a narrow fixed column; rows of one height, so a large dataset scrolls lightly.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are the font height plus 6 px tall, so a 16 px font gives 22 px rows with an 18 px
    // minimum.
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->setMinimumSectionSize(fontMetrics().height() + 2);
    rows->setFixedWidth(16);
    rows->setDefaultAlignment(Qt::AlignCenter);

    // The mark of a section is the 1-based position of its field in the sort order, negative when
    // descending, or 0 when the column is not sorted. For example, the second mark, descending,
    // gives -2.
    m_header->setMarkOf([this](int logical) {
        const GridColumn c = m_model->columnAt(logical);
        const int i = c.field.isEmpty() ? -1 : m_marks->marks.indexOf(c.field);
        if (i < 0)
            return 0;
        return m_marks->marks.marks()[i].ascending ? i + 1 : -(i + 1);
    });
    m_header->setMarkCount([this] { return int(m_marks->marks.marks().size()); });
    connect(m_header, &DbGridHeader::titleClicked, this, &DbGrid::titleClick);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // The user's widths become the new shares when the grid stretches.
        if (!m_fitting && m_stretch && logical < m_shares.size())
            m_shares[logical] = qMax(1, size);
        // A column the user widens or narrows leaves the filling columns more or less room.
        if (!m_fitting && !m_stretch && logical < m_columns.size() && !m_columns[logical].fill)
            fillColumns();
        // Lays out the header and the viewport margins again, so the footer follows the new
        // section sizes.
        m_header->updateGeometry();
        updateGeometries();
    });

    // The footer is built on the header and stays hidden until setFooterVisible.
    m_footer = new DbGridFooter(m_header, this);
    // Count footers are drawn bold; the text of every footer comes from footerText.
    m_footer->setCellOf([this](int logical, bool* bold) {
        *bold = logical < m_columns.size() && m_columns[logical].footer == FooterKind::Count;
        return footerText(logical);
    });
    m_footer->hide();

    // The dataset's cursor drives the grid's current row.
    connect(m_model, &DatasetModel::currentRowChanged, this, &DbGrid::followDataset);
    connect(m_model, &DatasetModel::errorOccurred, this, &DbGrid::errorOccurred);
    // The viewport stops repainting while the source is disabled, so a dataset being reopened or
    // moved shows no intermediate states. A single update follows re-enabling.
    connect(m_model, &DatasetModel::attachedChanged, this, [this](bool attached) {
        viewport()->setUpdatesEnabled(attached);
        if (attached)
            viewport()->update();
    });
    // The footer shows the row count and scrolls with the columns, so it repaints on resets,
    // inserts, removals and horizontal scrolling.
    auto footerUpdate = [this] { m_footer->update(); };
    connect(m_model, &QAbstractItemModel::modelReset, this, footerUpdate);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, footerUpdate);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, footerUpdate);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, footerUpdate);
}

DbGrid::~DbGrid()
{
    // Removes the application filter while a Ctrl sort is still pending, so the application stops
    // routing events to a grid being destroyed.
    if (m_sortPending)
        qApp->removeEventFilter(this);
    delete m_marks;
}

void DbGrid::setDataSource(DataSource* source)
{
    m_model->setDataSource(source);
    // Selects the dataset's current row right away, because the model's setDataSource emits no
    // currentRowChanged.
    followDataset(m_model->dataset() ? m_model->dataset()->currentRow() : -1);
}

DataSource* DbGrid::dataSource() const
{
    return m_model->dataSource();
}

// Widths are set under m_fitting, so sectionResized does not record them as the user's. The
// declared widths, at least 1 each, become the stretch shares, and the columns are then fitted to
// the viewport.
void DbGrid::setColumns(const QList<GridColumn>& columns)
{
    m_columns = columns;
    m_model->setColumns(columns);
    m_shares.clear();
    m_fitting = true;
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, initialWidth(columns[i]));
        m_shares << qMax(1, columns[i].width);
    }
    m_fitting = false;
    fitColumns();
    m_header->updateGeometry();
}

// When a column has a widthSample, the sample text's pixel width plus margins replaces the
// declared width.
int DbGrid::initialWidth(const GridColumn& column) const
{
    const int declared = scaledWidth(column.width);
    if (column.widthSample.isEmpty())
        return declared;
    // The cell's text margins on both sides, and a little air.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 8;
    return fontMetrics().horizontalAdvance(column.widthSample) + margins;
}

// Scales a declared width by the average digit width over 6 px and never shrinks it. With 8 px
// digits, 100 becomes round(100 × 8 / 6) = 133; with 5 px digits it stays 100.
int DbGrid::scaledWidth(int declared) const
{
    const double digit = fontMetrics().horizontalAdvance(QStringLiteral("0123456789")) / 10.0;
    return qRound(declared * qMax(1.0, digit / 6.0));
}

QList<GridColumn> DbGrid::columns() const
{
    return m_columns;
}

void DbGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_model->setReadOnly(readOnly);
}

void DbGrid::setFooterVisible(bool visible)
{
    m_footerVisible = visible;
    m_footer->setVisible(visible);
    // Recomputes the viewport margins so the footer's room is reserved or released.
    updateGeometries();
}

QString DbGrid::footerText(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    switch (m_columns[column].footer) {
    // The count is the model's cached row count, the one the views currently show.
    case FooterKind::Count: return QString::number(m_model->rowCount());
    case FooterKind::Text: return m_columns[column].footerText;
    default: return {};
    }
}

void DbGrid::setStretchColumns(bool stretch)
{
    m_stretch = stretch;
    // In stretch mode the columns always span the viewport exactly, so the horizontal scroll bar
    // is turned off.
    setHorizontalScrollBarPolicy(stretch ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    fitColumns();
}

void DbGrid::setTextValidatorFactory(std::function<QValidator*(QObject*)> factory)
{
    m_validator = std::move(factory);
}

// Gives each visible fill column an equal share of the viewport width left by the other visible
// columns, but never less than its widest title line plus 16 px. For example, 600 px wide, 250 px
// used and two fill columns give 175 each, while a title 200 px wide keeps its column at 216.
void DbGrid::fillColumns()
{
    const int avail = viewport()->width();
    if (avail <= 0)
        return;
    int used = 0;
    QList<int> fill;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (isColumnHidden(i))
            continue;
        if (m_columns[i].fill)
            fill << i;
        else
            used += columnWidth(i);
    }
    if (fill.isEmpty())
        return;
    // Integer division can leave a few pixels unused; for example, 351 px over 2 columns gives 175
    // each.
    const int share = (avail - used) / int(fill.size());
    m_fitting = true;
    for (int i : fill) {
        // Where room is short, down to the width of the title.
        int title = 0;
        for (const QString& line : m_columns[i].title.split(u'\n'))
            title = qMax(title, fontMetrics().horizontalAdvance(line));
        setColumnWidth(i, qMax(title + 16, share));
    }
    m_fitting = false;
}

// In stretch mode, the viewport is spread across the visible columns in proportion to m_shares,
// and the last visible column takes the rounding remainder so the widths add up exactly. For
// example, shares 1 and 2 over 301 px give 100 and 200, and the last then gets +1 → 201.
void DbGrid::fitColumns()
{
    if (!m_stretch) {
        fillColumns();
        return;
    }
    if (m_shares.isEmpty())
        return;
    const int avail = viewport()->width();
    if (avail <= 0)
        return;
    // 64-bit arithmetic keeps the share × width products from overflowing int.
    qint64 total = 0;
    for (int i = 0; i < m_shares.size(); ++i) {
        if (!isColumnHidden(i))
            total += m_shares[i];
    }
    if (total <= 0)
        return;
    m_fitting = true;
    int used = 0, last = -1;
    for (int i = 0; i < m_shares.size(); ++i) {
        if (isColumnHidden(i))
            continue;
        const int w = int(qint64(m_shares[i]) * avail / total);
        setColumnWidth(i, w);
        used += w;
        last = i;
    }
    if (last >= 0)
        setColumnWidth(last, columnWidth(last) + avail - used);
    m_fitting = false;
}

void DbGrid::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    // Refits the columns after every resize of the grid.
    fitColumns();
}

// Reserves viewport margins for the row indicator, the header and the footer, lets QTableView
// place its parts, then puts the footer in the bottom margin just under the viewport.
void DbGrid::updateGeometries()
{
    const int footer = m_footerVisible && m_footer ? m_footer->sizeHint().height() : 0;
    setViewportMargins(verticalHeader()->isVisible() ? verticalHeader()->width() : 0,
                       m_header->isVisible() ? m_header->sizeHint().height() : 0, 0, footer);
    QTableView::updateGeometries();
    if (m_footer && footer) {
        const QRect vp = viewport()->geometry();
        m_footer->setGeometry(frameWidth(), vp.bottom() + 1, vp.right() + 1 - frameWidth(), footer);
        m_footer->update();
    }
    // The viewport's width also changes without a resize of the grid (row indicator, scroll
    // bars coming and going): the filling columns follow it.
    if (!m_fitting && !m_stretch && m_header->length() != viewport()->width())
        fillColumns();
}

QList<SortMark> DbGrid::sortMarks() const
{
    return m_marks->marks.marks();
}

// Clears the marks and repaints the header without emitting sortMarksChanged.
void DbGrid::clearSortMarks()
{
    m_marks->marks.clear();
    m_header->viewport()->update();
}

// Decides the direction of a column's first click. A non-zero firstSort gives its sign; otherwise
// Text and Lookup fields start descending, and any other kind, or a column with no resolved field,
// starts ascending.
bool DbGrid::firstAscending(int column) const
{
    const GridColumn c = m_model->columnAt(column);
    if (c.firstSort != 0)
        return c.firstSort > 0;
    const fb::FbDataset* ds = m_model->dataset();
    const int fi = m_model->fieldIndexOf(column);
    if (!ds || fi < 0 || fi >= ds->fieldCount())
        return true;
    const fb::FieldKind k = ds->fields()[fi].kind;
    return k != fb::FieldKind::Text && k != fb::FieldKind::Lookup;   // texts start descending
}

void DbGrid::titleClick(int column, bool ctrl)
{
    // Ignores columns that are out of range, not sortable or without a field.
    if (column < 0 || column >= m_columns.size() || !m_columns[column].sortable || m_columns[column].field.isEmpty())
        return;
    const SortMarks::Apply apply = m_marks->marks.click(m_columns[column].field, firstAscending(column), ctrl);
    m_header->viewport()->update();
    // Applying at once also settles any pending Ctrl sort, so only one sortMarksChanged is
    // emitted.
    if (apply == SortMarks::Apply::Now) {
        if (m_sortPending) {
            m_sortPending = false;
            qApp->removeEventFilter(this);
        }
        emit sortMarksChanged();
    } else if (!m_sortPending) {
        m_sortPending = true;
        qApp->installEventFilter(this);   // the order applies when Ctrl is released
    }
}

// Emits sortMarksChanged once for all the marks clicked while Ctrl was held.
void DbGrid::applyPendingSort()
{
    if (!m_sortPending)
        return;
    m_sortPending = false;
    qApp->removeEventFilter(this);
    emit sortMarksChanged();
}

// The filter sits on the application only while a sort is pending, and passes every event on to
// QTableView's own filter.
bool DbGrid::eventFilter(QObject* watched, QEvent* e)
{
    if (m_sortPending) {
        if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Control)
            applyPendingSort();
        else if (e->type() == QEvent::ApplicationDeactivate)
            applyPendingSort();   // Ctrl released elsewhere
    }
    return QTableView::eventFilter(watched, e);
}

// Remembers the column for followDataset. A row change by the user moves the dataset's cursor, but
// one made by followDataset itself (m_syncing) does not.
void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_column = current.column();
    if (m_syncing || !current.isValid() || current.row() == previous.row())
        return;
    if (!m_model->moveTo(current.row())) {
        // The pending change could not be posted: stay on the row being edited.
        const fb::FbDataset* ds = m_model->dataset();
        if (ds)
            followDataset(ds->currentRow());
    }
}

// The m_syncing guard stops the setCurrentIndex below from looping back through currentChanged
// into moveTo.
void DbGrid::followDataset(int row)
{
    if (m_syncing)
        return;
    m_syncing = true;
    // With no current row, or one beyond the view's rows, nothing is selected.
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        // The column the user was in, also after the rows were reloaded.
        int col = currentIndex().isValid() ? currentIndex().column() : m_column;
        // Falls back to the leftmost shown column when the remembered one no longer exists.
        if (col < 0 || col >= m_model->columnCount())
            col = qMax(0, m_header->logicalIndex(0));
        const QModelIndex idx = m_model->index(row, col);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    m_syncing = false;
}

// Commits an open editor first, so the typed value reaches the dataset before it is posted.
bool DbGrid::post()
{
    commitEditor();
    return m_model->post();
}

// Walks the cells row by row in the shown column order, wrapping past the last row, for at most
// rows × columns steps, so the current cell is checked last. Matching is case-insensitive on the
// displayed text. For example, with 3 rows and 2 columns and the current cell at row 2 in the last
// column, row 0's first column is checked next.
bool DbGrid::findNext(const QString& text, int column)
{
    const int rows = m_model->rowCount();
    const int cols = m_model->columnCount();
    if (text.isEmpty() || rows == 0 || cols == 0)
        return false;
    QHeaderView* h = horizontalHeader();
    QList<int> order;   // the columns in the order they are shown
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        // A negative column searches every visible column.
        if (!isColumnHidden(logical) && (column < 0 || logical == column))
            order << logical;
    }
    if (order.isEmpty())
        return false;
    // Start after the current cell (after the current row when its column is not searched).
    const QModelIndex cur = currentIndex();
    int row = cur.isValid() ? cur.row() : rows - 1;
    int pos = cur.isValid() ? int(order.indexOf(cur.column())) : -1;
    if (pos < 0)
        pos = int(order.size()) - 1;
    const qint64 cells = qint64(rows) * order.size();
    for (qint64 step = 0; step < cells; ++step) {
        if (++pos >= order.size()) {
            pos = 0;
            if (++row >= rows)
                row = 0;
        }
        if (m_model->displayText(row, order[pos]).contains(text, Qt::CaseInsensitive)) {
            // Moving fails when a pending edit cannot be posted, and the search then stops there.
            if (!m_model->moveTo(row))
                return false;
            // The dataset already sits on this row, so the currentChanged this triggers finds
            // nothing to move.
            setCurrentIndex(m_model->index(row, order[pos]));
            scrollTo(currentIndex());
            return true;
        }
    }
    return false;
}

void DbGrid::commitEditor()
{
    // m_editor is cleared before committing, so a nested call during the commit finds no editor to
    // commit again.
    if (state() == QAbstractItemView::EditingState && m_editor) {
        QWidget* editor = m_editor;
        m_editor = nullptr;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QWidget* DbGrid::openEditor() const
{
    // Returns the recorded editor only while the view is in its editing state.
    return state() == QAbstractItemView::EditingState ? m_editor.data() : nullptr;
}

void DbGrid::setOpenEditor(QWidget* editor)
{
    m_editor = editor;
}

// Creates the dialog only once it is missing. WA_DeleteOnClose deletes it on close, after which
// the QPointer reads null and the next call builds a new one.
void DbGrid::showFindDialog()
{
    if (!m_marks->findDialog) {
        m_marks->findDialog = new DbGridFindDialog(this);
        m_marks->findDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_marks->findDialog->show();
    m_marks->findDialog->raise();
    m_marks->findDialog->activateWindow();
    m_marks->findDialog->edtText->setFocus();
    m_marks->findDialog->edtText->selectAll();
}

// The Find shortcut opens the find dialog. Escape with no cell editor open cancels the dataset's
// pending edit or insertion. Escape inside an editor is left to the view.
void DbGrid::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Find)) {
        showFindDialog();
        return;
    }
    if (e->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState) {
        fb::FbDataset* ds = m_model->dataset();
        if (ds && (ds->state() == fb::FbDataset::State::Edit || ds->state() == fb::FbDataset::State::Insert)) {
            ds->cancel();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}
