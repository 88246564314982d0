// The meters and shifts edit of the main window on a real embedded database and a settings
// file checked byte for byte: a new meter gets its key and section, the shift timetable is
// written up to its count, "Отмена" brings the meters back, a removed meter is removed unless
// measurements refer to it, the device choice reaches [Ports], and a failed save still
// rebuilds the list.
#include "support/login/LoginFixture.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "books/wndBelOptions.h"
#include "books/wndBelSetup.h"
#include "instrument/Beliznomer.h"
#include "instrument/MeterList.h"
#include "platform/codec/Cp1251.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"
#include "platform/serial/SerialPorts.h"
#include "support/pty/PseudoTerminal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>

using namespace shelltest;

namespace {

// Builds the exact bytes one meter's section should have in the CP1251 settings file. Enable is
// always 1 and the line fields are fixed. The period defaults to 12, but the tests pass 0 for a
// meter the dialog has stored afresh.
QByteArray belSection(int id, const QString& name, int port, int period = 12)
{
    return cp1251::encode(QStringLiteral("[Bel%1]\r\nClassName=TBelBlik\r\nName=%2\r\nEnable=%3\r\nCOM_Port=%4\r\n"
                                         "COM_Baud=12\r\nCOM_Even=0\r\nCOM_Data=3\r\nCOM_Stop=0\r\nCOM_Period=%5\r\n"
                                         "COM_Listening=0\r\n")
                              .arg(id).arg(name).arg(1).arg(port).arg(period));
}

// Settings bytes as readable text, so that a difference shows where it is.
std::string text(const QByteArray& bytes)
{
    // Turns each CRLF into a visible \r\n followed by a real newline, so a failed comparison shows
    // line by line. For example, "[Main]\r\nDBName=x" becomes two lines: "[Main]\r\n" and
    // "DBName=x".
    return cp1251::decode(bytes).replace("\r\n", "\\r\\n\n").toStdString();
}

} // namespace

class MetersEditTest : public ::testing::Test {
protected:
    LoginDb db;
    // Held by pointer so that TearDown can destroy it after the form that uses it.
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;
    std::unique_ptr<TForm1> form;
    // The meters' lines: ports 1, 2 and 5 are pseudo-terminals named in [Ports]; `spare` is a
    // device for the operator to choose.
    ptytest::PseudoTerminal line1, line2, line5, spare;
    // The sections are kept apart so each test can put together the bytes it expects after a save.
    QByteArray mainSection, smenaSection, portsSection;
    // A comment line between the two meter sections; the expected bytes check that saving keeps it
    // where it stands.
    const QByteArray comment = cp1251::encode("\r\n; второй цех\r\n");

    void SetUp() override
    {
        db.addUser(1, "Supervisor", "");
        // Must come before the inserts, because connecting creates the tables they write to.
        ASSERT_TRUE(dm->ConnectDatabase(db.name()));   // creates the workstation's tables
        db.exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (11, 'Цех 1')");
        db.exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (12, 'Цех 2')");
        // With the generator at 12, the next meter added gets ID 13, which is the "13=Склад" the
        // first test expects.
        db.exec("SET GENERATOR GEN_BL_BELIZNOMERS_ID TO 12");
        mainSection = cp1251::encode("[Main]\r\nDBName=" + db.name() + "\r\nFastConnectEnable=1\r\nFastConnectIdUser=1\r\n");
        // Number_4 lies beyond Count=3. The first test's expected bytes show Number_4, and
        // Number_3 as well, left untouched when the count drops to 2.
        smenaSection = "[Smena]\r\nCount=3\r\nNumber_1=8:00:00\r\nNumber_2=16:00:00\r\nNumber_3=0:00:00\r\n"
                       "Number_4=12:34:00\r\n";
        portsSection = cp1251::encode(QStringLiteral("[Ports]\r\nCOM1=%1\r\nCOM2=%2\r\nCOM5=%3\r\n")
                                          .arg(line1.slaveName(), line2.slaveName(), line5.slaveName()));
        // Port 5 is named in [Ports], but no meter uses it yet.
        env->writeIni(mainSection + smenaSection + belSection(11, "Цех 1", 1) + comment
                      + belSection(12, "Цех 2", 2) + portsSection);
        form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
        // Connecting builds the meter list from the database and the settings, then opens the
        // ports of the meters.
        form->acConnect->trigger();
        ASSERT_TRUE(SessionState.Connected);
        ASSERT_TRUE(form->acBelEditor->isVisible());
        ASSERT_EQ(MeterList->count(), 2);
        // Only ports 1 and 2 are open; COM5 has a device but no meter.
        ASSERT_EQ(openPorts(), QList<int>({1, 2}));
    }
    QList<int> openPorts() const
    {
        // Before any port set exists, Ports() can be null; an empty list stands in for no open
        // ports.
        QList<int> ports = form->Ports() ? form->Ports()->openPorts() : QList<int>();
        // Sorted so that the comparisons do not depend on the order in which ports were opened.
        std::sort(ports.begin(), ports.end());
        return ports;
    }
    void TearDown() override
    {
        // The form goes first, while the environment it was built on still exists.
        form.reset();
        env.reset();
    }

