// The serial port service of the main window: one port per meter while a user is logged in,
// notifications turned into reads on the main thread, and the measurement dialog for every
// reading a meter completes.
#include "shell/PortService.h"
#include "shell/Form1.h"

#include "common/InputLog.h"
#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "instrument/Beliznomer.h"
#include "instrument/MeterList.h"
#include "measure/wndGetDataMain.h"
#include "platform/serial/SerialPorts.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

// At most this much is taken from a port per notification.
constexpr int ReadBufferSize = 256;

} // namespace

void TForm1::OpenPorts()
{
    if (!FPorts) {
        FPorts = new serial::PortSet(this);
        connect(FPorts, &serial::PortSet::portLost, this,
                [this](int port, const QString& reason) { RunHandler([&] { PortLost(port, reason); }); });
    }
    for (int i = 0; i < MeterList->count(); ++i) {
        const TComSettings& com = MeterList->at(i)->FComSettings;
        const int port = com.Port;
        // A second meter on a port an earlier one opened: the first meter takes its input anyway.
        if (FPorts->isOpen(port))
            continue;
        if (!FPorts->open(port, serial::DeviceName(IniFilePath(), port))) {
            ShowStdError(QStringLiteral("Порт COM%1 занят или не существует").arg(port));
            continue;
        }
        if (!FPorts->setLine(port, com.Baud, com.Data, com.Stop, com.Even)
            || !FPorts->setReadTimeouts(port, 1000, 1000)) {
            FPorts->close(port);
            ShowStdError(QStringLiteral("Ошибка инициализации порта COM%1").arg(port));
            continue;
        }
        if (!FPorts->setReceiveCallback(port, &TForm1::MeterDataCallback))
            ShowStdError(QStringLiteral("Ошибка инициализации callback приемника"));
    }
}

void TForm1::ClosePorts()
{
    if (!FPorts || !MeterList)
        return;
    for (int i = 0; i < MeterList->count(); ++i)
        FPorts->close(MeterList->at(i)->FComSettings.Port);
}

void TForm1::MeterDataCallback(int port)
{
    if (Form1)
        QCoreApplication::postEvent(Form1, new TMeterDataEvent(port));
}

void TForm1::customEvent(QEvent* event)
{
    if (event->type() == WM_METERDATA) {
        const auto& message = static_cast<const TMeterDataEvent&>(*event);
        RunHandler([&] { WMMeterData(message); });
        return;
    }
    QMainWindow::customEvent(event);
}

void TForm1::WMMeterData(const TMeterDataEvent& message)
{
    if (!frmGetDataMain) {
        frmGetDataMain = new TfrmGetDataMain(this);
        frmGetDataMain->FPendingQueue = Pending;
    }
    // The dialog's own loop delivers notifications too; their data waits in the port.
    if (frmGetDataMain->isVisible())
        return;
    const int port = int(message.WParam & 0xFFFF);
    TBeliznomer* meter = MeterList ? MeterList->findByPort(port) : nullptr;
    if (!meter)
        return;
    // A notification posted before the ports closed (a disconnect) finds nothing to read.
    if (!FPorts || !FPorts->isOpen(port))
        return;

    InputLogFile log(InputLogPath());
    bool complete;
    if (meter->HasPendingInput()) {
        // What followed the last reading is older than anything in the port.
        complete = meter->ParsePendingInput(log);
    } else {
        char buffer[ReadBufferSize];
        const qint64 waiting = FPorts ? FPorts->bytesWaiting(port) : 0;
        const int count = FPorts ? FPorts->read(port, buffer, int(qMin<qint64>(waiting, ReadBufferSize))) : 0;
        complete = meter->ParseInput(buffer, qMax(count, 0), log);
    }
    if (complete) {
        frmGetDataMain->FBeliznomer = meter;
        frmGetDataMain->InitReading();
        // Over the modal window the operator has open (a report preview, the user editor, a file
        // dialog): shown from the main window it would raise the main window above that one,
        // which would then stay hidden behind it and still block the main window.
        QWidget* modal = QApplication::activeModalWidget();
        const bool over = modal && modal != frmGetDataMain && modal != this;
        if (over)
            frmGetDataMain->setParent(modal, frmGetDataMain->windowFlags());
        frmGetDataMain->exec();
        if (over)
            frmGetDataMain->setParent(this, frmGetDataMain->windowFlags());
    }
    ReopenJournal();

    // Nothing is left behind: a port that still holds data, or a meter that still holds the
    // start of its next reading, gets another notification. After the dialog, every port does,
    // since the notifications that came meanwhile were dropped.
    if (complete) {
        if (FPorts)
            FPorts->notifyWaiting();
        for (int i = 0; MeterList && i < MeterList->count(); ++i) {
            TBeliznomer* m = MeterList->at(i);
            const int p = m->FComSettings.Port;
            if (m->HasPendingInput() && MeterList->findByPort(p) == m && FPorts && FPorts->isOpen(p)
                && FPorts->bytesWaiting(p) == 0)
                MeterDataCallback(p);
        }
    } else if (meter->HasPendingInput() || (FPorts && FPorts->bytesWaiting(port) > 0)) {
        MeterDataCallback(port);
    }
}

void TForm1::ReopenJournal()
{
    // While the database cannot be reached the journal keeps the rows it shows.
    QString error;
    if (dm && dm->dsData.isOpen() && dm->EnsureDatabase(error)) {
        dm->dsData.close();
        dm->dsData.open();
    }
}

void TForm1::PortLost(int port, const QString& reason)
{
    QString text = QStringLiteral("Связь с портом COM%1 потеряна").arg(port);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    text += QStringLiteral(".\r\nПорт закрыт; он будет открыт снова при следующем подключении "
                           "или после настройки белизномеров.");
    ShowStdError(text);
}
