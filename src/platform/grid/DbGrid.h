#pragma once
// A data grid over a dataset (through its data source): a row indicator (current, being
// edited, being added), titles over several lines, an optional footer row, in-place editing
// that can be switched off, columns that the user resizes and moves (a double click on a title
// divider fits the column), optional proportional stretching, Ctrl+F text search, and sort
// marks set by clicking titles of sortable columns. The current row follows the dataset and
// the dataset follows the current row; moving to another row posts a pending change, and a
// failed post keeps the row being edited and is reported through errorOccurred.
#include "platform/grid/GridColumn.h"

#include <QList>
#include <QPointer>
#include <QTableView>
#include <functional>

class DataSource;
class DatasetModel;
class DbGridFooter;
class DbGridHeader;
class QValidator;

class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    DatasetModel* datasetModel() const { return m_model; }

    void setColumns(const QList<GridColumn>& columns);   // sets the initial widths too
    // A width declared in pixels of the classic 8-point dialog font (digits 6 pixels wide),
    // widened for the grid's font so that what fitted there fits here.
    int scaledWidth(int declared) const;
    QList<GridColumn> columns() const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setFooterVisible(bool visible);
    bool isFooterVisible() const { return m_footerVisible; }
    QString footerText(int column) const;                // what the footer cell shows
    // Columns share the width in proportion to their widths when the grid is resized.
    void setStretchColumns(bool stretch);
    // Validators for the in-place editors of text fields in place of the default, which keeps
    // out what Windows-1251 cannot hold; the factory is called for each editor, which owns the result.
    void setTextValidatorFactory(std::function<QValidator*(QObject* parent)> factory);
    const std::function<QValidator*(QObject*)>& textValidatorFactory() const { return m_validator; }

    // Sort marks in the order they were set.
    QList<SortMark> sortMarks() const;
    void clearSortMarks();
    // A click on the title of a column (logical index), as the header reports it.
    void titleClick(int column, bool ctrl);

    // Moves to the next cell after the current one whose text contains the text (letter case
    // ignored) in the column (-1: any column), going on from the top; false when none has it.
    bool findNext(const QString& text, int column = -1);
    void showFindDialog();

    // Posts the pending change of the current row, with what an open cell editor holds; false
    // (with errorOccurred) when it failed.
    bool post();
    // Puts what the open cell editor holds into the row (which is then being edited) and
    // closes the editor; nothing when no editor is open.
    void commitEditor();
    QWidget* openEditor() const;
    void setOpenEditor(QWidget* editor);   // the delegate tells which editor is open

signals:
    void sortMarksChanged();
    void errorOccurred(const QString& message);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void followDataset(int row);
    void fitColumns();
    void fillColumns();
    int initialWidth(const GridColumn& column) const;
    void applyPendingSort();
    bool firstAscending(int column) const;

    DatasetModel* m_model;
    DbGridHeader* m_header;
    DbGridFooter* m_footer;
    QList<GridColumn> m_columns;
    QList<int> m_shares;            // stretching weights by logical column
    bool m_readOnly = false;
    bool m_footerVisible = false;
    bool m_stretch = false;
    bool m_fitting = false;
    bool m_syncing = false;
    bool m_sortPending = false;
    int m_column = -1;              // the current column, kept across reloads
    std::function<QValidator*(QObject*)> m_validator;
    QPointer<QWidget> m_editor;
    struct Marks;
    Marks* m_marks;
};
