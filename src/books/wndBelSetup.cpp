/*
 * Builds the meter and shift settings dialog: one tab lists the meters of the global MeterList,
 * the other holds the shift count and four start-time pickers. Each list row carries a raw pointer
 * to its meter. After every add, change or delete, FillMeterList rebuilds all rows in MeterList
 * order. Adding and changing run TfrmBelOptions with PortDevice as its device callback and collect
 * device choices into PortDevices. The shift tab is loaded from ShiftTable on the first show and
 * checked only when OK is pressed.
 */
#include "books/wndBelSetup.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "books/UpDown.h"
#include "books/wndBelOptions.h"
#include "instrument/Beliznomer.h"
#include "instrument/MeterList.h"
#include "platform/ini/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

TBeliznomer* meterOf(const QTreeWidgetItem* item)
{
    // Reads back the meter pointer that FillMeterList stored as an integer in the first column's
    // user data; nullptr for no item.
    return item ? reinterpret_cast<TBeliznomer*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

int positionOf(const TBeliznomer* meter)
{
    // A linear search by pointer; -1 when MeterList is null or does not hold the meter.
    for (int i = 0; MeterList && i < MeterList->count(); ++i)
        if (MeterList->at(i) == meter)
            return i;
    return -1;
}

// A meter built from the properties dialog's boxes; nullptr when its type names no meter class.
std::unique_ptr<TBeliznomer> meterFromOptions(const TfrmBelOptions& options)
{
    // CreateMeter is given the type caption currently shown in the list.
    std::unique_ptr<TBeliznomer> meter = CreateMeter(options.cmbType->currentText());
    if (!meter)
        return meter;
    meter->SetName(options.edtName->text());
    meter->SetEnable(options.cbxEnable->isChecked());
    meter->FComSettings.Port = options.PortNumber();
    // The serial settings are stored as list indexes, -1 when a list shows no selection.
    meter->FComSettings.Baud = options.cmbBaud->currentIndex();
    meter->FComSettings.Data = options.cmbData->currentIndex();
    meter->FComSettings.Stop = options.cmbStop->currentIndex();
    meter->FComSettings.Even = options.cmbEven->currentIndex();
    return meter;
}

} // namespace

TwndBelSetupForm::TwndBelSetupForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("wndBelSetupForm"));
    setWindowTitle(QStringLiteral("Настройка"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // The tab pages are created without a parent; addTab reparents them into PageControl1.
    tsBel = new QWidget;
    tsBel->setObjectName(QStringLiteral("tsBel"));
    lstBel = new QTreeWidget(tsBel);
    lstBel->setObjectName(QStringLiteral("lstBel"));
    lstBel->setColumnCount(3);
    lstBel->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Тип"), QStringLiteral("Включен")});
    lstBel->setRootIsDecorated(false);
    lstBel->setItemsExpandable(false);
    lstBel->setUniformRowHeights(true);
    lstBel->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBel->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstBel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstBel->setAllColumnsShowFocus(true);
    lstBel->header()->setStretchLastSection(false);
    lstBel->header()->setSectionsMovable(false);
    lstBel->setColumnWidth(0, 50);
    lstBel->setColumnWidth(1, 120);
    lstBel->setColumnWidth(2, 70);
    lstBel->installEventFilter(this);
    btnAddLine = new QPushButton(QStringLiteral("Добавить"), tsBel);
    btnAddLine->setObjectName(QStringLiteral("btnAddLine"));
    btnAddLine->setAutoDefault(false);
    btnDeleteLine = new QPushButton(QStringLiteral("Удалить"), tsBel);
    btnDeleteLine->setObjectName(QStringLiteral("btnDeleteLine"));
    btnDeleteLine->setAutoDefault(false);
    auto* belButtons = new QHBoxLayout;
    belButtons->addWidget(btnAddLine);
    belButtons->addWidget(btnDeleteLine);
    belButtons->addStretch(1);
    auto* belLayout = new QVBoxLayout(tsBel);
    belLayout->addWidget(lstBel, 1);
    belLayout->addLayout(belButtons);

    tsAdditional = new QWidget;
    tsAdditional->setObjectName(QStringLiteral("tsAdditional"));
    auto* grid = new QGridLayout(tsAdditional);
    edtSmenCout = new QLineEdit(tsAdditional);
    edtSmenCout->setObjectName(QStringLiteral("edtSmenCout"));
    edtSmenCout->setMaximumWidth(40);
    // The count box accepts any text; only ReadShiftCount's range 1..4 decides what is valid.
    updSmenCount = new TUpDown(edtSmenCout, 1, 4, tsAdditional);
    updSmenCount->setObjectName(QStringLiteral("updSmenCount"));
    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(0);
    countRow->addWidget(edtSmenCout);
    countRow->addWidget(updSmenCount);
    countRow->addStretch(1);
    auto* lbCount = new QLabel(QStringLiteral("&Количество смен"), tsAdditional);
    lbCount->setBuddy(edtSmenCout);
    grid->addWidget(lbCount, 0, 0);
    grid->addLayout(countRow, 0, 1);
    const char* captions[4] = {"Начало &первой смены", "Начало &второй смены", "Начало &третьей смены",
                               "Начало &четвёртой смены"};
    // Addresses of the four member pointers, so the loop can set dtpSmena1..4 in turn.
    QTimeEdit** pickers[4] = {&dtpSmena1, &dtpSmena2, &dtpSmena3, &dtpSmena4};
    for (int i = 0; i < 4; ++i) {
        QTimeEdit* p = new QTimeEdit(tsAdditional);
        p->setObjectName(QStringLiteral("dtpSmena%1").arg(i + 1));
        p->setDisplayFormat(QStringLiteral("HH:mm"));
        // Each section wraps at its end, so the minutes step from 59 to 00.
        p->setWrapping(true);
        *pickers[i] = p;
        lblSmena[i] = new QLabel(QString::fromUtf8(captions[i]), tsAdditional);
        lblSmena[i]->setBuddy(p);
        grid->addWidget(lblSmena[i], i + 1, 0);
        grid->addWidget(p, i + 1, 1, Qt::AlignLeft);
    }
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);

    PageControl1->addTab(tsBel, QStringLiteral("Verizoriviz"));
    PageControl1->addTab(tsAdditional, QStringLiteral("Дополнительно"));
    PageControl1->setCurrentWidget(tsAdditional);

    auto* buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(buttons);
    resize(380, 320);

    setTabOrder(lstBel, btnAddLine);
    setTabOrder(btnAddLine, btnDeleteLine);
    setTabOrder(edtSmenCout, dtpSmena1);
    setTabOrder(dtpSmena1, dtpSmena2);
    setTabOrder(dtpSmena2, dtpSmena3);
    setTabOrder(dtpSmena3, dtpSmena4);

    connect(btnAddLine, &QPushButton::clicked, this, [this] { btnAddLineClick(); });
    connect(btnDeleteLine, &QPushButton::clicked, this, [this] { btnDeleteLineClick(); });
    connect(lstBel, &QTreeWidget::itemDoubleClicked, this, [this] { lstBelDblClick(); });
    connect(edtSmenCout, &QLineEdit::textChanged, this, [this] { edtSmenCoutChange(); });
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });

    // Only the meter list is filled here; the shift tab waits for the first show.
    FillMeterList();
}

void TwndBelSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first non-spontaneous show loads the shifts, so hiding and showing the dialog again
    // keeps the operator's edits. Spontaneous shows come from the window system, such as restoring
    // from minimized.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

bool TwndBelSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on the list changes the meter rather than closing the dialog; Insert and Delete
    // add and remove as the buttons do.
    if (watched == lstBel && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // KeypadModifier is allowed so the numeric keypad's Enter counts too; any other modifier
        // passes the key on.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                lstBelDblClick();
                return true;
            case Qt::Key_Insert:
                btnAddLineClick();
                return true;
            case Qt::Key_Delete:
                btnDeleteLineClick();
                return true;
            default:
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TwndBelSetupForm::FormShow()
{
    for (int i = 0; i < 4; ++i)
        picker(i)->setTime(ShiftTable.Start[i]);
    edtSmenCout->setText(QString::number(ShiftTable.Count));
    // A count outside 1..4 from ShiftTable is shown as it stands, and the pickers then take the
    // one-shift layout.
    UpdateShiftPickers();
}

void TwndBelSetupForm::FillMeterList()
{
    lstBel->clear();
    for (int i = 0; MeterList && i < MeterList->count(); ++i) {
        TBeliznomer* meter = MeterList->at(i);
        // Rows follow MeterList order, so selectPosition can use a list position directly as a row
        // index.
        auto* item = new QTreeWidgetItem(lstBel);
        item->setText(0, meter->FName);
        item->setText(1, meter->TypeCaption());
        item->setText(2, meter->FEnable ? QStringLiteral("да") : QStringLiteral("нет"));
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(meter)));
    }
    // 50 pixels is the least; neither the caption nor a name is cut off.
    lstBel->resizeColumnToContents(0);
    if (lstBel->columnWidth(0) < 50)
        lstBel->setColumnWidth(0, 50);
}

int TwndBelSetupForm::selectedPosition() const
{
    const QList<QTreeWidgetItem*> selected = lstBel->selectedItems();
    // The position comes from the row's meter pointer, not its row number.
    return selected.isEmpty() ? -1 : positionOf(meterOf(selected.first()));
}

void TwndBelSetupForm::selectPosition(int position)
{
    // An out-of-range position, such as -1 for an empty list, selects nothing.
    if (position < 0 || position >= lstBel->topLevelItemCount())
        return;
    QTreeWidgetItem* item = lstBel->topLevelItem(position);
    lstBel->setCurrentItem(item);
    lstBel->scrollToItem(item);
}

QTimeEdit* TwndBelSetupForm::picker(int shift) const
{
    QTimeEdit* const all[4] = {dtpSmena1, dtpSmena2, dtpSmena3, dtpSmena4};
    // shift must be 0..3; the array has no other entries.
    return all[shift];
}

