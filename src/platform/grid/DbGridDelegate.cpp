#include "platform/grid/DbGridDelegate.h"

#include "platform/codec/Cp1251Validator.h"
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
        // The dataset stores Windows-1251: what it cannot hold is kept out of the editor.
        if (m_grid->textValidatorFactory())
            edit->setValidator(m_grid->textValidatorFactory()(edit));
        else
            Cp1251Validator::attach(edit);
        m_grid->setOpenEditor(edit);
        return edit;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    m_grid->setOpenEditor(editor);
    return editor;
}
