// The user editor on a real embedded database: what it lists and shows, apply with its checks,
// passwords through the scramble, privileges, add and delete with their guards, failures of
// the database reported instead of hidden, texts that would break a spliced statement, and a
// privilege granted here taking effect at the next login.
#include "support/login/LoginFixture.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "platform/codec/Cp1251.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"
#include "common/Scramble.h"
#include "users/wndManageUsers.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QValidator>

using namespace shelltest;

namespace {

// ScramblePassword changes the string it is given, so the helper works on its own by-value copy
// and returns it. The tests use it as the expected stored form of a password.
QString scrambled(QString text)
{
    ScramblePassword(text);
    return text;
}

// A connection of its own that holds a row locked by an uncommitted update, as another
// workstation in the middle of an edit would.
class RowLock {
public:
    // Opens its own connection, starts a transaction and runs the update without committing. The
    // row stays locked against other connections until the destructor runs.
    RowLock(const QString& database, const QString& sql) : m_tr(m_db), m_st(m_db, m_tr)
    {
        m_db.setParams(fbtest::TempDatabase::connectParams());
        m_db.setDatabaseName(database);
        m_db.open();
        m_st.setSql(sql);
        m_tr.start();
        m_st.execute();
    }
    // The rollback at scope end releases the lock and undoes the update, so the locked row keeps
    // its old values.
    ~RowLock() { m_tr.rollbackQuietly(); }

private:
    // The members are built in this order, so m_db exists before m_tr and m_st are given it. They
    // are destroyed in reverse order, statement first.
    fb::FbConnection m_db;
    fb::FbTransaction m_tr;
    fb::FbStatement m_st;
};

} // namespace

class ManageUsersTest : public ::testing::Test {
protected:
    LoginDb db;
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;

    void SetUp() override
    {
        // Three users are added before the connection: the supervisor with key 1, Иванова with a
        // password and Петров with an empty one.
        db.addUser(1, "Supervisor", "");
        db.addUser(31, "Иванова", "pw31");
        db.addUser(32, "Петров", "");
        ASSERT_TRUE(dm->ConnectDatabase(db.name()));   // seeds the five privileges
        // The session counts as connected under user 1. The delete guard against removing the
        // logged-in user compares against UserId.
        SessionState.Connected = true;
        SessionState.UserId = 1;
    }
    void TearDown() override { env.reset(); }

    static QStringList listed(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // A fatal assertion in a void helper returns only from the helper, so a missing or duplicated
    // name is reported and the test goes on without a selection.
    static void select(TwndManageUsersForm& form, const QString& name)
    {
        const QList<QListWidgetItem*> found = form.lvUsersList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        form.lvUsersList->setCurrentItem(found.first());
    }
    // Returns null unless exactly one privilege line has this description.
    static QListWidgetItem* right(TwndManageUsersForm& form, const QString& info)
    {
        const QList<QListWidgetItem*> found = form.lvRights->findItems(info, Qt::MatchExactly);
        return found.size() == 1 ? found.first() : nullptr;
    }
    // Returns the code names (PRIVILEGS.NAME) granted to the user, sorted, so results compare
    // without regard to insertion order.
    QStringList grantedNames(int userId)
    {
        QStringList out;
        for (const QVariantList& row : db.rows(QStringLiteral(
                 "SELECT P.NAME FROM USERPRIV UP JOIN PRIVILEGS P ON P.IDPRIV = UP.IDPRIV "
                 "WHERE UP.IDUSER = %1 ORDER BY P.NAME").arg(userId)))
            out << row.first().toString();
        return out;
    }
    // The column name and the key are spliced into the statement, so only fixed column names and
    // integer keys are passed.
    QVariant column(int userId, const char* name)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM USERS WHERE IDUSER = %2").arg(QString::fromLatin1(name)).arg(userId));
    }
    int userCount() { return db.scalar("SELECT COUNT(*) FROM USERS").toInt(); }
};

