#pragma once
// The in-place editor of a grid cell: text fields take no more characters than the field
// holds, and only what Windows-1251 can hold (or what the grid's own validator allows); number
// fields take a number with a comma or a point, and an emptied cell stores NULL.
#include <QStyledItemDelegate>

class DbGrid;

class DbGridDelegate : public QStyledItemDelegate {
public:
    explicit DbGridDelegate(DbGrid* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

private:
    DbGrid* m_grid;
};