    // Runs the meters and shifts edit with `act` inside the settings dialog.
    void edit(std::function<void(TwndBelSetupForm*)> act)
    {
        // Records whether the dialog appeared at all; if it never shows, the expectation after the
        // trigger fails.
        bool ran = false;
        WhenModal<TwndBelSetupForm>([&](TwndBelSetupForm* dialog) {
            ran = true;
            act(dialog);
            // If `act` left the dialog open, rejecting it lets the modal trigger return.
            if (dialog->isVisible())
                dialog->reject();
        });
        // Blocks in the dialog's modal loop; the WhenModal callback runs inside that loop.
        form->acBelEditor->trigger();
        EXPECT_TRUE(ran);
    }
    static void selectLine(TwndBelSetupForm* dialog, int row)
    {
        dialog->lstBel->setCurrentItem(dialog->lstBel->topLevelItem(row));
    }
    static void addMeter(TwndBelSetupForm* dialog, const QString& name, const QString& port)
    {
        // The handler is registered before the click, because the click opens the options dialog
        // modally.
        WhenModal<TfrmBelOptions>([name, port](TfrmBelOptions* options) {
            options->edtName->setText(name);
            options->edPort->setText(port);
            options->btOk->click();
        });
        dialog->btnAddLine->click();
    }
    QStringList meterNames() const
    {
        QStringList out;
        for (int i = 0; i < MeterList->count(); ++i)
            out << QStringLiteral("%1=%2").arg(MeterList->at(i)->FID).arg(MeterList->at(i)->FName);
        return out;
    }
    QStringList tableRows()
    {
        QStringList out;
        // Ordered by ID so the comparison does not depend on the order the database returns rows.
        for (const QVariantList& row : db.rows("SELECT ID, NAME FROM BL_BELIZNOMERS ORDER BY ID"))
            out << QStringLiteral("%1=%2").arg(row[0].toInt()).arg(row[1].toString());
        return out;
    }
};

TEST_F(MetersEditTest, OkStoresTheNewMeterAndTheShiftsAndNothingElseChanges)
{
    edit([](TwndBelSetupForm* dialog) {
        addMeter(dialog, "Склад", "5");
        dialog->edtSmenCout->setText("2");
        dialog->dtpSmena1->setTime(QTime(6, 0));
        dialog->dtpSmena2->setTime(QTime(18, 30));
        dialog->dtpSmena3->setTime(QTime(23, 0));   // hidden, above the count
        dialog->btOk->click();
    });
    EXPECT_TRUE(messages.empty()) << messages.texts().join("; ").toStdString();
    EXPECT_EQ(tableRows(), QStringList({"11=Цех 1", "12=Цех 2", "13=Склад"}));
    EXPECT_EQ(meterNames(), QStringList({"11=Цех 1", "12=Цех 2", "13=Склад"}));
    // The port typed as the text "5" is stored as the number 5.
    EXPECT_EQ(MeterList->at(2)->FComSettings.Port, 5);
    EXPECT_EQ(ShiftTable.Count, 2);
    EXPECT_EQ(ShiftTable.Start[0], QTime(6, 0));
    EXPECT_EQ(ShiftTable.Start[1], QTime(18, 30));
    // In memory the hidden third start keeps 23:00, while the file keeps Number_3=0:00:00 because
    // only entries up to Count are written.
    EXPECT_EQ(ShiftTable.Start[2], QTime(23, 0));

    // The new meter's section is appended after [Ports] with period 0, and the existing sections
    // keep their places.
    const QByteArray expected = mainSection
                                + "[Smena]\r\nCount=2\r\nNumber_1=6:00:00\r\nNumber_2=18:30:00\r\nNumber_3=0:00:00\r\n"
                                  "Number_4=12:34:00\r\n"
                                + belSection(11, "Цех 1", 1) + comment + belSection(12, "Цех 2", 2)
                                + portsSection + belSection(13, "Склад", 5, 0);
    EXPECT_EQ(text(env->iniBytes()), text(expected));
    // Port 5 is now open too, for the new meter.
    EXPECT_EQ(openPorts(), QList<int>({1, 2, 5}));   // closed for the dialog, open again after
}

