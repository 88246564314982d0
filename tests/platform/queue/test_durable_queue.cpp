// The durable queue against real files: order and numbering, private files, a writer killed at
// a random moment, a record whose bytes were damaged, a file cut off at its end, a WAL whose
// last frame was torn, another program's database, and the claim of one flushing process.
#include "platform/queue/DurableQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using queue::DurableQueue;
using queue::QueueError;
using queue::Record;

namespace {

class Queue : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("lab.queue.sqlite"); }

    static QList<QByteArray> payloads(const DurableQueue& q)
    {
        QList<QByteArray> out;
        for (const Record& r : q.records())
            out << r.payload;
        return out;
    }
    static void overwrite(const QString& file, const QByteArray& contents)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(contents), contents.size());
    }
    static QByteArray contentsOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file set aside by a repair, if any.
    QStringList damagedFiles() const
    {
        return QDir(dir.path()).entryList({"*.damaged-*"}, QDir::Files);
    }
};

// A process of the queue_writer program, killed when the test ends.
class Writer {
public:
    Writer(const QString& mode, const QString& file)
    {
        p.start(QStringLiteral(VZ_QUEUE_WRITER), {mode, file});
        EXPECT_TRUE(p.waitForStarted());
    }
    ~Writer() { kill(); }
    QByteArray readLine(int msecs = 20000)
    {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(msecs))
                return {};
        return p.readLine().trimmed();
    }
    void kill()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();                            // SIGKILL: no clean-up of any kind
            p.waitForFinished();
        }
    }
    QByteArray rest() { return p.readAllStandardOutput(); }

private:
    QProcess p;
};

} // namespace

TEST_F(Queue, KeepsOrderNumbersRefusalsAndEditsAcrossReopening)
{
    {
        DurableQueue q(path());
        EXPECT_EQ(q.count(), 0);
        EXPECT_TRUE(q.damage().isEmpty());
        const qint64 a = q.append("first");
        const qint64 b = q.append(QByteArray("second\0with zero", 16));
        const qint64 c = q.append("third");
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
        q.setRefusal(b, "нет такого сорта");
        q.remove(c);
        EXPECT_GT(q.append("fourth"), c);    // a removed last number is not handed out again
        q.replace(a, "first, edited");
    }
    DurableQueue q(path());
    const QList<Record> rs = q.records();
    ASSERT_EQ(rs.size(), 3);
    EXPECT_EQ(payloads(q), (QList<QByteArray>{"first, edited", QByteArray("second\0with zero", 16), "fourth"}));
    EXPECT_EQ(rs[1].refusal, QString("нет такого сорта"));
    EXPECT_TRUE(rs[0].refusal.isEmpty());
    for (const Record& r : rs) {
        EXPECT_TRUE(r.intact);
        EXPECT_LE(qAbs(r.queuedAt.secsTo(QDateTime::currentDateTimeUtc())), 60);
    }
    q.setRefusal(rs[1].seq, {});
    EXPECT_TRUE(q.record(rs[1].seq)->refusal.isEmpty());
    EXPECT_FALSE(q.record(999).has_value());
    q.remove(999);                           // not held: nothing happens
    EXPECT_EQ(q.count(), 3);

    // The WAL mode is the file's own; a reader of the file sees it.
    QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
    raw.setDatabaseName(path());
    ASSERT_TRUE(raw.open());
    {
        QSqlQuery mode(raw);
        ASSERT_TRUE(mode.exec("PRAGMA journal_mode") && mode.next());
        EXPECT_EQ(mode.value(0).toString(), "wal");
    }
    raw.close();
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase("raw");
}

#ifdef Q_OS_UNIX
TEST_F(Queue, FilesAreReadableByTheirOwnerOnly)
{
    const mode_t old = ::umask(022);
    {
        DurableQueue q(path());
        q.append("x");
        for (const QString& f : DurableQueue::filesOf(path())) {
            ASSERT_TRUE(QFileInfo::exists(f)) << f.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
        }
    }
    // A file that was opened up is closed again.
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    {
        DurableQueue q(path());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(q.count(), 1);
    }
    ::umask(old);
}
#endif

