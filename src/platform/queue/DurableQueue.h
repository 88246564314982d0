#pragma once
// A local first-in, first-out store of records that must outlive the program: an SQLite file
// (through Qt SQL) in WAL mode with synchronous=FULL, so a record is on disk when append()
// returns and a crash or power loss at any moment leaves every earlier record readable. The
// file is readable by its owner only. Each record keeps a checksum of its bytes: a record whose
// bytes no longer match is reported, never handed on as good. A damaged file is set aside under
// a new name, the records that can still be read are carried into a fresh file, and damage()
// says what happened. The queue knows nothing of what the bytes mean.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>


namespace queue {

// The file cannot be opened, read or written; the message names it and gives the system's text.
class QueueError : public std::runtime_error {
public:
    explicit QueueError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct Record {
    qint64 seq = 0;          // grows with every append
    QDateTime queuedAt;      // UTC
    QByteArray payload;
    QString refusal;         // why the last attempt to hand it on failed; empty when none
    bool intact = true;      // false: the bytes do not match the checksum written with them
};

class DurableQueue {
public:
    // Opens the file, creating it when missing. Throws QueueError, also for a file that is a
    // database of something else (it is never touched).
    explicit DurableQueue(const QString& path);
    ~DurableQueue();
    DurableQueue(const DurableQueue&) = delete;
    DurableQueue& operator=(const DurableQueue&) = delete;

    QString path() const;
    // What opening found wrong with the file and what it did about it; empty when nothing.
    QStringList damage() const;

    // Stores the record durably and returns its number. Throws QueueError.
    qint64 append(const QByteArray& payload);
    QList<Record> records() const;               // in the order of appending
    std::optional<Record> record(qint64 seq) const;
    int count() const;
    void remove(qint64 seq);                     // nothing happens for a number not held
    void setRefusal(qint64 seq, const QString& reason); // an empty reason clears it
    // New bytes for a record, keeping its place and number; its refusal is cleared.
    void replace(qint64 seq, const QByteArray& payload);

    // One process at a time hands records on: the claim is held until the returned lock goes.
    // Null when another process holds it (a claim left by a process that died is taken over).
    std::unique_ptr<QLockFile> tryClaim() const;

    // Called with the record's number before remove() deletes it: the place where a process
    // can die after the record was handed on and before it left the queue. The environment
    // variable VZ_QUEUE_FAULT=kill-before-remove installs one that kills the process there
    // (a drill for the technicians' and the tests' real-process checks).
    using FaultHook = std::function<void(qint64 seq)>;
    void setBeforeRemoveHook(FaultHook hook);

    // The files the store consists of (the database and, while open, its WAL and index).
    static QStringList filesOf(const QString& path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace queue