TEST_F(MetersEditTest, CancelAfterAddingChangingAndRemovingBringsTheMetersBack)
{
    const QByteArray before = env->iniBytes();
    // Listening=true differs from the file's COM_Listening=0. The false checked after Cancel shows
    // that the list was read back from the file, not kept in memory.
    MeterList->at(1)->FComSettings.Listening = true;   // as loaded would differ: the reload decides
    edit([this](TwndBelSetupForm* dialog) {
        addMeter(dialog, "Лишний", "9");
        selectLine(dialog, 0);
        WhenModal<TfrmBelOptions>([](TfrmBelOptions* options) {
            options->edtName->setText("Переименован");
            options->btOk->click();
        });
        // Opens the options for the selected row; the handler registered just above renames it.
        dialog->lstBelDblClick();
        selectLine(dialog, 1);
        // Answers Yes to the deletion question that the next click asks.
        messages.answer(true);
        dialog->btnDeleteLine->click();
        dialog->btCancel->click();
    });
    EXPECT_EQ(meterNames(), QStringList({"11=Цех 1", "12=Цех 2"}));
    EXPECT_FALSE(MeterList->at(1)->FComSettings.Listening);
    EXPECT_EQ(tableRows(), QStringList({"11=Цех 1", "12=Цех 2"}));
    // The settings file is unchanged byte for byte.
    EXPECT_EQ(text(env->iniBytes()), text(before));
    EXPECT_EQ(ShiftTable.Count, 3);
    EXPECT_EQ(openPorts(), QList<int>({1, 2}));
}

TEST_F(MetersEditTest, RemovedMeterLosesItsRowAndItsSectionOnly)
{
    edit([this](TwndBelSetupForm* dialog) {
        selectLine(dialog, 0);
        messages.answer(true);
        dialog->btnDeleteLine->click();
        dialog->btOk->click();
    });
    EXPECT_EQ(tableRows(), QStringList({"12=Цех 2"}));
    EXPECT_EQ(meterNames(), QStringList({"12=Цех 2"}));
    // Only the removed meter's section goes; the comment that leads into the next stays.
    EXPECT_EQ(text(env->iniBytes()),
              text(mainSection + smenaSection + comment + belSection(12, "Цех 2", 2) + portsSection));
    // Port 1 is no longer open once its meter is gone.
    EXPECT_EQ(openPorts(), QList<int>({2}));
}

TEST_F(MetersEditTest, RemovedMeterWithMeasurementsIsKeptWithAMessage)
{
    // A measurement row whose BELIZNOMER_ID is 12 refers to "Цех 2", so that meter cannot be
    // deleted.
    db.exec("INSERT INTO BL_DATA (ID, DT, DT_PROBE, PROBE_TYPE, BELIZNOMER_ID, BELIZNA, DT_DELETE, PERIOD) "
            "VALUES (11, '2026-12-01 08:00', '2026-12-01 08:00', 0, 12, 54.3, '2026-12-01 09:00', 202612011)");
    const QByteArray before = env->iniBytes();
    edit([this](TwndBelSetupForm* dialog) {
        selectLine(dialog, 1);
        messages.answer(true);
        dialog->btnDeleteLine->click();
        dialog->btOk->click();
    });
    // The deletion question counts as the first message; the error is the last one.
    ASSERT_EQ(messages.count(), 2);   // the question, then why the meter stays
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_EQ(messages.last().text,
              "Белизномер 'Цех 2' не удалён: на него ссылаются записанные им измерения (1). Он остаётся в списке.");
    EXPECT_EQ(tableRows(), QStringList({"11=Цех 1", "12=Цех 2"}));
    EXPECT_EQ(meterNames(), QStringList({"11=Цех 1", "12=Цех 2"}));
    // The kept meter still has its port from the file.
    EXPECT_EQ(MeterList->at(1)->FComSettings.Port, 2);
    EXPECT_EQ(text(env->iniBytes()), text(before));
}

