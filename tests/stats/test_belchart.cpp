// The window "Динамика белизны" on a real database (offscreen): the opening state, filters
// narrowing the points, a reading beyond the control limits marked and listed, the norm lines
// following the grade's limits, a fixed base period, the keyboard cursor with its tool tip,
// the exports, and the command line's CSV equal to the window's points.
#include "support/login/LoginFixture.h"

#include "platform/grid/DbLookupCombo.h"
#include "stats/ControlChartView.h"
#include "stats/WhitenessCsv.h"
#include "stats/wndBelChart.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

using shelltest::ShellEnv;

namespace {

struct ProcRun {
    int code;
    QString out, err;
};

ProcRun Exec(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("timed out")};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QString Ts(const QDateTime& t)
{
    return QStringLiteral("'%1'").arg(t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

// The y values of the lines of a chart with that legend name.
QList<double> LineLevels(QChart* chart, const QString& name)
{
    QList<double> levels;
    for (QAbstractSeries* s : chart->series())
        if (auto* line = qobject_cast<QLineSeries*>(s); line && s->name() == name && line->count() > 0)
            levels << line->at(0).y();
    std::sort(levels.begin(), levels.end());
    return levels;
}

} // namespace

class BelChartTest : public ::testing::Test {
protected:
    shelltest::LoginDb db;
    std::unique_ptr<ShellEnv> env;
    MessageRecorder messages;
    QDate today = QDate::currentDate();
    static constexpr int kOutlier = 500;

    void SetUp() override
    {
        db.addUser(1, QStringLiteral("Supervisor"), QString());
        db.addUser(7, QStringLiteral("Петров С.Н."), QString());
        env = std::make_unique<ShellEnv>();
        ASSERT_TRUE(dm->ConnectDatabase(db.name()));
        LastBelChartChoices = BelChartChoices{};
        db.exec("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (21, 'Высший сорт')");
        db.exec("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (22, 'Первый сорт')");
        db.exec("INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN, BELIZNA_MAX) VALUES (21, 54, 58)");
        db.exec("INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN) VALUES (22, 40)");
        // Twenty readings of the top grade a day apart, alternating 54.5 and 56.0 between silos
        // 1 and 2 and between control and shift average; 63.0 from silo 3 lies beyond the limits.
        for (int d = 20; d >= 1; --d)
            add(100 + d, QDateTime(today.addDays(-d), QTime(10, 0)), d % 2, 21, 1 + d % 2, d % 2 ? 54.5 : 56.0);
        add(kOutlier, QDateTime(today.addDays(-5), QTime(14, 0)), 0, 21, 3, 63.0, "после ремонта; вальцы");
        add(601, QDateTime(today.addDays(-3), QTime(12, 0)), 2, 21, 4, 40.0);   // technological
        add(602, QDateTime(today.addDays(-40), QTime(12, 0)), 0, 21, 1, 55.0);  // before the period
        add(603, QDateTime(today.addDays(-2), QTime(12, 0)), 0, 21, 1, 70.0);   // withdrawn below
        db.exec("UPDATE BL_DATA SET DT_DELETE = CURRENT_TIMESTAMP WHERE ID = 603");
        add(604, QDateTime(today.addDays(-2), QTime(9, 0)), 0, 22, 1, 45.0);    // the other grade
    }
    void TearDown() override { env.reset(); }

    void add(int id, const QDateTime& probe, int kind, int grade, int silo, double belizna,
             const QString& comment = QString())
    {
        db.exec(QStringLiteral("INSERT INTO BL_DATA (ID, DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, "
                               "USER_ID, BELIZNA, COMMENTS, PERIOD) VALUES (%1, %2, %2, %3, %4, %5, 7, %6, %7, 0)")
                    .arg(id).arg(Ts(probe)).arg(kind).arg(grade).arg(silo).arg(belizna)
                    .arg(comment.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(comment)));
    }

    static QList<int> ids(const TwndBelChartForm& w)
    {
        QList<int> out;
        for (const WhitenessReading& r : w.chart().readings)
            out << r.id;
        return out;
    }
    static int position(const TwndBelChartForm& w, int id) { return int(ids(w).indexOf(id)); }
};

TEST_F(BelChartTest, OpensOnTheLastThirtyDaysAndMarksTheReadingBeyondTheLimits)
{
    TwndBelChartForm w;
    EXPECT_EQ(w.dtpFrom->date(), today.addDays(-30));
    EXPECT_EQ(w.dtpTo->date(), today);
    EXPECT_EQ(w.lucMukaSort->keyValue().toInt(), 21);
    EXPECT_EQ(w.cbxProbeType->currentText(), QStringLiteral("Контрольное и среднее за смену"));
    EXPECT_EQ(w.cbxSilos->currentText(), QStringLiteral("(Все)"));
    EXPECT_FALSE(w.chkBase->isChecked());
    EXPECT_FALSE(w.dtpBaseFrom->isEnabled());

    ASSERT_EQ(w.chart().readings.size(), 21);
    EXPECT_EQ(ids(w).first(), 120);   // in sample-time order
    EXPECT_EQ(ids(w).last(), 101);
    const int out = position(w, kOutlier);
    ASSERT_GE(out, 0);
    EXPECT_TRUE(w.chart().rules.flags[std::size_t(out)] & stats::ruleBit(stats::Rule::BeyondLimits));
    QAbstractItemModel* list = w.lstMarked->model();
    ASSERT_EQ(list->rowCount(), 1);
    const auto cell = [list](int column) { return list->index(0, column).data().toString(); };
    EXPECT_EQ(cell(0), QDateTime(today.addDays(-5), QTime(14, 0)).toString("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(cell(1), QStringLiteral("63,00"));
    EXPECT_EQ(cell(2), QStringLiteral("3"));
    EXPECT_EQ(cell(3), QStringLiteral("Выше верхней контрольной границы"));

    // Worked out by hand: mean (10 × 54.5 + 10 × 56 + 63) / 21 = 55.6190; moving ranges 18 × 1.5,
    // 8.5 and 7: 42.5 / 20 = 2.125; limits 55.6190 ± 5.6525.
    EXPECT_NEAR(w.chart().limits.centre, 55.6190, 5e-5);
    EXPECT_NEAR(w.chart().limits.upper, 61.2715, 5e-5);
    EXPECT_EQ(w.summaryValue("Точек"), QStringLiteral("21"));
    EXPECT_EQ(w.summaryValue("Среднее"), QStringLiteral("55,62"));
    EXPECT_EQ(w.summaryValue("Вне нормы"), QStringLiteral("1 из 21 (4,8 %)"));
    EXPECT_EQ(w.summaryValue("Контрольные границы"), QStringLiteral("49,97 … 61,27"));
    EXPECT_EQ(w.summaryValue("Границы по"), QStringLiteral("показанным точкам"));
    EXPECT_FALSE(w.summaryValue("Cp").isEmpty());
    EXPECT_NE(w.summaryValue("Cp"), QStringLiteral("—"));

    // The norm lines stand at the grade's limits, and follow another grade's.
    QChart* ind = w.chtChart->chvIndividuals->chart();
    EXPECT_EQ(LineLevels(ind, "Норма сорта"), (QList<double>{54.0, 58.0}));
    w.lucMukaSort->setKeyValue(22);
    w.ApplyChartFilter();
    EXPECT_EQ(ids(w), QList<int>{604});
    EXPECT_EQ(LineLevels(w.chtChart->chvIndividuals->chart(), "Норма сорта"), QList<double>{40.0});
    EXPECT_EQ(w.summaryValue("Cp"), QStringLiteral("нужны обе границы нормы"));
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(BelChartTest, FiltersNarrowThePoints)
{
    TwndBelChartForm w;
    EXPECT_EQ(w.cbxSilos->count(), 4); // (Все), 1, 2, 3: the technological reading's silo 4 is not shown
    struct Case {
        const char* what;
        std::function<void()> set;
        int count;
        QList<int> includes, excludes;
    };
    const Case cases[] = {
        {"silo 3", [&] { w.cbxSilos->setCurrentIndex(w.cbxSilos->findText("3")); }, 1, {kOutlier}, {101}},
        {"silo 1", [&] { w.cbxSilos->setCurrentIndex(w.cbxSilos->findText("1")); }, 10, {102, 120}, {kOutlier}},
        {"control only", [&] { w.cbxSilos->setCurrentIndex(0); w.cbxProbeType->setCurrentIndex(1); }, 11,
         {kOutlier, 102}, {101}},
        {"technological", [&] { w.cbxProbeType->setCurrentIndex(3); }, 1, {601}, {kOutlier}},
        {"every kind", [&] { w.cbxProbeType->setCurrentIndex(5); }, 22, {601, kOutlier}, {602, 603, 604}},
        {"last ten days", [&] { w.cbxProbeType->setCurrentIndex(0); w.dtpFrom->setDate(today.addDays(-10)); }, 11,
         {kOutlier, 110, 101}, {111}},
        {"sixty days", [&] { w.dtpFrom->setDate(today.addDays(-60)); }, 22, {602}, {603}},
    };
    for (const Case& c : cases) {
        c.set();
        QCoreApplication::processEvents(); // the changes apply on the next turn, once
        const QList<int> got = ids(w);
        EXPECT_EQ(got.size(), c.count) << c.what;
        for (int id : c.includes)
            EXPECT_TRUE(got.contains(id)) << c.what << " lacks " << id;
        for (int id : c.excludes)
            EXPECT_FALSE(got.contains(id)) << c.what << " has " << id;
    }
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'|').toStdString();
}

// Limits fixed over a base period judge the shown readings: over the ten quiet days before the
// outlier they are narrow, so the outlier and its neighbours' runs are judged against them.
TEST_F(BelChartTest, LimitsOverAFixedBasePeriod)
{
    auto w = std::make_unique<TwndBelChartForm>();
    QTest::mouseClick(w->chkBase, Qt::LeftButton);
    EXPECT_TRUE(w->dtpBaseFrom->isEnabled());
    EXPECT_EQ(w->dtpBaseFrom->date(), w->dtpFrom->date()); // fixing starts from the period shown
    w->dtpBaseFrom->setDate(today.addDays(-20));
    w->dtpBaseTo->setDate(today.addDays(-11));
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->chart().base.has_value());
    EXPECT_EQ(w->chart().baseCount, 10);
    // Ten readings 54.5/56 alternating: centre 55.25, moving range 1.5, limits 55.25 ± 3.99.
    EXPECT_NEAR(w->chart().limits.centre, 55.25, 5e-5);
    EXPECT_NEAR(w->chart().limits.upper, 59.24, 5e-5);
    EXPECT_EQ(w->chart().readings.size(), 21);
    EXPECT_EQ(w->summaryValue("Границы по"),
              QStringLiteral("периоду %1 – %2 (точек: 10)")
                  .arg(today.addDays(-20).toString("dd.MM.yyyy"), today.addDays(-11).toString("dd.MM.yyyy")));
    EXPECT_EQ(LineLevels(w->chtChart->chvIndividuals->chart(), "Средняя линия"), QList<double>{55.25});

    // The fixed period is kept for the run.
    w.reset();
    TwndBelChartForm again;
    EXPECT_TRUE(again.chkBase->isChecked());
    EXPECT_EQ(again.dtpBaseFrom->date(), today.addDays(-20));
    EXPECT_EQ(again.chart().baseCount, 10);
}

TEST_F(BelChartTest, KeyboardCursorWithToolTipAndTabOrder)
{
    TwndBelChartForm w;
    w.resize(1100, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Tab from the period reaches every filter, then the chart and the list.
    w.dtpFrom->setFocus();
    QList<QWidget*> order;
    for (QWidget* f = w.dtpFrom; order.size() < 10; f = f->nextInFocusChain())
        if (f->focusPolicy() & Qt::TabFocus && f->isVisibleTo(&w) && f->isEnabled() && w.isAncestorOf(f))
            order << f;
    const QList<QWidget*> expected{w.dtpFrom, w.dtpTo, w.lucMukaSort, w.cbxProbeType, w.cbxSilos,
                                   w.chkBase, w.chtChart, w.lstMarked};
    for (int i = 0; i + 1 < expected.size(); ++i)
        EXPECT_LT(order.indexOf(expected[i]), order.indexOf(expected[i + 1])) << i;

    w.chtChart->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.chtChart->currentPoint(), 20); // focus puts the cursor on the last reading
    QTest::keyClick(w.chtChart, Qt::Key_Home);
    EXPECT_EQ(w.chtChart->currentPoint(), 0);
    QTest::keyClick(w.chtChart, Qt::Key_Right);
    EXPECT_EQ(w.chtChart->currentPoint(), 1);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Петров С.Н."))) << QToolTip::text().toStdString();
    QTest::keyClick(w.chtChart, Qt::Key_Right, Qt::ControlModifier); // to the next marked reading
    const int out = position(w, kOutlier);
    EXPECT_EQ(w.chtChart->currentPoint(), out);
    const QString tip = QToolTip::text();
    EXPECT_TRUE(tip.contains(QStringLiteral("Белизна: 63,00"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Силос: 3"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Комментарий: после ремонта; вальцы"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Выше верхней контрольной границы"))) << tip.toStdString();
    EXPECT_EQ(w.lstMarked->currentIndex().row(), 0); // the list follows
    // And the cursor follows the list: Enter on its row takes it back there.
    QTest::keyClick(w.chtChart, Qt::Key_Home);
    w.lstMarked->setFocus();
    QTest::keyClick(w.lstMarked, Qt::Key_Return);
    EXPECT_EQ(w.chtChart->currentPoint(), out);
    w.chtChart->setFocus();
    // The mouse over the drawn point finds the same reading.
    EXPECT_EQ(w.chtChart->pointAt(w.chtChart->pointPosition(out)), out);

    // F5 reads again and keeps the cursor on its reading.
    db.exec("UPDATE BL_DATA SET BELIZNA = 55 WHERE ID = 120");
    QTest::keyClick(w.chtChart, Qt::Key_F5);
    EXPECT_EQ(w.chart().readings.first().belizna, 55.0);
    EXPECT_EQ(w.chtChart->currentPoint(), position(w, kOutlier));
    QTest::keyClick(w.chtChart, Qt::Key_End);
    EXPECT_EQ(w.chtChart->currentPoint(), 20);
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'|').toStdString();
}

// PNG, PDF and CSV from the window, a print to a PDF printer, a folder that cannot be written,
// and the command line's CSV for the same filter equal to the window's.
TEST_F(BelChartTest, ExportsAndTheCommandLineGiveTheSamePoints)
{
    QTemporaryDir dir;
    TwndBelChartForm w;
    ASSERT_TRUE(w.exportTo("png", dir.filePath("chart.png")));
    const QImage png(dir.filePath("chart.png"));
    EXPECT_EQ(png.size(), QSize(1600, 1000));
    ASSERT_TRUE(w.exportTo("pdf", dir.filePath("chart.pdf")));
    const ProcRun text = Exec("pdftotext", {"-layout", dir.filePath("chart.pdf"), "-"});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Динамика белизны: «Высший сорт»"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Вне нормы: 1 из 21"))) << text.out.toStdString();
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("printed.pdf"));
        ASSERT_TRUE(w.printTo(printer));
    }
    EXPECT_TRUE(Exec("pdftotext", {dir.filePath("printed.pdf"), "-"}).out.contains(QStringLiteral("Отмечено точек: 1")));