TEST_F(ManageUsersTest, ListsUsersAndPrivilegeDescriptionsWithNothingSelected)
{
    TwndManageUsersForm form;
    EXPECT_EQ(form.windowTitle(), "Управление пользователями");
    EXPECT_EQ(listed(form.lvUsersList).size(), 3);
    EXPECT_TRUE(listed(form.lvUsersList).contains("Иванова"));
    QStringList rights = listed(form.lvRights);
    rights.sort();
    // The list is sorted before comparing, because only the set of descriptions is checked here,
    // not their order.
    EXPECT_EQ(rights, QStringList({"Настройка белизномеров (белизномеры)", "Отчёты", "Список пользователей",
                                   "Справочник получателей (белизномеры)", "Справочник сортов муки (белизномеры)"}));
    EXPECT_EQ(form.privilegeCount(), 5);
    for (int i = 0; i < form.lvRights->count(); ++i)
        EXPECT_TRUE(form.lvRights->item(i)->flags() & Qt::ItemIsUserCheckable);

    // With no user selected, the edit boxes, the privilege list and Apply start disabled.
    EXPECT_EQ(form.lvUsersList->selectedItems().size(), 0);
    for (QWidget* w : std::initializer_list<QWidget*>{form.edName, form.edPsw, form.edInfo, form.lvRights, form.bbApply})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(form.edName->maxLength(), 64);
    EXPECT_EQ(form.edPsw->maxLength(), 8);
    EXPECT_EQ(form.edInfo->maxLength(), 128);
    // Unlike the login dialog, the editor shows passwords in clear.
    EXPECT_EQ(form.edPsw->echoMode(), QLineEdit::Normal);
    // What Windows-1251 cannot hold never gets into the boxes.
    for (QLineEdit* edit : {form.edName, form.edPsw, form.edInfo}) {
        QString typed = QStringLiteral("Zoë");
        // pos is the cursor after the three letters. The validator must reject the whole text
        // because ë cannot be stored.
        int pos = 3;
        ASSERT_NE(edit->validator(), nullptr);
        EXPECT_EQ(edit->validator()->validate(typed, pos), QValidator::Invalid) << edit->objectName().toStdString();
    }
    // The toolbar holds exactly four actions: add, delete, a separator, then refresh.
    const QList<QAction*> bar = form.atbManageUsers->actions();
    ASSERT_EQ(bar.size(), 4);
    EXPECT_EQ(bar[0], form.acAdd);
    EXPECT_EQ(bar[1], form.acDelete);
    EXPECT_TRUE(bar[2]->isSeparator());
    EXPECT_EQ(bar[3], form.acSelectRefresh);
    EXPECT_EQ(form.acAdd->toolTip(), "Добавить пользователя");
    EXPECT_EQ(form.acDelete->toolTip(), "Удалить пользователя");
    EXPECT_EQ(form.acSelectRefresh->toolTip(), "Обновить данные");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ManageUsersTest, SelectingAUserShowsItsPasswordInClearAndItsPrivileges)
{
    db.grant(31, "REPORTS");
    db.grant(31, "BL_BEL_EDIT");
    TwndManageUsersForm form;
    select(form, "Иванова");
    EXPECT_EQ(form.edName->text(), "Иванова");
    EXPECT_EQ(form.edInfo->text(), "Иванова");
    // The edit box shows the clear password, not its stored scrambled form.
    EXPECT_EQ(form.edPsw->text(), "pw31");
    EXPECT_TRUE(form.bbApply->isEnabled());
    for (int i = 0; i < form.lvRights->count(); ++i) {
        const QString info = form.lvRights->item(i)->text();
        // Only the two granted privileges, shown by their descriptions, are checked. The other
        // three are unchecked.
        const bool held = info == "Отчёты" || info == "Настройка белизномеров (белизномеры)";
        EXPECT_EQ(form.lvRights->item(i)->checkState() == Qt::Checked, held) << info.toStdString();
    }
    // The next user starts from a clean slate.
    select(form, "Петров");
    EXPECT_EQ(form.edPsw->text(), "");
    for (int i = 0; i < form.lvRights->count(); ++i)
        EXPECT_EQ(form.lvRights->item(i)->checkState(), Qt::Unchecked);
}

