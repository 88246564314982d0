// The meters and shifts settings dialog and the meter properties dialog on their own: what
// they show, add, change and remove acting on MeterList, the shift count and start times, the
// device choice, and the keys an operator uses.
#include "support/login/LoginFixture.h"
#include "common/globals.h"
#include "books/UpDown.h"
#include "books/wndBelOptions.h"
#include "books/wndBelSetup.h"
#include "instrument/Beliznomer.h"
#include "instrument/MeterList.h"
#include "platform/codec/Cp1251.h"
#include "platform/serial/SerialPorts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QValidator>

using namespace shelltest;

namespace {

// Gathers every item text of a combo box in order, so a whole list is compared at once.
QStringList itemsOf(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The three shown columns of a top-level row (name, type, enabled), or an empty list when there is
// no such row, so a wrong row count fails the comparison instead of dereferencing null.
QStringList line(const QTreeWidget* list, int row)
{
    const QTreeWidgetItem* item = list->topLevelItem(row);
    return item ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList();
}

} // namespace

class BelSetupTest : public ::testing::Test {
protected:
    ShellEnv env;
    MessageRecorder messages;
    // The fixture owns the meter list and points the global MeterList at it for each test;
    // TearDown clears the pointer so nothing later reaches a destroyed list.
    TMeterList meters;

    void SetUp() override
    {
        MeterList = &meters;
        // Ids 11, 12 and 13 on ports 1, 2 and 7, the second one disabled. Baud 12 and Data 3 are
        // list positions: the properties dialog selects item 12 of its baud list and item 3 ("8")
        // of its data-bits list.
        addMeter(11, "Цех 1", true, 1);
        addMeter(12, "Цех 2", false, 2);
        addMeter(13, "Склад", true, 7);
    }
    void TearDown() override { MeterList = nullptr; }

    TBeliznomer* addMeter(int id, const QString& name, bool enable, int port)
    {
        auto meter = CreateMeter("TBelBlik");
        meter->SetID(id);
        meter->SetName(name);
        meter->SetEnable(enable);
        meter->FComSettings.Port = port;
        meter->FComSettings.Baud = 12;
        meter->FComSettings.Data = 3;
        // The raw pointer is taken before the move, as the unique_ptr is empty afterwards; the
        // list keeps ownership.
        TBeliznomer* raw = meter.get();
        meters.append(std::move(meter));
        return raw;
    }
    // Ids in list order, so a test checks both which meters remain and that their order is kept.
    QList<int> ids() const
    {
        QList<int> out;
        for (int i = 0; i < meters.count(); ++i)
            out << meters.at(i)->FID;
        return out;
    }
    static void selectLine(TwndBelSetupForm& form, int row)
    {
        form.lstBel->setCurrentItem(form.lstBel->topLevelItem(row));
    }
};

TEST_F(BelSetupTest, OpensOnTheShiftTabAndListsTheMeters)
{
    // ShiftTable is global: four starts are set though Count is 2, and it is reset to defaults at
    // the end so later tests do not inherit them.
    ShiftTable.Count = 2;
    ShiftTable.Start[0] = QTime(8, 0);
    ShiftTable.Start[1] = QTime(20, 0);
    ShiftTable.Start[2] = QTime(0, 0);
    ShiftTable.Start[3] = QTime(3, 15);
    TwndBelSetupForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Настройка");
    ASSERT_EQ(form.PageControl1->count(), 2);
    EXPECT_EQ(form.PageControl1->tabText(0), "Verizoriviz");
    EXPECT_EQ(form.PageControl1->tabText(1), "Дополнительно");
    // The dialog opens on its second tab, "Дополнительно", not on the meters.
    EXPECT_EQ(form.PageControl1->currentWidget(), form.tsAdditional);

    QTreeWidget* list = form.lstBel;
    EXPECT_EQ(list->headerItem()->text(0), "Название");
    EXPECT_EQ(list->headerItem()->text(1), "Тип");
    EXPECT_EQ(list->headerItem()->text(2), "Включен");
    // At least 50, and wide enough that neither the caption nor a name is cut off.
    EXPECT_GE(list->columnWidth(0), 50);
    // The first column is at least as wide as its caption needs and as the longest seeded name
    // plus 8 pixels.
    EXPECT_GE(list->columnWidth(0), list->header()->sectionSizeHint(0));
    EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(QStringLiteral("Цех 1")) + 8);
    EXPECT_EQ(list->columnWidth(1), 120);
    EXPECT_EQ(list->columnWidth(2), 70);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(line(list, 0), QStringList({"Цех 1", "Блик", "да"}));
    EXPECT_EQ(line(list, 1), QStringList({"Цех 2", "Блик", "нет"}));
    EXPECT_EQ(line(list, 2), QStringList({"Склад", "Блик", "да"}));
    // Rows are changed only through the properties dialog, never edited in place.
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    EXPECT_EQ(form.edtSmenCout->text(), "2");
    EXPECT_EQ(form.ReadShiftCount(), 2);
    EXPECT_EQ(form.dtpSmena1->time(), QTime(8, 0));
    EXPECT_EQ(form.dtpSmena2->time(), QTime(20, 0));
    // All four pickers get their stored times, but only the first Count of them are visible.
    EXPECT_EQ(form.dtpSmena4->time(), QTime(3, 15));   // all four, shown or not
    EXPECT_EQ(form.dtpSmena1->displayFormat(), "HH:mm");
    EXPECT_TRUE(form.dtpSmena2->isVisible());
    EXPECT_FALSE(form.dtpSmena3->isVisible());
    // remove('&') strips the mnemonic marker before the caption is compared.
    EXPECT_EQ(form.lblSmena[3]->text().remove('&'), "Начало четвёртой смены");
    ShiftTable = TShiftTable();
}

