// Pictures of the window "Динамика белизны" for a person to look at. Runs on a real display
// (for example under xvfb-run):  belchart_screenshot OUTDIR DBNAME
// The grade 11 of the demo database gets a norm, one of its readings is raised beyond the
// control limits, and the cursor is put on it from the keyboard so that its tool tip shows.
#include "support/screenshot/Screenshot.h"
#include "shell/Form1.h"
#include "shell/Navigation.h"
#include "db/datamod.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"
#include "platform/grid/DbLookupCombo.h"
#include "stats/ControlChartView.h"
#include "stats/wndBelChart.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>

using shots::settle;

namespace {

void Exec(const QString& sql)
{
    dm->trnwDb.start();
    dm->Query.setSql(sql);
    dm->Query.execute();
    dm->Query.close();
    dm->trnwDb.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: belchart_screenshot OUTDIR DBNAME\n");
        return 2;
    }
    const QString outDir = args[1];
    QTemporaryDir dir;
    if (!shots::writeSettings(dir, args[2]))
        return 1;
    shots::printMessages();

    int rc = 0;
    {
        TForm1 form(dir.filePath(QStringLiteral("verizoriviz")), {dir.filePath(QStringLiteral("verizoriviz"))});
        dm = new Tdm;
        form.move(0, 0);
        form.resize(1280, 760);
        form.show();
        form.acConnect->trigger();
        settle(300);
        Exec(QStringLiteral("UPDATE OR INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN, BELIZNA_MAX) "
                            "VALUES (11, 54, 66) MATCHING (MUKA_SORT_ID)"));
        Exec(QStringLiteral("UPDATE BL_DATA SET BELIZNA = 74.5, COMMENTS = 'после смены сита' WHERE ID = "
                            "(SELECT FIRST 1 SKIP 20 ID FROM BL_DATA WHERE MUKA_SORT_ID = 11 AND DT_DELETE IS NULL "
                            "AND PROBE_TYPE IN (0, 1) ORDER BY DT_PROBE)"));
        LastBelChartChoices.gradeId = 11;
        SelectNavItem(6);   // "Динамика белизны", as the operator opens it
        settle(500);
        auto* w = qobject_cast<TwndBelChartForm*>(form.embeddedWindow());
        if (!w) {
            std::fprintf(stderr, "no chart window embedded\n");
            return 1;
        }
        std::fprintf(stderr, "readings %d, marked %d\n", int(w->chart().readings.size()),
                     w->lstMarked->model()->rowCount());
        if (!form.grab().save(outDir + QStringLiteral("/belchart-window.png")))
            rc = 1;

        // From the keyboard: Tab to the chart, Ctrl+Right to the first marked reading.
        form.activateWindow();
        w->cbxSilos->setFocus();
        settle(100);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // the check box
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // the chart (base dates are off)
        std::fprintf(stderr, "focus after two Tabs: %s\n", qPrintable(QApplication::focusWidget()->objectName()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
        settle(400);
        std::fprintf(stderr, "cursor on %d\n", w->chtChart->currentPoint());
        // The tool tip is a window of its own: the whole screen shows it with the chart.
        if (!form.screen()->grabWindow(0).save(outDir + QStringLiteral("/belchart-cursor-tooltip.png")))
            rc = 1;
        form.acConnect->trigger();
        form.close();
    }
    delete dm;
    dm = nullptr;
    return rc;
}