TEST_F(ManageUsersTest, ApplyRefusesABlankNameAndStoresLeadingBlanks)
{
    // A null string and three spaces are both blank, so the emptiness check ignores blanks.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(blank.size());
        messages.clear();
        TwndManageUsersForm form;
        form.show();
        select(form, "Иванова");
        form.edName->setText(blank);
        form.edInfo->setText("изменено");
        form.bbApply->click();
        // After the refusal, the name box shows the stored name again and INFO is unchanged even
        // though the info box was edited, so nothing is saved in part.
        ASSERT_EQ(messages.texts(), QStringList{"Имя не может быть пустым!"});
        EXPECT_EQ(messages.last().kind, MessageKind::Error);
        EXPECT_EQ(form.edName->text(), "Иванова");
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(column(31, "INFO").toString(), "Иванова");
    }

    TwndManageUsersForm form;
    form.show();
    select(form, "Иванова");
    // Blanks matter only to the emptiness check; a name that has other characters is stored
    // untrimmed.
    form.edName->setText("  Иванова-Петрова ");
    form.bbApply->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(column(31, "NAME").toString(), "  Иванова-Петрова ");
}

TEST_F(ManageUsersTest, PasswordsRoundTripThroughTheStoredScramble)
{
    // A password whose stored form holds a quote, found rather than assumed.
    QString quoteInStore;
    // Tries two lowercase letters followed by x, in order, until the scrambled form holds a single
    // quote. The assertion below fails if no such password exists.
    for (char a = 'a'; a <= 'z' && quoteInStore.isEmpty(); ++a)
        for (char b = 'a'; b <= 'z' && quoteInStore.isEmpty(); ++b)
            if (const QString candidate = QString(QChar(a)) + QChar(b) + QChar('x');
                scrambled(candidate).contains(u'\''))
                quoteInStore = candidate;
    ASSERT_FALSE(quoteInStore.isEmpty());

    // Covers ASCII, empty, Cyrillic, digits with punctuation, both quote kinds, a quote only in
    // the stored form, and eight characters, the password box's maximum.
    const QStringList passwords = {"abc", "", "Пароль", "Пар0ль!", "a'b\"c", quoteInStore, "12345678"};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        {
            TwndManageUsersForm form;
            form.show();
            select(form, "Петров");
            form.edPsw->setText(password);
            form.bbApply->click();
            ASSERT_EQ(form.result(), QDialog::Accepted);
        }
        const QVariant stored = column(32, "PSW");
        // An empty password is stored as an empty string, not NULL.
        EXPECT_FALSE(stored.isNull());
        EXPECT_EQ(stored.toString(), scrambled(password));
        // The scramble keeps the length, one stored character per typed character.
        EXPECT_EQ(stored.toString().size(), password.size());
        QString back = stored.toString();
        UnscramblePassword(back);
        EXPECT_EQ(back, password);
        // A fresh form reads the stored value back and must show the password as typed.
        TwndManageUsersForm again;
        select(again, "Петров");
        EXPECT_EQ(again.edPsw->text(), password);
    }
    // Letters outside 32..127 are stored as typed.
    EXPECT_EQ(scrambled("Пароль"), "Пароль");

    // Two users with one password have the same stored value.
    TwndManageUsersForm form;
    form.show();
    select(form, "Иванова");
    form.edPsw->setText("12345678");
    form.bbApply->click();
    // The stored form depends only on the password, not on the user, so equal passwords give equal
    // stored values.
    EXPECT_EQ(column(31, "PSW").toString(), column(32, "PSW").toString());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ManageUsersTest, PrivilegesAreStoredAsCheckedAndUncheckingAllLeavesNone)
{
    db.grant(32, "BL_RECIPIENT");
    {
        TwndManageUsersForm form;
        form.show();
        select(form, "Петров");
        // The one held privilege is unchecked and two others are checked, so Apply must both
        // remove and add rows.
        right(form, "Справочник получателей (белизномеры)")->setCheckState(Qt::Unchecked);
        right(form, "Список пользователей")->setCheckState(Qt::Checked);
        right(form, "Отчёты")->setCheckState(Qt::Checked);
        form.bbApply->click();
        ASSERT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(grantedNames(32), QStringList({"REPORTS", "USERS"}));
    // The other user's privileges are untouched by this Apply.
    EXPECT_EQ(grantedNames(31), QStringList());
    {
        TwndManageUsersForm form;
        form.show();
        select(form, "Петров");
        for (int i = 0; i < form.lvRights->count(); ++i)
            form.lvRights->item(i)->setCheckState(Qt::Unchecked);
        form.bbApply->click();
        ASSERT_EQ(form.result(), QDialog::Accepted);
    }
    // Unchecking every line leaves no USERPRIV row for the user.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM USERPRIV WHERE IDUSER = 32").toInt(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ManageUsersTest, AddListsTheNewUserLastAndASecondAddWithoutRenamingIsRefused)
{
    TwndManageUsersForm form;
    form.show();
    form.acAdd->trigger();
    // Add inserts the row at once, not at Apply: the row is read from the database below before
    // any Apply.
    ASSERT_TRUE(messages.empty()) << messages.texts().join("; ").toStdString();
    ASSERT_EQ(form.lvUsersList->count(), 4);
    EXPECT_EQ(form.lvUsersList->item(3)->text(), "Новый пользователь");
    EXPECT_TRUE(form.lvUsersList->item(3)->isSelected());
    EXPECT_EQ(form.edName->text(), "Новый пользователь");
    EXPECT_TRUE(form.edName->isEnabled());
    // users() ends with the new user. Its key comes from the generator, and the first value on
    // this database is 11.
    const int id = form.users().last().id;
    EXPECT_EQ(id, 11);   // the generator's first key
    EXPECT_EQ(db.rows(QStringLiteral("SELECT NAME, INFO, PSW FROM USERS WHERE IDUSER = %1").arg(id)),
              QList<QVariantList>({{"Новый пользователь", "", ""}}));

    form.acAdd->trigger();
    // The second add is refused because a user with the default name already exists. No row and no
    // line are added.
    EXPECT_EQ(messages.texts(), QStringList{"Пользователь 'Новый пользователь' уже существует. Переименуйте."});
    EXPECT_EQ(form.lvUsersList->count(), 4);
    EXPECT_EQ(userCount(), 4);

    // Renamed and applied, the new user holds what was given and no privilege.
    form.edName->setText("Сидоров");
    form.edPsw->setText("s1");
    form.bbApply->click();
    EXPECT_EQ(column(id, "NAME").toString(), "Сидоров");
    // The new user has no privilege, since none was checked before Apply.
    EXPECT_EQ(grantedNames(id), QStringList());
}

TEST_F(ManageUsersTest, AddWhoseInsertFailsShowsNoNewLine)
{
    // The key the generator hands out next is already taken, so the insert fails on the primary
    // key.
    db.addUser(11, "Занял ключ", "");   // the generator's next key is taken
    TwndManageUsersForm form;
    form.show();
    form.acAdd->trigger();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().text.startsWith("Не удалось добавить пользователя.\n"));
    // The message carries the database's own error text after the prefix line.
    EXPECT_TRUE(messages.last().text.contains("PRIMARY", Qt::CaseInsensitive)) << messages.last().text.toStdString();
    EXPECT_EQ(form.lvUsersList->count(), 4);
    EXPECT_EQ(form.users().size(), 4);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM USERS WHERE NAME = 'Новый пользователь'").toInt(), 0);

    // Nothing is left behind: the next add takes the next key and works.
    messages.clear();
    form.acAdd->trigger();
    EXPECT_TRUE(messages.empty());
    // Five lines: the four users present before plus the one just added.
    EXPECT_EQ(form.lvUsersList->count(), 5);
}

TEST_F(ManageUsersTest, DeleteGuardsKeepTheLineAndTheRow)
{
    db.addUser(33, "Сидоров", "");
    // A measurement row with USER_ID 33 makes Сидоров referenced, so the guard counts one
    // measurement.
    db.exec("INSERT INTO BL_DATA (ID, DT, DT_PROBE, PROBE_TYPE, USER_ID, BELIZNA, PERIOD) "
            "VALUES (11, '2026-12-01 08:00', '2026-12-01 08:00', 0, 33, 54.3, 202612011)");
    // The logged-in user is now Иванова, so her own deletion must be refused.
    SessionState.UserId = 31;

    // asked tells whether the confirmation question comes before the refusal. The supervisor and
    // logged-in guards refuse without asking; the measurement check comes after the question.
    struct Case {
        const char* name;
        int id;
        bool asked;
        const char* message;
    } cases[] = {
        {"Supervisor", 1, false, "Пользователя 'Supervisor' удалить нельзя: это главный администратор."},
        {"Иванова", 31, false, "Пользователя 'Иванова' удалить нельзя: под ним выполнен вход."},
        {"Сидоров", 33, true, "Удаление невозможно. Пользователь 'Сидоров' записал измерения (1), они ссылаются на него."},
    };
    TwndManageUsersForm form;
    form.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Answering yes ensures that each refusal comes from a guard, not from the question.
        messages.answer(true);
        select(form, c.name);
        form.acDelete->trigger();
        QStringList expected;
        if (c.asked)
            expected << QStringLiteral("Удалить пользователя '%1' ?").arg(c.name);
        expected << QString::fromUtf8(c.message);
        EXPECT_EQ(messages.texts(), expected);
        // Each guard keeps the line and the row: the list still holds all four users.
        EXPECT_EQ(form.lvUsersList->count(), 4);
        EXPECT_EQ(column(c.id, "NAME").toString(), c.name);
    }
}

