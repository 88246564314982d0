// The report window against a real database: the opening state, each filter condition alone
// and together, the silo box clean-up, sort marks (kind by number, Ctrl multi-sort), the "№"
// column and footer, rows that are never listed, "Обновить" keeping the row, and "Печать"
// through the preview with the shipped template.
#include "support/login/LoginFixture.h"

#include "common/globals.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbLookupCombo.h"
#include "platform/report/preview/ReportPreview.h"
#include "reports/wndRep1.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTimeEdit>

using shelltest::ShellEnv;

namespace {

// Quotes a date-time as a SQL literal in day.month.year hour:minute:second form, so that eight
// o'clock today becomes a quoted literal ending in 08:00:00.
QString Ts(const QDateTime& t)
{
    return QStringLiteral("'%1'").arg(t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

} // namespace

// Each test gets its own database: two users, two grades, one recipient, one meter, and ten
// BL_DATA rows chosen so every filter condition keeps a different subset.
class Rep1Test : public ::testing::Test {
protected:
    shelltest::LoginDb db;
    std::unique_ptr<ShellEnv> env;
    MessageRecorder messages;
    QDate today = QDate::currentDate();

    void SetUp() override
    {
        db.addUser(1, QStringLiteral("Supervisor"), QString());
        db.addUser(7, QStringLiteral("Оператор"), QStringLiteral("x"));
        // The shell environment is built before the connection, because dm is reached through it
        // here.
        env = std::make_unique<ShellEnv>();
        ASSERT_TRUE(dm->ConnectDatabase(db.name()));
        db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (21, 'Высший')"));
        db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (22, 'Первый')"));
        // The recipient name holds both double quotes and an apostrophe, doubled for SQL, so the
        // print test can check how the text is escaped in each place.
        db.exec(QStringLiteral("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (31, 'ООО \"Хлеб\" O''Brien')"));
        db.exec(QStringLiteral("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (41, 'Блик 1')"));
        const auto at = [&](int h, int m) { return QDateTime(today, QTime(h, m)); };
        // Rows 101–105 and 110 fall inside today with kinds 0, 3, 1, 2, 5, 0, and together with
        // 106 they form the seven rows every test expects by default.
        add(101, at(8, 0), 0, 21, 1, 1, 1, 80.5);
        add(102, at(9, 0), 3, 22, 2, 31, 7, 70.25);
        add(103, at(10, 0), 1, 21, 3, 1, 7, 60);
        add(104, at(11, 0), 2, 22, 1, 1, 1, 65);
        add(105, at(12, 0), 5, 21, 1, 1, 1, 50);
        add(106, QDateTime(today.addDays(1), QTime(0, 0)), 0, 22, 12, 31, 7, 75);   // both days
        // One second before today starts, so it is kept out of the default range and is the only
        // row of the "yesterday" case.
        add(107, QDateTime(today.addDays(-1), QTime(23, 59, 59)), 0, 21, 1, 1, 1, 70);
        add(108, at(13, 0), 0, 21, 1, QVariant(), 1, 70);      // no recipient: never listed
        add(109, at(14, 0), 0, 21, 1, 1, 1, 70);
        // Row 109 matches every default condition, so only the deletion mark keeps it out of the
        // list.
        db.exec(QStringLiteral("UPDATE BL_DATA SET DT_DELETE = CURRENT_TIMESTAMP WHERE ID = 109"));
        // A negative silo number, so the silo filter is shown to pass the sign through.
        add(110, at(15, 0), 0, 21, -3, 1, 1, 71);
    }
    void TearDown() override { env.reset(); }

    // Inserts one reading with the probe time ten minutes before DT. The meter is always 41, the
    // comment is "к" plus the id, and a null recipient is written as SQL NULL rather than as an
    // empty value.
    void add(int id, const QDateTime& dt, int kind, int grade, int silo, const QVariant& recipient, int user,
             double belizna)
    {
        db.exec(QStringLiteral("INSERT INTO BL_DATA (ID, DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, "
                               "RECIPIENT_ID, USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES "
                               "(%1, %2, %3, %4, %5, %6, %7, %8, 41, %9, 'к %1', 0)")
                    .arg(id).arg(Ts(dt), Ts(dt.addSecs(-600))).arg(kind).arg(grade).arg(silo)
                    .arg(recipient.isNull() ? QStringLiteral("NULL") : recipient.toString())
                    .arg(user).arg(belizna));
    }

    // Lists the report's IDs in the dataset's own row order, or returns an empty list when the
    // query is not open, as it is after a failed query.
    static QList<int> ids()
    {
        QList<int> out;
        if (!dm->dsReport1.isOpen())
            return out;
        for (int r = 0; r < dm->dsReport1.rowCount(); ++r)
            out << dm->dsReport1.value(r, QStringLiteral("ID")).toInt();
        return out;
    }
    static QSet<int> idSet() { const QList<int> l = ids(); return QSet<int>(l.begin(), l.end()); }
    // Reads the grid's displayed text, not the dataset field, so computed columns such as "№" and
    // the kind's text can be checked.
    static QString cell(TwndRep1Form& w, int row, int column)
    {
        return w.grdReport->model()->index(row, column).data().toString();
    }
};

TEST_F(Rep1Test, OpensOnTodayWithEveryFilterOpen)
{
    TwndRep1Form w;
    EXPECT_EQ(w.dtpBegDate->date(), today);
    EXPECT_EQ(w.dtpBegTime->time(), QTime(0, 0));
    EXPECT_EQ(w.dtpEndDate->date(), today.addDays(1));
    EXPECT_EQ(w.dtpEndTime->time(), QTime(0, 0));
    EXPECT_EQ(w.cbxProbeType->currentText(), QStringLiteral("(Все)"));
    // All three lookups must start with no key, since the null key is what leaves their condition
    // out of the query.
    for (DbLookupCombo* c : {w.lucMukaSort, w.lucRecipient, w.lucUser}) {
        EXPECT_EQ(c->currentText(), QStringLiteral("(Все)"));
        EXPECT_TRUE(c->keyValue().isNull());
    }
    EXPECT_TRUE(w.edtSilosNum->text().isEmpty());
    EXPECT_TRUE(w.grdReport->isReadOnly());
    EXPECT_EQ(idSet(), (QSet<int>{101, 102, 103, 104, 105, 106, 110}));
    // Footer column 0 shows the row count of the listed rows.
    EXPECT_EQ(w.grdReport->footerText(0), QStringLiteral("7"));
    EXPECT_TRUE(dm->dsReport1.selectSql().join(u'\n').contains(
        QStringLiteral("/*Filter*/ and (d.dt >= '%1 00:00:00')").arg(today.toString(QStringLiteral("dd.MM.yyyy")))));
    // Kind 5 is listed under "(Все)" with its text.
    const int row = int(ids().indexOf(105));
    EXPECT_EQ(cell(w, row, 3), QStringLiteral("Выбой"));
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'|').toStdString();
}

// The cases share one window, so after each one every control is put back and the default seven
// rows are checked, which stops any condition from leaking into the next case.
TEST_F(Rep1Test, EachConditionAloneAndTogether)
{
    TwndRep1Form w;
    struct Case {
        const char* name;
        std::function<void(TwndRep1Form&)> set;
        QSet<int> expected;
    };
    const Case cases[] = {
        {"control", [](TwndRep1Form& f) { f.cbxProbeType->setCurrentIndex(1); }, {101, 106, 110}},
        {"shipment", [](TwndRep1Form& f) { f.cbxProbeType->setCurrentIndex(4); }, {102}},
        {"grade", [](TwndRep1Form& f) { f.lucMukaSort->setKeyValue(22); }, {102, 104, 106}},
        {"recipient", [](TwndRep1Form& f) { f.lucRecipient->setKeyValue(31); }, {102, 106}},
        {"user", [](TwndRep1Form& f) { f.lucUser->setKeyValue(7); }, {102, 103, 106}},
        {"silo", [](TwndRep1Form& f) { f.edtSilosNum->setText(QStringLiteral("1")); }, {101, 104, 105}},
        {"negative silo", [](TwndRep1Form& f) { f.edtSilosNum->setText(QStringLiteral("-3")); }, {110}},
        {"yesterday", [this](TwndRep1Form& f) {
             f.dtpBegDate->setDate(today.addDays(-1));
             f.dtpEndDate->setDate(today);
         }, {107}},
        {"together", [](TwndRep1Form& f) {
             f.cbxProbeType->setCurrentIndex(1);
             f.lucMukaSort->setKeyValue(22);
             f.lucRecipient->setKeyValue(31);
             f.lucUser->setKeyValue(7);
             f.edtSilosNum->setText(QStringLiteral("12"));
         }, {106}},
        {"end before start", [this](TwndRep1Form& f) { f.dtpEndDate->setDate(today.addDays(-1)); }, {}},
    };
    for (const Case& c : cases) {
        c.set(w);
        EXPECT_EQ(idSet(), c.expected) << c.name;
        EXPECT_EQ(w.grdReport->footerText(0), QString::number(c.expected.size())) << c.name;
        // Back to "(Все)" everywhere: the conditions go away again.
        w.cbxProbeType->setCurrentIndex(0);
        for (DbLookupCombo* l : {w.lucMukaSort, w.lucRecipient, w.lucUser})
            l->setKeyValue(QVariant());
        w.edtSilosNum->clear();
        // Puts the date and time range back to today's default.
        w.btnTodayClick();
        EXPECT_EQ(idSet().size(), 7) << c.name;
    }
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'|').toStdString();
}

