#include "DurableQueue.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdlib>

#if defined(Q_OS_UNIX)
#include <csignal>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace queue {

QueueError::QueueError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

// Marks the file as ours ("VZQ1"), so that another program's database is never taken for a
// queue, nor a queue for anything else.
constexpr qint32 kApplicationId = 0x565A5131;
constexpr int kFormat = 1;
// Records past the last one a damaged file still gives in order are looked for one by one
// this far (the torn end of a file holds the newest records).
constexpr int kSalvageReach = 1000;

const QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray checksumOf(const QByteArray& payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// SQLite's own codes for a file that is not a database or is damaged; everything else (a
// locked file, a full disk, no permission) is an error to report, not damage to repair.
bool isDamage(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */);
}

QString errorText(const QSqlError& e)
{
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.trimmed();
}

[[noreturn]] void killThisProcess()
{
#if defined(Q_OS_UNIX)
    ::raise(SIGKILL);
#elif defined(Q_OS_WIN)
    ::TerminateProcess(::GetCurrentProcess(), 9);
#endif
    std::_Exit(9);
}

class Damage : public std::runtime_error {
public:
    Damage() : std::runtime_error("damaged") {}
};

QString uniqueConnectionName()
{
    static QAtomicInt next;
    return QStringLiteral("vz-durable-queue-%1").arg(next.fetchAndAddRelaxed(1));
}

[[noreturn]] void fail(const QSqlError& e, const QString& file)
{
    if (isDamage(e))
        throw Damage();
    throw QueueError(QStringLiteral("Ошибка файла очереди %1: %2").arg(file, errorText(e)));
}

// Runs a prepared statement; throws Damage for a damaged file and QueueError for anything else.
void run(QSqlQuery& q, const QString& file)
{
    if (!q.exec())
        fail(q.lastError(), file);
}

// The same for a text run at once (a damaged file may already fail when it is prepared).
void run(QSqlDatabase db, const QString& sql, const QString& file)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(q.lastError(), file);
}

QVariant scalar(QSqlDatabase db, const QString& sql, const QString& file)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(q.lastError(), file);
    if (!q.next()) {
        if (isDamage(q.lastError()))
            throw Damage();
        return {};
    }
    return q.value(0);
}

// A connection that is closed and forgotten when it goes.
class Connection {
public:
    explicit Connection(const QString& file) : m_name(uniqueConnectionName())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        if (!db.isValid())
            throw QueueError(QStringLiteral("Нет драйвера SQLite для файла очереди %1 (пакет libqt6sql6-sqlite)").arg(file));
        db.setDatabaseName(file);
        // Another process (the technician's tool) may be writing for a moment.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            throw QueueError(QStringLiteral("Не удалось открыть файл очереди %1: %2").arg(file, errorText(db.lastError())));
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

struct Row {
    qint64 seq;
    QString queuedAt;
    QByteArray payload;
    QByteArray checksum;
    QString refusal;
};

const char* const kSelectRows = "SELECT seq, queued_at, payload, checksum, refusal FROM records";

Row rowOf(const QSqlQuery& q)
{
    return {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toByteArray(),
            q.value(3).toByteArray(), q.value(4).toString()};
}

Record recordOf(const Row& r)
{
    Record rec;
    rec.seq = r.seq;
    rec.queuedAt = QDateTime::fromString(r.queuedAt, Qt::ISODateWithMs);
    rec.payload = r.payload;
    rec.refusal = r.refusal;
    rec.intact = checksumOf(r.payload) == r.checksum;
    return rec;
}

// Makes the store's files readable by their owner only: a new database is created so before
// SQLite opens it (SQLite gives its WAL and index files the database file's mode).
void makePrivate(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivate))
            throw QueueError(QStringLiteral("Не удалось создать файл очереди %1: %2").arg(path, f.errorString()));
    }
    for (const QString& file : DurableQueue::filesOf(path))
        if (QFileInfo::exists(file) && QFile::permissions(file) != kPrivate)
            QFile::setPermissions(file, kPrivate);
}

// Whether the file is a queue of ours, an empty one, or another program's database.
enum class Kind { Empty, Ours, Foreign };

Kind kindOf(QSqlDatabase db, const QString& file)
{
    const qint32 id = scalar(db, QStringLiteral("PRAGMA application_id"), file).toInt();
    if (id == kApplicationId)
        return Kind::Ours;
    if (id != 0)
        return Kind::Foreign;
    const int objects = scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), file).toInt();
    return objects == 0 ? Kind::Empty : Kind::Foreign;
}

bool healthy(QSqlDatabase db, const QString& file)
{
    return scalar(db, QStringLiteral("PRAGMA quick_check"), file).toString() == QLatin1String("ok");
}

