// The measurement dialog against a real database: the row each page files, the checks and their
// messages, the shift-average question, what the pages keep and reset, and a failed write.
#include "support/getdata/GetDataFixture.h"

#include "common/globals.h"
#include "instrument/Beliznomer.h"
#include "platform/grid/DbLookupCombo.h"
#include "measure/wndGetDataMain.h"
#include "measure/wndGetDataPages.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <cmath>

using namespace measuretest;
using shelltest::ShellEnv;

// Fixture for every test below: a fresh database per test, a recorder that captures each message
// box instead of showing it, one meter object, and a dialog that SetUp creates, shows and primes
// with a first reading of 54.25. Members are built in declaration order, so the database exists
// before SetUp connects the global data module to it.
class GetDataTest : public ::testing::Test {
protected:
    GetDataDb data;
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;
    // The dialog keeps a raw pointer to this meter through FBeliznomer, so the meter has to
    // outlive the dialog; TearDown destroys the dialog first.
    TBelBlik meter;
    std::unique_ptr<TfrmGetDataMain> dialog;

    void SetUp() override
    {
        // ASSERT in SetUp ends SetUp on a failed connect, and gtest then skips the test body, so
        // no test runs against an unconnected data module.
        ASSERT_TRUE(dm->ConnectDatabase(data.db.name()));
        // The grade names seeded here come back in the norm warnings, and typing their first
        // letter picks them in the lookup list.
        data.db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (%1, 'Высший')").arg(GradeHigh));
        data.db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (%1, 'Первый')").arg(GradeFirst));
        // The recipient lookup is expected to list this recipient next to one it brings itself, so
        // its count is 2.
        data.db.exec(QStringLiteral("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (%1, 'Хлебозавод №2')").arg(Recipient));
        data.db.exec(QStringLiteral("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (%1, 'Блик лаборатории')").arg(MeterId));
        // Every filed row is expected to carry this operator id in its user column.
        SessionState.UserId = OperatorId;
        // Two shifts, starting at 08:00 and 20:00, in the global shift table; TearDown assigns a
        // default table back so no other test sees them.
        ShiftTable.Count = 2;
        ShiftTable.Start[0] = QTime(8, 0);
        ShiftTable.Start[1] = QTime(20, 0);
        meter.SetID(MeterId);
        meter.SetName(QStringLiteral("Блик лаборатории"));
        dialog = std::make_unique<TfrmGetDataMain>(nullptr);
        dialog->show();
        // The dialog only gets its meter and a value through reading(), so the first reading is
        // needed before any test touches it.
        reading(54.25f);
    }
    void TearDown() override
    {
        // The dialog goes before the shell environment and the shift table are reset, so it is
        // never alive without them.
        dialog.reset();
        env.reset();
        ShiftTable = TShiftTable();
    }

    // A new reading, as the port service hands it over.
    void reading(float value)
    {
        // FLastResult is the value the dialog shows and files; each call restarts the dialog on
        // the chooser (FPageKind 0), as the cancel test checks.
        meter.FLastResult = value;
        dialog->FBeliznomer = &meter;
        dialog->InitReading();
        // Ok and Cancel hide the dialog, so a reading after either has to show it again before its
        // widgets count as visible.
        if (!dialog->isVisible())
            dialog->show();
    }
    // Picks a lookup entry by its key id, as a mouse choice would.
    void choose(DbLookupCombo* box, int id) { box->setKeyValue(id); }
};