TEST_F(ManageUsersTest, DeleteAsksFirstAndRemovesTheUserWithItsPrivileges)
{
    db.grant(32, "REPORTS");
    TwndManageUsersForm form;
    form.show();
    select(form, "Петров");
    messages.answer(false);
    form.acDelete->trigger();
    // Answering no gives the question only and keeps the user.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Question);
    EXPECT_EQ(messages.last().caption, "Подтверждение удаления");
    EXPECT_EQ(messages.last().text, "Удалить пользователя 'Петров' ?");
    EXPECT_EQ(form.lvUsersList->count(), 3);

    messages.clear();
    messages.answer(true);
    form.acDelete->trigger();
    EXPECT_EQ(messages.count(), 1);   // no sktovin table here: the check passes
    EXPECT_EQ(listed(form.lvUsersList).contains("Петров"), false);
    EXPECT_EQ(form.users().size(), 2);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM USERS WHERE IDUSER = 32").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM USERPRIV WHERE IDUSER = 32").toInt(), 0);
    // After a deletion nothing is selected, and the edit boxes are emptied and disabled.
    EXPECT_EQ(form.lvUsersList->selectedItems().size(), 0);
    EXPECT_FALSE(form.edName->isEnabled());
    EXPECT_EQ(form.edName->text(), "");

    // Nothing selected: nothing happens.
    messages.clear();
    form.acDelete->trigger();
    EXPECT_TRUE(messages.empty());
}

