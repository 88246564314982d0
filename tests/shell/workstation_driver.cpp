// The workstation as a process of its own, for the tests that kill it: the real main window
// with the settings file of the folder it is given (a fast login, a meter on a pseudo-terminal),
// and an operator played by this program. Reading 30 + i files sample i, whose page, sample time
// and kind follow from i (see readingPlan); every database question is answered Yes. It says
// what happens on standard output, one line each: "connecting", "connected" or "not-connected",
// "count N" when the number of kept measurements changes, "done I" when the dialog of sample I
// closed after "Ok", "message TEXT" for every message box.
#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "instrument/Beliznomer.h"
#include "measure/PendingQueue.h"
#include "measure/wndGetDataMain.h"
#include "measure/wndGetDataPages.h"
#include "platform/grid/DbLookupCombo.h"
#include "shell/Form1.h"
#include "OfflinePlan.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Fills the page of sample i and presses "Ok".
void file(TfrmGetDataMain* dialog)
{
    const int i = int(std::lround(dialog->FBeliznomer->FLastResult)) - offlineplan::FirstReading;
    const offlineplan::Sample s = offlineplan::sample(i);
    switch (s.kind) {
    case pkControl:
    case pkShiftAverage: {
        dialog->frmGetDataFirst->btnControl->click();
        TfrmGetDataControl* page = dialog->frmGetDataControl;
        page->cbxAverage->setChecked(s.kind == pkShiftAverage);
        page->dtpDate->setDate(s.probeTime.date());
        page->dtpTime->setTime(s.probeTime.time());
        page->edtSilosNum->setText(QString::number(s.silos));
        page->lucMukaSortId->setKeyValue(s.grade);
        break;
    }
    case pkTechno: {
        dialog->frmGetDataFirst->btnTechnolog->click();
        TfrmGetDataTechno* page = dialog->frmGetDataTechno;
        page->dtpDate->setDate(s.probeTime.date());
        page->dtpTime->setTime(s.probeTime.time());
        page->lucMukaSortId->setKeyValue(s.grade);
        break;
    }
    default: {
        dialog->frmGetDataFirst->btnOtgruz->click();
        TfrmGetDataOtgruz* page = dialog->frmGetDataOtgruz;
        page->dtpDate->setDate(s.probeTime.date());
        page->dtpTime->setTime(s.probeTime.time());
        page->edtSilosNum->setText(QString::number(s.silos));
        page->lucMukaSortId->setKeyValue(s.grade);
        page->lucRecipientId->setKeyValue(s.recipient);
        break;
    }
    }
    dialog->btnOk->click();
    if (!dialog->isVisible())
        say(QStringLiteral("done %1").arg(i));
    else
        dialog->btnCancel->click();   // refused: said by its message; the test sees no "done"
}

class Operator : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            if (auto* d = qobject_cast<TfrmGetDataMain*>(o)) {
                QPointer<TfrmGetDataMain> dialog(d);
                QTimer::singleShot(0, this, [dialog] {
                    if (dialog && dialog->isVisible())
                        file(dialog);
                });
            }
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: workstation_driver FOLDER\n");
        return 2;
    }
    const QString exe = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/verizoriviz");
    SetMessageHandler([](const MessageCall& call) {
        say(QStringLiteral("message ") + QString(call.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return true;
    });
    Operator op;
    app.installEventFilter(&op);

    auto* form = new TForm1(exe, {exe});
    dm = new Tdm;
    QObject::connect(form->Pending, &PendingQueue::countChanged, [](int n) { say(QStringLiteral("count %1").arg(n)); });
    say(QStringLiteral("count %1").arg(form->Pending->count()));
    say(QStringLiteral("connecting"));
    form->acConnect->trigger();
    say(SessionState.Connected ? QStringLiteral("connected") : QStringLiteral("not-connected"));
    const int rc = app.exec();
    delete form;
    delete dm;
    return rc;
}