TEST_F(GetDataTest, ChooserAndPages)
{
    EXPECT_EQ(dialog->windowTitle(), "Verizoriviz");
    EXPECT_EQ(dialog->lblBeliznomer->text(), "Белизномер - Блик лаборатории");
    // Page kinds as these tests drive them: 0 is the chooser, 1 the control page, 2 the
    // technological page and 3 the shipment page.
    EXPECT_EQ(dialog->FPageKind, 0);
    EXPECT_TRUE(dialog->frmGetDataFirst->isVisible());
    // On the chooser only Cancel is offered: there is nothing to file yet and nowhere to go back
    // to.
    EXPECT_FALSE(dialog->btnOk->isVisible());
    EXPECT_FALSE(dialog->btnBack->isVisible());
    EXPECT_TRUE(dialog->btnCancel->isVisible());

    // Enter on the focused kind button opens its page.
    dialog->activateWindow();
    // The window must be active for the key event to reach the focused button.
    dialog->frmGetDataFirst->btnTechnolog->setFocus();
    QTest::keyClick(dialog->frmGetDataFirst->btnTechnolog, Qt::Key_Return);
    EXPECT_EQ(dialog->FPageKind, 2);
    EXPECT_TRUE(dialog->frmGetDataTechno->isVisible());
    EXPECT_FALSE(dialog->frmGetDataFirst->isVisible());
    EXPECT_TRUE(dialog->btnOk->isVisible());
    EXPECT_TRUE(dialog->btnBack->isVisible());
    dialog->btnBack->click();
    EXPECT_EQ(dialog->FPageKind, 0);
    dialog->frmGetDataFirst->btnOtgruz->click();
    EXPECT_EQ(dialog->FPageKind, 3);
    EXPECT_EQ(dialog->frmGetDataOtgruz->lucRecipientId->count(), 2);   // built-in one and ours

    // The lookup list is searched by typing.
    DbLookupCombo* grade = dialog->frmGetDataOtgruz->lucMukaSortId;
    // Two grades are seeded; typing "П" is expected to move to the entry whose name starts with
    // it, "Первый", that is GradeFirst.
    ASSERT_EQ(grade->count(), 2);
    grade->setFocus();
    QTest::sendKeyEvent(QTest::Click, grade, Qt::Key_unknown, QStringLiteral("П"), Qt::NoModifier);
    EXPECT_EQ(grade->keyValue().toInt(), GradeFirst);

    // Escape cancels without writing.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // Escape rejects the dialog, and the empty row list and message list show that nothing was
    // written and nothing asked.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(data.rows().isEmpty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(GetDataTest, EachPageFilesExactlyItsRow)
{
    // One case per row to file: the page to show, whether the shift-average box is ticked, the
    // probe kind expected in the row, and the stored silo and recipient.
    struct Case {
        int page;
        bool average;
        int kind;
        int silos;           // as it is stored
        int recipient;
        // A shift-average row is expected to store the sample date at 00:00 instead of the time
        // entered.
        bool midnight;
    };
    // The technological page has no silo field and is expected to store 0; the pages without a
    // recipient chooser are expected to store recipient 1.
    const Case cases[] = {
        {1, false, pkControl, 5, 1, false},
        {1, true, pkShiftAverage, 5, 1, true},
        {2, false, pkTechno, 0, 1, false},
        {3, false, pkOtgruz, 5, Recipient, false},
    };
    // A sample date of yesterday keeps the sample moment apart from the filing moment, so the test
    // can tell which of the two the period and the DT column follow.
    const QDate sampleDate = QDate::currentDate().addDays(-1);
    const QTime sampleTime(13, 45, 10);
    // Raised by 1 per case (40.5, 41.5, 42.5, 43.5); each is exact in a float, so the double
    // comparison of the stored value holds, and each row is told apart by its value too.
    float value = 40.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        reading(value);
        dialog->ShowPage(c.page);
        // The three pages share the TfrmGetDataKindPage base, which gives each of them the date,
        // time, grade and comment fields used below.
        auto* page = c.page == 1 ? static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataControl)
            : c.page == 2 ? static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataTechno)
                          : static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataOtgruz);
        page->dtpDate->setDate(sampleDate);
        page->dtpTime->setTime(sampleTime);
        choose(page->lucMukaSortId, GradeFirst);
        page->memComments->setPlainText(QStringLiteral("проба %1").arg(c.kind));
        if (c.page == 1) {
            dialog->frmGetDataControl->edtSilosNum->setText(QStringLiteral("5"));
            if (c.average)
                dialog->frmGetDataControl->cbxAverage->click();
        }
        if (c.page == 3) {
            // A leading space and a plus sign are accepted: " +5" is expected to file silo 5.
            dialog->frmGetDataOtgruz->edtSilosNum->setText(QStringLiteral(" +5"));
            choose(dialog->frmGetDataOtgruz->lucRecipientId, Recipient);
        }
        // A one-second margin on each side of the filing moment checked below.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // The period is computed from the clock just before Ok, so it is the filing shift that the
        // row must carry.
        const int period = PeriodCode(QDateTime::currentDateTime());
        dialog->btnOk->click();
        EXPECT_FALSE(dialog->isVisible()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);

        // Filtered by probe kind, so each case checks only the row it filed while the earlier rows
        // stay in the table.
        const QList<DataRow> rows = data.rows(QStringLiteral("PROBE_TYPE = %1").arg(c.kind));
        ASSERT_EQ(rows.size(), 1);
        const DataRow& r = rows[0];
        EXPECT_GE(r.dt, before);
        EXPECT_LE(r.dt, QDateTime::currentDateTime().addSecs(1));
        EXPECT_EQ(r.dtProbe, QDateTime(sampleDate, c.midnight ? QTime(0, 0) : sampleTime));
        EXPECT_EQ(r.probeType.toInt(), c.kind);
        EXPECT_EQ(r.mukaSortId.toInt(), GradeFirst);
        EXPECT_EQ(r.silosNum.toInt(), c.silos);
        EXPECT_EQ(r.recipientId.toInt(), c.recipient);
        EXPECT_EQ(r.userId.toInt(), OperatorId);
        EXPECT_EQ(r.beliznomerId.toInt(), MeterId);
        EXPECT_DOUBLE_EQ(r.belizna, value);
        EXPECT_EQ(r.comments, QStringLiteral("проба %1").arg(c.kind));
        EXPECT_TRUE(r.dtDelete.isNull());
        // The shift of the moment of filing, not of the sample taken yesterday.
        EXPECT_EQ(r.period, period);
        value += 1.0f;
    }
    // One row per case and nothing more.
    EXPECT_EQ(data.rows().size(), 4);
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
}