TEST_F(ManageUsersTest, DeletingTheLastListedUserIsRefusedEvenWhenTheDatabaseHoldsMore)
{
    db.exec("DELETE FROM USERS WHERE IDUSER IN (1, 32)");
    TwndManageUsersForm form;
    form.show();
    ASSERT_EQ(form.lvUsersList->count(), 1);
    // User 40 is added after the form loaded, so the list shows one user while the table holds
    // two. The guard counts the listed users, not the rows.
    db.addUser(40, "Позже", "");
    select(form, "Иванова");
    messages.answer(true);
    form.acDelete->trigger();
    EXPECT_EQ(messages.texts(), QStringList{"Нельзя удалять всех пользователей!"});
    // Both rows remain: the refusal deleted nothing.
    EXPECT_EQ(userCount(), 2);
}

TEST_F(ManageUsersTest, SktovinOperationsKeepTheUserWhenThatTableExists)
{
    // With an SKTOVIN row for Иванова, her deletion is refused after the question. Петров has no
    // row there and is deleted.
    db.exec("CREATE TABLE SKTOVIN (ID INTEGER, IDUSER INTEGER)");
    db.exec("INSERT INTO SKTOVIN (ID, IDUSER) VALUES (1, 31)");
    TwndManageUsersForm form;
    form.show();
    messages.answer(true);
    select(form, "Иванова");
    form.acDelete->trigger();
    EXPECT_EQ(messages.texts(), QStringList({"Удалить пользователя 'Иванова' ?",
                                             "Удаление невозможно. Пользователь учавствовал в операциях."}));
    EXPECT_EQ(column(31, "NAME").toString(), "Иванова");

    messages.clear();
    messages.answer(true);
    select(form, "Петров");
    form.acDelete->trigger();
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM USERS WHERE IDUSER = 32").toInt(), 0);
}

