// The connection setup dialog: the four database name forms both ways, the test and user
// choice buttons against a real embedded database, and what OK and cancel leave in the
// settings file.
#include "support/login/LoginFixture.h"
#include "common/globals.h"
#include "platform/codec/Cp1251.h"
#include "users/GetUser.h"
#include "users/SetupCnnct.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

using namespace shelltest;

namespace {

// One row of the name table: the full name, the protocol expected from splitting it (the index of
// the protocol box, whose items run local, TCP/IP, NetBEUI, SPX), and the server and path parts.
struct NameCase {
    const char* name;
    int protocol;
    const char* server;
    const char* path;
    bool composesBack = true;   // composing the parts gives the name again
};

// The first applicable rule wins: a colon in second place is a drive letter, any later colon
// makes TCP/IP, even inside a NetBEUI or SPX name.
const NameCase kNames[] = {
    {"C:\\Base\\lab.fdb", 0, "", "C:\\Base\\lab.fdb"},
    {"/var/lib/firebird/lab.fdb", 0, "", "/var/lib/firebird/lab.fdb"},
    {"", 0, "", ""},
    {"mill:/var/lib/firebird/lab.fdb", 1, "mill", "/var/lib/firebird/lab.fdb"},
    {"mill:C:\\Base\\lab.fdb", 1, "mill", "C:\\Base\\lab.fdb"},
    {"\\\\mill\\Base\\lab.fdb", 2, "mill", "Base\\lab.fdb"},
    {"\\\\mill", 2, "", "mill", false},   // composes to three backslashes and the name
    {"mill@vol1/lab.fdb", 3, "mill", "vol1/lab.fdb"},
    {"\\\\mill\\C:\\Base\\lab.fdb", 1, "\\\\mill\\C", "\\Base\\lab.fdb"},
    {"mill@C:\\Base\\lab.fdb", 1, "mill@C", "\\Base\\lab.fdb"},
};

} // namespace

// Each row is split by the static helper and checked part by part, and rows marked composesBack
// must rebuild the same text; for example "\\\\mill" splits to NetBEUI with an empty server and
// path "mill", which composes to three backslashes before "mill", so that row skips the round
// trip.
TEST(SetupConnectNames, SplitAndComposeBack)
{
    for (const NameCase& c : kNames) {
        // Tags every failure with the row's name, since all rows run in one loop.
        SCOPED_TRACE(c.name);
        const auto parts = TSetupConnectForm::SplitDatabaseName(QString::fromUtf8(c.name));
        EXPECT_EQ(parts.protocol, c.protocol);
        EXPECT_EQ(parts.server, QString::fromUtf8(c.server));
        EXPECT_EQ(parts.path, QString::fromUtf8(c.path));
        if (c.composesBack) {
            EXPECT_EQ(TSetupConnectForm::ComposeDatabaseName(parts.protocol, parts.server, parts.path),
                      QString::fromUtf8(c.name));
        }
    }
    // A protocol outside 0..3 composes to an empty name whatever the server and path hold.
    EXPECT_EQ(TSetupConnectForm::ComposeDatabaseName(-1, "S", "P"), "");
}

// Each test gets a fresh ShellEnv; resetting it in TearDown destroys it before messages, the
// reverse of the order in which the members would otherwise be destroyed.
class SetupConnectTest : public ::testing::Test {
protected:
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;
    void TearDown() override { env.reset(); }
};

