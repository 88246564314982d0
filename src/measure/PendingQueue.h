#pragma once
// The measurements this workstation keeps while the database cannot be reached: the queue beside
// the settings file, how many wait, and filing them once the database answers again — after the
// workstation's next successful statement, at a reconnect, and every 30 s while any wait.
#include "db/MeasurementQueue.h"

#include <QObject>
#include <QTimer>

#include <memory>

class PendingQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryIntervalMs = 30000;

    explicit PendingQueue(QObject* parent = nullptr);
    ~PendingQueue() override;

    // The queue of this settings file. An existing one is opened at once (what opening had to
    // repair is told to the operator); none is created until a measurement is kept.
    void open(const QString& settingsFile);
    QString path() const { return m_path; }
    int count() const;
    QList<PendingMeasurement> pending() const;

    // On disk when it returns; throws queue::QueueError.
    void keep(const QueuedMeasurement& m);
    void discard(qint64 seq);
    void edit(qint64 seq, const QueuedMeasurement& m);

    // Files what waits, in order, when a user is logged in and the database answers; nothing
    // while a run is going on. The retry timer and databaseAnswered() wait for no modal window
    // to be open.
    MeasurementQueue::FlushResult flushNow();
    // A statement of the workstation's own has just succeeded: what waits is filed as soon as
    // no modal window is open.
    void databaseAnswered();

    QTimer& retryTimer() { return m_timer; }

signals:
    void countChanged(int count);

private:
    void fileWhenIdle();
    void update();

    QString m_path;
    std::unique_ptr<MeasurementQueue> m_queue;
    QTimer m_timer;
    bool m_flushing = false;
    bool m_fileWhenIdle = false;
    int m_shownCount = 0;
};
