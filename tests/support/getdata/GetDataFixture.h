#pragma once
// A logged-in data module on a temporary database with two grades, a recipient besides the
// built-in one, a meter and an operator, and the rows of BL_DATA read back column by column.
#include "support/login/LoginFixture.h"

#include <QDateTime>
#include <QVariantList>

namespace measuretest {

constexpr int GradeHigh = 21;     // "Высший"
constexpr int GradeFirst = 22;    // "Первый"
constexpr int Recipient = 31;     // "Хлебозавод №2"
constexpr int MeterId = 41;       // "Блик лаборатории"
constexpr int OperatorId = 7;

struct DataRow {
    int id;
    QDateTime dt, dtProbe;
    QVariant probeType, mukaSortId, silosNum, recipientId, userId, beliznomerId;
    double belizna;
    QString comments;
    QVariant dtDelete;
    int period;
};

class GetDataDb {
public:
    GetDataDb();
    GetDataDb(const QString& serverHost, const QString& serverFolder);   // on a server of the test's own
    shelltest::LoginDb db;
    QList<DataRow> rows(const QString& where = QStringLiteral("1 = 1"));
};

} // namespace measuretest
