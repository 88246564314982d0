// From the wire to the database with the real pieces: pseudo-terminals as the meters' lines, the
// real main window logged in to a real embedded database, the measurement dialog driven from
// inside its own loop, and the rows read back from BL_DATA.
#include "support/getdata/GetDataFixture.h"

#include "shell/PortService.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "platform/grid/DbLookupCombo.h"
#include "measure/wndGetDataMain.h"
#include "measure/wndGetDataPages.h"
#include "platform/codec/Cp1251.h"
#include "platform/ini/IniFile.h"
#include "platform/serial/SerialPorts.h"
#include "support/pty/PseudoTerminal.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QTimeEdit>

#include <cstring>

using namespace measuretest;
using namespace shelltest;
using ptytest::PseudoTerminal;

namespace {

// Builds a binary reading: 0x02, the four bytes of the float's bit pattern with the most
// significant first, a checksum byte, then 0x03. For 5.0f the bits are 0x40A00000, the bytes sum
// to 0x40 + 0xA0 = 224, and the checksum is 256 - 224 = 32, so the four bytes and the checksum add
// up to a multiple of 256.
QByteArray frame(float value)
{
    quint32 bits;
    // memcpy takes the float's bit pattern without reinterpreting a pointer.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray f(1, char(0x02));
    int sum = 0;
    // Shifts 24, 16, 8 and 0 put the bytes in big-endian order; the checksum sums the same bytes.
    for (int shift = 24; shift >= 0; shift -= 8) {
        sum += int((bits >> shift) & 0xFF);
        f.append(char((bits >> shift) & 0xFF));
    }
    // When the sum is already a multiple of 256 this is char(256), which becomes 0, and the total
    // still stays a multiple of 256.
    f.append(char(256 - sum % 256));
    f.append(char(0x03));
    return f;
}

// The text form of a reading, ended by CR LF; the number is passed as the meter would send it, so
// text("11") is shown as "11.00".
QByteArray text(const char* number)
{
    return QByteArray("= ") + number + " y.e.\r\n";
}

// Runs the event loop in slices of at most 10 ms until the condition holds or the time is up. It
// returns the condition checked once more, so one that became true during the last slice still
// counts.
bool pumpUntil(const std::function<bool()>& condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A condition that is never true makes pumpUntil run for the whole time.
void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

} // namespace

// Members are built in order: the database, the environment, the message recorder and the two
// lines. The form is created only by start(), once the settings are written.
class CaptureTest : public ::testing::Test {
protected:
    GetDataDb data;
    // Kept in a unique_ptr so TearDown can destroy the environment after the form and not in
    // member order.
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;
    PseudoTerminal line1, line2;
    std::unique_ptr<TForm1> form;

    // Only this first connect runs the self-check that creates the workstation's tables. The
    // grades and the recipient the tests select are inserted after it.
    void SetUp() override
    {
        // The workstation's own tables come with the self-check of a first connect.
        ASSERT_TRUE(dm->ConnectDatabase(data.db.name()));
        data.db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (%1, 'Высший')").arg(GradeHigh));
        data.db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (%1, 'Первый')").arg(GradeFirst));
        data.db.exec(QStringLiteral("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (%1, 'Хлебозавод №2')").arg(Recipient));
        // Closed again so that the main window's own connect in start() opens the database.
        dm->db.close();
    }
    void TearDown() override
    {
        // The form goes before the environment it reads its settings from and writes them back to
        // at shutdown.
        form.reset();
        env.reset();
    }

