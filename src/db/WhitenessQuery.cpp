#include "db/WhitenessQuery.h"

#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QStringList>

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
        st.setSql(QStringLiteral(
                      "SELECT D.ID, D.DT_PROBE, D.BELIZNA, D.SILOS_NUM, D.PROBE_TYPE, U.NAME, D.COMMENTS "
                      "FROM BL_DATA D LEFT JOIN USERS U ON U.IDUSER = D.USER_ID WHERE %1 "
                      "ORDER BY D.DT_PROBE, D.ID")
                      .arg(Conditions(filter, true)));
        Bind(st, filter, true);
        st.execute();
        for (bool row = st.hasRow(); row; row = st.fetch()) {
            WhitenessReading r;
            r.id = st.asInt(0);
            r.probeTime = st.value(1).toDateTime();
            r.belizna = st.value(2).toDouble();
            if (!st.isNull(3))
                r.silo = st.asInt(3);
            r.probeType = st.asInt(4);
            r.userName = st.asString(5);
            r.comments = st.asString(6);
            readings.append(std::move(r));
        }
    });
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
