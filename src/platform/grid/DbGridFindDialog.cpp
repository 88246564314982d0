/*
 * Builds the search dialog over a grid and hands each search to DbGrid::findNext. The combo's
 * first item carries -1 (any column) and each later item carries a logical column index as its
 * data, so the chosen item's data goes straight to findNext as the column. The result label shows
 * a message only when a search found nothing, and it is cleared as soon as the text is edited.
 */
#include "platform/grid/DbGridFindDialog.h"

#include "platform/grid/DbGrid.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DbGridFindDialog::DbGridFindDialog(DbGrid* grid) : QDialog(grid), m_grid(grid)
{
    setWindowTitle(QStringLiteral("Поиск"));
    edtText = new QLineEdit(this);
    cmbWhere = new QComboBox(this);
    cmbWhere->addItem(QStringLiteral("Во всех полях"), -1);
    // Columns in the order they are shown; all of them preselected.
    QHeaderView* h = grid->horizontalHeader();
    // Walks visual positions so the items follow the on-screen column order, but stores the
    // logical index, which is what findNext takes; hidden columns get no item.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical))
            continue;
        // Multi-line titles become one line so the combo shows them whole; with no model the item
        // has an empty title but still its column.
        QString title = grid->model() ? grid->model()->headerData(logical, Qt::Horizontal).toString() : QString();
        title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        cmbWhere->addItem(title, logical);
    }
    cmbWhere->setCurrentIndex(0);
    lblResult = new QLabel(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Текст:"), edtText);
    form->addRow(QStringLiteral("Где искать:"), cmbWhere);
    auto* buttons = new QDialogButtonBox(this);
    btnFindNext = buttons->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::ActionRole);
    btnClose = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // As the default button it runs a search when Enter is pressed in the text field.
    btnFindNext->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblResult);
    layout->addWidget(buttons);

    connect(btnFindNext, &QPushButton::clicked, this, &DbGridFindDialog::btnFindNextClick);
    // The close button has RejectRole, so its click arrives through rejected and closes the dialog
    // the same way Escape does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edtText, &QLineEdit::textChanged, this, [this] { lblResult->clear(); });
}

void DbGridFindDialog::btnFindNextClick()
{
    // An empty text searches for nothing and leaves the label as it was.
    if (edtText->text().isEmpty())
        return;
    const bool found = m_grid->findNext(edtText->text(), cmbWhere->currentData().toInt());
    lblResult->setText(found ? QString() : QStringLiteral("Текст не найден"));
}