    // Meters as "ID=NAME=PORT[=BAUD]"; the ports are mapped to the two lines, 3 to no device.
    void start(const QStringList& meters)
    {
        // Fast connect logs OperatorId in without the login dialog. COM1 and COM2 name the
        // pseudo-terminals' slave devices, and COM3 names a path that does not exist, for a meter
        // that cannot open its port.
        QString ini = QStringLiteral("[Main]\r\nDBName=%1\r\nFastConnectEnable=1\r\nFastConnectIdUser=%2\r\n"
                                     "FastConnectPsw=x\r\n[Ports]\r\nCOM1=%3\r\nCOM2=%4\r\nCOM3=/nonexistent/ttyUSB7\r\n")
                          .arg(data.db.name())
                          .arg(OperatorId)
                          .arg(line1.slaveName(), line2.slaveName());
        // Each meter gets a row in BL_BELIZNOMERS and a [Bel<ID>] section. "42=Неверная
        // скорость=2=20" gives ID 42 on port 2 at baud 20, and without a fourth field the baud is
        // "12".
        for (const QString& m : meters) {
            const QStringList f = m.split(QLatin1Char('='));
            data.db.exec(QStringLiteral("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (%1, '%2')").arg(f[0], f[1]));
            ini += QStringLiteral("[Bel%1]\r\nCOM_Port=%2\r\nCOM_Baud=%3\r\nCOM_Data=3\r\n")
                       .arg(f[0], f[2], f.size() > 3 ? f[3] : QStringLiteral("12"));
        }
        // The settings file is stored in CP1251, the encoding the window reads.
        env->writeIni(cp1251::encode(ini));
        // The window reads the settings while it is constructed, so the file must be complete
        // before this line.
        form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
        form->acConnect->trigger();
        ASSERT_TRUE(SessionState.Connected) << messages.texts().join('|').toStdString();
        // Opens the journal's dataset so that the first test can count its rows after each filed
        // reading.
        dm->SetCurrentPeriodFilter();   // the journal's dataset, open as the journal keeps it
    }

    // Acts on each showing of the measurement dialog in turn, from inside its loop; a showing
    // beyond the acts is cancelled (and counted), so that no test can hang on a dialog.
    class DialogScript : public QObject {
    public:
        // The filter is installed on the whole application for the script's lifetime only.
        // onDialogs keeps it as a local, so it is removed when onDialogs returns.
        explicit DialogScript(QList<std::function<void(TfrmGetDataMain*)>> acts) : m_acts(std::move(acts))
        {
            qApp->installEventFilter(this);
        }
        ~DialogScript() override { qApp->removeEventFilter(this); }
        // done counts the acts that have run; extra counts showings that got no act and were
        // cancelled.
        int done = 0;
        int extra = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // The index is taken when the dialog is shown, so acts run in the order of showings.
            // The act is deferred by a zero timer so that it runs inside the dialog's own modal
            // loop. The QPointer skips a dialog destroyed before then, and the script as context
            // object drops the timer if the script is gone first.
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
            // Always false, so the Show event still reaches the dialog.
            return false;
        }

    private:
        QList<std::function<void(TfrmGetDataMain*)>> m_acts;
        int m_next = 0;
    };

    // Sends the bytes on the line and acts on the dialogs that follow; false when fewer came.
    bool onDialogs(PseudoTerminal& line, const QByteArray& bytes,
                   const QList<std::function<void(TfrmGetDataMain*)>>& acts, int timeoutMs = 8000)
    {
        // With empty bytes, the script only acts on dialogs that something else causes.
        DialogScript script(acts);
        if (!bytes.isEmpty())
            line.write(bytes);
        // Done means every act has run and the dialog is hidden again. The 100 ms after it lets an
        // unexpected further showing happen and be counted in extra.
        const bool all = pumpUntil([&] { return script.done == acts.size() && !dialogShown(); }, timeoutMs);
        pumpFor(100);
        EXPECT_EQ(script.extra, 0) << "more dialogs than expected";
        return all;
    }
    bool onDialog(PseudoTerminal& line, const QByteArray& bytes, const std::function<void(TfrmGetDataMain*)>& act)
    {
        return onDialogs(line, bytes, {act});
    }
    // frmGetDataMain stays null until the first reading has created the dialog.
    bool dialogShown() const { return form->frmGetDataMain && form->frmGetDataMain->isVisible(); }

