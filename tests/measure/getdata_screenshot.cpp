// Pictures of the measurement dialog on each page with a demo reading, for a person to look at.
// Runs on a real display (for example under xvfb-run):
//   getdata_screenshot OUTDIR DBNAME
#include "support/screenshot/Screenshot.h"
#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "instrument/Beliznomer.h"
#include "measure/wndGetDataMain.h"
#include "measure/wndGetDataPages.h"
#include "platform/grid/DbLookupCombo.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdio>

using shots::settle;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exit code 2 for a usage error, 1 for a failed connection or a picture that could not be
    // saved.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: getdata_screenshot OUTDIR DBNAME\n");
        return 2;
    }
    shots::printMessages();
    // The dialog reaches the database through the global dm, so it is created and connected before
    // the dialog exists.
    dm = new Tdm;
    if (!dm->ConnectDatabase(args[2])) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(args[2]));
        return 1;
    }
    SessionState.UserId = 1;
    TBelBlik meter;
    meter.SetID(11);
    meter.SetName(QStringLiteral("Блик 1"));
    // The reading 79.6 lies below the minimum of 80 written into the norm table further down.
    meter.FLastResult = 79.6f;

    int rc = 0;
    {
        // The scope destroys the dialog before dm is deleted, so the dialog never outlives the
        // database module.
        TfrmGetDataMain dialog(nullptr);
        dialog.FBeliznomer = &meter;
        dialog.InitReading();
        dialog.show();
        auto shot = [&](const char* name) {
            // Each picture waits 400 ms for layout and painting; a failed save sets exit code 1
            // but the remaining pictures are still taken.
            settle(400);
            if (!dialog.grab().save(args[1] + QLatin1Char('/') + QLatin1String(name)))
                rc = 1;
        };
        shot("getdata-0-chooser.png");
        dialog.ShowPage(1);
        dialog.frmGetDataControl->edtSilosNum->setText(QStringLiteral("3"));
        dialog.frmGetDataControl->lucMukaSortId->setCurrentIndex(0);
        dialog.frmGetDataControl->memComments->setPlainText(QStringLiteral("Проба с линии 2"));
        shot("getdata-1-control.png");
        // The second click further down undoes this one before the norm picture.
        dialog.frmGetDataControl->cbxAverage->click();
        shot("getdata-1-control-average.png");
        dialog.ShowPage(2);
        dialog.frmGetDataTechno->lucMukaSortId->setCurrentIndex(1);
        shot("getdata-2-techno.png");
        dialog.ShowPage(3);
        dialog.frmGetDataOtgruz->lucRecipientId->setCurrentIndex(1);
        shot("getdata-3-otgruz.png");

        // A norm for the control page's grade that the reading misses: the red warning.
        const QVariant grade = dialog.frmGetDataControl->lucMukaSortId->keyValue();
        dm->trnwDb.start();
        // The Firebird UPDATE OR INSERT with MATCHING updates the limits row for the grade chosen
        // on the control page or inserts it, so a repeated run does not add a duplicate; the range
        // 80 to 86 leaves the 79.6 reading below it.
        dm->Query.setSql(QStringLiteral("UPDATE OR INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN, "
                                        "BELIZNA_MAX) VALUES (%1, 80, 86) MATCHING (MUKA_SORT_ID)")
                             .arg(grade.toInt()));
        dm->Query.execute();
        dm->Query.close();
        dm->trnwDb.commit();
        dialog.frmGetDataControl->cbxAverage->click();
        dialog.ShowPage(1);
        // The warning label's text goes to stderr so it can be checked without opening the
        // picture.
        std::fprintf(stderr, "warning: %s\n", qPrintable(dialog.lblNorm->text()));
        shot("getdata-1-control-norm.png");
    }
    delete dm;
    return rc;
}