TEST_F(GetDataTest, WarningUnderAReadingOutsideTheGradesNormNeverStopsOk)
{
    // "Высший" gets a range of 54 to 66; "Первый" below gets only a lower limit of 54.1.
    data.db.exec(QStringLiteral("INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN, BELIZNA_MAX) "
                                "VALUES (%1, 54, 66)").arg(GradeHigh));
    data.db.exec(QStringLiteral("INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN) VALUES (%1, 54.1)")
                     .arg(GradeFirst));
    struct Case {
        float reading;
        int page;
        int grade;
        const char* says;
    };
    const Case cases[] = {
        {53.5f, 1, GradeHigh, "Ниже нормы для «Высший» (от 54,0)"},
        {66.5f, 2, GradeHigh, "Выше нормы для «Высший» (до 66,0)"},
        {60.0f, 3, GradeHigh, ""},
        {54.1f, 1, GradeFirst, ""},      // the float 54.1 is not below the stored 54.10
        {70.0f, 1, GradeFirst, ""},      // no upper limit
        {54.0f, 2, GradeFirst, "Ниже нормы для «Первый» (от 54,1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        reading(c.reading);
        // Each reading returns to the chooser, where no grade is chosen, so the warning is
        // cleared.
        EXPECT_EQ(dialog->lblNorm->text(), "");   // the chooser has no grade yet
        dialog->ShowPage(c.page);
        auto* page = c.page == 1 ? static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataControl)
            : c.page == 2 ? static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataTechno)
                          : static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataOtgruz);
        choose(page->lucMukaSortId, c.grade);
        EXPECT_EQ(dialog->lblNorm->text(), QString::fromUtf8(c.says));
    }

    // Follows the grade as it is chosen, and goes with the page.
    reading(55.0f);
    dialog->ShowPage(1);
    choose(dialog->frmGetDataControl->lucMukaSortId, GradeHigh);
    EXPECT_EQ(dialog->lblNorm->text(), "");
    // Clearing the grade, so that the next showing of page 1 starts with no grade and no warning.
    dialog->frmGetDataControl->lucMukaSortId->setKeyValue(QVariant());
    reading(53.0f);
    dialog->ShowPage(1);
    EXPECT_EQ(dialog->lblNorm->text(), "");
    choose(dialog->frmGetDataControl->lucMukaSortId, GradeHigh);
    // The warning only appears once a grade is chosen for the shown reading, and it is drawn in
    // red.
    EXPECT_EQ(dialog->lblNorm->text(), "Ниже нормы для «Высший» (от 54,0)");
    EXPECT_TRUE(dialog->lblNorm->isVisible());
    EXPECT_EQ(dialog->lblNorm->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Back to the chooser clears the warning; showing the page again brings it back, because the
    // chosen grade is kept on the page.
    dialog->btnBack->click();
    EXPECT_EQ(dialog->lblNorm->text(), "");
    dialog->ShowPage(1);
    EXPECT_EQ(dialog->lblNorm->text(), "Ниже нормы для «Высший» (от 54,0)");

    // The norm only informs: Ok files the reading as any other.
    dialog->frmGetDataControl->edtSilosNum->setText(QStringLiteral("2"));
    dialog->btnOk->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    const QList<DataRow> rows = data.rows();
    ASSERT_EQ(rows.size(), 1);
    // 53.0 is exact in a float, so the stored value compares equal.
    EXPECT_DOUBLE_EQ(rows[0].belizna, 53.0);
    EXPECT_EQ(rows[0].mukaSortId.toInt(), GradeHigh);
}