// A writer killed at a random moment: every record whose append had returned is there, whole.
TEST_F(Queue, WriterKilledAtARandomMomentLosesNothingAcknowledged)
{
    for (int round = 0; round < 3; ++round) {
        const QString file = dir.filePath(QStringLiteral("round%1.sqlite").arg(round));
        QList<qint64> acknowledged;
        {
            Writer w("append", file);
            const int wanted = 5 + int(QRandomGenerator::global()->bounded(40));
            while (acknowledged.size() < wanted) {
                const QByteArray line = w.readLine();
                ASSERT_FALSE(line.isEmpty()) << "the writer stopped";
                acknowledged << line.toLongLong();
            }
            w.kill();
            for (const QByteArray& line : w.rest().split('\n'))
                if (!line.trimmed().isEmpty())
                    acknowledged << line.trimmed().toLongLong();
        }
        DurableQueue q(file);
        EXPECT_TRUE(q.damage().isEmpty()) << q.damage().join('\n').toStdString();
        QSet<qint64> held;
        for (const Record& r : q.records()) {
            EXPECT_TRUE(r.intact) << r.seq;
            EXPECT_TRUE(r.payload.startsWith("record ")) << r.seq;
            held.insert(r.seq);
        }
        for (qint64 seq : acknowledged)
            EXPECT_TRUE(held.contains(seq)) << "round " << round << ": record " << seq << " lost";
        // At most the one append that was under way when the writer died is there unacknowledged.
        EXPECT_LE(held.size(), acknowledged.size() + 1);
    }
}

// A record whose bytes changed after they were written (a torn or damaged last record) is
// reported as such; the records before it are good.
TEST_F(Queue, RecordWithDamagedBytesIsReportedAndTheEarlierOnesKept)
{
    {
        DurableQueue q(path());
        q.append("first");
        q.append("second");
        q.append("last record MARKER");
    }
    QByteArray file = contentsOf(path());
    const qsizetype at = file.indexOf("MARKER");
    ASSERT_GE(at, 0) << "the record is not in the main file after closing";
    file[at] = 'W';
    overwrite(path(), file);

    DurableQueue q(path());
    EXPECT_TRUE(q.damage().isEmpty());       // the file itself is sound
    const QList<Record> rs = q.records();
    ASSERT_EQ(rs.size(), 3);
    EXPECT_TRUE(rs[0].intact);
    EXPECT_TRUE(rs[1].intact);
    EXPECT_FALSE(rs[2].intact);
    EXPECT_EQ(rs[0].payload, "first");
    EXPECT_EQ(rs[1].payload, "second");
    q.replace(rs[2].seq, "mended");          // an edit writes a new checksum
    EXPECT_TRUE(q.record(rs[2].seq)->intact);
}

