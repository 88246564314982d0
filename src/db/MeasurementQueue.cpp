/*
 * Keeps measurements in a durable local store and files them into BL_DATA later. add and edit
 * store the payload of QueuedMeasurement, and pending decodes each stored record into a
 * PendingMeasurement. flush claims the store through a lock file, then walks the pending records
 * in order. Each record goes through Filer in a transaction of its own and leaves the store only
 * after its commit or a decision that removes it. Filer shares one transaction among five
 * statements prepared once per run.
 */
#include "db/MeasurementQueue.h"

#include "db/MeasurementSql.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QFileInfo>
#include <QLockFile>

#include <memory>

namespace {

const QString kDamaged = QStringLiteral("Запись повреждена и не может быть записана в базу: %1");

// An intact-checksum failure is reported before any decoding is tried. A payload that fails to
// parse also leaves the measurement empty and supplies the damage text.
PendingMeasurement pendingOf(const queue::Record& r)
{
    PendingMeasurement p;
    p.seq = r.seq;
    p.queuedAt = r.queuedAt;
    p.refusal = r.refusal;
    if (!r.intact) {
        p.damage = QStringLiteral("содержимое записи не совпадает с её контрольной суммой");
        return p;
    }
    QString error;
    p.measurement = QueuedMeasurement::fromPayload(r.payload, error);
    if (!p.measurement)
        p.damage = error;
    return p;
}

// Both the duplicate check and the insert set these six columns through this one routine, so
// kFiled matches exactly the values kInsert writes.
void setRowParams(fb::FbStatement& q, const QueuedMeasurement& m)
{
    q.setDateTime(QStringLiteral("dt"), m.dt);
    q.setDateTime(QStringLiteral("dt_probe"), m.probeTime);
    q.setInt(QStringLiteral("probe_type"), m.probeKind);
    q.setInt(QStringLiteral("beliznomer_id"), m.meterId);
    q.setInt(QStringLiteral("user_id"), m.userId);
    q.setDouble(QStringLiteral("belizna"), m.belizna);
}

// The statements of one run, each prepared once for all its records. Waiting briefly for a
// grade another workstation is replacing an average of, as the dialog does.
class Filer {
public:
    // With wait and lock_timeout=3, a statement that meets a locked row waits up to three seconds
    // before failing with a database error.
    explicit Filer(fb::FbConnection& db)
        : tr(db, {QStringLiteral("write"), QStringLiteral("wait"), QStringLiteral("lock_timeout=3"),
                  QStringLiteral("read_committed"), QStringLiteral("rec_version")}),
          filed(db, tr), insert(db, tr), count(db, tr), lockGrade(db, tr), retire(db, tr)
    {
        filed.setSql(QString::fromLatin1(measurement_sql::kFiled));
        insert.setSql(QString::fromLatin1(measurement_sql::kInsert));
        count.setSql(QString::fromLatin1(measurement_sql::kCount));
        lockGrade.setSql(QString::fromLatin1(measurement_sql::kLockGrade));
        retire.setSql(QString::fromLatin1(measurement_sql::kDelete));
    }

    bool alreadyFiled(const QueuedMeasurement& m)
    {
        setRowParams(filed, m);
        filed.execute();
        const bool found = filed.asInt(0) > 0;
        filed.close();
        return found;
    }
    void lock(const QueuedMeasurement& m)
    {
        lockGrade.setInt(QStringLiteral("muka_sort_id"), m.mukaSortId);
        lockGrade.execute();
        lockGrade.close();
    }
    int liveAverages(const QueuedMeasurement& m)
    {
        setShiftParams(count, m);
        count.execute();
        const int n = count.asInt(0);
        count.close();
        return n;
    }
    // Stamps the current time into dt_delete on every live average of the record's period, grade
    // and silo.
    void retireAverages(const QueuedMeasurement& m)
    {
        setShiftParams(retire, m);
        retire.setDateTime(QStringLiteral("dt_delete"), QDateTime::currentDateTime());
        retire.execute();
    }
    void file(const QueuedMeasurement& m)
    {
        setRowParams(insert, m);
        insert.setInt(QStringLiteral("muka_sort_id"), m.mukaSortId);
        insert.setInt(QStringLiteral("silos_num"), m.silosNum);
        insert.setInt(QStringLiteral("recipient_id"), m.recipientId);
        insert.setString(QStringLiteral("comments"), m.comments);
        insert.setInt(QStringLiteral("period"), m.period);
        insert.execute();
    }