// The form splits the stored DBName into its controls on construction; the round-trip exception
// from the table must compose to the three-backslash form here too.
TEST_F(SetupConnectTest, OpensWithTheStoredNameSplitIntoTheControls)
{
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        ConnectSettings.DBName = QString::fromUtf8(c.name);
        TSetupConnectForm form;
        EXPECT_EQ(form.cmbProtocol->currentIndex(), c.protocol);
        EXPECT_EQ(form.edServerName->text(), QString::fromUtf8(c.server));
        EXPECT_EQ(form.edDatabase->text(), QString::fromUtf8(c.path));
        // isVisibleTo is used because the form is never shown, so plain isVisible would be false
        // for every control.
        EXPECT_EQ(form.edServerName->isVisibleTo(&form), c.protocol > 0);
        EXPECT_EQ(form.lbServerName->isVisibleTo(&form), c.protocol > 0);
        if (c.composesBack)
            EXPECT_EQ(form.ComposeDatabaseName(), QString::fromUtf8(c.name));
        else
            EXPECT_EQ(form.ComposeDatabaseName(), "\\\\\\mill");
    }
}

// The stored fast-login settings fill the checkbox, the user label and the chosen id and password;
// the choose-user button follows the checkbox, and the server box follows the protocol.
TEST_F(SetupConnectTest, ControlsAndTheirTexts)
{
    ConnectSettings.FastConnectEnable = true;
    ConnectSettings.FastConnectUser = "Иванов";
    ConnectSettings.FastConnectIdUser = 11;
    ConnectSettings.FastConnectPsw = "pw";
    TSetupConnectForm form;
    EXPECT_EQ(form.windowTitle(), "Настройка");
    QStringList items;
    for (int i = 0; i < form.cmbProtocol->count(); ++i)
        items << form.cmbProtocol->itemText(i);
    EXPECT_EQ(items, QStringList({"   Локальное", "   TCP/IP", "   NetBEUI", "   SPX"}));
    EXPECT_TRUE(form.cbFastConnect->isChecked());
    EXPECT_EQ(form.pnlUser->text(), "Иванов");
    EXPECT_EQ(form.ChosenUserId, 11);
    EXPECT_EQ(form.ChosenPassword, "pw");
    EXPECT_TRUE(form.btChooseUser->isEnabled());
    form.cbFastConnect->setChecked(false);
    EXPECT_FALSE(form.btChooseUser->isEnabled());
    form.cmbProtocol->setCurrentIndex(1);
    EXPECT_TRUE(form.edServerName->isVisibleTo(&form));
    form.cmbProtocol->setCurrentIndex(0);
    EXPECT_FALSE(form.edServerName->isVisibleTo(&form));

    // The boxes written to the settings file take only what Windows-1251 holds.
    for (QLineEdit* edit : {form.edServerName, form.edDatabase}) {
        // Cleared first so each insert is judged on an empty box.
        edit->clear();
        edit->insert(QStringLiteral("C:\\База\\labé.fdb"));
        // One character outside Windows-1251 (the accented letter) makes the box refuse the whole
        // insert and stay empty, not keep the encodable part.
        EXPECT_EQ(edit->text(), QString()) << edit->objectName().toStdString();
        // Cyrillic fits Windows-1251, so the same path without the accent is taken whole.
        edit->insert(QStringLiteral("C:\\База\\lab.fdb"));
        EXPECT_EQ(edit->text(), QStringLiteral("C:\\База\\lab.fdb"));
    }
}

// The fast-login checkbox is left unchecked, yet OK still stores the user, id and password
// alongside the disabled flag.
TEST_F(SetupConnectTest, OkWritesTheFiveKeysInOrderEvenWithFastLoginOff)
{
    ConnectSettings.FastConnectUser = "Иванов";
    ConnectSettings.FastConnectIdUser = 11;
    ConnectSettings.FastConnectPsw = "Пароль 1";
    TSetupConnectForm form;
    form.cmbProtocol->setCurrentIndex(1);
    form.edServerName->setText("mill");
    form.edDatabase->setText("/db/lab.fdb");
    // The dialog names the file that OK writes.
    EXPECT_EQ(form.lbSettingsFile->text(), "Файл настроек: " + QDir::toNativeSeparators(IniFilePath()));
    form.btOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ConnectSettings.DBName, "mill:/db/lab.fdb");
    EXPECT_FALSE(ConnectSettings.FastConnectEnable);
    // Comparing exact bytes checks key order, CRLF line ends and Windows-1251 encoding in one
    // assertion.
    EXPECT_EQ(env->iniBytes(), cp1251::encode("[Main]\r\nDBName=mill:/db/lab.fdb\r\nFastConnectEnable=0\r\n"
                                              "FastConnectUser=Иванов\r\nFastConnectIdUser=11\r\n"
                                              "FastConnectPsw=Пароль 1\r\n"));
    // A successful save shows no message.
    EXPECT_TRUE(messages.empty());
}

