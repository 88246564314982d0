/*
 * The recipients book, with a name search above the grid. Typing in the search field rewrites the
 * dataset's marked filter line and reopens the dataset. FormCreate binds the dataset without
 * opening it, clears the field silently and applies the empty filter once. The first programmatic
 * show puts focus in the field, and the current row is kept across openings in LastRecipientId.
 */
#include "books/wndRecipient.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "platform/codec/Cp1251Validator.h"
#include "platform/grid/DbGrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

int LastRecipientId = -1;

TwndRecipientForm::TwndRecipientForm(QWidget* parent) : TBookForm(parent)
{
    setObjectName(QStringLiteral("wndRecipientForm"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(QStringLiteral("Поиск по названию:"), Panel1);
    edtName = new QLineEdit(Panel1);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);   // no longer name can match
    edtName->setClearButtonEnabled(true);
    Cp1251Validator::attach(edtName);
    Label1->setBuddy(edtName);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(Label1);
    row->addWidget(edtName, 1);
    m_layout->addWidget(Panel1);
    m_layout->addWidget(grid, 1);
    setTabOrder(edtName, grid);

    grid->setColumns({
        {QStringLiteral("NAME"), QStringLiteral("Название организации"), 200},
        {QStringLiteral("ADDR"), QStringLiteral("Адрес"), 100},
        {QStringLiteral("DESCR"), QStringLiteral("Доп. информация"), 200},
    });

    RunHandler([this] { FormCreate(); });
    // Each change of the text refilters through RunHandler, so an error becomes a message rather
    // than escaping the signal.
    connect(edtName, &QLineEdit::textChanged, this, [this] { RunHandler([this] { edtNameChange(); }); });
}

TwndRecipientForm::~TwndRecipientForm()
{
    RunHandler([this] { FormDestroy(); });
}

void TwndRecipientForm::FormCreate()
{
    if (!dm || !dm->db.isOpen())   // embedded only while connected; nothing to show otherwise
        return;
    // The name filter below reopens the dataset: one reading, not two.
    bindBook(dm->dsRecipient, SessionState.PrivRecipient, false);
    {
        // Blocked so that clearing does not fire textChanged and filter a second time before the
        // ApplyNameFilter call below.
        const QSignalBlocker block(edtName);
        edtName->clear();
    }
    ApplyNameFilter();
    returnToRow(LastRecipientId);
}

void TwndRecipientForm::showEvent(QShowEvent* e)
{
    TBookForm::showEvent(e);
    // Only the first show that the program itself triggers moves the focus; a spontaneous show
    // from the window system, or any later show, leaves it alone.
    if (!m_shown && !e->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void TwndRecipientForm::FormShow()
{
    edtName->setFocus();
}

void TwndRecipientForm::FormDestroy()
{
    if (dm)
        rememberRow(LastRecipientId);
}

QString TwndRecipientForm::NameCondition(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString literal = text;
    // Single quotes are doubled so the text stays inside the SQL literal: a'b gives " and (Name
    // containing 'a''b') ".
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral(" and (Name containing '%1') ").arg(literal);
}

void TwndRecipientForm::ApplyNameFilter()
{
    fb::FbDataset* ds = dataset();
    if (!ds)
        return;
    // A row being edited is stored first; when it cannot be, it stays as it is, unfiltered.
    if ((ds->state() == fb::FbDataset::State::Edit || ds->state() == fb::FbDataset::State::Insert) && !grid->post())
        return;
    static const QString marker = QStringLiteral("/*Filter*/");
    const QStringList lines = ds->selectSql();
    for (int i = 0; i < lines.size(); ++i) {
        // Only the select line that begins with the ten-character marker is replaced. The marker
        // is written back in front of the new condition so the next search finds the same line.
        // Without such a line nothing is filtered.
        if (lines[i].left(10) != marker)
            continue;
        try {
            ds->close();
            ds->setSelectLine(i, marker + NameCondition(edtName->text()));
            ds->open();
        } catch (const std::exception& e) {
            ShowError(ExceptionText(e));
        }
        return;
    }
}

void TwndRecipientForm::edtNameChange()
{
    ApplyNameFilter();
}
