/*
 * Runs the login dialog: users from the USERS table are listed by name in Russian order, and the
 * typed password is compared with the stored one after UnscramblePassword. On a match the id, name
 * and password go into SelectedUserId, SelectedUserName and SelectedPassword and the dialog is
 * accepted. The constructor fills the list once through FormCreate; each non-spontaneous show
 * centres the dialog and preselects the last accepted user and password through FormActivate. All
 * queries share dm->Query and its transaction, and a database failure is rolled back without a
 * message.
 */
#include "users/GetUser.h"

#include "common/Messages.h"
#include "db/datamod.h"
#include "platform/codec/Cp1251Validator.h"
#include "common/Scramble.h"

#include <QCollator>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

// Only the title hint is given with CustomizeWindowHint, so the title bar shows no close button;
// "Выход" rejects.
TGetUserForm::TGetUserForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("GetUserForm"));
    setWindowTitle(QStringLiteral("Регистрация пользователя"));

    auto* grid = new QGridLayout;
    auto* lbUser = new QLabel(QStringLiteral("Пользователь"), this);
    cmbUser = new QComboBox(this);
    cmbUser->setObjectName(QStringLiteral("cmbUser"));
    cmbUser->setEditable(false);
    cmbUser->setMaxVisibleItems(16);
    cmbUser->setMinimumWidth(220);
    lbUser->setBuddy(cmbUser);
    auto* lbPsw = new QLabel(QStringLiteral("Пароль"), this);
    edPsw = new QLineEdit(this);
    edPsw->setObjectName(QStringLiteral("edPsw"));
    edPsw->setEchoMode(QLineEdit::Password);
    // One "*" for each character typed, as the operators know it, whatever the style's own mark.
    edPsw->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    Cp1251Validator::attach(edPsw);
    lbPsw->setBuddy(edPsw);
    grid->addWidget(lbUser, 0, 0);
    grid->addWidget(cmbUser, 0, 1);
    grid->addWidget(lbPsw, 1, 0);
    grid->addWidget(edPsw, 1, 1);

    auto* buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = buttons->addButton(QStringLiteral("Выход"), QDialogButtonBox::RejectRole);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // The dialog keeps the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires even when the same user is picked again, so the focus always moves on to the
    // password.
    connect(cmbUser, &QComboBox::activated, this, [this] { cmbUserClick(); });

    FormCreate();
}

void TGetUserForm::addUser(int id, const QString& name)
{
    // Sorted by name whatever order the server returns, in Russian alphabetical order ("Ё"
    // after "Е", not after "Я"); letter case only breaks ties.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // Linear insertion: the new name goes before the first entry that sorts after it; a name equal
    // in every way goes after the existing ones.
    int pos = 0;
    for (; pos < cmbUser->count(); ++pos) {
        const QString other = cmbUser->itemText(pos);
        int c = collator.compare(name, other);
        if (c == 0)
            c = QString::compare(name, other, Qt::CaseSensitive);
        if (c < 0)
            break;
    }
    cmbUser->insertItem(pos, name, id);
}

void TGetUserForm::FormCreate()
{
    // No user is preselected while the list is filled; the reset at the end keeps it that way
    // until FormActivate picks one.
    cmbUser->setCurrentIndex(-1);
    fb::FbStatement& query = dm->Query;
    fb::FbTransaction& tr = query.transaction();

    // User 1 always exists once the dialog has been opened; its password is empty.
    try {
        query.setSql(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE IDUSER=1"));
        tr.start();
        query.execute();
        const int count = query.asInt(0);
        query.close();
        if (count == 0) {
            query.setSql(QStringLiteral(
                "INSERT INTO USERS (IDUSER, NAME, INFO, PSW) VALUES (1, 'Supervisor', 'Supervisor', '')"));
            query.execute();
        }
        tr.commit();
    } catch (const std::exception&) {
        // A failure here leaves user 1 as it was and still lets the list be read below.
        tr.rollbackQuietly();
    }

    try {
        query.setSql(QStringLiteral("SELECT IDUSER, NAME FROM USERS"));
        tr.start();
        query.execute();
        // hasRow tells whether execute produced a first row; fetch moves to the next and returns
        // false after the last.
        for (bool row = query.hasRow(); row; row = query.fetch())
            addUser(query.asInt(QStringLiteral("IDUSER")), query.asString(QStringLiteral("NAME")));
        query.close();
        tr.commit();
    } catch (const std::exception&) {
        tr.rollbackQuietly();
    }
    cmbUser->setCurrentIndex(-1);
}

void TGetUserForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show raised by the system, such as restoring from a minimize, keeps the position and the
    // typed text.
    if (event->spontaneous())
        return;
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormActivate();
}

void TGetUserForm::FormActivate()
{
    update();
    // findData gives -1 when the remembered id is not in the list, which leaves no user selected.
    cmbUser->setCurrentIndex(cmbUser->findData(SelectedUserId));
    edPsw->setText(SelectedPassword);
    edPsw->setFocus();
}

void TGetUserForm::cmbUserClick()
{
    edPsw->setFocus();
}

void TGetUserForm::btOkClick()
{
    const int index = cmbUser->currentIndex();
    // Nothing happens until a user is chosen.
    if (index < 0)
        return;
    const int key = cmbUser->itemData(index).toInt();

    fb::FbStatement& query = dm->Query;
    fb::FbTransaction& tr = query.transaction();
    bool accepted = false;
    try {
        query.clearSql();
        query.setSql(QStringLiteral("SELECT PSW, NAME FROM USERS WHERE IDUSER=") + QString::number(key));
        tr.start();
        query.execute();
        if (query.hasRow()) {
            QString password = query.asString(QStringLiteral("PSW"));
            // The stored password is unscrambled before the comparison, which is exact and
            // case-sensitive.
            UnscramblePassword(password);
            if (password == edPsw->text()) {
                SelectedUserId = key;
                SelectedUserName = query.asString(QStringLiteral("NAME"));
                // The unscrambled password is kept, so FormActivate can fill it in on the next
                // show.
                SelectedPassword = password;
                accepted = true;
            }
        }
        query.close();
        tr.commit();
    } catch (const std::exception&) {
        // The dialog stays open; the operator may try again or leave.
        tr.rollbackQuietly();
        return;
    }
    if (accepted) {
        accept();
        return;
    }
    // A wrong password keeps the dialog open with the typed text selected, so it can be retyped at
    // once.
    ShowError(QStringLiteral("Неправильный пароль!"));
    edPsw->selectAll();
    edPsw->setFocus();
}