TEST_F(MetersEditTest, DeviceChoiceIsWrittenToPortsOnOkOnly)
{
    // Selects the first meter and types a device into its options; the caller decides whether to
    // press Ok or Cancel.
    auto choose = [](TwndBelSetupForm* dialog, const QString& device) {
        selectLine(dialog, 0);
        WhenModal<TfrmBelOptions>([device](TfrmBelOptions* options) {
            options->cmbDevice->setEditText(device);
            options->btOk->click();
        });
        dialog->lstBelDblClick();
    };
    const QByteArray before = env->iniBytes();
    edit([&](TwndBelSetupForm* dialog) {
        // With Cancel, the chosen device must not reach the file.
        choose(dialog, spare.slaveName());
        dialog->btCancel->click();
    });
    EXPECT_EQ(text(env->iniBytes()), text(before));

    edit([&](TwndBelSetupForm* dialog) {
        choose(dialog, spare.slaveName());
        dialog->btOk->click();
    });
    // The changed meter is stored afresh (its hidden polling period back at 0); the key is
    // changed where it stands, and port 1 now opens the chosen device.
    const QByteArray changed = mainSection + smenaSection + belSection(11, "Цех 1", 1, 0) + comment
                               + belSection(12, "Цех 2", 2);
    // Builds the expected [Ports] with the given COM1 line, or with no COM1 line at all when given
    // an empty string.
    auto ports = [&](const QString& com1) {
        return cp1251::encode(QStringLiteral("[Ports]\r\n%1COM2=%2\r\nCOM5=%3\r\n")
                                  .arg(com1, line2.slaveName(), line5.slaveName()));
    };
    // The COM1 key keeps its place at the head of [Ports] with its new value.
    EXPECT_EQ(text(env->iniBytes()), text(changed + ports("COM1=" + spare.slaveName() + "\r\n")));
    EXPECT_EQ(openPorts(), QList<int>({1, 2}));
    EXPECT_TRUE(messages.empty()) << messages.texts().join("; ").toStdString();
    // Reading the port's device back from the file gives the chosen device.
    EXPECT_EQ(serial::DeviceName(IniFilePath(), 1), spare.slaveName());

    // Emptied, the port goes back to its default device: the key goes.
    edit([&](TwndBelSetupForm* dialog) {
        // An empty device text removes the COM1 key.
        choose(dialog, "");
        dialog->btOk->click();
    });
    EXPECT_EQ(text(env->iniBytes()), text(changed + ports("")));
    // With no key, the port falls back to its default device.
    EXPECT_EQ(serial::DeviceName(IniFilePath(), 1), serial::DefaultDeviceName(1));
}

TEST_F(MetersEditTest, AFailedSaveIsReportedAndTheListIsStillRebuilt)
{
    // Another workstation holds the meter's row: renaming it fails.
    fb::FbConnection other;
    // A second connection to the same database stands for the other workstation.
    other.setParams(fbtest::TempDatabase::connectParams());
    other.setDatabaseName(db.name());
    other.open();
    fb::FbTransaction tr(other);
    fb::FbStatement st(other, tr);
    st.setSql("UPDATE BL_BELIZNOMERS SET NAME = 'Занят' WHERE ID = 11");
    tr.start();
    // The update stays uncommitted, so row 11 stays locked until the rollback at the end of the
    // test.
    st.execute();

    edit([](TwndBelSetupForm* dialog) {
        selectLine(dialog, 0);
        WhenModal<TfrmBelOptions>([](TfrmBelOptions* options) {
            options->edtName->setText("Цех 1А");
            options->btOk->click();
        });
        dialog->lstBelDblClick();
        dialog->btOk->click();
    });
    // The failed save is reported in exactly one General message.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::General);
    // The names come from the database after the rebuild, and the failed rename did not reach it.
    EXPECT_EQ(meterNames(), QStringList({"11=Цех 1", "12=Цех 2"}));
    EXPECT_EQ(openPorts(), QList<int>({1, 2}));   // reopened all the same
    // Releases the lock so the fixture can tear down the database.
    tr.rollback();
}