TEST_F(BelSetupTest, PropertiesDialogDefaultsAndLists)
{
    TfrmBelOptions options;
    EXPECT_EQ(options.windowTitle(), "Белизномер");
    EXPECT_EQ(options.GroupBox1->title(), " Устройство ");
    EXPECT_EQ(options.GroupBox2->title(), " COM порт ");
    // A new meter starts as "новый", enabled, on port 1 at 9600 baud with 8 data bits, one stop
    // bit and no parity.
    EXPECT_EQ(options.edtName->text(), "новый");
    EXPECT_EQ(itemsOf(options.cmbType), QStringList{"Блик"});
    EXPECT_TRUE(options.cbxEnable->isChecked());
    EXPECT_EQ(options.edPort->text(), "1");
    EXPECT_EQ(options.cmbBaud->count(), 20);
    EXPECT_EQ(options.cmbBaud->currentText(), "9600");
    EXPECT_EQ(options.cmbBaud->itemText(19), "921600");
    EXPECT_EQ(itemsOf(options.cmbData), QStringList({"5", "6", "7", "8"}));
    EXPECT_EQ(options.cmbData->currentIndex(), 3);
    EXPECT_EQ(itemsOf(options.cmbStop), QStringList({"1", "2"}));
    EXPECT_EQ(options.cmbStop->currentIndex(), 0);
    EXPECT_EQ(itemsOf(options.cmbEven), QStringList({"Не используется", "Четный бит", "Нечетный бит",
                                                      "Бит устновлен", "Бит сброшен"}));
    EXPECT_EQ(options.cmbEven->currentIndex(), 0);
    for (QComboBox* box : {options.cmbType, options.cmbBaud, options.cmbData, options.cmbStop, options.cmbEven})
        EXPECT_FALSE(box->isEditable());
    // The name and the device go to the database and the settings file in Windows-1251.
    for (QLineEdit* edit : {options.edtName, options.cmbDevice->lineEdit()}) {
        QString typed = QStringLiteral("Zoë");
        int pos = 3;
        ASSERT_NE(edit->validator(), nullptr);
        // The cursor position 3 stands after the typed text; the whole string is refused rather
        // than cut back to its first letters.
        EXPECT_EQ(edit->validator()->validate(typed, pos), QValidator::Invalid);
    }
    EXPECT_EQ(options.edtName->maxLength(), 30);
    options.show();
    // The period field stays hidden once the dialog is shown, so the polling period is not
    // offered.
    EXPECT_FALSE(options.edtPeriod->isVisible());
    EXPECT_EQ(options.lblPeriod->text(), "Период опроса, мс ");
}