    // A log file that does not exist yet gives an empty list, as when no bytes were read at all.
    QList<QByteArray> inputLog() const
    {
        QFile f(InputLogPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        for (QByteArray& l : lines)
            l = l.trimmed();
        return lines;
    }
};

// Each case sends one reading, files it on a page and checks every column of the one row stored
// for that kind.
TEST_F(CaptureTest, TextAndBinaryReadingsFileTheRowOfEachPage)
{
    start({QStringLiteral("41=Блик лаборатории=1")});
    struct Case {
        QByteArray bytes;
        const char* shown;
        double stored;
        int page;
        bool average;
        int kind, silos, recipient;
    };
    const Case cases[] = {
        {text("54.3"), "Белизна: 54.30", 54.3, 1, false, pkControl, 4, 1},
        {frame(5.0f), "Белизна: 5.00", 5.0, 1, true, pkShiftAverage, 4, 1},
        {QByteArray("= 61.25\x20\xF3\x2E\xE5\x2E\r\n"), "Белизна: 61.25", 61.25, 2, false, pkTechno, 0, 1},
        {frame(48.75f), "Белизна: 48.75", 48.75, 3, false, pkOtgruz, 4, Recipient},
    };
    // The sample date is set to yesterday so that it differs from the filing time in dt.
    const QDate sampleDate = QDate::currentDate().addDays(-1);
    int filed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QDateTime before;
        int period = 0;
        ASSERT_TRUE(onDialog(line1, c.bytes, [&](TfrmGetDataMain* d) {
            EXPECT_EQ(d->lblBelizna->text(), QString::fromUtf8(c.shown));
            EXPECT_EQ(d->lblBeliznomer->text(), "Белизномер - Блик лаборатории");
            d->ShowPage(c.page);
            // ShowPage numbers the pages 1 control, 2 techno and 3 shipment; each page's fields
            // are reached through the matching frame.
            auto* page = c.page == 1 ? static_cast<TfrmGetDataKindPage*>(d->frmGetDataControl)
                : c.page == 2 ? static_cast<TfrmGetDataKindPage*>(d->frmGetDataTechno)
                              : static_cast<TfrmGetDataKindPage*>(d->frmGetDataOtgruz);
            page->dtpDate->setDate(sampleDate);
            page->dtpTime->setTime(QTime(9, 30, 15));
            page->lucMukaSortId->setKeyValue(GradeHigh);
            page->memComments->setPlainText(QStringLiteral("Партия №%1").arg(c.kind));
            // Only the control and shipment pages get a silos number, which is why the techno case
            // expects silos 0.
            if (c.page == 1) {
                d->frmGetDataControl->edtSilosNum->setText(QStringLiteral("4"));
                // For a shift average the stored sample time is midnight of the date, as checked
                // below, not the time entered.
                if (c.average)
                    d->frmGetDataControl->cbxAverage->click();
            } else if (c.page == 3) {
                d->frmGetDataOtgruz->edtSilosNum->setText(QStringLiteral("4"));
                d->frmGetDataOtgruz->lucRecipientId->setKeyValue(Recipient);
            }
            // before is taken one second early so that dt, read back from the database, is not
            // missed by rounding. period is computed just before OK, at the moment of filing.
            before = QDateTime::currentDateTime().addSecs(-1);
            period = PeriodCode(QDateTime::currentDateTime());
            d->btnOk->click();
        }));
        ++filed;
        // Each case has its own PROBE_TYPE, so this filter finds only the row just filed.
        const QList<DataRow> rows = data.rows(QStringLiteral("PROBE_TYPE = %1").arg(c.kind));
        ASSERT_EQ(rows.size(), 1);
        const DataRow& r = rows[0];
        EXPECT_GE(r.dt, before);
        EXPECT_LE(r.dt, QDateTime::currentDateTime().addSecs(1));
        EXPECT_EQ(r.dtProbe, QDateTime(sampleDate, c.average ? QTime(0, 0) : QTime(9, 30, 15)));
        EXPECT_EQ(r.probeType.toInt(), c.kind);
        EXPECT_EQ(r.mukaSortId.toInt(), GradeHigh);
        EXPECT_EQ(r.silosNum.toInt(), c.silos);
        EXPECT_EQ(r.recipientId.toInt(), c.recipient);
        EXPECT_EQ(r.userId.toInt(), OperatorId);
        EXPECT_EQ(r.beliznomerId.toInt(), 41);
        EXPECT_DOUBLE_EQ(r.belizna, c.stored);
        EXPECT_EQ(r.comments, QStringLiteral("Партия №%1").arg(c.kind));
        EXPECT_TRUE(r.dtDelete.isNull());
        EXPECT_EQ(r.period, period);
        // The journal's dataset was reopened after the notification and shows the row.
        EXPECT_EQ(dm->dsData.rowCount(), filed);
    }
    EXPECT_EQ(data.rows().size(), 4);
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
}