void setUp(QSqlDatabase db, const QString& file)
{
    if (scalar(db, QStringLiteral("PRAGMA journal_mode=WAL"), file).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw QueueError(QStringLiteral("Файл очереди %1 не переводится в режим WAL").arg(file));
    // Every commit reaches the disk before it returns.
    run(db, QStringLiteral("PRAGMA synchronous=FULL"), file);
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS records ("
                           "seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "queued_at TEXT NOT NULL, "
                           "payload BLOB NOT NULL, "
                           "checksum BLOB NOT NULL, "
                           "refusal TEXT)"),
        file);
    run(db, QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId), file);
    run(db, QStringLiteral("PRAGMA user_version=%1").arg(kFormat), file);
}

// Reads what a damaged file still gives: in order as far as it goes, then record by record
// beyond the point where the order broke off.
QList<Row> readWhatRemains(const QString& file)
{
    QList<Row> rows;
    Connection c(file);
    QSqlDatabase db = c.db();
    qint64 last = 0;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QString::fromLatin1(kSelectRows) + QStringLiteral(" ORDER BY seq"))) {
            // A cell read from a lost page comes back with no number: not a record.
            while (q.next()) {
                const Row r = rowOf(q);
                if (r.seq > last) {
                    rows.append(r);
                    last = r.seq;
                }
            }
        }
    }
    QSqlQuery one(db);
    one.setForwardOnly(true);
    one.prepare(QString::fromLatin1(kSelectRows) + QStringLiteral(" WHERE seq = ?"));
    for (qint64 seq = last + 1; seq <= last + kSalvageReach; ++seq) {
        one.bindValue(0, seq);
        if (one.exec() && one.next() && one.value(0).toLongLong() == seq)
            rows.append(rowOf(one));
        one.finish();
    }
    return rows;
}

// The database header's page count is believed only while it matches the change counter; a
// copy whose counter says otherwise is read by its real length (a cut-off file then gives the
// pages it still has instead of failing as a whole).
void forgetStoredLength(const QString& copy)
{
    QFile f(copy);
    if (!f.open(QIODevice::ReadWrite) || f.size() < 100)
        return;
    f.seek(92);
    QByteArray validFor = f.read(4);
    for (char& c : validFor)
        c = char(~c);
    f.seek(92);
    f.write(validFor);
}

} // namespace

struct DurableQueue::Impl {
    QString path;
    QStringList damage;
    FaultHook beforeRemove;
    std::unique_ptr<Connection> conn;

    QSqlDatabase db() const { return conn->db(); }
    void open();
    void salvage();
    QSqlQuery prepared(const QString& sql) const
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw QueueError(QStringLiteral("Ошибка файла очереди %1: %2").arg(path, errorText(q.lastError())));
        return q;
    }
    void exec(QSqlQuery& q) const
    {
        try {
            run(q, path);
        } catch (const Damage&) {
            throw QueueError(QStringLiteral("Файл очереди %1 повреждён: %2").arg(path, errorText(q.lastError())));
        }
    }
};

void DurableQueue::Impl::open()
{
    makePrivate(path);
    conn = std::make_unique<Connection>(path);
    bool damaged = false;
    try {
        const Kind kind = kindOf(db(), path);
        if (kind == Kind::Foreign)
            throw QueueError(QStringLiteral("Файл %1 не является очередью измерений; он не изменён").arg(path));
        damaged = !healthy(db(), path);
    } catch (const Damage&) {
        damaged = true;
    }
    if (damaged) {
        conn.reset();
        salvage();
        conn = std::make_unique<Connection>(path);
    }
    try {
        setUp(db(), path);
    } catch (const Damage&) {
        throw QueueError(QStringLiteral("Файл очереди %1 повреждён и не восстанавливается").arg(path));
    }
    makePrivate(path);
}