TEST_F(BelSetupTest, AddedMeterIsListedLastWithoutAnId)
{
    TwndBelSetupForm form;
    form.show();
    // The handler is registered before the click, because a modal dialog keeps the click from
    // returning until something inside it presses a button.
    WhenModal<TfrmBelOptions>([](TfrmBelOptions* options) {
        options->edtName->setText("Мельница 3");
        options->edPort->setText("4");
        // Baud item 13 and parity item 2 are stored as these positions themselves.
        options->cmbBaud->setCurrentIndex(13);
        options->cmbEven->setCurrentIndex(2);
        options->btOk->click();
    });
    form.btnAddLine->click();
    ASSERT_EQ(meters.count(), 4);
    EXPECT_EQ(line(form.lstBel, 3), QStringList({"Мельница 3", "Блик", "да"}));
    const TBeliznomer* added = meters.at(3);
    EXPECT_EQ(added->ClassName(), "TBelBlik");
    // An added meter has FID 0; the dialog gives it no id.
    EXPECT_EQ(added->FID, 0);
    EXPECT_TRUE(added->FEnable);
    EXPECT_EQ(added->FComSettings.Port, 4);
    EXPECT_EQ(added->FComSettings.Baud, 13);
    EXPECT_EQ(added->FComSettings.Data, 3);
    EXPECT_EQ(added->FComSettings.Stop, 0);
    EXPECT_EQ(added->FComSettings.Even, 2);
    // Period 0 and Listening false: the settings the dialog does not show start cleared.
    EXPECT_EQ(added->FComSettings.Period, 0);
    EXPECT_FALSE(added->FComSettings.Listening);
    EXPECT_TRUE(form.lstBel->topLevelItem(3)->isSelected());

    // Cancelled: nothing is added.
    WhenModal<TfrmBelOptions>([](TfrmBelOptions* options) { options->btCancel->click(); });
    form.btnAddLine->click();
    EXPECT_EQ(meters.count(), 4);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BelSetupTest, ChangeKeepsPlaceAndIdAndResetsTheHiddenSettings)
{
    // The middle meter gets non-default values in every setting; after a change through the
    // dialog, Stop and Even keep theirs while Period and Listening fall back to 0 and false.
    TBeliznomer* middle = meters.at(1);
    middle->FComSettings.Period = 500;
    middle->FComSettings.Listening = true;
    middle->FComSettings.Stop = 1;
    middle->FComSettings.Even = 4;
    TwndBelSetupForm form;
    form.show();
    selectLine(form, 1);
    bool filled = false;
    WhenModal<TfrmBelOptions>([&](TfrmBelOptions* options) {
        // filled proves the dialog was loaded from meter 12 before anything is changed.
        filled = options->edtName->text() == "Цех 2" && !options->cbxEnable->isChecked()
                 && options->edPort->text() == "2" && options->cmbStop->currentIndex() == 1
                 && options->cmbEven->currentIndex() == 4 && options->cmbBaud->currentIndex() == 12;
        options->edtName->setText("Цех 2А");
        options->cbxEnable->setChecked(true);
        options->btOk->click();
    });
    form.lstBelDblClick();
    EXPECT_TRUE(filled);
    EXPECT_EQ(ids(), QList<int>({11, 12, 13}));
    const TBeliznomer* changed = meters.at(1);
    EXPECT_EQ(changed->FName, "Цех 2А");
    EXPECT_TRUE(changed->FEnable);
    EXPECT_EQ(changed->FComSettings.Stop, 1);
    EXPECT_EQ(changed->FComSettings.Even, 4);
    EXPECT_EQ(changed->FComSettings.Period, 0);
    EXPECT_FALSE(changed->FComSettings.Listening);
    EXPECT_EQ(line(form.lstBel, 1), QStringList({"Цех 2А", "Блик", "да"}));

    // Nothing selected: nothing opens.
    form.lstBel->clearSelection();
    // NoModalExpected counts any modal dialog that appears; the short wait gives a queued one time
    // to show.
    NoModalExpected none;
    form.lstBelDblClick();
    QTest::qWait(30);
    EXPECT_EQ(none.seen(), 0);
}

TEST_F(BelSetupTest, StoredIndexOutsideAListShowsNoSelectionAndIsStoredAsMinusOne)
{
    TBeliznomer* meter = meters.at(0);
    // Baud 25 lies past the 20-item list, Data -1 before the first item, and port 300 above 255:
    // the combos show no selection and the port is clamped, so after Ok both lists store -1 and
    // the port 255.
    meter->FComSettings.Baud = 25;
    meter->FComSettings.Data = -1;
    meter->FComSettings.Port = 300;
    TfrmBelOptions options;
    options.LoadFromMeter(*meter);
    EXPECT_EQ(options.cmbBaud->currentIndex(), -1);
    EXPECT_EQ(options.cmbBaud->currentText(), "");
    EXPECT_EQ(options.cmbData->currentIndex(), -1);
    EXPECT_EQ(options.edPort->text(), "255");   // the up-down control's limit

    TwndBelSetupForm form;
    form.show();
    selectLine(form, 0);
    WhenModal<TfrmBelOptions>([](TfrmBelOptions* options) { options->btOk->click(); });
    form.lstBelDblClick();
    EXPECT_EQ(meters.at(0)->FComSettings.Baud, -1);
    EXPECT_EQ(meters.at(0)->FComSettings.Data, -1);
    EXPECT_EQ(meters.at(0)->FComSettings.Port, 255);
}

