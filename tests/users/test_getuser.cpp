// The login dialog on a real embedded database: the supervisor row, the sorted user list, the
// exact password comparison and OK without a user.
#include "support/login/LoginFixture.h"
#include "users/GetUser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

using namespace shelltest;

// Each test gets a fresh LoginDb and ShellEnv. messages records every message the code under test
// shows, with its kind and text, so the tests can check it.
class GetUserTest : public ::testing::Test {
protected:
    LoginDb db;
    // env is held by pointer so that TearDown can end it while db and messages still exist. By
    // declaration order alone, messages would be destroyed before env.
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;

    // Connects before any form is built, because the tests read the dialog's list and the USERS
    // table right after construction, before show. A failed connection stops the test here.
    void SetUp() override { ASSERT_TRUE(dm->ConnectDatabase(db.name())); }
    void TearDown() override { env.reset(); }

    // findText returns -1 for a name that is not listed, which clears the choice instead of
    // failing the helper.
    static void choose(TGetUserForm& form, const QString& name, const QString& password)
    {
        form.cmbUser->setCurrentIndex(form.cmbUser->findText(name));
        form.edPsw->setText(password);
    }
};

TEST_F(GetUserTest, CreatesSupervisorWhenMissingAndAcceptsItsEmptyPassword)
{
    TGetUserForm form;
    // The row is counted right after construction, before show, so an empty USERS table already
    // holds the supervisor once the form exists.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM USERS WHERE IDUSER = 1 AND NAME = 'Supervisor' "
                        "AND INFO = 'Supervisor' AND PSW = ''").toInt(), 1);
    form.show();
    choose(form, "Supervisor", "");
    // btOkClick is called directly, not through the button, so this checks the login check alone.
    form.btOkClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.SelectedUserId, 1);
    EXPECT_EQ(form.SelectedUserName, "Supervisor");
    EXPECT_EQ(form.SelectedPassword, "");
    EXPECT_TRUE(messages.empty());

    // A second dialog leaves the existing supervisor alone.
    TGetUserForm again;
    // The count stays 1: building a second dialog does not add another supervisor.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM USERS").toInt(), 1);
}

TEST_F(GetUserTest, ListsUsersSortedByNameWithTheirKeys)
{
    // The keys are inserted out of name order, and one name starts with a lowercase letter. The
    // list must come out case-insensitive and alphabetical: Ёлкин between Егоров and Жуков, and
    // алла after Алексеев. Neither plain Unicode order nor Windows-1251 byte order gives this,
    // since both put Ё before А and Unicode puts lowercase а after Я.
    db.addUser(1, "Яковлев", "a");
    db.addUser(12, "Борисова", "b");
    db.addUser(11, "Алексеев", "c");
    db.addUser(13, "алла", "d");
    db.addUser(20, "Жуков", "e");
    db.addUser(21, "Ёлкин", "f");
    db.addUser(22, "Егоров", "g");
    TGetUserForm form;
    QStringList names;
    QList<int> keys;
    for (int i = 0; i < form.cmbUser->count(); ++i) {
        names << form.cmbUser->itemText(i);
        keys << form.cmbUser->itemData(i).toInt();
    }
    EXPECT_EQ(names, QStringList({"Алексеев", "алла", "Борисова", "Егоров", "Ёлкин", "Жуков", "Яковлев"}));
    // Each item's data is the user's key, not its position: Алексеев at index 0 carries 11.
    EXPECT_EQ(keys, QList<int>({11, 13, 12, 22, 21, 20, 1}));
    // No user is preselected, the list shows up to 16 names, and a name cannot be typed in, only
    // chosen.
    EXPECT_EQ(form.cmbUser->currentIndex(), -1);
    EXPECT_EQ(form.cmbUser->maxVisibleItems(), 16);
    EXPECT_FALSE(form.cmbUser->isEditable());
}

TEST_F(GetUserTest, ShowingPreselectsTheUserAndPrefillsThePassword)
{
    db.addUser(1, "Supervisor", "");
    db.addUser(11, "Иванов", "pw");
    TGetUserForm form;
    // Set before show, these two fields act as input: show selects the item whose key is 11 and
    // fills in the password.
    form.SelectedUserId = 11;
    form.SelectedPassword = "pw";
    form.show();
    EXPECT_EQ(form.cmbUser->currentText(), "Иванов");
    EXPECT_EQ(form.edPsw->text(), "pw");
    EXPECT_EQ(form.edPsw->echoMode(), QLineEdit::Password);

    TGetUserForm unknown;
    // No item carries key 99, so show leaves nothing selected.
    unknown.SelectedUserId = 99;
    unknown.show();
    EXPECT_EQ(unknown.cmbUser->currentIndex(), -1);
}