// Pasted text goes through setText and typed text through key clicks, so both ways into the box
// are cleaned. Leading zeros and a plus sign are dropped, and input that is not an int, including
// one beyond the int range, leaves the box empty.
TEST_F(Rep1Test, SiloBoxCleanUp)
{
    TwndRep1Form w;
    struct Case { QString typed; bool paste; QString shown; };
    const Case cases[] = {
        {QStringLiteral("007"), true, QStringLiteral("7")},
        {QStringLiteral("+5"), true, QStringLiteral("5")},
        {QStringLiteral("-3"), true, QStringLiteral("-3")},
        {QStringLiteral("12a"), false, QString()},
        {QStringLiteral("-"), false, QString()},
        {QStringLiteral("abc"), true, QString()},
        {QStringLiteral("99999999999"), true, QString()},
    };
    for (const Case& c : cases) {
        w.edtSilosNum->clear();
        if (c.paste)
            w.edtSilosNum->setText(c.typed);
        else
            QTest::keyClicks(w.edtSilosNum, c.typed);
        EXPECT_EQ(w.edtSilosNum->text(), c.shown) << c.typed.toStdString();
        // The query must carry a silo condition exactly when the box shows a number.
        const bool filtered = dm->dsReport1.selectSql().join(u'\n').contains(QStringLiteral("SILOS_NUM ="));
        EXPECT_EQ(filtered, !c.shown.isEmpty()) << c.typed.toStdString();
    }
}