TEST_F(BelSetupTest, PortBoxIsReadFromItsLeadingDigits)
{
    const struct {
        const char* text;
        int port;
    } cases[] = {{"3", 3}, {"12x", 12}, {" 7 ", 7}, {"abc", 0}, {"", 0}, {"0", 0}, {"-5", 0}};
    TfrmBelOptions options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        options.edPort->setText(c.text);
        EXPECT_EQ(options.PortNumber(), c.port);
    }
    // The up-down control steps within 1..255.
    options.updPort->setPosition(0);
    EXPECT_EQ(options.edPort->text(), "1");
    options.updPort->stepBy(-1);
    EXPECT_EQ(options.edPort->text(), "1");
    options.updPort->setPosition(255);
    options.updPort->stepBy(1);
    EXPECT_EQ(options.edPort->text(), "255");
}

TEST_F(BelSetupTest, DeleteAsksAndNoOrNothingSelectedLeavesTheList)
{
    TwndBelSetupForm form;
    form.show();
    // With nothing selected, no question is asked and nothing is removed.
    form.btnDeleteLine->click();   // nothing selected
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(meters.count(), 3);

    selectLine(form, 1);
    // answer sets the reply to the next question; "No" keeps both the list and the rows, then
    // "Yes" removes meter 12 and "Склад" moves up to the second row.
    messages.answer(false);
    form.btnDeleteLine->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Question);
    EXPECT_EQ(messages.last().caption, "Verizoriviz");
    EXPECT_EQ(messages.last().text, "Вы действительно хотите удалить устройство?");
    EXPECT_EQ(ids(), QList<int>({11, 12, 13}));
    EXPECT_EQ(form.lstBel->topLevelItemCount(), 3);

    selectLine(form, 1);
    messages.answer(true);
    form.btnDeleteLine->click();
    EXPECT_EQ(ids(), QList<int>({11, 13}));
    EXPECT_EQ(line(form.lstBel, 1), QStringList({"Склад", "Блик", "да"}));
}

TEST_F(BelSetupTest, ShiftCountShowsItsRowsAndOkRefusesAnythingButOneToFour)
{
    const struct {
        const char* text;
        int count;
        int rows;
    } cases[] = {{"3", 3, 3}, {"1", 1, 1}, {"4", 4, 4}, {"0", -1, 1}, {"5", -1, 1}, {"x", -1, 1},
                 {"", -1, 1}, {"2.5", -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages are cleared for each case, since each one checks that at most one message
        // appeared.
        messages.clear();
        TwndBelSetupForm form;
        form.show();
        form.edtSmenCout->setText(c.text);
        EXPECT_EQ(form.ReadShiftCount(), c.count);
        QTimeEdit* pickers[4] = {form.dtpSmena1, form.dtpSmena2, form.dtpSmena3, form.dtpSmena4};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(pickers[k]->isVisible(), k < c.rows) << k;
            EXPECT_EQ(form.lblSmena[k]->isVisible(), k < c.rows) << k;
        }
        form.btOk->click();
        if (c.count > 0) {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(messages.texts(), QStringList{"Некорректное значение \"Количество смен\"!"});
            EXPECT_EQ(messages.last().kind, MessageKind::Error);
        }
    }
}

TEST_F(BelSetupTest, StartTimesAreTakenInAnyOrder)
{
    TwndBelSetupForm form;
    form.show();
    form.edtSmenCout->setText("3");
    // The start times are kept as entered, neither sorted nor checked for repeats.
    form.dtpSmena1->setTime(QTime(20, 0));
    form.dtpSmena2->setTime(QTime(8, 0));
    form.dtpSmena3->setTime(QTime(8, 0));
    form.btOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.ShiftStart(0), QTime(20, 0));
    EXPECT_EQ(form.ShiftStart(1), QTime(8, 0));
    EXPECT_EQ(form.ShiftStart(2), QTime(8, 0));
}

