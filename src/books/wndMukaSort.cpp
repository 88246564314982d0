/*
 * A flour-grade reference book shown in a grid. The constructor lays out each grade's name and its
 * whiteness bounds. FormCreate binds the grid to the connection's grade dataset with the
 * operator's edit privilege. Through LastMukaSortId, the destructor records the current row so the
 * next opening returns to it.
 */
#include "books/wndMukaSort.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "platform/grid/DbGrid.h"

#include <QVBoxLayout>

int LastMukaSortId = -1;

TwndMukaSortForm::TwndMukaSortForm(QWidget* parent) : TBookForm(parent)
{
    setObjectName(QStringLiteral("wndMukaSortForm"));
    m_layout->addWidget(grid, 1);
    // The grade's whiteness norm beside its name, edited in place with it.
    GridColumn lower{QStringLiteral("BELIZNA_MIN"), QStringLiteral("Белизна от"), 80, QStringLiteral("0.00")};
    GridColumn upper{QStringLiteral("BELIZNA_MAX"), QStringLiteral("до"), 80, QStringLiteral("0.00")};
    lower.alignment = upper.alignment = Qt::AlignVCenter | Qt::AlignRight;
    grid->setColumns({{QStringLiteral("NAME"), QStringLiteral("Название"), 200}, lower, upper});
    // Run through RunHandler so that a failure while binding reaches the operator as a message
    // instead of escaping the constructor.
    RunHandler([this] { FormCreate(); });
}

TwndMukaSortForm::~TwndMukaSortForm()
{
    RunHandler([this] { FormDestroy(); });
}

void TwndMukaSortForm::FormCreate()
{
    if (!dm || !dm->db.isOpen())   // embedded only while connected; nothing to show otherwise
        return;
    bindBook(dm->dsMuka, SessionState.PrivMukaSort);
    returnToRow(LastMukaSortId);
}

void TwndMukaSortForm::FormDestroy()
{
    if (dm)
        rememberRow(LastMukaSortId);
}