// A file cut off at its end (a disk that lost its last pages): set aside as it was found, the
// records it still holds carried into a fresh queue, and the loss reported.
TEST_F(Queue, CutOffFileIsSetAsideAndItsEarlierRecordsKept)
{
    const int total = 60;
    {
        DurableQueue q(path());
        for (int i = 1; i <= total; ++i)
            q.append(QByteArray::number(i) + ':' + QByteArray(400, char('a' + i % 26)));
        q.setRefusal(2, "отказ");
    }
    const qint64 size = QFileInfo(path()).size();
    for (const qint64 cut : {size - 4096, size / 2}) {
        SCOPED_TRACE(cut);
        {
            QFile f(path());
            ASSERT_TRUE(f.resize(cut));
        }
        const QByteArray found = contentsOf(path());
        for (const QString& f : damagedFiles())
            QFile::remove(dir.filePath(f));

        DurableQueue q(path());
        ASSERT_EQ(q.damage().size(), 1);
        const QStringList aside = damagedFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(q.damage().first().contains(aside.first())) << q.damage().first().toStdString();
        EXPECT_EQ(contentsOf(dir.filePath(aside.first())), found);

        // Every record kept is in its place, and either whole or reported as damaged (a cut
        // through the middle of a page leaves half records); with whole pages cut off the end,
        // the records before the cut are all there and whole.
        const QList<Record> rs = q.records();
        ASSERT_GT(rs.size(), 1);
        ASSERT_LT(rs.size(), total);
        qint64 previous = 0;
        for (const Record& r : rs) {
            EXPECT_GT(r.seq, previous);
            previous = r.seq;
            if (r.intact)
                EXPECT_TRUE(r.payload.startsWith(QByteArray::number(r.seq) + ':')) << r.seq;
            else
                EXPECT_NE(cut, size - 4096) << r.seq;
        }
        if (cut == size - 4096)
            EXPECT_EQ(rs.last().seq, rs.size());
        EXPECT_EQ(rs[1].seq, 2);
        EXPECT_EQ(rs[1].refusal, QString("отказ"));
        q.append("after the repair");
        EXPECT_EQ(q.count(), rs.size() + 1);
    }
}

// Power lost in the middle of an append: the WAL ends in a torn frame. The commit that frame
// belonged to never happened (the caller was never told it had); every earlier one is there.
TEST_F(Queue, TornEndOfTheWalLosesOnlyTheUnfinishedAppend)
{
    const QString image = dir.filePath("image.queue.sqlite");
    {
        DurableQueue q(path());
        q.append("one");
        q.append("two");
        q.append("three, being written");
        // What the disk holds at this moment, as a crash would leave it.
        QFile::copy(path(), image);
        QFile::copy(path() + "-wal", image + "-wal");
    }
    const QByteArray wal = contentsOf(image + "-wal");
    ASSERT_GT(wal.size(), 1000);
    overwrite(image + "-wal", wal.left(wal.size() - 100));

    DurableQueue q(image);
    EXPECT_TRUE(q.damage().isEmpty());
    EXPECT_EQ(payloads(q), (QList<QByteArray>{"one", "two"}));
}

TEST_F(Queue, AnotherProgramsDatabaseIsRefusedAndLeftAlone)
{
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(path());
        ASSERT_TRUE(other.open());
        QSqlQuery(other).exec("CREATE TABLE accounts (id INTEGER)");
        other.close();
    }
    QSqlDatabase::removeDatabase("other");
    const QByteArray before = contentsOf(path());
    try {
        DurableQueue q(path());
        FAIL() << "opened another program's database";
    } catch (const QueueError& e) {
        EXPECT_TRUE(e.message().contains(path())) << e.what();
    }
    EXPECT_EQ(contentsOf(path()), before);
    EXPECT_TRUE(damagedFiles().isEmpty());
}

TEST_F(Queue, OneProcessAtATimeClaimsTheQueue)
{
    DurableQueue q(path());
    {
        std::unique_ptr<QLockFile> mine = q.tryClaim();
        ASSERT_TRUE(mine);
        Writer other("claim", path());
        EXPECT_EQ(other.readLine(), "busy");
    }
    {
        Writer holder("claim", path());
        ASSERT_EQ(holder.readLine(), "claimed");
        EXPECT_FALSE(q.tryClaim());
        holder.kill();                       // died holding it: the claim is taken over
    }
    EXPECT_TRUE(q.tryClaim());
}

TEST_F(Queue, HookBeforeRemoveSeesTheRecordStillThere)
{
    DurableQueue q(path());
    const qint64 seq = q.append("x");
    bool called = false;
    q.setBeforeRemoveHook([&](qint64 s) {
        called = true;
        EXPECT_EQ(s, seq);
        EXPECT_EQ(q.count(), 1);
        throw std::runtime_error("died here");
    });
    EXPECT_THROW(q.remove(seq), std::runtime_error);
    EXPECT_TRUE(called);
    EXPECT_EQ(q.count(), 1);
}
