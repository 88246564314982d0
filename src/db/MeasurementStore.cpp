// The operations of the data module through which measurements reach BL_DATA.
#include "db/datamod.h"
#include "db/MeasurementSql.h"
#include "common/Messages.h"

#include "common/globals.h"
#include "platform/fb/FbError.h"

#include <exception>
#include <functional>

QString ProbeKindText(int kind)
{
    switch (kind) {
    case pkControl: return QStringLiteral("Контрольное");
    case pkShiftAverage: return QStringLiteral("Среднее за смену");
    case pkTechno: return QStringLiteral("Технологическое");
    case pkOtgruz: return QStringLiteral("Отгрузка");
    case pkVyboy: return QStringLiteral("Выбой");
    default: return QStringLiteral("???");
    }
}

namespace {

using measurement_sql::kCount;
using measurement_sql::kDelete;
using measurement_sql::kInsert;
using measurement_sql::kLockGrade;

// Runs the body in the transaction and commits; any error rolls back and comes back as the
// error text, and as `lost` when the connection was lost.
bool Guarded(fb::FbTransaction& tr, QString& error, const std::function<void()>& body,
             bool* lost = nullptr)
{
    // `lost` is cleared before anything runs, so a success, or an error caught by the catch-all
    // branch, leaves it false; only a std::exception that IsConnectionLost recognises sets it.
    if (lost)
        *lost = false;
    try {
        tr.start();
        body();
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        // The rollback comes before the error text is built, so the transaction is closed on every
        // failure path.
        tr.rollbackQuietly();
        error = ExceptionText(e);
        if (lost)
            *lost = IsConnectionLost(e);
        return false;
    } catch (...) {
        tr.rollbackQuietly();
        error = QStringLiteral("Неизвестная ошибка базы данных");
        return false;
    }
}

// Runs one statement of the store in its own transaction on the statement's transaction:
// the body sets the parameters, executes and reads.
bool RunInTransaction(fb::FbStatement& query, const char* sql, QString& error,
                      const std::function<void()>& body, bool* lost = nullptr)
{
    // The transaction guarded is the statement's own. Closing first discards a cursor left by an
    // earlier call on the shared statement; closing after the body releases its result before
    // Guarded commits.
    return Guarded(query.transaction(), error, [&] {
        query.close();
        query.setSql(QString::fromLatin1(sql));
        body();
        query.close();
    }, lost);
}

void SetMeasurementParams(fb::FbStatement& q, int probeKind, int silosNum, const QDateTime& probeTime,
                          int mukaSortId, int recipientId, int userId, int meterId, double belizna,
                          const QString& comments, int period, const QDateTime& dt)
{
    // An invalid `dt`, such as a default-constructed QDateTime, becomes the current time, so a
    // caller without a fixed moment gets the time of the insert.
    q.setDateTime(QStringLiteral("dt"), dt.isValid() ? dt : QDateTime::currentDateTime());
    q.setDateTime(QStringLiteral("dt_probe"), probeTime);
    q.setInt(QStringLiteral("probe_type"), probeKind);
    q.setInt(QStringLiteral("muka_sort_id"), mukaSortId);
    q.setInt(QStringLiteral("silos_num"), silosNum);
    q.setInt(QStringLiteral("recipient_id"), recipientId);
    q.setInt(QStringLiteral("user_id"), userId);
    q.setInt(QStringLiteral("beliznomer_id"), meterId);
    q.setDouble(QStringLiteral("belizna"), belizna);
    q.setString(QStringLiteral("comments"), comments);
    q.setInt(QStringLiteral("period"), period);
}

void SetShiftParams(fb::FbStatement& q, int silosNum, int mukaSortId, int period)
{
    q.setInt(QStringLiteral("muka_sort_id"), mukaSortId);
    q.setInt(QStringLiteral("silos_num"), silosNum);
    q.setInt(QStringLiteral("period"), period);
}

} // namespace

bool Tdm::InsertMeasurement(int probeKind, int silosNum, const QDateTime& probeTime, int mukaSortId,
                            int recipientId, int userId, int meterId, double belizna,
                            const QString& comments, int period, QString& error,
                            bool* connectionLost, const QDateTime& dt)
{
    // This is a single insert in its own transaction. On failure it returns false with the text in
    // `error`, and `connectionLost` is set only when the caller passed a pointer.
    return RunInTransaction(Query, kInsert, error, [&] {
        SetMeasurementParams(Query, probeKind, silosNum, probeTime, mukaSortId, recipientId, userId,
                             meterId, belizna, comments, period, dt);
        Query.execute();
    }, connectionLost);
}

bool Tdm::CountShiftAverages(int silosNum, int mukaSortId, int period, int& count, QString& error,
                             bool* connectionLost)
{
    // The count is read from column 0 of the first row. If anything before it throws, `count`
    // keeps whatever value the caller had in it.
    return RunInTransaction(Query, kCount, error, [&] {
        SetShiftParams(Query, silosNum, mukaSortId, period);
        Query.execute();
        count = Query.asInt(0);
    }, connectionLost);
}

// No `lost` pointer is passed, so this caller cannot tell a lost connection from any other
// failure. The statement gets the current moment as its dt_delete parameter.
bool Tdm::DeleteShiftAverages(int silosNum, int mukaSortId, int period, QString& error)
{
    return RunInTransaction(Query, kDelete, error, [&] {
        SetShiftParams(Query, silosNum, mukaSortId, period);
        Query.setDateTime(QStringLiteral("dt_delete"), QDateTime::currentDateTime());
        Query.execute();
    });
}

// Guarded starts and commits trnwShiftAverage around three statements run in a fixed order:
// kLockGrade for the grade, then kDelete for the silo, grade and period, then kInsert. If any step
// throws, all three are rolled back together. The inserted row is always of kind pkShiftAverage.
bool Tdm::ReplaceShiftAverage(int silosNum, const QDateTime& probeTime, int mukaSortId, int recipientId,
                              int userId, int meterId, double belizna, const QString& comments,
                              int period, QString& error, bool* connectionLost, const QDateTime& dt)
{
    fb::FbStatement& q = qryShiftAverage;
    return Guarded(trnwShiftAverage, error, [&] {
        // `q` may still hold a result from an earlier call, so it is closed before its SQL is
        // replaced.
        q.close();

        q.setSql(QString::fromLatin1(kLockGrade));
        q.setInt(QStringLiteral("muka_sort_id"), mukaSortId);
        q.execute();
        q.close();

        // The delete takes the same silo, grade and period as CountShiftAverages, so those two
        // calls address the same set of rows.
        q.setSql(QString::fromLatin1(kDelete));
        SetShiftParams(q, silosNum, mukaSortId, period);
        q.setDateTime(QStringLiteral("dt_delete"), QDateTime::currentDateTime());
        q.execute();

        q.setSql(QString::fromLatin1(kInsert));
        SetMeasurementParams(q, pkShiftAverage, silosNum, probeTime, mukaSortId, recipientId, userId,
                             meterId, belizna, comments, period, dt);
        q.execute();
    }, connectionLost);
}

void Tdm::SetCurrentPeriodFilter(const QDateTime& now)
{
    static const QString marker = QStringLiteral("/*Filter*/");
    const QString filter = QString::asprintf(" and (period = %d)", PeriodCode(now));
    const QStringList lines = dsData.selectSql();
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].left(10) == marker) {
            // The dataset is closed before its SQL changes and reopened afterwards, so it rereads
            // with the new period.
            dsData.close();
            dsData.setSelectLine(i, marker + filter);
            dsData.open();
            return;
        }
    }
}