TEST_F(Rep1Test, SortMarksOrderTheQueryAndNumberFollowsTheShownOrder)
{
    TwndRep1Form w;
    // "Тип измерения" sorts by the stored number, not by the text ("Выбой" would come first).
    w.grdReport->titleClick(3, false);
    QList<int> kinds;
    for (int r = 0; r < dm->dsReport1.rowCount(); ++r)
        kinds << dm->dsReport1.value(r, QStringLiteral("PROBE_TYPE")).toInt();
    EXPECT_EQ(kinds, (QList<int>{0, 0, 0, 1, 2, 3, 5}));
    EXPECT_EQ(cell(w, 6, 3), QStringLiteral("Выбой"));
    // "№" counts displayed rows 1..7 whatever the order, so it follows the sort rather than the
    // ID.
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(cell(w, r, 0), QString::number(r + 1));

    // A filter change keeps the order.
    w.cbxProbeType->setCurrentIndex(0);
    w.lucUser->setKeyValue(1);
    // The ORDER BY is the query's last line, so comparing that line checks the whole ordering.
    EXPECT_EQ(dm->dsReport1.selectSql().last(), QStringLiteral("ORDER BY D.PROBE_TYPE"));
    w.lucUser->setKeyValue(QVariant());

    // Ctrl: grade (text: first mark descending) then silo; applied when Ctrl is released.
    w.grdReport->titleClick(4, true);
    // With Ctrl held, the marks collect and the query is left as it was until the key is released.
    w.grdReport->titleClick(5, true);
    EXPECT_EQ(dm->dsReport1.selectSql().last(), QStringLiteral("ORDER BY D.PROBE_TYPE"));
    QTest::keyRelease(w.grdReport, Qt::Key_Control);
    EXPECT_EQ(dm->dsReport1.selectSql().last(), QStringLiteral("ORDER BY D.PROBE_TYPE, m.name DESC, D.SILOS_NUM"));
    // Kind 0 rows order as 106 (grade 22, "Первый"), then 110 (silo -3), then 101 (silo 1). The
    // other kinds have one row each: 103, 104, 102, 105.
    EXPECT_EQ(ids(), (QList<int>{106, 110, 101, 103, 104, 102, 105}));   // "Первый" before "Высший"
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(cell(w, r, 0), QString::number(r + 1));

    // A plain click starts over with that column alone.
    w.grdReport->titleClick(1, false);
    // Column 1 maps to the probe time, and row 101's 07:50 is the earliest today.
    EXPECT_EQ(dm->dsReport1.selectSql().last(), QStringLiteral("ORDER BY D.DT_PROBE"));
    EXPECT_EQ(ids().first(), 101);
}