TEST_F(BelSetupTest, DeviceOfThePortComesFromTheSettingsFileAndTheChoiceIsKept)
{
    // The settings file is written in Windows-1251 and ties only COM3 to a device; port 2 has no
    // key, so its device box stays empty and the placeholder names the default device.
    env.writeIni(cp1251::encode("[Ports]\r\nCOM3=/dev/ttyUSB0\r\n"));
    TwndBelSetupForm form;
    form.show();
    selectLine(form, 1);   // port 2: no key, the default device
    WhenModal<TfrmBelOptions>([](TfrmBelOptions* options) {
        EXPECT_EQ(options->cmbDevice->currentText(), "");
        EXPECT_EQ(options->cmbDevice->lineEdit()->placeholderText(),
                  "по умолчанию: " + serial::DefaultDeviceName(2));
        // Changing the port reloads the device shown for the new port.
        options->edPort->setText("3");
        EXPECT_EQ(options->cmbDevice->currentText(), "/dev/ttyUSB0");
        // Spaces around the typed device are trimmed when it is kept in PortDevices.
        options->cmbDevice->setEditText(" /dev/serial/by-id/usb-blik ");
        options->btOk->click();
    });
    form.lstBelDblClick();
    EXPECT_EQ(meters.at(1)->FComSettings.Port, 3);
    EXPECT_EQ(form.PortDevices, (QMap<int, QString>{{3, "/dev/serial/by-id/usb-blik"}}));
    EXPECT_EQ(form.PortDevice(3), "/dev/serial/by-id/usb-blik");

    // Another meter on port 3 shows the choice made here; unchanged, it adds nothing.
    selectLine(form, 2);
    // For the other meter, port 3 shows the choice held by the setup dialog instead of the file's
    // device; moving on to port 7 and Ok leaves PortDevices with its single entry.
    WhenModal<TfrmBelOptions>([](TfrmBelOptions* options) {
        options->edPort->setText("3");
        EXPECT_EQ(options->cmbDevice->currentText(), "/dev/serial/by-id/usb-blik");
        options->edPort->setText("7");
        options->btOk->click();
    });
    form.lstBelDblClick();
    EXPECT_EQ(form.PortDevices.size(), 1);
    EXPECT_EQ(env.iniBytes(), QByteArray("[Ports]\r\nCOM3=/dev/ttyUSB0\r\n"));   // the dialog writes nothing
}

TEST_F(BelSetupTest, KeyboardAsAnOperatorUsesIt)
{
    TwndBelSetupForm form;
    form.show();
    QApplication::setActiveWindow(&form);

    // Up and Down in the shift count step it within 1..4.
    form.edtSmenCout->setFocus();
    form.edtSmenCout->setText("3");
    // Up and Down stop at 4 and 1; from text that is not a number, Down gives 1.
    QTest::keyClick(form.edtSmenCout, Qt::Key_Up);
    EXPECT_EQ(form.edtSmenCout->text(), "4");
    QTest::keyClick(form.edtSmenCout, Qt::Key_Up);
    EXPECT_EQ(form.edtSmenCout->text(), "4");
    EXPECT_TRUE(form.dtpSmena4->isVisible());
    form.edtSmenCout->setText("x");
    QTest::keyClick(form.edtSmenCout, Qt::Key_Down);
    EXPECT_EQ(form.edtSmenCout->text(), "1");

    // Enter on the list changes the selected meter and leaves the dialog open.
    form.PageControl1->setCurrentWidget(form.tsBel);
    form.lstBel->setFocus();
    selectLine(form, 2);
    bool opened = false;
    WhenModal<TfrmBelOptions>([&](TfrmBelOptions* options) {
        opened = options->edtName->text() == "Склад";
        options->btCancel->click();
    });
    // Return on the list opens the selected meter's properties without pressing the dialog's
    // default button, so the setup dialog stays open and is not accepted.
    QTest::keyClick(form.lstBel, Qt::Key_Return);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);

    // Delete on the list asks; Escape cancels the dialog.
    messages.answer(false);
    // The Delete key asks the same question as the button, and Escape rejects the whole dialog.
    QTest::keyClick(form.lstBel, Qt::Key_Delete);
    EXPECT_EQ(messages.texts(), QStringList{"Вы действительно хотите удалить устройство?"});
    QTest::keyClick(form.lstBel, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}
