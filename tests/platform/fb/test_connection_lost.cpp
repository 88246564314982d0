// Telling a lost connection from an error of the statement, by the status codes: against a
// loopback server of the test's own that is stopped and started again by its process id, and a
// database shut down under an open attachment.
#include "support/fb/PrivateServer.h"
#include "support/fb/TempDatabase.h"
#include "platform/fb/FbConnection.h"
#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <functional>
#include <ibase.h>
#include <memory>

using fb::FbConnection;
using fb::FbError;
using fbtest::PrivateServer;
using fbtest::TempDatabase;

namespace {

// What a failed step threw; fails the test when it did not throw.
FbError errorOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const FbError& e) {
        return e;
    }
    ADD_FAILURE() << "the step did not fail";
    return FbError(QString());
}

std::unique_ptr<FbConnection> attach(const QString& name, const QString& password = QStringLiteral("plumbtree"))
{
    auto c = std::make_unique<FbConnection>();
    c->setDatabaseName(name);
    fb::ConnectParams p = TempDatabase::connectParams();
    p.password = password;
    c->setParams(p);
    c->open();
    return c;
}

void query(FbConnection& c, const QString& sql)
{
    fb::FbTransaction tr(c);
    fb::FbStatement st(c, tr);
    st.setSql(sql);
    st.execute();
    tr.commit();
}

// Shuts the database down (full, at once) or brings it online, through the server's services.
void setShutdown(const PrivateServer& server, const QString& path, bool down)
{
    QStringList args = {server.host() + QStringLiteral(":service_mgr"), "user", "SYSDBA", "password",
                        "plumbtree", "action_properties", "dbname", path};
    if (down)
        args << "prp_shutdown_mode" << "prp_sm_full" << "prp_force_shutdown" << "0";
    else
        args << "prp_online_mode" << "prp_sm_normal";
    QProcess p;
    p.start(QStringLiteral("fbsvcmgr"), args);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class ConnectionLost : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<PrivateServer>();
        tdb = std::make_unique<TempDatabase>(server->host(), server->folder());
        tdb->runScript({"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)"});
    }
    void TearDown() override
    {
        if (server)
            server->start();                     // the database is dropped through it
        tdb.reset();
        server.reset();
    }
    std::unique_ptr<PrivateServer> server;
    std::unique_ptr<TempDatabase> tdb;
};

} // namespace

TEST_F(ConnectionLost, ServerStoppedAndStartedAgain)
{
    auto c = attach(tdb->name());
    query(*c, "SELECT COUNT(*) FROM T");
    const qint64 firstPid = server->pid();
    ASSERT_GT(firstPid, 0);

    server->stop();
    const FbError onOpenAttachment = errorOf([&] { query(*c, "SELECT COUNT(*) FROM T"); });
    EXPECT_TRUE(onOpenAttachment.connectionLost()) << onOpenAttachment.what();
    const FbError whileDown = errorOf([&] { attach(tdb->name()); });
    EXPECT_TRUE(whileDown.connectionLost()) << whileDown.what();

    server->start();
    ASSERT_NE(server->pid(), firstPid);
    // The attachment died with the first server process, whatever the layer still holds.
    const FbError afterRestart = errorOf([&] { query(*c, "SELECT COUNT(*) FROM T"); });
    EXPECT_TRUE(afterRestart.connectionLost()) << afterRestart.what();
    c->close();
    c->open();
    query(*c, "INSERT INTO T (ID) VALUES (1)");
}

TEST_F(ConnectionLost, DatabaseShutDownUnderAnOpenAttachment)
{
    auto c = attach(tdb->name());
    query(*c, "SELECT COUNT(*) FROM T");

    setShutdown(*server, tdb->path(), true);
    const FbError onOpenAttachment = errorOf([&] { query(*c, "SELECT COUNT(*) FROM T"); });
    EXPECT_TRUE(onOpenAttachment.connectionLost()) << onOpenAttachment.what();
    const FbError newAttachment = errorOf([&] { attach(tdb->name()); });
    EXPECT_TRUE(newAttachment.connectionLost()) << newAttachment.what();

    setShutdown(*server, tdb->path(), false);
    attach(tdb->name());
}

// Errors that another try would meet again are the statement's own, not a lost connection.
TEST_F(ConnectionLost, ErrorsOfTheStatementOrTheNameAreNot)
{
    auto c = attach(tdb->name());
    query(*c, "INSERT INTO T (ID) VALUES (1)");
    const struct {
        const char* what;
        std::function<void()> step;
        bool lost;
    } cases[] = {
        {"a duplicate key", [&] { query(*c, "INSERT INTO T (ID) VALUES (1)"); }, false},
        {"a syntax error", [&] { query(*c, "SELEKT 1 FROM RDB$DATABASE"); }, false},
        {"an unknown table", [&] { query(*c, "SELECT * FROM NO_SUCH_TABLE"); }, false},
        {"a parameter the text does not hold",
         [&] {
             fb::FbTransaction tr(*c);
             fb::FbStatement st(*c, tr);
             st.setSql("SELECT 1 FROM RDB$DATABASE");
             st.setInt("X", 1);
         },
         false},
        {"a missing file on a working server",
         [&] { attach(server->host() + ":" + tdb->folder() + "/missing.fdb"); }, false},
        {"a wrong password", [&] { attach(tdb->name(), "wrong"); }, false},
        {"a port nobody listens on",
         [&] { attach(QStringLiteral("127.0.0.1/%1:/x.fdb").arg(TempDatabase::unusedLoopbackPort())); },
         true},
    };
    for (const auto& k : cases) {
        const FbError e = errorOf(k.step);
        EXPECT_EQ(e.connectionLost(), k.lost) << k.what << ": " << e.what();
    }
    query(*c, "SELECT COUNT(*) FROM T");         // and the attachment is still good
}

// The reason may stand anywhere in the status vector, and the text says nothing.
TEST(FbErrorCodes, LostIsToldFromAnyCodeNotFromTheText)
{
    EXPECT_TRUE(FbError("x", 0, isc_dsql_error, {isc_dsql_error, isc_net_read_err}).connectionLost());
    EXPECT_TRUE(FbError("x", 0, isc_network_error).connectionLost());
    EXPECT_FALSE(FbError("Error reading data from the connection.").connectionLost());
    EXPECT_FALSE(FbError("x", 0, isc_unique_key_violation).connectionLost());
    const FbError wrapped("context: x", FbError("x", 0, isc_dsql_error, {isc_dsql_error, isc_net_write_err}));
    EXPECT_TRUE(wrapped.connectionLost());
    EXPECT_EQ(wrapped.gdsCode(), isc_dsql_error);
}
