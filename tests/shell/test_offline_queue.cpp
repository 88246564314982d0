// Readings kept on the workstation while the database is away, through the real path: a
// pseudo-terminal as the meter's line, the real main window and measurement dialog, and a
// loopback server of the test's own stopped and started again by its process id. Also the
// workstation as a process of its own (workstation_driver), killed with SIGKILL.
#include "support/getdata/GetDataFixture.h"

#include "common/globals.h"
#include "db/MeasurementQueue.h"
#include "measure/PendingQueue.h"
#include "measure/wndGetDataMain.h"
#include "measure/wndGetDataPages.h"
#include "measure/wndPendingEdit.h"
#include "measure/wndPendingMeasurements.h"
#include "platform/codec/Cp1251.h"
#include "platform/grid/DbLookupCombo.h"
#include "shell/Form1.h"
#include "support/fb/PrivateServer.h"
#include "support/pty/PseudoTerminal.h"
#include "OfflinePlan.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimeEdit>
#include <QToolButton>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace measuretest;
using namespace shelltest;
using ptytest::PseudoTerminal;

namespace {

const QString KeepQuestion = QStringLiteral(
    "База данных недоступна. Сохранить измерение на этом рабочем месте и записать его в базу, когда "
    "связь восстановится?");
const QString ReplaceQuestion = QStringLiteral(
    "Запись \"Среднее значение за смену\" уже существует.\r\nУдалить существующую запись?");

QByteArray reading(double value)
{
    return QByteArray("= ") + QByteArray::number(value, 'f', 2) + " y.e.\r\n";
}

bool pumpUntil(const std::function<bool()>& condition, int ms = 8000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Acts on each showing of the measurement dialog in turn, from inside its loop; one beyond the
// acts is cancelled and counted.
class DialogScript : public QObject {
public:
    explicit DialogScript(QList<std::function<void(TfrmGetDataMain*)>> acts) : m_acts(std::move(acts))
    {
        qApp->installEventFilter(this);
    }
    ~DialogScript() override { qApp->removeEventFilter(this); }
    int done = 0, extra = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            if (auto* d = qobject_cast<TfrmGetDataMain*>(o)) {
                QPointer<TfrmGetDataMain> dialog(d);
                const int index = m_next++;
                QTimer::singleShot(0, this, [this, dialog, index] {
                    if (!dialog)
                        return;
                    if (index < m_acts.size()) {
                        m_acts[index](dialog);
                        ++done;
                    } else {
                        ++extra;
                        dialog->btnCancel->click();
                    }
                });
            }
        }
        return false;
    }

private:
    QList<std::function<void(TfrmGetDataMain*)>> m_acts;
    int m_next = 0;
};

// The control page filled in; "Ok" is left to the caller.
void fillControl(TfrmGetDataMain* d, int silos, int grade, bool average = false,
                 const QDateTime& probe = QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15)))
{
    d->frmGetDataFirst->btnControl->click();
    TfrmGetDataControl* page = d->frmGetDataControl;
    page->dtpDate->setDate(probe.date());
    page->dtpTime->setTime(probe.time());
    page->edtSilosNum->setText(QString::number(silos));
    page->lucMukaSortId->setKeyValue(grade);
    page->cbxAverage->setChecked(average);
    page->memComments->setPlainText(QStringLiteral("партия 7"));
}

} // namespace

class OfflineQueueTest : public ::testing::Test {
protected:
    static inline fbtest::PrivateServer* server = nullptr;
    static void SetUpTestSuite() { server = new fbtest::PrivateServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    std::unique_ptr<GetDataDb> data;
    std::unique_ptr<ShellEnv> env;
    MessageRecorder messages;
    PseudoTerminal line;
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        server->start();
        data = std::make_unique<GetDataDb>(server->host(), server->folder());
        env = std::make_unique<ShellEnv>();
        // The workstation's own tables come with the self-check of a first connect.
        ASSERT_TRUE(dm->ConnectDatabase(data->db.name()));
        data->db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (%1, 'Высший')").arg(GradeHigh));
        data->db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (%1, 'Первый')").arg(GradeFirst));
        data->db.exec(QStringLiteral("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (%1, 'Хлебозавод №2')").arg(Recipient));
        data->db.exec(QStringLiteral("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (%1, 'Блик')").arg(MeterId));
        dm->db.close();
        writeIni();
    }
    void TearDown() override
    {
        form.reset();
        server->start();
        env.reset();
        data.reset();
    }

