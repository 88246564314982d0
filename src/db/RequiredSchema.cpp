#include "db/RequiredSchema.h"

#include "platform/fb/FbConnection.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

void CreateRequiredTables(fb::FbConnection& db)
{
    // USERPRIV has no foreign key to USERS: the user editor deletes a user before its
    // privilege rows, in one transaction. The user generator starts at 10 like ours, so that
    // new users never take key 1, which belongs to the supervisor.
    static const char* const statements[] = {
        "CREATE TABLE USERS (IDUSER INTEGER NOT NULL, NAME VARCHAR(64), INFO VARCHAR(128), "
        "PSW VARCHAR(8), CONSTRAINT PK_USERS PRIMARY KEY (IDUSER))",
        "CREATE TABLE PRIVILEGS (IDPRIV INTEGER NOT NULL, NAME VARCHAR(20), INFO VARCHAR(64), "
        "CONSTRAINT PK_PRIVILEGS PRIMARY KEY (IDPRIV))",
        "CREATE TABLE USERPRIV (IDUSER INTEGER, IDPRIV INTEGER)",
        "CREATE GENERATOR GEN_USERS_ID",
        "SET GENERATOR GEN_USERS_ID TO 10",
    };
    fb::FbTransaction tr(db);
    fb::FbStatement st(db, tr);
    for (const char* sql : statements) {
        tr.start();
        try {
            st.setSql(QString::fromLatin1(sql));
            st.execute();
            tr.commit();
        } catch (...) {
            tr.rollbackQuietly();
            throw;
        }
    }
}