void DurableQueue::Impl::salvage()
{
    // The damaged files stay for a technician under a new name; nothing is deleted.
    const QString aside = path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QStringList from = filesOf(path);
    const QStringList to = filesOf(aside);
    for (int i = 0; i < from.size(); ++i) {
        if (QFileInfo::exists(from[i]) && !QFile::rename(from[i], to[i]))
            throw QueueError(QStringLiteral("Файл очереди %1 повреждён и не переименовывается в %2").arg(from[i], to[i]));
    }

    // Read from a copy, so that the kept file stays exactly as it was found.
    // The database and its WAL; SQLite builds the WAL index afresh.
    const QString copy = aside + QStringLiteral(".reading");
    for (int i = 0; i < 2; ++i) {
        QFile::remove(filesOf(copy)[i]);
        if (QFileInfo::exists(to[i]))
            QFile::copy(to[i], filesOf(copy)[i]);
    }
    forgetStoredLength(copy);
    QList<Row> rows;
    try {
        rows = readWhatRemains(copy);
    } catch (const QueueError&) {
        // Nothing readable: the fresh queue starts empty, and the report says so.
    }
    for (const QString& f : filesOf(copy))
        QFile::remove(f);

    makePrivate(path);
    {
        Connection fresh(path);
        QSqlDatabase db = fresh.db();
        try {
            setUp(db, path);
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO records (seq, queued_at, payload, checksum, refusal) "
                                     "VALUES (?, ?, ?, ?, ?)"));
            for (const Row& r : rows) {
                // A field lost with its page comes back empty; such a record fails its checksum.
                q.addBindValue(r.seq);
                q.addBindValue(r.queuedAt.isEmpty() ? nowText() : r.queuedAt);
                q.addBindValue(r.payload.isNull() ? QByteArray("") : r.payload);
                q.addBindValue(r.checksum.isNull() ? QByteArray("") : r.checksum); // as found
                q.addBindValue(r.refusal.isEmpty() ? QVariant() : QVariant(r.refusal));
                run(q, path);
            }
            if (!db.commit())
                throw QueueError(QStringLiteral("Ошибка файла очереди %1: %2").arg(path, errorText(db.lastError())));
        } catch (const Damage&) {
            throw QueueError(QStringLiteral("Файл очереди %1 не создаётся заново").arg(path));
        }
    }
    damage << (rows.isEmpty()
                   ? QStringLiteral("Файл очереди %1 был повреждён; записей из него прочитать не удалось. "
                                    "Повреждённый файл сохранён как %2.").arg(path, aside)
                   : QStringLiteral("Файл очереди %1 был повреждён; прочитано записей: %2 (последняя - № %3). "
                                    "Повреждённый файл сохранён как %4.")
                         .arg(path).arg(rows.size()).arg(rows.last().seq).arg(aside));
}

DurableQueue::DurableQueue(const QString& path) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->open();
    if (qgetenv("VZ_QUEUE_FAULT") == "kill-before-remove")
        d->beforeRemove = [](qint64) { killThisProcess(); };
}

DurableQueue::~DurableQueue() = default;

QString DurableQueue::path() const
{
    return d->path;
}

QStringList DurableQueue::damage() const
{
    return d->damage;
}

QStringList DurableQueue::filesOf(const QString& path)
{
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

qint64 DurableQueue::append(const QByteArray& payload)
{
    QSqlQuery q = d->prepared(QStringLiteral("INSERT INTO records (queued_at, payload, checksum) VALUES (?, ?, ?)"));
    q.addBindValue(nowText());
    q.addBindValue(payload);
    q.addBindValue(checksumOf(payload));
    d->exec(q);
    return q.lastInsertId().toLongLong();
}

QList<Record> DurableQueue::records() const
{
    QSqlQuery q = d->prepared(QString::fromLatin1(kSelectRows) + QStringLiteral(" ORDER BY seq"));
    d->exec(q);
    QList<Record> result;
    while (q.next())
        result.append(recordOf(rowOf(q)));
    if (q.lastError().isValid())
        throw QueueError(QStringLiteral("Ошибка чтения файла очереди %1: %2").arg(d->path, errorText(q.lastError())));
    return result;
}

std::optional<Record> DurableQueue::record(qint64 seq) const
{
    QSqlQuery q = d->prepared(QString::fromLatin1(kSelectRows) + QStringLiteral(" WHERE seq = ?"));
    q.addBindValue(seq);
    d->exec(q);
    if (!q.next())
        return std::nullopt;
    return recordOf(rowOf(q));
}

int DurableQueue::count() const
{
    QSqlQuery q = d->prepared(QStringLiteral("SELECT COUNT(*) FROM records"));
    d->exec(q);
    return q.next() ? q.value(0).toInt() : 0;
}

void DurableQueue::remove(qint64 seq)
{
    if (d->beforeRemove)
        d->beforeRemove(seq);
    QSqlQuery q = d->prepared(QStringLiteral("DELETE FROM records WHERE seq = ?"));
    q.addBindValue(seq);
    d->exec(q);
}

void DurableQueue::setRefusal(qint64 seq, const QString& reason)
{
    QSqlQuery q = d->prepared(QStringLiteral("UPDATE records SET refusal = ? WHERE seq = ?"));
    q.addBindValue(reason.isEmpty() ? QVariant() : QVariant(reason));
    q.addBindValue(seq);
    d->exec(q);
}

void DurableQueue::replace(qint64 seq, const QByteArray& payload)
{
    QSqlQuery q = d->prepared(QStringLiteral("UPDATE records SET payload = ?, checksum = ?, refusal = NULL WHERE seq = ?"));
    q.addBindValue(payload);
    q.addBindValue(checksumOf(payload));
    q.addBindValue(seq);
    d->exec(q);
}

std::unique_ptr<QLockFile> DurableQueue::tryClaim() const
{
    auto lock = std::make_unique<QLockFile>(d->path + QStringLiteral(".lock"));
    // Held for as long as handing on takes; only a claim whose process is gone is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

void DurableQueue::setBeforeRemoveHook(FaultHook hook)
{
    d->beforeRemove = std::move(hook);
}

} // namespace queue