    void writeIni() const
    {
        env->writeIni(cp1251::encode(
            QStringLiteral("[Main]\r\nDBName=%1\r\nFastConnectEnable=1\r\nFastConnectIdUser=%2\r\n"
                           "FastConnectPsw=x\r\n[Ports]\r\nCOM1=%3\r\n[Bel%4]\r\nCOM_Port=1\r\nCOM_Baud=12\r\n"
                           "COM_Data=3\r\n")
                .arg(data->db.name())
                .arg(OperatorId)
                .arg(line.slaveName())
                .arg(MeterId)));
    }
    void start()
    {
        form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
        form->acConnect->trigger();
        ASSERT_TRUE(SessionState.Connected) << messages.texts().join('|').toStdString();
        dm->SetCurrentPeriodFilter();   // the journal's dataset, open as the journal keeps it
    }
    void stopServer()
    {
        server->stop();
    }
    void startServer()
    {
        server->start();
        data->db.reconnect();
    }

    bool onDialogs(const QList<QByteArray>& bytes, const QList<std::function<void(TfrmGetDataMain*)>>& acts)
    {
        DialogScript script(acts);
        for (const QByteArray& b : bytes)
            line.write(b);
        const bool all = pumpUntil([&] {
            return script.done == acts.size() && !(form->frmGetDataMain && form->frmGetDataMain->isVisible());
        });
        pumpUntil([] { return false; }, 100);
        EXPECT_EQ(script.extra, 0) << "more dialogs than expected";
        return all;
    }
    // One reading kept on the workstation: the question answered Yes.
    void keepControl(double value, int silos, int grade, bool average = false)
    {
        messages.answer(true);
        ASSERT_TRUE(onDialogs({reading(value)}, {[&](TfrmGetDataMain* d) {
            fillControl(d, silos, grade, average);
            d->btnOk->click();
            EXPECT_FALSE(d->isVisible());
        }}));
    }
    int kept() const { return form->Pending->count(); }
    QString statusText() const { return form->btnPending->isHidden() ? QString() : form->btnPending->text(); }
};