TEST_F(Rep1Test, ANewWindowHasNoMarksButKeepsTheLastOrder)
{
    {
        TwndRep1Form w;
        w.grdReport->titleClick(3, false);
        w.grdReport->titleClick(3, false);   // flipped: descending
    }
    // Destroying the window closes the shared report dataset.
    EXPECT_FALSE(dm->dsReport1.isOpen());
    TwndRep1Form again;
    EXPECT_TRUE(again.grdReport->sortMarks().isEmpty());
    // The ordering survives on dm, so the new window opens descending by kind with kind 5 first,
    // though its grid shows no marks.
    EXPECT_EQ(dm->dsReport1.selectSql().last(), QStringLiteral("ORDER BY D.PROBE_TYPE DESC"));
    EXPECT_EQ(dm->dsReport1.value(0, QStringLiteral("PROBE_TYPE")).toInt(), 5);
}

TEST_F(Rep1Test, RefreshKeepsTheRowAndShowsNewOnes)
{
    TwndRep1Form w;
    const int row = int(ids().indexOf(103));
    ASSERT_GE(row, 0);
    dm->dsReport1.setCurrentRow(row);
    // Row 111 at 07:00 lies inside today's range, so a refresh must bring the count to eight.
    add(111, QDateTime(today, QTime(7, 0)), 0, 21, 4, 1, 1, 66);
    w.acRefreshExecute();
    EXPECT_EQ(idSet().size(), 8);
    // The refresh re-finds the current row by ID, not by position, since row 111 may sit ahead of
    // 103.
    EXPECT_EQ(dm->dsReport1.value(QStringLiteral("ID")).toInt(), 103);
    // A row no longer listed: the first row is current.
    db.exec(QStringLiteral("UPDATE BL_DATA SET DT_DELETE = CURRENT_TIMESTAMP WHERE ID = 103"));
    w.acRefreshExecute();
    // When the former current ID is gone, the first row becomes current.
    EXPECT_EQ(dm->dsReport1.currentRow(), 0);
}