TEST_F(GetDataTest, ChecksStopTheSaveWithTheirMessage)
{
    struct Case {
        int page;
        const char* silos;
        // 0 is turned into an empty QVariant below, that is, no entry chosen.
        int grade;        // 0: none chosen
        int recipient;    // 0: none chosen
        const char* message;   // nullptr: filed
    };
    const char* silosMsg = "Некорректное значение \"номер силоса\"!";
    const char* gradeMsg = "Некорректное значение \"Тип муки\"!";
    const char* recipientMsg = "Некорректное значение \"Получатель\"!";
    // Silo values: trailing spaces, inner spaces, letters, a lone minus and 2147483648 (one past
    // the int maximum) are refused; leading spaces and the int minimum are accepted. The order of
    // the checks is silo, then grade, then recipient.
    const Case cases[] = {
        {1, "12a", GradeHigh, 0, silosMsg},
        {1, "", GradeHigh, 0, silosMsg},
        {1, "1 2", GradeHigh, 0, silosMsg},
        {1, "12 ", GradeHigh, 0, silosMsg},
        {1, "2147483648", GradeHigh, 0, silosMsg},
        {1, "-", GradeHigh, 0, silosMsg},
        {1, "12a", 0, 0, silosMsg},          // the silo is checked first
        {1, "3", 0, 0, gradeMsg},
        {2, "x", 0, 0, gradeMsg},            // the technological page has no silo
        {3, "4", GradeHigh, 0, recipientMsg},
        {3, "4", 0, 0, gradeMsg},
        {3, "z", 0, 0, silosMsg},
        {1, "-3", GradeHigh, 0, nullptr},
        {1, "  -2147483648", GradeHigh, 0, nullptr},
        {2, "x", GradeHigh, 0, nullptr},
    };
    // Count of cases filed so far; after each click the table must hold exactly this many rows.
    int filed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.silos) + " page " + std::to_string(c.page));
        reading(50.0f);
        dialog->ShowPage(c.page);
        // Cleared after the reading and the page change, so only what the Ok click produces is
        // counted.
        messages.clear();
        if (c.page == 1) {
            dialog->frmGetDataControl->edtSilosNum->setText(QString::fromUtf8(c.silos));
            // An empty QVariant clears whatever an earlier case chose, since the pages keep
            // entries from one showing to the next.
            dialog->frmGetDataControl->lucMukaSortId->setKeyValue(c.grade ? QVariant(c.grade) : QVariant());
        } else if (c.page == 2) {
            dialog->frmGetDataTechno->lucMukaSortId->setKeyValue(c.grade ? QVariant(c.grade) : QVariant());
        } else {
            dialog->frmGetDataOtgruz->edtSilosNum->setText(QString::fromUtf8(c.silos));
            dialog->frmGetDataOtgruz->lucMukaSortId->setKeyValue(c.grade ? QVariant(c.grade) : QVariant());
            dialog->frmGetDataOtgruz->lucRecipientId->setKeyValue(c.recipient ? QVariant(c.recipient) : QVariant());
        }
        dialog->btnOk->click();
        if (c.message) {
            // One error per refused click: the first failing check stops the save, and no later
            // check adds a message of its own.
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.last().kind, MessageKind::Error);
            EXPECT_EQ(messages.last().text, QString::fromUtf8(c.message));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->FPageKind, c.page);
            // The refused field has the focus, so the operator corrects it at once.
            TfrmGetDataKindPage* page = c.page == 1 ? static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataControl)
                                      : c.page == 2 ? static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataTechno)
                                                    : static_cast<TfrmGetDataKindPage*>(dialog->frmGetDataOtgruz);
            // c.message holds the same pointers as silosMsg and gradeMsg, so comparing pointers is
            // enough to pick the field that should have the focus.
            QWidget* field = c.message == silosMsg   ? (c.page == 1 ? dialog->frmGetDataControl->edtSilosNum
                                                                    : dialog->frmGetDataOtgruz->edtSilosNum)
                             : c.message == gradeMsg ? static_cast<QWidget*>(page->lucMukaSortId)
                                                     : dialog->frmGetDataOtgruz->lucRecipientId;
            EXPECT_EQ(dialog->focusWidget(), field);
        } else {
            EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
            EXPECT_FALSE(dialog->isVisible());
            ++filed;
        }
        // A refused click leaves the row count unchanged.
        EXPECT_EQ(data.rows().size(), filed);
    }
    const QList<DataRow> rows = data.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].silosNum.toInt(), -3);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int; this is the
    // int minimum, filed from "  -2147483648".
    EXPECT_EQ(rows[1].silosNum.toInt(), -2147483647 - 1);
    // The technological page's row, with silo 0 whatever the text held.
    EXPECT_EQ(rows[2].silosNum.toInt(), 0);
}