// The fast-login password is never left where others can read it: Ок closes an open settings
// file of the workstation's account before the password reaches it, and says once when the
// file belongs to another account and cannot be closed.
TEST_F(SetupConnectTest, OkClosesTheSettingsFileToOthers)
{
    // The file has to exist before OK so that its permissions can be opened to group and others
    // first.
    env->writeIni("[Main]\r\nDBName=lab.fdb\r\n");
    const QByteArray local = QFile::encodeName(env->iniPath());
    ASSERT_EQ(chmod(local.constData(), 0644), 0);
    // Gives the permission bits, or -1 when stat fails, so a vanished file fails the comparisons.
    auto mode = [&] {
        struct stat st {};
        return stat(local.constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    ConnectSettings.FastConnectUser = "Иванов";
    ConnectSettings.FastConnectIdUser = 11;
    ConnectSettings.FastConnectPsw = "Пароль 1";
    {
        TSetupConnectForm form;
        form.btOk->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // After OK only the owner may read or write the file.
    EXPECT_EQ(mode(), 0600);
    EXPECT_TRUE(messages.empty());

    // The first half has already run; only the foreign-owner case needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another account needs root to make";
    ASSERT_EQ(chmod(local.constData(), 0644), 0);
    // Gives the file to another account's user and group ids, so the dialog's own account can no
    // longer change its permissions.
    ASSERT_EQ(chown(local.constData(), 65534, 65534), 0);
    // Two saves in a row show that the warning comes once, not on every OK, and that the save
    // itself still goes through.
    for (int i = 0; i < 2; ++i) {
        TSetupConnectForm form;
        form.btOk->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(mode(), 0644);
    ASSERT_EQ(messages.count(), 1);
    // The warning must name the file so the user knows which file to close by hand.
    EXPECT_TRUE(messages.last().text.contains(env->iniPath())) << messages.last().text.toStdString();
}

// Cancel leaves ConnectSettings as they were and writes no settings file at all, even after the
// controls were edited.
TEST_F(SetupConnectTest, CancelWritesNothing)
{
    ConnectSettings.DBName = "old.fdb";
    TSetupConnectForm form;
    form.edDatabase->setText("new.fdb");
    form.cbFastConnect->setChecked(true);
    form.btCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(ConnectSettings.DBName, "old.fdb");
    EXPECT_FALSE(ConnectSettings.FastConnectEnable);
    EXPECT_TRUE(env->iniBytes().isEmpty());
}

TEST_F(SetupConnectTest, FailedWriteLeavesTheSettingsInForce)
{
    // A folder at the file's path makes the write fail.
    ASSERT_TRUE(QDir().mkpath(env->iniPath()));   // a folder where the file should be
    // Cleared so FastConnectEnable starts false and its later value shows whether the edited
    // checkbox leaked in.
    ConnectSettings = {};
    ConnectSettings.DBName = "old.fdb";
    TSetupConnectForm form;
    form.edDatabase->setText("new.fdb");
    form.cbFastConnect->setChecked(true);
    form.btOk->click();
    // The failed OK reports one error and leaves the dialog open, so cancel can still close it;
    // the in-memory settings keep the old values.
    EXPECT_EQ(messages.count(), 1);   // the general error message
    form.btCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(ConnectSettings.DBName, "old.fdb");
    EXPECT_FALSE(ConnectSettings.FastConnectEnable);
}

// The test button connects with the form's current name, reports the result and closes the
// connection again whether it succeeded or not.
TEST_F(SetupConnectTest, ConnectionTestReportsSuccessAndFailureAndClosesAgain)
{
    LoginDb db;
    ConnectSettings.DBName = db.name();
    TSetupConnectForm form;
    form.btTest->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Information);
    EXPECT_EQ(messages.last().text, "Тест подключения выполнен успешно!");
    EXPECT_FALSE(dm->db.isOpen());

    messages.clear();
    // The test uses the edited box, not the stored setting.
    form.edDatabase->setText(env->dir() + "/missing.fdb");
    form.btTest->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_EQ(messages.last().text, "Ошибка подключения к базе данных!");
    EXPECT_FALSE(dm->db.isOpen());
}

// A connection already open to a good database must not make the test report success for the
// form's missing one.
TEST_F(SetupConnectTest, ConnectionTestDoesNotAnswerWithAConnectionLeftOpen)
{
    LoginDb db;
    ASSERT_TRUE(dm->ConnectDatabase(db.name()));   // a log-in that stopped at the password
    ConnectSettings.DBName = env->dir() + "/missing.fdb";
    TSetupConnectForm form;
    form.btTest->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, "Ошибка подключения к базе данных!");
}

// Choosing a user opens the login dialog on the form's database, preset with the current choice;
// WhenModal must be registered before the click because the dialog runs modally inside it.
TEST_F(SetupConnectTest, UserChoicePresetsTheLoginDialogAndTakesItsAnswer)
{
    LoginDb db;
    db.addUser(1, "Supervisor", "");
    db.addUser(11, "Иванов", "pw11");
    db.addUser(12, "Петров", "pw12");
    ConnectSettings.DBName = db.name();
    ConnectSettings.FastConnectEnable = true;
    ConnectSettings.FastConnectUser = "Иванов";
    ConnectSettings.FastConnectIdUser = 11;
    ConnectSettings.FastConnectPsw = "pw11";
    TSetupConnectForm form;

    QString preselected, prefilled;
    // Records what the dialog was preset with before the handler changes it to another user.
    WhenModal<TGetUserForm>([&](TGetUserForm* login) {
        preselected = login->cmbUser->currentText();
        prefilled = login->edPsw->text();
        login->cmbUser->setCurrentIndex(login->cmbUser->findText("Петров"));
        login->edPsw->setText("pw12");
        login->btOk->click();
    });
    form.btChooseUser->click();
    EXPECT_EQ(preselected, "Иванов");
    EXPECT_EQ(prefilled, "pw11");
    EXPECT_EQ(form.pnlUser->text(), "Петров");
    EXPECT_EQ(form.ChosenUserId, 12);
    EXPECT_EQ(form.ChosenPassword, "pw12");
    // The database opened to list the users is closed again afterwards.
    EXPECT_FALSE(dm->db.isOpen());
    EXPECT_TRUE(messages.empty());

    // Leaving the login dialog keeps the choice.
    WhenModal<TGetUserForm>([](TGetUserForm* login) { login->btCancel->click(); });
    // A cancelled login dialog leaves the earlier choice (id 12) in place.
    form.btChooseUser->click();
    EXPECT_EQ(form.ChosenUserId, 12);
    EXPECT_FALSE(dm->db.isOpen());
}

// With no reachable database the user list cannot be read, so an error is shown and no connection
// is left open.
TEST_F(SetupConnectTest, UserChoiceWithoutDatabaseSaysSo)
{
    ConnectSettings.DBName = env->dir() + "/missing.fdb";
    ConnectSettings.FastConnectEnable = true;
    TSetupConnectForm form;
    form.btChooseUser->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_EQ(messages.last().text, "Ошибка запроса списка пользователей!");
    EXPECT_FALSE(dm->db.isOpen());
}
