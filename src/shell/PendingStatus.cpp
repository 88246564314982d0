// The main window's part in keeping measurements while the database cannot be reached: the
// status bar button with their number, their window, and what disconnecting or closing says.
#include "shell/Form1.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "measure/PendingQueue.h"
#include "measure/wndPendingMeasurements.h"

#include <QStatusBar>
#include <QToolButton>

// Creates the queue and its status bar button. The button starts hidden, and countChanged keeps
// its text and visibility current through updatePendingStatus.
void TForm1::createPendingStatus()
{
    Pending = new PendingQueue(this);
    btnPending = new QToolButton(StatusBar);
    btnPending->setObjectName(QStringLiteral("btnPending"));
    btnPending->setAutoRaise(true);
    btnPending->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnPending->setToolTip(QStringLiteral("Измерения, сохранённые на этом рабочем месте: открыть список"));
    btnPending->setFocusPolicy(Qt::StrongFocus);
    {
        QFont bold = btnPending->font();
        bold.setBold(true);
        btnPending->setFont(bold);
        QPalette pal = btnPending->palette();
        pal.setColor(QPalette::ButtonText, QColor(0xB0, 0x00, 0x00));
        btnPending->setPalette(pal);
    }
    btnPending->hide();
    StatusBar->addPermanentWidget(btnPending);
    connect(btnPending, &QToolButton::clicked, this,
            [this] { RunHandler([this] { showPendingMeasurements(); }); });
    connect(Pending, &PendingQueue::countChanged, this, [this](int n) { updatePendingStatus(n); });
}

void TForm1::updatePendingStatus(int count)
{
    btnPending->setText(QStringLiteral("Не записано в базу: %1").arg(count));
    // With count 3 the button reads "Не записано в базу: 3" and shows; at 0 it hides.
    btnPending->setVisible(count > 0);
}

void TForm1::showPendingMeasurements()
{
    TwndPendingMeasurements window(Pending, this);
    // The list opens as a dialog over the main window and works on the same queue.
    window.exec();
}

void TForm1::closeUnattended()
{
    // The flag is set before close() so that the closing steps know nobody may be there to answer.
    m_unattendedClose = true;
    close();
}

void TForm1::tellPendingKept()
{
    if (Pending->count() == 0)
        return;
    // Filing is tried only while connected. The count is then read again, so the message names
    // only what is still waiting.
    if (SessionState.Connected)
        Pending->flushNow();
    const int n = Pending->count();
    if (n == 0)
        return;
    ShowMessage(QStringLiteral("Не записано в базу: %1.\r\nИзмерения сохранены на этом рабочем месте "
                               "и будут записаны в базу после следующего подключения.").arg(n));
}
