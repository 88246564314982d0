#pragma once
// The workstation's queue of measurements that could not reach the database: kept beside the
// settings file (one per profile) in a durable local store, and filed into BL_DATA in order
// once the database answers again, each in a transaction of its own and exactly once.
#include "db/QueuedMeasurement.h"
#include "platform/queue/DurableQueue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Tdm;

// One record of the queue as the window and the technician's tool list it.
struct PendingMeasurement {
    qint64 seq = 0;
    QDateTime queuedAt;                        // UTC
    std::optional<QueuedMeasurement> measurement; // empty when the record is damaged
    QString damage;                            // why it cannot be read; empty when whole
    QString refusal;                           // the database's reason at the last attempt
};

class MeasurementQueue {
public:
    // Opens (or creates) the queue file; throws queue::QueueError.
    explicit MeasurementQueue(const QString& path);

    // The queue of the settings file "lab2.ini": "lab2.queue.sqlite" in the same folder.
    static QString pathBeside(const QString& settingsFile);

    QString path() const { return m_store.path(); }
    QStringList damage() const { return m_store.damage(); } // what opening had to repair
    queue::DurableQueue& store() { return m_store; }

    // Durable when it returns; throws queue::QueueError.
    qint64 add(const QueuedMeasurement& m);
    QList<PendingMeasurement> pending() const;
    int count() const { return m_store.count(); }
    void discard(qint64 seq) { m_store.remove(seq); }
    // Corrected values for a refused or damaged record; its refusal is cleared.
    void edit(qint64 seq, const QueuedMeasurement& m);

    // What to do with a queued shift average when a live one of that shift, grade and silo
    // exists by the time it is filed: the question of the measurement dialog, asked now.
    enum class Answer { Replace, DoNotFile, Later };
    using AskReplace = std::function<Answer(const PendingMeasurement&)>;

    struct FlushResult {
        int filed = 0;          // written now
        int alreadyFiled = 0;   // their rows were in BL_DATA already: taken out of the queue
        int notFiled = 0;       // shift averages the operator chose not to file: taken out
        int refused = 0;        // kept, with the database's reason
        int waiting = 0;        // shift averages kept until someone answers the question
        int damaged = 0;        // kept, cannot be read
        bool busy = false;      // another process is filing this queue: nothing was done
        bool stopped = false;   // the database went away (or was not there): the rest is kept
        QString error;          // why it stopped
        int remaining = 0;      // records in the queue afterwards
    };
    // Files every record in order through the data module's connection. A record the database
    // refuses for its own reason stays and later ones go on; a lost connection stops the run.
    FlushResult flush(Tdm& dm, const AskReplace& ask);

private:
    queue::DurableQueue m_store;
};