    ASSERT_TRUE(w.exportTo("csv", dir.filePath("window.csv")));
    QFile csv(dir.filePath("window.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray windowCsv = csv.readAll();
    EXPECT_EQ(windowCsv, QByteArray("\xEF\xBB\xBF") + WhitenessCsvText(w.chart()).toUtf8());
    const QList<QByteArray> lines = windowCsv.split('\n');
    EXPECT_EQ(lines.size(), 1 + 21 + 1); // heading, readings, the empty rest after the last line end
    // A comment holding the separator is quoted.
    EXPECT_TRUE(windowCsv.contains(QStringLiteral(";\"после ремонта; вальцы\";").toUtf8()));

    EXPECT_FALSE(w.exportTo("png", dir.filePath("no/such/folder/chart.png")));
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("Не удалось записать файл"))) << messages.last().text.toStdString();
    messages.clear();

    // The command line, on the same database, with the window's filter; the window and the
    // test let the file go first, since the embedded engine takes it for one process.
    w.hide();
    dm->db.close();
    db.release();
    const ProcRun cli = Exec(QStringLiteral(VZ_ADMIN_EXE),
                             {"chart", db.name(), "--from", w.dtpFrom->date().toString("dd.MM.yyyy") + " 00:00:00",
                              "--to", w.dtpTo->date().toString("dd.MM.yyyy") + " 23:59:59", "--grade", "21",
                              "--format", "csv", "-o", dir.filePath("cli.csv")});
    ASSERT_EQ(cli.code, 0) << cli.err.toStdString();
    EXPECT_TRUE(cli.out.contains(QStringLiteral("точек 21, отмечено 1"))) << cli.out.toStdString();
    QFile fromCli(dir.filePath("cli.csv"));
    ASSERT_TRUE(fromCli.open(QIODevice::ReadOnly));
    EXPECT_EQ(fromCli.readAll(), windowCsv);
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'|').toStdString();
}