TEST_F(OfflineQueueTest, OkWithTheServerDownAsksKeepsTheReadingAndFilesItOnceWhenBack)
{
    start();
    stopServer();
    QDateTime before, after;
    const int period = PeriodCode(QDateTime::currentDateTime());
    messages.answer({false, true});
    ASSERT_TRUE(onDialogs({reading(54.37)}, {[&](TfrmGetDataMain* d) {
        fillControl(d, 7, GradeHigh);
        // No: the dialog stays on its page with everything entered, nothing is kept.
        d->btnOk->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->FPageKind, 1);
        EXPECT_EQ(d->frmGetDataControl->edtSilosNum->text(), "7");
        EXPECT_EQ(kept(), 0);
        before = QDateTime::currentDateTime();
        d->btnOk->click();
        after = QDateTime::currentDateTime();
        EXPECT_FALSE(d->isVisible());
    }}));
    ASSERT_EQ(messages.count(), 2) << messages.texts().join('|').toStdString();
    for (const MessageCall& call : messages.calls()) {
        EXPECT_EQ(call.kind, MessageKind::Question);
        EXPECT_EQ(call.text, KeepQuestion);
    }

    // On disk beside the settings file, readable by its owner only, with every value of the row.
    EXPECT_EQ(statusText(), "Не записано в базу: 1");
    const QString file = env->dir() + QStringLiteral("/verizoriviz.queue.sqlite");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    const QList<PendingMeasurement> waiting = MeasurementQueue(file).pending();
    ASSERT_EQ(waiting.size(), 1);
    ASSERT_TRUE(waiting[0].measurement);
    const QueuedMeasurement& m = *waiting[0].measurement;
    EXPECT_GE(m.dt, before);
    EXPECT_LE(m.dt, after);
    EXPECT_EQ(m.period, period);
    EXPECT_EQ(m.probeTime, QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15)));
    EXPECT_EQ(m.probeKind, int(pkControl));
    EXPECT_EQ(m.silosNum, 7);
    EXPECT_EQ(m.mukaSortId, GradeHigh);
    EXPECT_EQ(m.recipientId, 1);
    EXPECT_EQ(m.userId, OperatorId);
    EXPECT_EQ(m.meterId, MeterId);
    EXPECT_DOUBLE_EQ(m.belizna, 54.37);
    EXPECT_EQ(m.comments, "партия 7");
    EXPECT_EQ(m.gradeName, "Высший");

    // The retry timer runs every 30 s while anything waits; with the server down it keeps it.
    ASSERT_TRUE(form->Pending->retryTimer().isActive());
    EXPECT_EQ(form->Pending->retryTimer().interval(), 30000);
    form->Pending->retryTimer().start(50);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(kept(), 1);

    startServer();
    ASSERT_TRUE(pumpUntil([&] { return kept() == 0; }));
    EXPECT_FALSE(form->Pending->retryTimer().isActive());
    EXPECT_EQ(statusText(), QString());
    const QList<DataRow> rows = data->rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].dt, m.dt);
    EXPECT_EQ(rows[0].dtProbe, m.probeTime);
    EXPECT_EQ(rows[0].probeType.toInt(), int(pkControl));
    EXPECT_EQ(rows[0].userId.toInt(), OperatorId);
    EXPECT_EQ(rows[0].beliznomerId.toInt(), MeterId);
    EXPECT_DOUBLE_EQ(rows[0].belizna, 54.37);
    EXPECT_EQ(rows[0].period, period);
    // The journal shows the row that was filed late.
    EXPECT_EQ(dm->dsData.rowCount(), 1);
}

TEST_F(OfflineQueueTest, KeptReadingsFollowTheNextSuccessfulOkInTheirOrder)
{
    start();
    stopServer();
    keepControl(41.10, 1, GradeHigh);
    keepControl(42.20, 2, GradeFirst);
    EXPECT_EQ(statusText(), "Не записано в базу: 2");

    startServer();
    messages.clear();
    ASSERT_TRUE(onDialogs({reading(43.30)}, {[&](TfrmGetDataMain* d) {
        fillControl(d, 3, GradeHigh);
        d->btnOk->click();
    }}));
    ASSERT_TRUE(pumpUntil([&] { return kept() == 0; }));
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    const QList<DataRow> rows = data->rows();
    ASSERT_EQ(rows.size(), 3);
    // The reading of the working "Ok" first, then the kept ones in the order they were kept.
    EXPECT_EQ(rows[0].silosNum.toInt(), 3);
    EXPECT_EQ(rows[1].silosNum.toInt(), 1);
    EXPECT_EQ(rows[2].silosNum.toInt(), 2);
    EXPECT_LT(rows[1].dt, rows[2].dt);
    EXPECT_EQ(statusText(), QString());
}

