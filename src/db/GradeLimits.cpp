/*
 * Reads, checks and formats the whiteness limits of flour grades, and sets up the grades book
 * dataset. That dataset joins BL_MUKA_SORT with BL_GRADE_LIMITS and writes edited limits back
 * through a single MERGE. GradeLimitsError serves two callers: the dataset's before-post hook, and
 * any caller that wants the message directly. LimitText renders every limit in the messages with a
 * decimal comma.
 */
#include "db/GradeLimits.h"

#include <cmath>

#include "platform/fb/FbDataset.h"
#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

namespace {

// The options of a read-only read_committed transaction that does not wait on locks, used for
// single lookups.
const QStringList kReadOnly = {QStringLiteral("read"), QStringLiteral("nowait"),
                               QStringLiteral("rec_version"), QStringLiteral("read_committed")};

// DECIMAL(5,2): what the columns hold.
constexpr double kLargest = 999.99;

QString LimitText(double v)
{
    // One decimal as the norms are usually written; the second only when the limit has it, so
    // that 54,25 is not shown as 54,3.
    const bool tenths = std::abs(v * 10.0 - std::round(v * 10.0)) < 1e-6;
    return QString::number(v, 'f', tenths ? 1 : 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

GradeLimits ReadGradeLimits(fb::FbConnection& db, int gradeId)
{
    fb::FbTransaction tr(db, kReadOnly);
    fb::FbStatement st(db, tr);
    GradeLimits limits;
    try {
        tr.start();
        st.setSql(QStringLiteral(
            "SELECT BELIZNA_MIN, BELIZNA_MAX FROM BL_GRADE_LIMITS WHERE MUKA_SORT_ID = :MUKA_SORT_ID"));
        st.setInt(QStringLiteral("MUKA_SORT_ID"), gradeId);
        st.execute();
        // With no row, both optionals stay empty. A null column leaves only that one limit absent.
        if (st.hasRow()) {
            if (!st.isNull(0))
                limits.lower = st.value(0).toDouble();
            if (!st.isNull(1))
                limits.upper = st.value(1).toDouble();
        }
        st.close();
        tr.commit();
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
    return limits;
}

QString GradeLimitsError(const QVariant& lower, const QVariant& upper)
{
    // Each present value must lie within 0..999.99; a value of 1000 or -1 returns the range
    // message. Null values skip the check.
    for (const QVariant& v : {lower, upper}) {
        if (!v.isNull() && (v.toDouble() < 0 || v.toDouble() > kLargest))
            return QStringLiteral("Белизна должна быть от 0 до 999,99");
    }
    // The order is checked only when both limits are present. Equal limits, such as 54 and 54,
    // pass.
    if (!lower.isNull() && !upper.isNull() && lower.toDouble() > upper.toDouble())
        return QStringLiteral("Белизна «от» (%1) больше, чем «до» (%2)")
            .arg(LimitText(lower.toDouble()), LimitText(upper.toDouble()));
    return QString();
}

QString GradeNormWarning(double belizna, const QString& gradeName, const GradeLimits& limits)
{
    // The comparisons are strict, so a reading exactly at a limit gives no warning. The lower
    // limit is tested first.
    if (limits.lower && belizna < *limits.lower)
        return QStringLiteral("Ниже нормы для «%1» (от %2)").arg(gradeName, LimitText(*limits.lower));
    if (limits.upper && belizna > *limits.upper)
        return QStringLiteral("Выше нормы для «%1» (до %2)").arg(gradeName, LimitText(*limits.upper));
    return QString();
}

void SetUpGradesWithLimits(fb::FbDataset& ds)
{
    const QString select = QStringLiteral(
        "SELECT M.ID, M.NAME, L.BELIZNA_MIN, L.BELIZNA_MAX FROM BL_MUKA_SORT M "
        "LEFT JOIN BL_GRADE_LIMITS L ON L.MUKA_SORT_ID = M.ID");
    ds.setSelectSql(QStringList{"SELECT", "M.ID,", "M.NAME,", "L.BELIZNA_MIN,", "L.BELIZNA_MAX", "FROM",
                                "BL_MUKA_SORT M", "LEFT JOIN BL_GRADE_LIMITS L ON L.MUKA_SORT_ID = M.ID"});
    // The refresh reloads one grade by its old key, with the same joined columns as the select.
    ds.setRefreshSql(select + QStringLiteral(" WHERE M.ID = :OLD_ID"));
    // One row per grade that has a limit; clearing both limits removes it.
    ds.setAfterWriteSql(QStringLiteral(
        "MERGE INTO BL_GRADE_LIMITS L "
        "USING (SELECT CAST(:ID AS INTEGER) AS ID, CAST(:BELIZNA_MIN AS DECIMAL(5,2)) AS LO, "
        "CAST(:BELIZNA_MAX AS DECIMAL(5,2)) AS HI FROM RDB$DATABASE) S "
        "ON L.MUKA_SORT_ID = S.ID "
        "WHEN MATCHED AND S.LO IS NULL AND S.HI IS NULL THEN DELETE "
        "WHEN MATCHED THEN UPDATE SET BELIZNA_MIN = S.LO, BELIZNA_MAX = S.HI "
        "WHEN NOT MATCHED AND (S.LO IS NOT NULL OR S.HI IS NOT NULL) THEN "
        "INSERT (MUKA_SORT_ID, BELIZNA_MIN, BELIZNA_MAX) VALUES (S.ID, S.LO, S.HI)"));
    // Throwing FbError here refuses the post and carries the message of GradeLimitsError.
    ds.setBeforePost([](const fb::FbDataset& d) {
        const QString error = GradeLimitsError(d.value(QStringLiteral("BELIZNA_MIN")),
                                               d.value(QStringLiteral("BELIZNA_MAX")));
        if (!error.isEmpty())
            throw fb::FbError(error);
    });
}