TEST_F(GetUserTest, RefusesAnyPasswordThatIsNotExactlyTheStoredOne)
{
    db.addUser(11, "Иванов", "Secret");
    // Each entry differs from "Secret" only by case, a leading or trailing blank, one missing
    // letter or being empty. Every one must be refused.
    const QStringList wrong = {"secret", "SECRET", "Secret ", " Secret", "Secre", ""};
    for (const QString& typed : wrong) {
        SCOPED_TRACE(typed.toStdString());
        // Cleared on each pass, so the single message counted below belongs to this attempt only.
        messages.clear();
        TGetUserForm form;
        form.show();
        choose(form, "Иванов", typed);
        form.btOkClick();
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), QDialog::Accepted);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().kind, MessageKind::Error);
        EXPECT_EQ(messages.last().text, "Неправильный пароль!");
        // After a refusal the whole typed text is selected, so the next typing replaces it.
        EXPECT_EQ(form.edPsw->selectedText(), typed);
    }
    TGetUserForm form;
    form.show();
    choose(form, "Иванов", "Secret");
    messages.clear();
    form.btOkClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.SelectedUserId, 11);
    EXPECT_EQ(form.SelectedPassword, "Secret");
    EXPECT_TRUE(messages.empty());
}

TEST_F(GetUserTest, NullPasswordIsAcceptedAsEmpty)
{
    // An invalid QVariant stores SQL NULL in PSW, and an empty typed password must match it.
    db.addUser(11, "Петров", QVariant());
    TGetUserForm form;
    form.show();
    choose(form, "Петров", "");
    form.btOkClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.SelectedUserName, "Петров");
}

TEST_F(GetUserTest, OkWithNobodySelectedDoesNothing)
{
    TGetUserForm form;
    form.show();
    // With index -1 there is no user. The real button is clicked, so the button's connection to
    // the OK handler is covered too.
    form.cmbUser->setCurrentIndex(-1);
    form.btOk->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.empty());
}

TEST_F(GetUserTest, WithoutUsersTableTheListIsEmptyAndOkSaysNothing)
{
    // The bare database replaces the connection made in SetUp, so the form reads from a database
    // without the USERS table.
    fbtest::TempDatabase bare;   // without the tables the workstation requires
    ASSERT_TRUE(dm->ConnectDatabase(bare.name()));
    TGetUserForm form;
    form.show();
    EXPECT_EQ(form.cmbUser->count(), 0);
    form.btOk->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(messages.empty());
    dm->db.close();   // before the database is dropped
}

// The password box shows one "*" per character and takes only what the database can store.
TEST_F(GetUserTest, PasswordBoxShowsStarsAndRefusesWhatTheDatabaseCannotHold)
{
    TGetUserForm form;
    form.show();
    QStyleOptionFrame opt;
    opt.initFrom(form.edPsw);
    // For SH_LineEdit_PasswordCharacter, the style returns the masking character's code.
    EXPECT_EQ(form.edPsw->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &opt, form.edPsw), int('*'));
    // é is not in Windows-1251, so the whole insert is refused, Cyrillic letters included, and the
    // box stays empty.
    form.edPsw->insert(QStringLiteral("пароль\u00e9"));
    EXPECT_EQ(form.edPsw->text(), QString());
    form.edPsw->insert(QStringLiteral("пароль"));
    EXPECT_EQ(form.edPsw->text(), QStringLiteral("пароль"));
}

TEST_F(GetUserTest, EnterLogsInThroughOkAndEscapeLeaves)
{
    db.addUser(11, "Иванова", "lab1");
    {
        TGetUserForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Ок and Выход are the dialog's accept and reject buttons, Ок the default.
        auto* box = qobject_cast<QDialogButtonBox*>(form.btOk->parentWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->buttonRole(form.btOk), QDialogButtonBox::AcceptRole);
        EXPECT_EQ(box->buttonRole(form.btCancel), QDialogButtonBox::RejectRole);
        EXPECT_EQ(form.btOk->text(), "Ок");
        EXPECT_EQ(form.btCancel->text(), "Выход");
        EXPECT_TRUE(form.btOk->isDefault());

        choose(form, "Иванова", "lab1");
        // Return in the password box presses the default button Ок, which runs the same password
        // check as a click.
        QTest::keyClick(form.edPsw, Qt::Key_Return);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.SelectedUserId, 11);
    }
    {
        TGetUserForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        choose(form, "Иванова", "wrong");
        QTest::keyClick(form.edPsw, Qt::Key_Return);   // refused: the dialog stays
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(messages.texts(), QStringList({"Неправильный пароль!"}));
        // Escape rejects the dialog, which hides it and sets the result to Rejected.
        QTest::keyClick(form.edPsw, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
}