TEST_F(GetDataTest, ShiftAverageQuestion)
{
    // Each reading starts with the average box unchecked, so the click ticks it; the silo and
    // grade are the same on every call, so the second call meets the row of the first.
    auto fileAverage = [&](float value) {
        reading(value);
        dialog->ShowPage(1);
        dialog->frmGetDataControl->cbxAverage->click();
        dialog->frmGetDataControl->edtSilosNum->setText(QStringLiteral("2"));
        dialog->frmGetDataControl->lucMukaSortId->setKeyValue(GradeHigh);
        dialog->btnOk->click();
    };
    // None yet: no question.
    fileAverage(41.0f);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(data.rows().size(), 1);

    // One exists: No writes nothing and stays on the page.
    messages.answer(false);
    fileAverage(42.0f);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Question);
    EXPECT_EQ(messages.last().text, "Запись \"Среднее значение за смену\" уже существует.\r\n"
                                    "Удалить существующую запись?");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->FPageKind, 1);
    EXPECT_TRUE(dialog->frmGetDataControl->cbxAverage->isChecked());
    ASSERT_EQ(data.rows().size(), 1);
    EXPECT_TRUE(data.rows()[0].dtDelete.isNull());

    // Yes retires the old row and files the new one.
    messages.answer(true);
    // The page has kept all its entries and the ticked box, so a second Ok repeats the same
    // filing, this time answered Yes.
    dialog->btnOk->click();
    EXPECT_FALSE(dialog->isVisible());
    const QList<DataRow> rows = data.rows();
    ASSERT_EQ(rows.size(), 2);
    // The old average is not removed: its DT_DELETE is set, so both rows stay and only the new one
    // is live.
    EXPECT_FALSE(rows[0].dtDelete.isNull());
    EXPECT_DOUBLE_EQ(rows[0].belizna, 41.0);
    EXPECT_TRUE(rows[1].dtDelete.isNull());
    EXPECT_DOUBLE_EQ(rows[1].belizna, 42.0);
    EXPECT_EQ(rows[1].probeType.toInt(), pkShiftAverage);

    // Another grade of the same silo is another average: no question.
    messages.clear();
    // The silo text "2" stays on the page from before; only the grade changes, so this average
    // differs from the live one and no question is asked.
    reading(43.0f);
    dialog->ShowPage(1);
    dialog->frmGetDataControl->cbxAverage->click();
    dialog->frmGetDataControl->lucMukaSortId->setKeyValue(GradeFirst);
    dialog->btnOk->click();
    EXPECT_TRUE(messages.empty());
    // Two live averages, one per grade of silo 2.
    EXPECT_EQ(data.rows(QStringLiteral("DT_DELETE IS NULL")).size(), 2);
}