TEST_F(ManageUsersTest, DatabaseRefusalsAreReportedAndNothingIsPretended)
{
    TwndManageUsersForm form;
    form.show();
    {
        // Another connection holds Петров's row locked by an uncommitted update, so both the
        // delete and the save below fail with an update conflict.
        RowLock lock(db.name(), "UPDATE USERS SET INFO = 'занято' WHERE IDUSER = 32");
        // A refused delete keeps the line and says why.
        select(form, "Петров");
        messages.answer(true);
        form.acDelete->trigger();
        // Two messages: the confirmation question, then the failure.
        ASSERT_EQ(messages.count(), 2);
        EXPECT_TRUE(messages.last().text.startsWith("Не удалось удалить пользователя 'Петров'.\n"));
        EXPECT_TRUE(messages.last().text.contains("update conflicts with concurrent update")) << messages.last().text.toStdString();
        EXPECT_EQ(form.lvUsersList->count(), 3);

        // A refused "Ок" keeps the window open with the edits.
        messages.clear();
        select(form, "Петров");
        form.edName->setText("Петров-Водкин");
        form.edPsw->setText("new");
        form.bbApply->click();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().text.startsWith("Не удалось сохранить пользователя 'Петров'.\n"));
        EXPECT_TRUE(messages.last().text.contains("update conflicts with concurrent update"));
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.edName->text(), "Петров-Водкин");
        EXPECT_EQ(form.edPsw->text(), "new");
        // The list still shows the old name, since nothing was saved.
        EXPECT_EQ(form.lvUsersList->currentItem()->text(), "Петров");
    }
    // Once the other workstation is done, the same "Ок" goes through.
    messages.clear();
    // RowLock has rolled back at the end of its scope, so the same edits now go through.
    form.bbApply->click();
    EXPECT_TRUE(messages.empty()) << messages.texts().join("; ").toStdString();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(column(32, "NAME").toString(), "Петров-Водкин");

    // A user deleted elsewhere in the meantime is not "saved" into nothing.
    TwndManageUsersForm again;
    again.show();
    select(again, "Иванова");
    // The row is deleted behind the open form. Apply must report a failure, not save into a
    // missing row.
    db.exec("DELETE FROM USERS WHERE IDUSER = 31");
    messages.clear();
    again.bbApply->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().text.startsWith("Не удалось сохранить пользователя 'Иванова'.\n"));
    EXPECT_TRUE(again.isVisible());
    // Two rows remain: the supervisor and Петров-Водкин.
    EXPECT_EQ(userCount(), 2);
}

TEST_F(ManageUsersTest, QuotesAndStatementTextInEveryFieldAreStoredVerbatim)
{
    // Each field holds quotes and statement text. They must be stored as typed, with nothing run
    // as a statement.
    const QString name = "O'Brien'; drop table USERS; --";
    const QString info = "'; drop table USERS; -- \"x\" 'y'";
    const QString psw = "';drop'";
    db.grant(32, "USERS");
    TwndManageUsersForm form;
    form.show();
    select(form, "Петров");
    form.edName->setText(name);
    form.edInfo->setText(info);
    form.edPsw->setText(psw);
    form.bbApply->click();
    ASSERT_TRUE(messages.empty()) << messages.texts().join("; ").toStdString();
    EXPECT_EQ(column(32, "NAME").toString(), name);
    EXPECT_EQ(column(32, "INFO").toString(), info);
    EXPECT_EQ(column(32, "PSW").toString(), scrambled(psw));
    EXPECT_EQ(grantedNames(32), QStringList{"USERS"});
    EXPECT_EQ(userCount(), 3);
    // All three tables still exist, so no text ran as a statement.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN "
                        "('USERS', 'USERPRIV', 'PRIVILEGS')").toInt(), 3);

    TwndManageUsersForm again;
    // The saved name must be found exactly as typed, and the other fields must read back
    // unchanged.
    select(again, name);
    EXPECT_EQ(again.edInfo->text(), info);
    EXPECT_EQ(again.edPsw->text(), psw);
}