TEST_F(OfflineQueueTest, AKeptShiftAverageMeetingALiveOneAsksAtReconnect)
{
    struct Case {
        bool yes;
        int liveAfter;          // live averages of the shift, grade and silo afterwards
        bool keptFiled;         // the kept one is among them
    };
    for (const Case c : {Case{false, 1, false}, Case{true, 1, true}}) {
        SCOPED_TRACE(c.yes);
        start();
        stopServer();
        keepControl(50.50, 9, GradeHigh, true);
        // Disconnecting says what stays.
        messages.clear();
        form->acConnect->trigger();
        ASSERT_FALSE(SessionState.Connected);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().kind, MessageKind::Information);
        EXPECT_TRUE(messages.last().text.startsWith("Не записано в базу: 1.")) << messages.last().text.toStdString();

        // Another workstation files an average of the same shift, grade and silo meanwhile; the
        // next connect files the kept one and asks the Part's question.
        startServer();
        const int period = PeriodCode(QDateTime::currentDateTime());
        data->db.exec(QStringLiteral("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, "
                                     "RECIPIENT_ID, USER_ID, BELIZNOMER_ID, BELIZNA, PERIOD) VALUES "
                                     "(CURRENT_TIMESTAMP, CURRENT_DATE, 1, %1, 9, 1, 1, %2, 60.00, %3)")
                          .arg(GradeHigh).arg(MeterId).arg(period));
        messages.clear();
        messages.answer(c.yes);
        form->acConnect->trigger();
        ASSERT_TRUE(SessionState.Connected);
        ASSERT_EQ(messages.count(), 1) << messages.texts().join('|').toStdString();
        EXPECT_EQ(messages.last().kind, MessageKind::Question);
        EXPECT_TRUE(messages.last().text.endsWith(ReplaceQuestion)) << messages.last().text.toStdString();
        EXPECT_TRUE(messages.last().text.contains("силос 9")) << messages.last().text.toStdString();

        // Either way the record leaves the queue: No writes nothing, as the dialog's No.
        EXPECT_EQ(kept(), 0);
        const QList<DataRow> live = data->rows(QStringLiteral("PROBE_TYPE = 1 AND DT_DELETE IS NULL"));
        ASSERT_EQ(live.size(), c.liveAfter);
        EXPECT_DOUBLE_EQ(live[0].belizna, c.keptFiled ? 50.50 : 60.00);
        EXPECT_EQ(data->rows(QStringLiteral("PROBE_TYPE = 1")).size(), c.keptFiled ? 2 : 1);
        form.reset();
        SessionState = TSessionState();
        data->db.exec(QStringLiteral("DELETE FROM BL_DATA"));
    }
}