// The first dialog stays open while two more readings arrive. Each reading must get its own dialog
// after the first one closes, in the order they came, and no dialog may come after the third.
TEST_F(CaptureTest, ReadingsThatCameWhileTheDialogWasOpenEachGetADialogInOrder)
{
    start({QStringLiteral("41=Блик=1")});
    QStringList shown;
    auto cancel = [&](TfrmGetDataMain* d) {
        shown << d->lblBelizna->text();
        d->btnCancel->click();
    };
    // The operator measures twice more while the first dialog is open, in both forms.
    ASSERT_TRUE(onDialogs(line1, text("11"), {[&](TfrmGetDataMain* d) {
        shown << d->lblBelizna->text();
        line1.write(frame(22.0f) + text("33"));
        // Waiting for bytes on port 1 shows the readings reached the port and stay unread while
        // the first dialog is open.
        pumpUntil([&] { return form->Ports()->bytesWaiting(1) > 0; });
        pumpFor(200);   // notifications come and are left unread
        d->btnCancel->click();
    }, cancel, cancel}));
    EXPECT_EQ(shown, (QStringList{"Белизна: 11.00", "Белизна: 22.00", "Белизна: 33.00"}));
    {
        NoModalExpected none;
        pumpFor(300);
        EXPECT_EQ(none.seen(), 0);
    }
    // Every dialog was cancelled, so nothing is filed.
    EXPECT_TRUE(data.rows().isEmpty());
}

// 300 bytes of noise arrive while the dialog is open, and after it closes they are read in two
// chunks.
TEST_F(CaptureTest, ThreeHundredWaitingBytesAreReadAs256And44)
{
    start({QStringLiteral("41=Блик=1")});
    const QByteArray noise(300, 'x');
    ASSERT_TRUE(onDialog(line1, text("1"), [&](TfrmGetDataMain* d) {
        line1.write(noise);
        pumpUntil([&] { return form->Ports()->bytesWaiting(1) == 300; });
        d->btnCancel->click();
    }));
    // The remainder "\r\n" of the reading comes first, then the port's bytes.
    pumpUntil([&] { return form->Ports()->bytesWaiting(1) == 0; });
    pumpFor(200);
    QList<qsizetype> chunks;
    for (const QByteArray& entry : inputLog())
        if (entry.startsWith("ABuf: x"))
            chunks << entry.size() - 6;
    EXPECT_EQ(chunks, (QList<qsizetype>{256, 44}));
}

// Both meters use port 1, which opens without a message, and the reading is credited to meter 41,
// the first.
TEST_F(CaptureTest, TwoMetersOnOnePortTheFirstTakesTheReading)
{
    start({QStringLiteral("41=Первый прибор=1"), QStringLiteral("42=Второй прибор=1")});
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    ASSERT_TRUE(onDialog(line1, text("70.5"), [&](TfrmGetDataMain* d) {
        EXPECT_EQ(d->lblBeliznomer->text(), "Белизномер - Первый прибор");
        d->ShowPage(2);
        d->frmGetDataTechno->lucMukaSortId->setKeyValue(GradeFirst);
        d->btnOk->click();
    }));
    const QList<DataRow> rows = data.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].beliznomerId.toInt(), 41);
}

TEST_F(CaptureTest, NotificationForAPortWithoutAMeterReadsNothing)
{
    start({QStringLiteral("41=Блик=1")});
    // The bytes are written so that a read of port 2 would find something to read and log.
    line2.write(text("12"));   // port 2 is not open: no meter uses it
    NoModalExpected none;
    // Port 2 has no open meter and port 9 is not mapped at all. Neither notification may show a
    // dialog or log any input.
    QCoreApplication::postEvent(form.get(), new TMeterDataEvent(2));
    QCoreApplication::postEvent(form.get(), new TMeterDataEvent(9));
    pumpFor(300);
    EXPECT_EQ(none.seen(), 0);
    EXPECT_TRUE(inputLog().isEmpty());
    EXPECT_FALSE(form->Ports()->isOpen(2));
}

