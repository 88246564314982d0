#include "db/WhitenessQuery.h"

#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

const QStringList kReadOnly = {QStringLiteral("read"), QStringLiteral("nowait"),
                               QStringLiteral("rec_version"), QStringLiteral("read_committed")};

// The conditions every query of the chart shares; kinds are written as numbers, so no text of
// the caller reaches the statement.
QString Conditions(const WhitenessFilter& f, bool withSilo)
{
    QString where = QStringLiteral(
        "D.DT_DELETE IS NULL AND D.MUKA_SORT_ID = :MUKA_SORT_ID "
        "AND D.DT_PROBE >= :DT_FROM AND D.DT_PROBE <= :DT_TO AND D.BELIZNA IS NOT NULL");
    if (!f.kinds.isEmpty()) {
        QStringList kinds;
        for (int k : f.kinds)
            kinds << QString::number(k);
        where += QStringLiteral(" AND D.PROBE_TYPE IN (%1)").arg(kinds.join(QStringLiteral(", ")));
    }
    if (withSilo && f.silo)
        where += QStringLiteral(" AND D.SILOS_NUM = :SILOS_NUM");
    return where;
}

void Bind(fb::FbStatement& st, const WhitenessFilter& f, bool withSilo)
{
    st.setInt(QStringLiteral("MUKA_SORT_ID"), f.gradeId);
    st.setDateTime(QStringLiteral("DT_FROM"), f.from);
    st.setDateTime(QStringLiteral("DT_TO"), f.to);
    if (withSilo && f.silo)
        st.setInt(QStringLiteral("SILOS_NUM"), *f.silo);
}

// Sample times as local date-times, a hundred thousand at a time. Building each one from its
// fields asks the C library for the zone rules every time (on Linux a look at /etc/localtime per
// reading, most of the query's own time); so the offset from UTC is found once per day and the
// time of day added to the day's start. A day whose offset changes (a daylight-saving day)
// takes the slow way for each reading.
class SampleTimes {
public:
    QDateTime make(const QDate& date, const QTime& time)
    {
        auto it = m_days.constFind(date);
        if (it == m_days.constEnd()) {
            const QDateTime start(date, QTime(0, 0));
            const QDateTime end(date, QTime(23, 59, 59));
            QDateTime fixed;
            if (start.isValid() && end.isValid() && start.offsetFromUtc() == end.offsetFromUtc())
                fixed = start.toOffsetFromUtc(start.offsetFromUtc());
            it = m_days.insert(date, fixed);
        }
        if (it->isValid())
            return it->addMSecs(time.msecsSinceStartOfDay());
        const QDateTime local(date, time);
        return local.isValid() ? local : QDateTime(date, time, Qt::UTC);
    }

private:
    QHash<QDate, QDateTime> m_days; // the start of each day at its fixed offset, or invalid
};

template <class Body>
void InReadTransaction(fb::FbConnection& db, Body body)
{
    fb::FbTransaction tr(db, kReadOnly);
    fb::FbStatement st(db, tr);
    try {
        tr.start();
        body(st);
        st.close();
        tr.commit();
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
}

} // namespace

QVector<WhitenessReading> ReadWhitenessReadings(fb::FbConnection& db, const WhitenessFilter& filter)
{
    QVector<WhitenessReading> readings;
    InReadTransaction(db, [&](fb::FbStatement& st) {
        // The operators' names come from one look at the small users table rather than a join
        // for each of up to a hundred thousand readings.
        QHash<int, QString> users;
        st.setSql(QStringLiteral("SELECT IDUSER, NAME FROM USERS"));
        st.execute();
        for (bool row = st.hasRow(); row; row = st.fetch())
            users.insert(st.asInt(0), st.asString(1));
        st.close();

        // Ordered by grade and sample time, the index on both gives the rows in order without
        // a sort; readings of one moment are put in key order below.
        st.setSql(QStringLiteral("SELECT D.ID, CAST(D.DT_PROBE AS DATE), D.BELIZNA, D.SILOS_NUM, D.PROBE_TYPE, "
                                 "D.USER_ID, D.COMMENTS, CAST(D.DT_PROBE AS TIME) FROM BL_DATA D WHERE %1 "
                                 "ORDER BY D.MUKA_SORT_ID, D.DT_PROBE")
                      .arg(Conditions(filter, true)));
        Bind(st, filter, true);
        st.execute();
        SampleTimes times;
        for (bool row = st.hasRow(); row; row = st.fetch()) {
            WhitenessReading r;
            r.id = st.asInt(0);
            r.probeTime = times.make(st.value(1).toDate(), st.value(7).toTime());
            r.belizna = st.value(2).toDouble();
            if (!st.isNull(3))
                r.silo = st.asInt(3);
            r.probeType = st.asInt(4);
            if (!st.isNull(5))
                r.userName = users.value(st.asInt(5));
            r.comments = st.asString(6);
            readings.append(std::move(r));
        }
    });
    // Runs of one sample time, short and rare, in key order.
    for (qsizetype i = 0; i < readings.size();) {
        qsizetype j = i + 1;
        while (j < readings.size() && readings[j].probeTime == readings[i].probeTime)
            ++j;
        if (j - i > 1)
            std::sort(readings.begin() + i, readings.begin() + j,
                      [](const WhitenessReading& a, const WhitenessReading& b) { return a.id < b.id; });
        i = j;
    }
    return readings;
}

QVector<int> ReadWhitenessSilos(fb::FbConnection& db, const WhitenessFilter& filter)
{
    QVector<int> silos;
    InReadTransaction(db, [&](fb::FbStatement& st) {
        st.setSql(QStringLiteral("SELECT DISTINCT D.SILOS_NUM FROM BL_DATA D WHERE %1 "
                                 "AND D.SILOS_NUM IS NOT NULL ORDER BY 1")
                      .arg(Conditions(filter, false)));
        Bind(st, filter, false);
        st.execute();
        for (bool row = st.hasRow(); row; row = st.fetch())
            silos.append(st.asInt(0));
    });
    return silos;
}
