/*
 * Makes and removes the temporary databases the benchmarks use. The constructor creates the file,
 * adds the required tables and user 1, lets a Tdm add its own tables and the meter, then adds two
 * grades through the first connection. The destructor drops the database. Exec commits each
 * statement on its own.
 */
#include "BenchDb.h"

#include "db/RequiredSchema.h"
#include "db/datamod.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QDir>
#include <QUuid>

namespace benchdb {

fb::ConnectParams Params()
{
    fb::ConnectParams p;
    p.password = QString::fromLatin1(Tdm::ServerPassword);
    return p;
}

void Exec(fb::FbConnection& db, const QString& sql)
{
    fb::FbTransaction tr(db);
    fb::FbStatement st(db, tr);
    st.setSql(sql);
    st.execute();
    st.close();
    tr.commit();
}

int Rows()
{
    const int n = qEnvironmentVariableIntValue("VZ_BENCH_ROWS");
    return n > 0 ? n : 1000000;
}

WorkstationDb::WorkstationDb(const QString& prefix, bool server)
{
    // Ten characters of a fresh UUID keep names apart between runs.
    const QString file = QDir::tempPath() + u'/' + prefix + QUuid::createUuid().toString(QUuid::Id128).left(10)
                         + QStringLiteral(".fdb");
    name = server ? qEnvironmentVariable("VZ_TEST_SERVER") + u':' + file : file;
    fb::FbConnection::createDatabase(name, Params());
    fb::FbConnection db;
    db.setParams(Params());
    db.setDatabaseName(name);
    db.open();
    CreateRequiredTables(db);
    Exec(db, QStringLiteral("INSERT INTO USERS (IDUSER, NAME) VALUES (1, 'Supervisor')"));
    {
        Tdm dm;
        dm.ConnectDatabase(name);   // the workstation's own tables
        QStringList meters = {QStringLiteral("0=Блик 1")};
        dm.WriteMeters(meters);
        dm.db.close();
    }
    Exec(db, QStringLiteral("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')"));
    Exec(db, QStringLiteral("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Первый сорт')"));
}

WorkstationDb::~WorkstationDb()
{
    // Any failure is swallowed so that the destructor never throws.
    try {
        fb::FbConnection::dropDatabase(name, Params());
    } catch (...) {
    }
}

} // namespace benchdb