TEST_F(GetDataTest, EntriesKeptAndDefaultsResetOnEachShowing)
{
    dialog->ShowPage(1);
    TfrmGetDataControl* page = dialog->frmGetDataControl;
    // A fresh page shows silo "0".
    EXPECT_EQ(page->edtSilosNum->text(), "0");
    // The time picker and the shift number swap visibility with the average box.
    EXPECT_TRUE(page->dtpTime->isVisible());
    EXPECT_FALSE(page->edtSmenaNum->isVisible());
    page->edtSilosNum->setText(QStringLiteral("9"));
    page->lucMukaSortId->setKeyValue(GradeFirst);
    page->memComments->setPlainText(QStringLiteral("держим"));
    page->dtpDate->setDate(QDate(2020, 1, 2));
    page->dtpTime->setTime(QTime(3, 4, 5));
    page->cbxAverage->click();
    EXPECT_FALSE(page->dtpTime->isVisible());
    EXPECT_TRUE(page->edtSmenaNum->isVisible());

    // Every showing resets the date and time to now (within 2 seconds) and unticks the average
    // box, while the silo, grade and comment stay as entered.
    auto expectReset = [&] {
        EXPECT_EQ(page->dtpDate->date(), QDate::currentDate());
        EXPECT_LE(qAbs(page->dtpTime->time().secsTo(QTime::currentTime())), 2);
        EXPECT_FALSE(page->cbxAverage->isChecked());
        EXPECT_TRUE(page->dtpTime->isVisible());
        EXPECT_FALSE(page->edtSmenaNum->isVisible());
        EXPECT_EQ(page->edtSilosNum->text(), "9");
        EXPECT_EQ(page->lucMukaSortId->keyValue().toInt(), GradeFirst);
        EXPECT_EQ(page->memComments->toPlainText(), "держим");
    };
    dialog->btnBack->click();
    dialog->frmGetDataFirst->btnControl->click();
    expectReset();

    // Into the next reading, after a cancel.
    page->dtpDate->setDate(QDate(2020, 1, 2));
    dialog->btnCancel->click();
    reading(60.0f);
    // A new reading always opens on the chooser, even after a cancel.
    EXPECT_EQ(dialog->FPageKind, 0);
    dialog->ShowPage(1);
    expectReset();

    // The comment holds no more than its column.
    page->memComments->setPlainText(QString(250, QLatin1Char('x')));
    // 250 characters set, 200 kept.
    EXPECT_EQ(page->memComments->toPlainText().size(), 200);
}

TEST_F(GetDataTest, ReadingShownWithTheSystemDecimalSeparator)
{
    // The default locale is restored at the end; the checks are EXPECTs, so a failed one does not
    // skip the restore.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    reading(40.12f);
    // Two decimals with the separator of the default locale: 5.0 shows as "5,00".
    EXPECT_EQ(dialog->lblBelizna->text(), "Белизна: 40,12");
    reading(5.0f);
    EXPECT_EQ(dialog->lblBelizna->text(), "Белизна: 5,00");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    reading(40.12f);
    EXPECT_EQ(dialog->lblBelizna->text(), "Белизна: 40.12");
    QLocale::setDefault(saved);
}

TEST_F(GetDataTest, NoValueThatIsNotANumberIsFiled)
{
    // A NaN reading must be refused with one message; its text is not checked, only that nothing
    // is filed and the dialog stays.
    reading(std::nanf(""));
    dialog->ShowPage(2);
    dialog->frmGetDataTechno->lucMukaSortId->setKeyValue(GradeHigh);
    dialog->btnOk->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(data.rows().isEmpty());
}

TEST_F(GetDataTest, FailedWriteKeepsEverythingAndTheSameOkFilesOnceLater)
{
    reading(47.5f);
    dialog->ShowPage(3);
    TfrmGetDataOtgruz* page = dialog->frmGetDataOtgruz;
    page->edtSilosNum->setText(QStringLiteral("6"));
    page->lucMukaSortId->setKeyValue(GradeHigh);
    page->lucRecipientId->setKeyValue(Recipient);
    page->memComments->setPlainText(QStringLiteral("после сбоя"));

    // The database goes away: the connection is lost and the database cannot be reached.
    dm->db.close();
    const QString name = data.db.name();
    dm->db.setDatabaseName(name + ".unreachable");
    dialog->btnOk->click();
    ASSERT_EQ(messages.count(), 1);
    // The message is a fixed header followed by more text, which the next check requires to be
    // present.
    EXPECT_TRUE(messages.last().text.startsWith("Ошибка записи данных в БД.\r\n")) << messages.last().text.toStdString();
    EXPECT_GT(messages.last().text.size(), QStringLiteral("Ошибка записи данных в БД.\r\n").size());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->FPageKind, 3);
    // A failed write keeps the page and every entry as they were.
    EXPECT_EQ(page->edtSilosNum->text(), "6");
    EXPECT_EQ(page->memComments->toPlainText(), "после сбоя");

    // Back: the same "Ok" files exactly one row, with the choices made before.
    dm->db.setDatabaseName(name);
    messages.clear();
    dialog->btnOk->click();
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(dialog->isVisible());
    const QList<DataRow> rows = data.rows();
    // Exactly one row: the failed attempt left nothing behind.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].probeType.toInt(), pkOtgruz);
    EXPECT_EQ(rows[0].recipientId.toInt(), Recipient);
    EXPECT_EQ(rows[0].comments, "после сбоя");
}

