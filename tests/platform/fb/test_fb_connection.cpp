/*
 * Checks how FbConnection opens, closes and reopens while a transaction and a statement are still
 * live, what error texts bad database names and refused hosts give, that creating over an existing
 * database fails, and what charset and dialect a new database gets. The last check covers a full
 * round trip through the loopback server, including a wrong password. FbFixture supplies the open
 * connection db, its transaction tr, the temporary database tdb and the scalar helper.
 */
#include "support/fb/FbFixture.h"

#include "platform/codec/Cp1251.h"

#include <QFile>

using namespace fb;
using fbtest::TempDatabase;

namespace {

// Opens a fresh connection to name with the temporary database's parameters and returns the
// FbError message. If the open succeeds, the test fails and the result is empty, so any message
// comparison by the caller also fails.
QString openError(const QString& name)
{
    FbConnection c;
    c.setDatabaseName(name);
    c.setParams(TempDatabase::connectParams());
    try {
        c.open();
    } catch (const FbError& e) {
        // A failed open must leave the connection closed, not half attached.
        EXPECT_FALSE(c.isOpen());
        return e.message();
    }
    ADD_FAILURE() << "opened " << qPrintable(name);
    return {};
}

} // namespace

TEST_F(FbFixture, CloseEndsTransactionsAndStatementsAndReopens)
{
    FbStatement st(*db, *tr);
    st.setSql("INSERT INTO T (ID) VALUES (:ID)");
    st.setInt("ID", 1);
    st.execute();
    ASSERT_TRUE(tr->active());

    // Closing must roll back tr's pending insert and end tr. The count of 0 after reopening
    // confirms the rollback.
    db->close();
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(tr->active());
    db->close(); // twice is harmless

    db->open();
    ASSERT_TRUE(db->isOpen());
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM T").toLongLong(), 0); // rolled back
    // The statement object outlives the close. After this execute, tr can still be committed on
    // the new attachment.
    st.execute(); // prepares again on the new attachment, the parameter kept
    tr->commit();
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM T").toLongLong(), 1);
}

TEST(FbConnection, BadNamesGiveClearErrors)
{
    // An empty name and a whitespace-only name give the same message, so blank names are refused
    // before the server is asked.
    EXPECT_EQ(openError(""), QStringLiteral("Не указано имя базы данных"));
    EXPECT_EQ(openError("   "), QStringLiteral("Не указано имя базы данных"));

    // The rest of the text comes from the server, so the message is only required to contain the
    // path.
    const QString missing = QStringLiteral("/nonexistent-vz-folder/missing.fdb");
    const QString msg = openError(missing);
    EXPECT_TRUE(msg.contains(missing)) << qPrintable(msg);

    // A closed port on loopback is refused at once.
    const QString refused =
        openError(QStringLiteral("127.0.0.1/%1:/x.fdb").arg(TempDatabase::unusedLoopbackPort()));
    // The message must name the host, so a user can tell which server refused.
    EXPECT_TRUE(refused.contains("127.0.0.1")) << qPrintable(refused);
}

TEST_F(FbFixture, CreateRefusesAnExistingDatabase)
{
    try {
        FbConnection::createDatabase(tdb->path(), TempDatabase::connectParams());
        FAIL() << "created over an existing file";
    } catch (const FbError& e) {
        // The message is a fixed prefix followed by the path exactly as passed.
        EXPECT_EQ(e.message(), QStringLiteral("База данных уже существует: ") + tdb->path());
        EXPECT_EQ(std::string(e.what()), e.message().toStdString()); // what() is UTF-8
    }
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM T").toLongLong(), 0); // untouched
}

TEST(FbConnection, CreatesWin1251DatabaseAndDropsIt)
{
    QString path;
    {
        // The objects are destroyed in reverse order: s, t and c go first and tdb last. The file
        // is dropped at the brace, while nothing holds it, and before the exists check below.
        TempDatabase tdb;
        path = tdb.path();
        FbConnection c;
        c.setDatabaseName(tdb.name());
        c.setParams(TempDatabase::connectParams());
        c.open();
        FbTransaction t(c);
        FbStatement s(c, t);
        // The system column is a padded CHAR, hence the TRIM. The join with MON$DATABASE gives one
        // row that holds both values.
        s.setSql("SELECT TRIM(RDB$CHARACTER_SET_NAME), MON$SQL_DIALECT FROM RDB$DATABASE, MON$DATABASE");
        s.execute();
        EXPECT_EQ(s.asString(0), "WIN1251");
        EXPECT_EQ(s.asInt(1), 3);
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FbConnection, ThroughTheLoopbackServer)
{
    if (!TempDatabase::serverSkipReason().isEmpty())
        GTEST_SKIP() << qPrintable(TempDatabase::serverSkipReason());
    TempDatabase tdb(TempDatabase::Access::Server);
    // The host prefix makes the attachment go over the network rather than open the file directly.
    ASSERT_TRUE(tdb.name().startsWith(TempDatabase::serverHost() + ":"));
    tdb.runScript({"CREATE TABLE R (NAME VARCHAR(20))"});

    FbConnection c;
    c.setDatabaseName(tdb.name());
    c.setParams(TempDatabase::connectParams());
    c.open();
    FbTransaction t(c);
    FbStatement s(c, t);
    s.setSql("INSERT INTO R VALUES (:NAME)");
    s.setString("NAME", QStringLiteral("Мука высшего сорта"));
    s.execute();
    t.commit();
    // Reading the same column decoded and cast to OCTETS shows that the text crossed the wire as
    // WIN1251 bytes. MON$REMOTE_PROTOCOL of this attachment proves TCP was used.
    s.setSql("SELECT NAME, CAST(NAME AS VARCHAR(20) CHARACTER SET OCTETS), MON$REMOTE_PROTOCOL "
             "FROM R, MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    s.execute();
    EXPECT_EQ(s.asString(0), QStringLiteral("Мука высшего сорта"));
    EXPECT_EQ(s.value(1).toByteArray(), cp1251::encode(QStringLiteral("Мука высшего сорта")));
    EXPECT_TRUE(s.asString(2).startsWith("TCP")) << qPrintable(s.asString(2));
    t.commit();

    // A wrong password is the server's answer, not a hang.
    FbConnection bad;
    bad.setDatabaseName(tdb.name());
    ConnectParams p = TempDatabase::connectParams();
    p.password = "wrong";
    bad.setParams(p);
    // The bad password must surface as an FbError from open.
    EXPECT_THROW(bad.open(), FbError);
}
