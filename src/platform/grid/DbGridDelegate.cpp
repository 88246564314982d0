#include "platform/grid/DbGridDelegate.h"

#include "platform/fb/FbDataset.h"
#include "platform/grid/DatasetModel.h"
#include "platform/grid/DbGrid.h"

#include <QLineEdit>

DbGridDelegate::DbGridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget* DbGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const int kind = index.data(DatasetModel::FieldKindRole).toInt();
    if (kind == int(fb::FieldKind::Text)) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        const int size = index.data(DatasetModel::FieldSizeRole).toInt();
        if (size > 0)
            edit->setMaxLength(size);
        if (m_grid->textValidatorFactory())
            edit->setValidator(m_grid->textValidatorFactory()(edit));
        return edit;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}