TEST_F(GetDataTest, TextThatWindows1251CannotHoldIsKeptOut)
{
    dialog->ShowPage(3);
    TfrmGetDataOtgruz* page = dialog->frmGetDataOtgruz;
    page->edtSilosNum->clear();
    page->edtSilosNum->setFocus();
    QTest::keyClicks(page->edtSilosNum, QStringLiteral("1"));
    // "é" is not held by Windows-1251 and is expected to be dropped, so the typed "1", "é", "2"
    // leaves "12".
    QTest::sendKeyEvent(QTest::Click, page->edtSilosNum, Qt::Key_unknown, QStringLiteral("é"), Qt::NoModifier);
    QTest::keyClicks(page->edtSilosNum, QStringLiteral("2"));
    EXPECT_EQ(page->edtSilosNum->text(), "12");

    page->memComments->setPlainText(QStringLiteral("€ ok é 中 😀 конец"));
    // "€" is kept, while "é", "中" and the emoji (two UTF-16 units) are dropped, leaving only the
    // spaces that stood between them.
    EXPECT_EQ(page->memComments->toPlainText(), "€ ok    конец");
}

TEST_F(GetDataTest, KeyboardOnlyFiling)
{
    // Enter on the chooser, Tab through the fields (Tab leaves the date and time pickers),
    // arrows in the grade list, Enter for "Ok".
    dialog->activateWindow();
    // Sets the application's active window so that QApplication::focusWidget() reports focus
    // inside the dialog.
    QApplication::setActiveWindow(dialog.get());
    dialog->frmGetDataFirst->btnControl->setFocus();
    // Return on the focused kind button opens the control page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(dialog->FPageKind, 1);
    TfrmGetDataControl* page = dialog->frmGetDataControl;
    page->dtpDate->setFocus();
    const QTime time = page->dtpTime->time();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->dtpTime);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->edtSilosNum);
    // End then "7" appends to the default "0", giving "07", which is expected to be filed as silo
    // 7.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->lucMukaSortId);
    // Down is expected to pick GradeHigh in the list where no grade was chosen yet, and Return
    // there acts as Ok.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(dialog->isVisible());
    const QList<DataRow> rows = data.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].silosNum.toInt(), 7);
    EXPECT_EQ(rows[0].mukaSortId.toInt(), GradeHigh);
    // The time was never changed, so the sample hour is the one the picker showed when the page
    // opened.
    EXPECT_EQ(rows[0].dtProbe.time().hour(), time.hour());
}

TEST_F(GetDataTest, TabFollowsThePageFromTopToBottom)
{
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog.get());
    struct Case {
        int page;
        QList<QWidget*> order;
    };
    const QList<Case> cases = {
        {1, {dialog->frmGetDataControl->dtpDate, dialog->frmGetDataControl->dtpTime,
             dialog->frmGetDataControl->edtSilosNum, dialog->frmGetDataControl->lucMukaSortId,
             dialog->frmGetDataControl->memComments}},
        {2, {dialog->frmGetDataTechno->dtpDate, dialog->frmGetDataTechno->dtpTime,
             dialog->frmGetDataTechno->lucMukaSortId, dialog->frmGetDataTechno->memComments}},
        {3, {dialog->frmGetDataOtgruz->dtpDate, dialog->frmGetDataOtgruz->dtpTime,
             dialog->frmGetDataOtgruz->edtSilosNum, dialog->frmGetDataOtgruz->lucMukaSortId,
             dialog->frmGetDataOtgruz->lucRecipientId, dialog->frmGetDataOtgruz->memComments}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        dialog->ShowPage(c.page);
        // Showing a page gives the focus to its date picker.
        EXPECT_EQ(QApplication::focusWidget(), c.order.first());
        // Each Tab must reach the next field in the listed order; the technological page has no
        // silo field and the shipment page adds the recipient.
        for (qsizetype i = 1; i < c.order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), c.order[i]) << i;
        }
    }
}