TEST_F(OfflineQueueTest, ARefusedRecordStaysWithTheReasonAndIsCorrectedOrDiscardedInTheWindow)
{
    data->db.grant(OperatorId, QStringLiteral("BL_BEL_EDIT"));
    start();
    stopServer();
    keepControl(44.40, 1, GradeFirst);
    keepControl(45.50, 2, GradeFirst);
    startServer();
    // The grade goes away meanwhile: the database refuses both, for a reason that will not pass.
    data->db.exec(QStringLiteral("DELETE FROM BL_MUKA_SORT WHERE ID = %1").arg(GradeFirst));
    const MeasurementQueue::FlushResult r = form->Pending->flushNow();
    EXPECT_EQ(r.refused, 2);
    EXPECT_EQ(kept(), 2);
    EXPECT_EQ(statusText(), "Не записано в базу: 2");

    bool seen = false;
    WhenModal<TwndPendingMeasurements>([&](TwndPendingMeasurements* w) {
        seen = true;
        EXPECT_EQ(w->windowTitle(), "Не записанные измерения");
        ASSERT_EQ(w->grdPending->rowCount(), 2);
        const QString reason = w->grdPending->item(0, TwndPendingMeasurements::ColReason)->text();
        EXPECT_TRUE(reason.contains("FOREIGN KEY", Qt::CaseInsensitive)) << reason.toStdString();
        EXPECT_EQ(w->lblReason->text(), QStringLiteral("Причина: ") + reason);
        EXPECT_EQ(w->grdPending->item(0, TwndPendingMeasurements::ColSilos)->text(), "1");
        ASSERT_TRUE(w->btnEdit->isVisible());
        ASSERT_TRUE(w->btnDiscard->isVisible());

        // Discarding asks first: No keeps the record, Yes removes it.
        w->grdPending->setCurrentCell(0, 0);
        messages.answer(false);
        w->btnDiscard->click();
        EXPECT_EQ(w->grdPending->rowCount(), 2);
        messages.answer(true);
        w->btnDiscard->click();
        ASSERT_EQ(w->grdPending->rowCount(), 1);
        EXPECT_EQ(w->grdPending->item(0, TwndPendingMeasurements::ColSilos)->text(), "2");

        // Correcting from the keyboard: Enter on the row opens it, the gone grade is not chosen.
        WhenModal<TfrmPendingEdit>([&](TfrmPendingEdit* e) {
            EXPECT_TRUE(e->lucMukaSortId->keyValue().isNull());
            e->lucMukaSortId->setKeyValue(GradeHigh);
            e->edtSilosNum->setText(QStringLiteral("12"));
            QTest::keyClick(e->btnOk, Qt::Key_Return);
        });
        QTest::keyClick(w->grdPending, Qt::Key_Return);
        ASSERT_EQ(w->grdPending->rowCount(), 1);
        EXPECT_EQ(w->grdPending->item(0, TwndPendingMeasurements::ColReason)->text(), QString());
        EXPECT_EQ(w->grdPending->item(0, TwndPendingMeasurements::ColGrade)->text(), "Высший");
        w->btnFile->click();
        EXPECT_EQ(w->grdPending->rowCount(), 0);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    form->btnPending->click();
    ASSERT_TRUE(seen);
    const QList<DataRow> rows = data->rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mukaSortId.toInt(), GradeHigh);
    EXPECT_EQ(rows[0].silosNum.toInt(), 12);
    EXPECT_DOUBLE_EQ(rows[0].belizna, 45.50);
    EXPECT_EQ(statusText(), QString());
}

TEST_F(OfflineQueueTest, WithoutTheMetersPrivilegeTheWindowOnlyLists)
{
    start();
    stopServer();
    keepControl(44.40, 1, GradeHigh);
    bool seen = false;
    WhenModal<TwndPendingMeasurements>([&](TwndPendingMeasurements* w) {
        seen = true;
        EXPECT_EQ(w->grdPending->rowCount(), 1);
        EXPECT_FALSE(w->btnEdit->isVisible());
        EXPECT_FALSE(w->btnDiscard->isVisible());
        QTest::keyClick(w->grdPending, Qt::Key_Delete);
        EXPECT_EQ(w->grdPending->rowCount(), 1);
        w->reject();
    });
    form->btnPending->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(kept(), 1);
}

TEST_F(OfflineQueueTest, ClosingWithKeptReadingsSaysSoAndTheNextStartShowsThem)
{
    start();
    stopServer();
    keepControl(44.40, 1, GradeHigh);
    messages.clear();
    form->close();
    ASSERT_EQ(messages.count(), 1) << messages.texts().join('|').toStdString();
    EXPECT_EQ(messages.last().text, "Не записано в базу: 1.\r\nИзмерения сохранены на этом рабочем месте "
                                    "и будут записаны в базу после следующего подключения.");
    form.reset();
    SessionState = TSessionState();

    // The next start, still without the database, shows them before anyone connects.
    messages.clear();
    form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
    EXPECT_EQ(statusText(), "Не записано в базу: 1");
    // A termination signal closes without a box nobody may be there to answer.
    form->closeUnattended();
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    form.reset();
    startServer();
    EXPECT_EQ(data->rows().size(), 0);
}

// The workstation as a process: readings kept with the server down, the process killed with
// SIGKILL at random moments (while it keeps a reading, while it files, and between a commit and
// the removal of its record), restarted, the server started: each of the 20 samples once.
class KilledWorkstationTest : public OfflineQueueTest {
protected:
    struct Driver {
        std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
        QStringList lines;
        QString buffered;
        void pump()
        {
            p->waitForReadyRead(20);
            buffered += QString::fromUtf8(p->readAllStandardOutput());
            qsizetype nl;
            while ((nl = buffered.indexOf(QLatin1Char('\n'))) >= 0) {
                lines << buffered.left(nl);
                buffered.remove(0, nl + 1);
            }
        }
        bool waitFor(const QString& line, int ms = 30000)
        {
            QDeadlineTimer deadline(ms);
            while (!lines.contains(line) && !deadline.hasExpired() && p->state() != QProcess::NotRunning)
                pump();
            pump();
            return lines.contains(line);
        }
        void kill()
        {
            ::kill(pid_t(p->processId()), SIGKILL);
            p->waitForFinished(10000);
        }
    };

    std::unique_ptr<Driver> run(const QStringList& env = {})
    {
        // A reading left in the line by the killed process is gone with it, as from a meter
        // whose operator never saw a dialog.
        const int fd = ::open(line.slaveName().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            ::tcflush(fd, TCIFLUSH);
            ::close(fd);
        }
        auto d = std::make_unique<Driver>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        d->p->setProcessEnvironment(e);
        d->p->start(QStringLiteral(VZ_DRIVER_EXE), {env_dir()});
        EXPECT_TRUE(d->p->waitForStarted(10000));
        return d;
    }
    QString env_dir() const { return env->dir(); }

    // The samples whose rows are in BL_DATA, each with its sample time and kind checked.
    QSet<int> filedSamples()
    {
        QSet<int> filed;
        for (const DataRow& r : data->rows()) {
            const int i = int(std::lround(r.belizna)) - offlineplan::FirstReading;
            const offlineplan::Sample s = offlineplan::sample(i);
            EXPECT_FALSE(filed.contains(i)) << "sample " << i << " filed twice";
            EXPECT_EQ(r.dtProbe, s.probeTime) << "sample " << i;
            EXPECT_EQ(r.probeType.toInt(), s.kind) << "sample " << i;
            EXPECT_EQ(r.silosNum.toInt(), s.silos) << "sample " << i;
            filed.insert(i);
        }
        return filed;
    }
};

TEST_F(KilledWorkstationTest, TwentyReadingsWithTheServerDownAreFiledExactlyOnce)
{
    constexpr int Samples = 20;
    QRandomGenerator* rng = QRandomGenerator::global();
    form.reset();
    dm->db.close();

    // Logged in, then the server goes: the readings are kept; a kill at a random reading and a
    // random moment of its filing.
    auto a = run();
    ASSERT_TRUE(a->waitFor("connected")) << a->lines.join('|').toStdString();
    stopServer();
    const int killAt = rng->bounded(1, Samples + 1);
    for (int i = 1; i <= Samples; ++i) {
        line.write(reading(offlineplan::FirstReading + i));
        if (i == killAt) {
            QThread::msleep(rng->bounded(60));
            a->kill();
            break;
        }
        ASSERT_TRUE(a->waitFor(QStringLiteral("done %1").arg(i))) << a->lines.join('|').toStdString();
    }

    // Restarted with the server back: what was kept is filed at the connect. Then the server
    // goes again and the samples that never reached a dialog are read again and kept.
    startServer();
    auto b = run();
    ASSERT_TRUE(b->waitFor("connected")) << b->lines.join('|').toStdString();
    ASSERT_TRUE(b->lines.contains("count 0") || b->waitFor("count 0")) << b->lines.join('|').toStdString();
    const QSet<int> first = filedSamples();
    EXPECT_GE(first.size(), killAt - 1);
    stopServer();
    int keptByB = 0;
    for (int i = 1; i <= Samples; ++i) {
        if (first.contains(i))
            continue;
        line.write(reading(offlineplan::FirstReading + i));
        ASSERT_TRUE(b->waitFor(QStringLiteral("done %1").arg(i))) << b->lines.join('|').toStdString();
        ++keptByB;
    }
    ASSERT_TRUE(b->waitFor(QStringLiteral("count %1").arg(keptByB)));
    b->kill();

    // The server is back; the first restart dies between the commit of a record and its
    // removal, the next one at a random moment of its filing.
    startServer();
    auto c = run({QStringLiteral("VZ_QUEUE_FAULT=kill-before-remove")});
    ASSERT_TRUE(c->p->waitForFinished(180000));
    EXPECT_EQ(c->p->exitStatus(), QProcess::CrashExit);
    auto d = run();
    ASSERT_TRUE(d->waitFor("connecting"));
    QThread::msleep(rng->bounded(800));
    d->kill();

    auto e = run();
    ASSERT_TRUE(e->waitFor("connected")) << e->lines.join('|').toStdString();
    ASSERT_TRUE(e->lines.contains("count 0") || e->waitFor("count 0")) << e->lines.join('|').toStdString();
    e->kill();

    const QSet<int> all = filedSamples();
    EXPECT_EQ(data->rows().size(), Samples);
    for (int i = 1; i <= Samples; ++i)
        EXPECT_TRUE(all.contains(i)) << "sample " << i << " missing";
}