TEST_F(CaptureTest, PortFailuresAreReportedAndTheOtherMetersGoOn)
{
    start({QStringLiteral("41=Без устройства=3"), QStringLiteral("42=Неверная скорость=2=20"),
           QStringLiteral("43=Рабочий=1")});
    // The missing device on COM3 is reported before COM2, which opened and then refused the baud
    // of 20.
    EXPECT_EQ(messages.texts(), (QStringList{"Порт COM3 занят или не существует",
                                             "Ошибка инициализации порта COM2"}));
    for (const MessageCall& call : messages.calls())
        EXPECT_EQ(call.kind, MessageKind::StdError);
    EXPECT_FALSE(form->Ports()->isOpen(2));   // closed again after the refused settings
    EXPECT_FALSE(form->Ports()->isOpen(3));

    // Meter 43 on port 1 still reads after both failures.
    ASSERT_TRUE(onDialog(line1, text("30"), [&](TfrmGetDataMain* d) {
        EXPECT_EQ(d->lblBeliznomer->text(), "Белизномер - Рабочий");
        d->btnCancel->click();
    }));
}

TEST_F(CaptureTest, DeviceRemovedWhileOpenIsReportedOnceAndTheOtherPortReads)
{
    start({QStringLiteral("41=Съемный=1"), QStringLiteral("42=Постоянный=2")});
    ASSERT_TRUE(messages.empty());
    // Hanging up the pseudo-terminal removes the device while the port is open. Within 300 ms this
    // must give exactly one message, and port 1 must then be closed.
    line1.hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    pumpFor(300);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::StdError);
    EXPECT_TRUE(messages.last().text.startsWith("Связь с портом COM1 потеряна")) << messages.last().text.toStdString();
    EXPECT_FALSE(form->Ports()->isOpen(1));

    ASSERT_TRUE(onDialog(line2, frame(44.5f), [&](TfrmGetDataMain* d) {
        EXPECT_EQ(d->lblBeliznomer->text(), "Белизномер - Постоянный");
        EXPECT_EQ(d->lblBelizna->text(), "Белизна: 44.50");
        d->btnCancel->click();
    }));
    EXPECT_EQ(messages.count(), 1);

    // Plugged in again (here under a new name the settings give): opened at the next connect.
    form->acConnect->trigger();   // disconnect
    // Disconnecting closes every open port, so the next connect opens the ports again from the
    // settings.
    EXPECT_TRUE(form->Ports()->openPorts().isEmpty());
    PseudoTerminal replugged;
    // COM1 now names the new pseudo-terminal; the meter keeps its ID and port number.
    ini::IniFile(env->iniPath()).writeString(QStringLiteral("Ports"), QStringLiteral("COM1"), replugged.slaveName());
    messages.clear();
    form->acConnect->trigger();
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(form->Ports()->isOpen(1));
    EXPECT_TRUE(form->Ports()->isOpen(2));
    ASSERT_TRUE(onDialog(replugged, text("45.5"), [&](TfrmGetDataMain* d) {
        EXPECT_EQ(d->lblBeliznomer->text(), "Белизномер - Съемный");
        d->btnCancel->click();
    }));
}

TEST_F(CaptureTest, ReadingWhileAnotherModalWindowIsOpenIsShownOverThatWindow)
{
    // A report preview or the user editor is open when the meter sends: the dialog comes over
    // that window (not over the main window, which would be raised above it) and goes back to
    // the main window afterwards.
    start({QStringLiteral("41=Блик=1")});
    // The dialog runs its own modal loop; the zero timer with it as context fires inside that
    // loop, so the reading arrives while this dialog is the active modal window.
    QDialog other(form.get());
    QWidget* parentWhileShown = nullptr;
    bool shown = false;
    QTimer::singleShot(0, &other, [&] {
        shown = onDialog(line1, text("5"), [&](TfrmGetDataMain* d) {
            parentWhileShown = d->parentWidget();
            d->btnCancel->click();
        });
        // Ends other.exec() once the measurement dialog is done.
        other.reject();
    });
    other.exec();
    EXPECT_TRUE(shown);
    EXPECT_EQ(parentWhileShown, &other);
    ASSERT_NE(form->frmGetDataMain, nullptr);
    // Afterwards the measurement dialog is a child of the main window again.
    EXPECT_EQ(form->frmGetDataMain->parentWidget(), form.get());
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
}