TEST_F(Rep1Test, PrintShowsTheReportOfTheGridWithTheFilterTexts)
{
    QDir().mkpath(ReportsPath());
    // The report is read from ReportsPath under the name Report1.fr3, so the shipped template is
    // copied there first.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VZ_REPORT1_FR3), ReportsPath() + QStringLiteral("Report1.fr3")));
    TwndRep1Form w;
    w.lucRecipient->setKeyValue(31);
    // Column 7 is the operator. Both rows for recipient 31 belong to user 7, so the printed cells
    // are the same either way.
    w.grdReport->titleClick(8 - 1, false);   // by operator, descending (a text column)
    const QList<int> shown = ids();
    ASSERT_EQ(shown.size(), 2);

    QStringList title, firstCells;
    int pages = 0;
    QString reportTitle, windowTitle;
    // The preview is modal, so its checks run from inside its loop, and reject() closes it so that
    // actPrintExecute returns.
    shelltest::WhenModal<report::ReportPreview>([&](report::ReportPreview* p) {
        EXPECT_TRUE(p->waitForPrepared(20000));
        const report::PreparedReport& r = p->preparedReport();
        pages = r.pageCount();
        reportTitle = r.title;   // what every export from the preview carries
        windowTitle = p->windowTitle();
        // Only the first page's bands are read, and the test expects a single page.
        for (const report::PreparedBand& b : r.pages.value(0).bands) {
            for (const report::PreparedText& t : b.texts) {
                if (b.type == report::Band::ReportTitle)
                    title << t.text;
                if (b.type == report::Band::MasterData && t.column == 7)
                    firstCells << t.text;
            }
        }
        p->reject();
    });
    w.actPrintExecute();
    EXPECT_EQ(pages, 1);
    // The report's own title, the one `verizoriviz-admin report` gives its files too.
    EXPECT_EQ(reportTitle, QStringLiteral("Отчёт по работе белизномеров"));
    EXPECT_EQ(windowTitle, reportTitle);
    EXPECT_TRUE(title.contains(QStringLiteral("Тип измерения: (Все). Получатель: ООО \"Хлеб\" O'Brien."))) << title.join(u'|').toStdString();
    // An empty silo box prints as nothing between the label and the full stop.
    EXPECT_TRUE(title.contains(QStringLiteral("Номер силоса: .")));
    EXPECT_TRUE(title.contains(QStringLiteral("стр. 1 из 1"), Qt::CaseSensitive) || title.join(u'\n').contains(QStringLiteral("стр. 1 из 1")));
    EXPECT_EQ(firstCells, (QStringList{QStringLiteral("Оператор"), QStringLiteral("Оператор")}));
    // The report variable holds the recipient as a quoted expression with the apostrophe doubled,
    // while the printed title shows the plain name.
    EXPECT_EQ(dm->frxReport.variable(QStringLiteral("Recipient")), QStringLiteral("'ООО \"Хлеб\" O''Brien'"));
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(Rep1Test, PrintWithoutTemplateShowsTheEmptyReportQuietlyAndAMalformedOneSaysWhere)
{
    TwndRep1Form w;
    int bands = -1;
    shelltest::WhenModal<report::ReportPreview>([&](report::ReportPreview* p) {
        EXPECT_TRUE(p->waitForPrepared(20000));
        bands = p->preparedReport().pages.value(0).bands.size();
        p->reject();
    });
    w.actPrintExecute();
    // With no template the preview still opens, with no bands and no message.
    EXPECT_EQ(bands, 0);
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'|').toStdString();

    QDir().mkpath(ReportsPath());
    QFile f(ReportsPath() + QStringLiteral("Report1.fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report>\n<band type=\"MasterData\" height=\"x\"/>\n</report>\n");
    f.close();
    shelltest::WhenModal<report::ReportPreview>([&](report::ReportPreview* p) {
        EXPECT_TRUE(p->waitForPrepared(20000));
        bands = p->preparedReport().pages.value(0).bands.size();
        p->reject();
    });
    w.actPrintExecute();
    EXPECT_EQ(bands, 0);
    // The malformed template gives exactly one error message, and the preview still opens empty.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("Report1.fr3, строка 2"))) << messages.last().text.toStdString();
}

TEST_F(Rep1Test, QueryErrorLeavesTheGridEmptyAndTheNextChangeTriesAgain)
{
    TwndRep1Form w;
    dm->dsReport1.close();
    // With the connection closed, the next filter change makes the query fail.
    dm->db.close();   // the server went away
    w.cbxProbeType->setCurrentIndex(1);
    EXPECT_FALSE(dm->dsReport1.isOpen());
    // A failed query leaves the dataset closed and the footer at 0, with one error message shown.
    EXPECT_EQ(w.grdReport->footerText(0), QStringLiteral("0"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_FALSE(messages.last().text.isEmpty());
    ASSERT_TRUE(dm->ConnectDatabase(db.name()));
    // No retry button is needed: the next filter change after reconnecting reopens the query with
    // the default seven rows.
    w.cbxProbeType->setCurrentIndex(0);
    EXPECT_EQ(idSet().size(), 7);
}