int TwndBelSetupForm::ReadShiftCount() const
{
    bool ok = false;
    const int count = edtSmenCout->text().toInt(&ok);
    // The text must be a whole integer: "2" gives 2, while "5", "0" or "two" give -1.
    return ok && count >= 1 && count <= 4 ? count : -1;
}

void TwndBelSetupForm::UpdateShiftPickers()
{
    int n = ReadShiftCount();
    // An unreadable count shows as one shift, so the first picker is always visible.
    if (n == -1)
        n = 1;
    for (int k = 1; k < 4; ++k) {
        // Picker k shows when the count exceeds k: with a count of 2, pickers 0 and 1 show and 2
        // and 3 hide.
        lblSmena[k]->setVisible(n > k);
        picker(k)->setVisible(n > k);
    }
}

QTime TwndBelSetupForm::ShiftStart(int shift) const
{
    const QTime t = picker(shift)->time();
    // Seconds and milliseconds are dropped: 08:30:45 comes back as 08:30.
    return QTime(t.hour(), t.minute());
}

void TwndBelSetupForm::edtSmenCoutChange()
{
    UpdateShiftPickers();
}

QString TwndBelSetupForm::PortDevice(int port) const
{
    // A choice made in this dialog wins even when its text is empty, so a port set back to its
    // default hides the file's device.
    const auto chosen = PortDevices.constFind(port);
    if (chosen != PortDevices.constEnd())
        return chosen.value();
    // Otherwise the settings file is read afresh on each call.
    return ini::IniFile(IniFilePath()).readString(QStringLiteral("Ports"), QStringLiteral("COM") + QString::number(port),
                                                  QString());
}

void TwndBelSetupForm::takeDeviceChoice(const TfrmBelOptions& options)
{
    const int port = options.PortNumber();
    // Only a valid port whose device box was altered is recorded, so confirming without touching
    // the device leaves PortDevices unchanged.
    if (port >= 1 && port <= 255 && options.DeviceChanged())
        PortDevices[port] = options.DeviceText();
}

void TwndBelSetupForm::btnAddLineClick()
{
    // Taken before the dialog, so a cancelled add restores the same selection after the rebuild.
    const int previous = selectedPosition();
    TfrmBelOptions options(this, [this](int port) { return PortDevice(port); });
    const bool accepted = options.exec() == QDialog::Accepted;
    if (accepted) {
        takeDeviceChoice(options);
        // A new meter has no ID yet: the meters table gives it one when the dialog is confirmed.
        if (std::unique_ptr<TBeliznomer> meter = meterFromOptions(options))
            MeterList->append(std::move(meter));
    }
    FillMeterList();
    // After an accepted add the last row is selected; when no meter class matched, that is the
    // previous last meter.
    selectPosition(accepted ? MeterList->count() - 1 : previous);
}

void TwndBelSetupForm::lstBelDblClick()
{
    const int position = selectedPosition();
    if (position < 0)
        return;
    const TBeliznomer* old = MeterList->at(position);
    // The ID is carried over to the new object, which is built fresh from the boxes.
    const qint32 id = old->FID;
    TfrmBelOptions options(this, [this](int port) { return PortDevice(port); });
    options.LoadFromMeter(*old);
    if (options.exec() == QDialog::Accepted) {
        takeDeviceChoice(options);
        // A fresh object: the polling period and listening flag start again from zero.
        std::unique_ptr<TBeliznomer> meter = meterFromOptions(options);
        if (meter) {
            meter->SetID(id);
            MeterList->replace(position, std::move(meter));
        } else {
            // A type caption that names no meter class removes the meter instead of replacing it.
            MeterList->removeAt(position);
        }
    }
    FillMeterList();
    // After a removal the position may be past the end; qMin moves the selection to the new last
    // row, and an empty list selects nothing.
    selectPosition(qMin(position, MeterList->count() - 1));
}

void TwndBelSetupForm::btnDeleteLineClick()
{
    const int position = selectedPosition();
    if (position < 0)
        return;
    if (AskQuestion(QString::fromUtf8(ApplicationTitle), QStringLiteral("Вы действительно хотите удалить устройство?"),
                    false))
        MeterList->removeAt(position);
    // The list is rebuilt and the row reselected whether or not the operator confirmed.
    FillMeterList();
    selectPosition(qMin(position, MeterList->count() - 1));
}

void TwndBelSetupForm::btOkClick()
{
    const int count = ReadShiftCount();
    // OK is refused unless the count box reads 1..4. On failure the dialog switches to the shift
    // tab and selects the box's text for retyping.
    if (count >= 1 && count <= 4) {
        accept();
        return;
    }
    ShowError(QStringLiteral("Некорректное значение \"Количество смен\"!"));
    PageControl1->setCurrentWidget(tsAdditional);
    edtSmenCout->selectAll();
    edtSmenCout->setFocus();
}

void TwndBelSetupForm::btCancelClick()
{
    reject();
}
