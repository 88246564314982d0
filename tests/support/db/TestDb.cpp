/*
 * Runs a test's temporary database and optionally fills it with the required tables. It also keeps
 * its own lazily opened connection, through which exec, scalar and rows run one statement each in
 * a transaction that is committed before returning.
 */
#include "support/db/TestDb.h"

#include "db/RequiredSchema.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"


// Shared temporary-database parameters plus a five-second connect timeout.
fb::ConnectParams TestConnectParams()
{
    fb::ConnectParams p = fbtest::TempDatabase::connectParams();
    p.connectTimeoutSec = 5;
    return p;
}

TestDb::TestDb(bool requiredTables, Access access)
    : m_temp(access == Server ? fbtest::TempDatabase::Access::Server : fbtest::TempDatabase::Access::Embedded)
{
    // Creating the tables opens the guard's connection, which then stays open.
    if (requiredTables)
        CreateRequiredTables(conn());
}

TestDb::TestDb(bool requiredTables, const QString& serverHost, const QString& serverFolder)
    : m_temp(serverHost, serverFolder)
{
    if (requiredTables)
        CreateRequiredTables(conn());
}

TestDb::~TestDb()
{
    // The guard's connection is closed explicitly before m_temp's destructor drops the database.
    m_conn.reset(); // the guard drops the database, which needs it alone
}

fb::FbConnection& TestDb::conn()
{
    // Opened on first use and again after reconnect() has cleared it.
    if (!m_conn) {
        m_conn = std::make_unique<fb::FbConnection>();
        m_conn->setParams(TestConnectParams());
        m_conn->setDatabaseName(m_temp.name());
        m_conn->open();
    }
    return *m_conn;
}

void TestDb::exec(const QString& sql)
{
    fb::FbTransaction tr(conn());
    fb::FbStatement st(conn(), tr);
    st.setSql(sql);
    st.execute();
    st.close();
    tr.commit();
}

QVariant TestDb::scalar(const QString& sql)
{
    fb::FbTransaction tr(conn());
    fb::FbStatement st(conn(), tr);
    st.setSql(sql);
    st.execute();
    // Value of the first column of the first row.
    QVariant v = st.value(0);
    st.close();
    tr.commit();
    return v;
}

QVector<QVariantList> TestDb::rows(const QString& sql)
{
    fb::FbTransaction tr(conn());
    fb::FbStatement st(conn(), tr);
    st.setSql(sql);
    st.execute();
    QVector<QVariantList> result;
    // The first row is checked with hasRow, then fetch advances; a query with no rows yields an
    // empty vector.
    for (bool row = st.hasRow(); row; row = st.fetch()) {
        QVariantList r;
        for (int i = 0; i < st.fieldCount(); ++i)
            r << st.value(i);
        result << r;
    }
    st.close();
    tr.commit();
    return result;
}
