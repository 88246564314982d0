#include "platform/grid/DbGridDelegate.h"

#include "platform/codec/Cp1251Validator.h"
#include "platform/fb/FbDataset.h"
#include "platform/grid/DatasetModel.h"
#include "platform/grid/DbGrid.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>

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
    if (kind == int(fb::FieldKind::Numeric) || kind == int(fb::FieldKind::Float)) {
        // A spin box could not be emptied and would cap the value; a line edit can be cleared
        // (NULL) and takes the decimal comma the operators type as well as a point.
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setProperty("vzNumberEditor", true);
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral(R"(-?\d{0,15}([.,]\d{0,9})?)")), edit));
        m_grid->setOpenEditor(edit);
        return edit;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    m_grid->setOpenEditor(editor);
    return editor;
}

void DbGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit && edit->property("vzNumberEditor").toBool()) {
        const QVariant v = index.data(Qt::EditRole);
        bool ok = false;
        const double x = v.toDouble(&ok);
        // The operator's own decimal comma, without group separators or trailing zeros.
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        edit->setText(ok && !v.toString().isEmpty() ? locale.toString(x, 'g', 15) : QString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}