    // Public so that flush can start and commit it once per record.
    fb::FbTransaction tr;

private:
    static void setShiftParams(fb::FbStatement& q, const QueuedMeasurement& m)
    {
        q.setInt(QStringLiteral("muka_sort_id"), m.mukaSortId);
        q.setInt(QStringLiteral("silos_num"), m.silosNum);
        q.setInt(QStringLiteral("period"), m.period);
    }
    fb::FbStatement filed, insert, count, lockGrade, retire;
};

} // namespace

MeasurementQueue::MeasurementQueue(const QString& path) : m_store(path) {}

// For example, "lab2.INI" gives "lab2.queue.sqlite", while "lab2.conf" gives
// "lab2.conf.queue.sqlite".
QString MeasurementQueue::pathBeside(const QString& settingsFile)
{
    QString base = settingsFile;
    if (base.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QStringLiteral(".queue.sqlite");
}

qint64 MeasurementQueue::add(const QueuedMeasurement& m)
{
    return m_store.append(m.toPayload());
}

QList<PendingMeasurement> MeasurementQueue::pending() const
{
    QList<PendingMeasurement> result;
    for (const queue::Record& r : m_store.records())
        result.append(pendingOf(r));
    return result;
}

void MeasurementQueue::edit(qint64 seq, const QueuedMeasurement& m)
{
    m_store.replace(seq, m.toPayload());
}

MeasurementQueue::FlushResult MeasurementQueue::flush(Tdm& dm, const AskReplace& ask)
{
    FlushResult result;
    // The claim is held until flush returns. A null claim means another process holds the lock, so
    // nothing is touched.
    const std::unique_ptr<QLockFile> claim = m_store.tryClaim();
    if (!claim) {
        result.busy = true;
        result.remaining = count();
        return result;
    }
    if (!dm.db.isOpen()) {
        result.stopped = true;
        result.error = QStringLiteral("Нет соединения с базой данных");
        result.remaining = count();
        return result;
    }

    Filer filer(dm.db);
    // The records are taken once, at the start, and filed in the store's order.
    for (const PendingMeasurement& p : pending()) {
        if (!p.measurement) {
            ++result.damaged;
            const QString why = kDamaged.arg(p.damage);
            // The refusal is rewritten only when its text changes, so repeated runs on the same
            // damaged record leave the store alone.
            if (p.refusal != why)
                m_store.setRefusal(p.seq, why);
            continue;
        }
        const QueuedMeasurement& m = *p.measurement;
        try {
            filer.tr.start();
            if (filer.alreadyFiled(m)) {
                // Committed by an earlier run that died before it could forget the record.
                filer.tr.commit();
                m_store.remove(p.seq);
                ++result.alreadyFiled;
                continue;
            }
            if (m.probeKind == pkShiftAverage) {
                // Under the grade's lock no other workstation files an average of it meanwhile,
                // so "none live" holds until this one is committed.
                filer.lock(m);
                if (filer.liveAverages(m) > 0) {
                    // Never keep a transaction (and the grade's lock) open across a question.
                    filer.tr.commit();
                    // Without a callback, the record is kept as waiting.
                    const Answer answer = ask ? ask(p) : Answer::Later;
                    if (answer == Answer::Later) {
                        ++result.waiting;
                        continue;
                    }
                    if (answer == Answer::DoNotFile) {
                        m_store.remove(p.seq);
                        ++result.notFiled;
                        continue;
                    }
                    // After a Replace answer, the lock is taken again in a fresh transaction. The
                    // live averages are retired and this one is filed without being counted again.
                    filer.tr.start();
                    filer.lock(m);
                    filer.retireAverages(m);
                }
            }
            filer.file(m);
            filer.tr.commit();
        } catch (const fb::FbError& e) {
            filer.tr.rollbackQuietly();
            // A lost connection stops the run and keeps this record and every later one. Any other
            // database error is stored as the record's refusal, and the next record is tried.
            if (e.connectionLost()) {
                result.stopped = true;
                result.error = e.message();
                break;
            }
            ++result.refused;
            if (p.refusal != e.message())
                m_store.setRefusal(p.seq, e.message());
            continue;
        }
        // The record is removed only after the commit. If the process dies in between, the next
        // run finds the row through alreadyFiled and removes the record then.
        m_store.remove(p.seq);
        ++result.filed;
    }
    result.remaining = count();
    return result;
}
