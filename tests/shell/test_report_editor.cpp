// The main window's report editor against a real embedded database: the designer opens modally
// on the cleared report definition, with the report's data source and its seven variables.
#include "support/login/LoginFixture.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "db/datamod.h"
#include "platform/codec/Cp1251.h"
#include "platform/fb/FbDataset.h"
#include "platform/report/designer/ReportDesigner.h"
#include "shell/Navigation.h"
#include "reports/wndRep1.h"

#include <QComboBox>
#include <QLineEdit>

#include <QAction>
#include <QTreeWidget>
#include <QUndoStack>

using namespace shelltest;

// Drives the main window against a test login database to check what its report editor action
// opens. Each test writes a settings file with fast connect as user 1, builds the form, connects,
// and triggers acReportEditor while a WhenModal hook inspects the modal report designer. Inside
// the hook the test loads the shipped Report1.fr3 layout, prepares it, and reads the texts of the
// first prepared page. It then marks the undo stack clean and closes the designer. After the
// trigger returns, each test checks the shared data module's dsReport1 and that no message was
// recorded.
class ReportEditorTest : public ::testing::Test {
protected:
    LoginDb db;
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;
    std::unique_ptr<TForm1> form;

    // User 1 with an empty password is the account that FastConnectIdUser=1 logs in as; the
    // settings carry no FastConnectPsw key.
    void SetUp() override { db.addUser(1, "Supervisor", ""); }
    void TearDown() override
    {
        // The form goes before the environment it was built from, the reverse of their creation
        // order.
        form.reset();
        env.reset();
    }
};

TEST_F(ReportEditorTest, OpensTheDesignerOnTheClearedDefinitionWithTheReportSourceAndVariables)
{
    // The settings text is CP1251-encoded with CRLF line ends, and fast connect makes acConnect
    // log in without the login dialog.
    env->writeIni(cp1251::encode("[Main]\r\nDBName=" + db.name() + "\r\nFastConnectEnable=1\r\nFastConnectIdUser=1\r\n"));
    form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected);
    ASSERT_TRUE(form->acReportEditor->isVisible());

    // Leaves a band in the shared report definition so the check inside the designer can show that
    // the editor clears it before opening.
    dm->frxReport.bands.append(report::Band());   // what the report window left there
    bool seen = false;
    // Registered before the trigger below; the lambda runs while the designer is shown modally, so
    // all of these checks happen inside acReportEditor's trigger call.
    WhenModal<report::ReportDesigner>([&](report::ReportDesigner* d) {
        seen = true;
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(&d->reportTemplate(), &dm->frxReport);
        EXPECT_TRUE(dm->frxReport.bands.isEmpty());
        EXPECT_EQ(d->reportFolder(), ReportsPath());
        EXPECT_EQ(d->sourceNames(), QStringList{QStringLiteral("frxdtsReport1")});
        // Each data field and each variable must appear exactly once anywhere in the field tree;
        // MatchRecursive also searches nested items.
        for (const char* field : {"DT_PROBE", "PROBE_TYPE", "RECIP_NAME", "BELIZNA"})
            EXPECT_EQ(d->fieldTree()->findItems(QString::fromLatin1(field), Qt::MatchRecursive).size(), 1) << field;
        for (const char* var : {"PeriodBegStr", "PeriodEndStr", "ProbeType", "MukaName", "SilosNum", "Recipient", "User"})
            EXPECT_EQ(d->fieldTree()->findItems(QString::fromLatin1(var), Qt::MatchRecursive).size(), 1) << var;

        // The preview of the shipped layout reads today's rows and the variables' texts.
        QString error;
        ASSERT_TRUE(d->openFile(QStringLiteral(VZ_SOURCE_DIR "/src/reports/Report1.fr3"), &error))
            << error.toStdString();
        report::PreparedReport out;
        ASSERT_TRUE(d->prepareReport(&out, &error)) << error.toStdString();
        QStringList texts;
        for (const report::PreparedBand& b : out.pages.value(0).bands)
            for (const report::PreparedText& t : b.texts)
                texts << t.text;
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        // With no report window open, the period runs from today's midnight to tomorrow's
        // midnight, both dates printed as dd.MM.yyyy.
        EXPECT_TRUE(texts.contains(QStringLiteral("Период с %1 00:00:00 по %2 00:00:00")
                                       .arg(today, QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy")))))
            << texts.join(u'|').toStdString();
        // Without a window filter, both probe type and recipient print as "(Все)".
        EXPECT_TRUE(texts.contains(QStringLiteral("Тип измерения: (Все). Получатель: (Все).")));
        d->undoStack()->setClean();
        d->close();
    });
    form->acReportEditor->trigger();
    EXPECT_TRUE(seen);
    // The report's dataset is left as the designer found it: closed.
    EXPECT_FALSE(dm->dsReport1.isOpen());
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'\n').toStdString();
}

TEST_F(ReportEditorTest, TheReportWindowShownGivesItsFilterAndCaptionsAndKeepsItsRows)
{
    env->writeIni(cp1251::encode("[Main]\r\nDBName=" + db.name() + "\r\nFastConnectEnable=1\r\nFastConnectIdUser=1\r\n"));
    form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected);
    // Navigation item 5 embeds the report window, which opens dsReport1 with the filter built from
    // its controls.
    SelectNavItem(5);
    auto* window = qobject_cast<TwndRep1Form*>(form->embeddedWindow());
    ASSERT_NE(window, nullptr);
    window->cbxProbeType->setCurrentIndex(4);   // "Отгрузка"
    window->edtSilosNum->setText(QStringLiteral("7"));
    ASSERT_TRUE(dm->dsReport1.isOpen());
    // The window's query is saved here so that, after the designer closes, the test can show the
    // editor did not replace it.
    const QStringList selectSql = dm->dsReport1.selectSql();

    bool seen = false;
    WhenModal<report::ReportDesigner>([&](report::ReportDesigner* d) {
        seen = true;
        QString error;
        ASSERT_TRUE(d->openFile(QStringLiteral(VZ_SOURCE_DIR "/src/reports/Report1.fr3"), &error));
        report::PreparedReport out;
        ASSERT_TRUE(d->prepareReport(&out, &error)) << error.toStdString();
        QStringList texts;
        for (const report::PreparedBand& b : out.pages.value(0).bands)
            for (const report::PreparedText& t : b.texts)
                texts << t.text;
        // The probe type chosen in the window reaches the report's variable, while the untouched
        // recipient still prints "(Все)".
        EXPECT_TRUE(texts.contains(QStringLiteral("Тип измерения: Отгрузка. Получатель: (Все).")))
            << texts.join(u'|').toStdString();
        // The silos number typed into the window, 7, appears in the report's own sentence.
        EXPECT_TRUE(texts.contains(QStringLiteral("Номер силоса: 7.")));
        d->undoStack()->setClean();
        d->close();
    });
    form->acReportEditor->trigger();
    EXPECT_TRUE(seen);
    // The window's dataset stays open with its own filter.
    EXPECT_TRUE(dm->dsReport1.isOpen());
    EXPECT_EQ(dm->dsReport1.selectSql(), selectSql);
    EXPECT_TRUE(messages.empty()) << messages.texts().join(u'\n').toStdString();
}