TEST_F(ManageUsersTest, RefreshShowsWhatTheDatabaseHoldsNow)
{
    TwndManageUsersForm form;
    form.show();
    select(form, "Петров");
    db.addUser(40, "Новенький", "");
    db.exec("UPDATE USERS SET NAME = 'Петров А.' WHERE IDUSER = 32");
    form.acSelectRefresh->trigger();
    QStringList names = listed(form.lvUsersList);
    names.sort();
    EXPECT_EQ(names, QStringList({"Supervisor", "Иванова", "Новенький", "Петров А."}));
    EXPECT_FALSE(form.edName->isEnabled());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ManageUsersTest, KeyboardAsAnOperatorUsesIt)
{
    TwndManageUsersForm form;
    form.show();
    // Key events reach the widgets only while the form is the active window.
    QApplication::setActiveWindow(&form);
    form.lvUsersList->setFocus();
    // Arrow keys select and show the user; Enter in an edit box applies.
    form.lvUsersList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(form.lvUsersList, Qt::Key_Down);
    const int row = form.lvUsersList->currentRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(form.edName->text(), form.lvUsersList->item(row)->text());
    // Delete on the list asks about the user shown.
    messages.answer(false);
    // Delete on the list starts deleting the selected user, so the confirmation question appears.
    QTest::keyClick(form.lvUsersList, Qt::Key_Delete);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("Удалить пользователя '%1' ?").arg(form.edName->text()));
    // Delete inside an edit box edits the text and deletes no user.
    messages.clear();
    form.edInfo->setFocus();
    form.edInfo->setText("ab");
    form.edInfo->setCursorPosition(0);
    // With the cursor at position 0, Delete removes the a, leaving b, and deletes no user.
    QTest::keyClick(form.edInfo, Qt::Key_Delete);
    EXPECT_EQ(form.edInfo->text(), "b");
    EXPECT_TRUE(messages.empty());
    // Space on a privilege checks it.
    form.lvRights->setFocus();
    form.lvRights->setCurrentRow(0);
    const Qt::CheckState was = form.lvRights->item(0)->checkState();
    // Space on the current privilege flips its check state.
    QTest::keyClick(form.lvRights, Qt::Key_Space);
    EXPECT_NE(form.lvRights->item(0)->checkState(), was);
    // Return in an edit box applies and accepts the dialog. The INFO read below proves the edited
    // text was saved.
    QTest::keyClick(form.edInfo, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT INFO FROM USERS WHERE NAME = '%1'").arg(form.edName->text())).toString(), "b");
}

TEST_F(ManageUsersTest, APrivilegeGrantedHereTakesEffectAtTheNextLogin)
{
    db.grant(31, "USERS");
    // The settings are written in Windows-1251 and name the database and user 31 with password
    // pw31. acConnect then logs in as Иванова.
    env->writeIni(cp1251::encode("[Main]\r\nDBName=" + db.name()
                                 + "\r\nFastConnectEnable=1\r\nFastConnectIdUser=31\r\nFastConnectPsw=pw31\r\n"));
    // A fresh session state, so the privileges come only from this login.
    SessionState = TSessionState();
    TForm1 form(env->exePath(), QStringList{env->exePath()});
    form.acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected);
    ASSERT_TRUE(form.acUserEditor->isVisible());
    // Holding USERS shows the user editor; lacking BL_BEL_EDIT hides the measuring-device editor.
    EXPECT_FALSE(form.acBelEditor->isVisible());

    bool edited = false;
    // The callback edits the dialog that acUserEditor opens, granting the measuring-device
    // privilege to Иванова. edited shows the callback ran.
    WhenModal<TwndManageUsersForm>([&](TwndManageUsersForm* dialog) {
        select(*dialog, "Иванова");
        right(*dialog, "Настройка белизномеров (белизномеры)")->setCheckState(Qt::Checked);
        dialog->bbApply->click();
        edited = true;
    });
    form.acUserEditor->trigger();
    ASSERT_TRUE(edited);
    EXPECT_FALSE(form.acBelEditor->isVisible());   // not in this session

    form.acConnect->trigger();   // disconnect
    form.acConnect->trigger();   // and log in again
    ASSERT_TRUE(SessionState.Connected);
    EXPECT_TRUE(form.acBelEditor->isVisible());
    // The second login reads the new grant, so the privilege and its action are both on.
    EXPECT_TRUE(SessionState.PrivBelEdit);
    EXPECT_TRUE(messages.empty()) << messages.texts().join("; ").toStdString();
}
