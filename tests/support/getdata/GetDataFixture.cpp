/*
 * Seeds a database with user 1 and an operator user, and reads BL_DATA rows back as DataRow
 * values.
 */
#include "support/getdata/GetDataFixture.h"

#include "db/DBCheck.h"
#include "platform/fb/FbConnection.h"

namespace measuretest {

GetDataDb::GetDataDb()
{
    // User 1 is given an empty password and the operator the password x.
    db.addUser(1, QStringLiteral("Supervisor"), QString());
    db.addUser(OperatorId, QStringLiteral("Оператор"), QStringLiteral("x"));
}

GetDataDb::GetDataDb(const QString& serverHost, const QString& serverFolder)
    : db(serverHost, serverFolder)
{
    db.addUser(1, QStringLiteral("Supervisor"), QString());
    db.addUser(OperatorId, QStringLiteral("Оператор"), QStringLiteral("x"));
}

QList<DataRow> GetDataDb::rows(const QString& where)
{
    QList<DataRow> out;
    // The where text is placed verbatim after WHERE, and rows come back in ID order.
    const auto all = db.rows(QStringLiteral(
        "SELECT ID, DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, USER_ID, "
        "BELIZNOMER_ID, BELIZNA, COMMENTS, DT_DELETE, PERIOD FROM BL_DATA WHERE %1 ORDER BY ID").arg(where));
    for (const QVariantList& r : all) {
        // Fields are taken by column position. IDs, times, the reading, comments and period are
        // converted, while the rest stay QVariant so NULLs remain visible.
        out << DataRow{r[0].toInt(), r[1].toDateTime(), r[2].toDateTime(), r[3], r[4], r[5], r[6], r[7],
                       r[8], r[9].toDouble(), r[10].toString(), r[11], r[12].toInt()};
    }
    return out;
}

} // namespace measuretest
