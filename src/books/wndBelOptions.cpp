/*
 * Builds the meter properties dialog in code: a device group with name, type and enable flag, a
 * serial group whose lists come from the serial layer's value lists, and OK and Cancel buttons
 * that only accept or reject. The port box drives the device box: every change of its text reruns
 * showPortDevice. showPortDevice asks the opener's callback for that port's device and remembers
 * what it showed, so DeviceChanged can later tell whether the operator altered it. LoadFromMeter
 * fills the boxes from an existing meter, and the opener reads them back after exec.
 */
#include "books/wndBelOptions.h"

#include "books/UpDown.h"
#include "instrument/Beliznomer.h"
#include "platform/codec/Cp1251Validator.h"
#include "platform/serial/SerialPorts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The captions of a numeric list of the serial layer: a stored index means the same value in
// the dialog and on the line.
template <class T>
QStringList numbers(const QList<T>& values)
{
    QStringList texts;
    for (const T v : values)
        texts << QString::number(v);
    return texts;
}

// Builds a read-only drop-down with its object name, items and starting index; the index is a
// position in items, not a value.
QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items, int index)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false);
    box->addItems(items);
    box->setCurrentIndex(index);
    return box;
}

void selectIndex(QComboBox* box, int index)
{
    // An index outside the list, such as -1, or 5 in a four-item list, becomes -1, so the box
    // shows no entry.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

} // namespace

TfrmBelOptions::TfrmBelOptions(QWidget* parent, std::function<QString(int)> portDevice)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_portDevice(std::move(portDevice))
{
    setObjectName(QStringLiteral("frmBelOptions"));
    setWindowTitle(QStringLiteral("Белизномер"));

    GroupBox1 = new QGroupBox(QStringLiteral(" Устройство "), this);
    auto* g1 = new QGridLayout(GroupBox1);
    edtName = new QLineEdit(QStringLiteral("новый"), GroupBox1);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);   // what the meters table holds
    Cp1251Validator::attach(edtName);
    cmbType = makeList(GroupBox1, "cmbType", MeterTypeCaptions(), 0);
    cbxEnable = new QCheckBox(QStringLiteral("Включен"), GroupBox1);
    cbxEnable->setObjectName(QStringLiteral("cbxEnable"));
    cbxEnable->setChecked(true);
    auto* lbName = new QLabel(QStringLiteral("&Название"), GroupBox1);
    lbName->setBuddy(edtName);
    auto* lbType = new QLabel(QStringLiteral("&Тип"), GroupBox1);
    lbType->setBuddy(cmbType);
    g1->addWidget(lbName, 0, 0);
    g1->addWidget(edtName, 0, 1, 1, 2);
    g1->addWidget(lbType, 1, 0);
    g1->addWidget(cmbType, 1, 1, 1, 2);
    g1->addWidget(cbxEnable, 2, 1, 1, 2);
    g1->setColumnStretch(2, 1);

    GroupBox2 = new QGroupBox(QStringLiteral(" COM порт "), this);
    auto* g2 = new QGridLayout(GroupBox2);
    edPort = new QLineEdit(GroupBox2);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setMaximumWidth(48);
    // The range 1..255 is the same one showPortDevice treats as a valid port number.
    updPort = new TUpDown(edPort, 1, 255, GroupBox2);
    updPort->setObjectName(QStringLiteral("updPort"));
    // This runs before the textChanged connection exists, so the device box for port 1 is filled
    // by the explicit showPortDevice call at the end of the constructor.
    updPort->setPosition(1);
    cmbDevice = new QComboBox(GroupBox2);
    cmbDevice->setObjectName(QStringLiteral("cmbDevice"));
    cmbDevice->setEditable(true);
    cmbDevice->setInsertPolicy(QComboBox::NoInsert);
    cmbDevice->setMinimumContentsLength(16);
    Cp1251Validator::attach(cmbDevice->lineEdit());   // the settings file holds it
    cmbDevice->setToolTip(QStringLiteral("Устройство, которое открывается для этого номера порта на этом компьютере"));
    QList<QSerialPortInfo> found = QSerialPortInfo::availablePorts();
    // Ordered by plain string comparison of the location, so "COM10" sorts before "COM2".
    std::sort(found.begin(), found.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return a.systemLocation() < b.systemLocation();
    });
    for (const QSerialPortInfo& info : found) {
        cmbDevice->addItem(info.systemLocation());
        QStringList about;
        for (const QString& part : {info.description(), info.manufacturer(), info.serialNumber()})
            if (!part.isEmpty())
                about << part;
        // Each found port's tooltip joins whichever of description, manufacturer and serial number
        // are non-empty; it is empty when all three are.
        cmbDevice->setItemData(cmbDevice->count() - 1, about.join(QStringLiteral(", ")), Qt::ToolTipRole);
    }
    // The starting indexes are positions in the serial layer's lists, the same kind of index
    // meterFromOptions stores.
    cmbBaud = makeList(GroupBox2, "cmbBaud", numbers(serial::BaudRates()), 12);
    cmbData = makeList(GroupBox2, "cmbData", numbers(serial::DataBitsList()), 3);
    cmbStop = makeList(GroupBox2, "cmbStop", numbers(serial::StopBitsList()), 0);
    cmbEven = makeList(GroupBox2, "cmbEven",
                       {QStringLiteral("Не используется"), QStringLiteral("Четный бит"),
                        QStringLiteral("Нечетный бит"), QStringLiteral("Бит устновлен"),
                        QStringLiteral("Бит сброшен")},
                       0);
    lblPeriod = new QLabel(QStringLiteral("Период опроса, мс "), GroupBox2);
    edtPeriod = new QLineEdit(GroupBox2);
    edtPeriod->setObjectName(QStringLiteral("edtPeriod"));
    lblPeriod->setVisible(false);
    edtPeriod->setVisible(false);

    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(0);
    portRow->addWidget(edPort);
    portRow->addWidget(updPort);
    portRow->addSpacing(8);
    auto* lbDevice = new QLabel(QStringLiteral("&Устройство"), GroupBox2);
    lbDevice->setBuddy(cmbDevice);
    portRow->addWidget(lbDevice);
    portRow->addSpacing(4);
    portRow->addWidget(cmbDevice, 1);
    int row = 0;
    // Adds one labelled row at the next grid row; a given layout takes the cell instead of the
    // control. The label's buddy is still the control, so the port label's shortcut focuses the
    // port box.
    auto addRow = [&](const QString& caption, QWidget* control, QLayout* layout = nullptr) {
        auto* label = new QLabel(caption, GroupBox2);
        label->setBuddy(control);
        g2->addWidget(label, row, 0);
        if (layout)
            g2->addLayout(layout, row, 1);
        else
            g2->addWidget(control, row, 1);
        ++row;
    };
    addRow(QStringLiteral("&СОМ-порт"), edPort, portRow);
    addRow(QStringLiteral("С&корость"), cmbBaud);
    addRow(QStringLiteral("&Биты данных"), cmbData);
    addRow(QStringLiteral("Ст&оп-биты"), cmbStop);
    addRow(QStringLiteral("&Четность"), cmbEven);
    g2->addWidget(lblPeriod, row, 0);
    g2->addWidget(edtPeriod, row, 1);

    auto* buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(edtName, cmbType);
    setTabOrder(cmbType, cbxEnable);
    setTabOrder(cbxEnable, edPort);
    setTabOrder(edPort, cmbDevice);
    setTabOrder(cmbDevice, cmbBaud);
    setTabOrder(cmbBaud, cmbData);
    setTabOrder(cmbData, cmbStop);
    setTabOrder(cmbStop, cmbEven);
    setTabOrder(cmbEven, btOk);
    setTabOrder(btOk, btCancel);

    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every edit of the port text, typed or stepped, refreshes the device box and replaces
    // whatever device had been typed there.
    connect(edPort, &QLineEdit::textChanged, this, [this] { showPortDevice(); });
    showPortDevice();
    edtName->selectAll();
    edtName->setFocus();
}

void TfrmBelOptions::LoadFromMeter(const TBeliznomer& meter)
{
    edtName->setText(meter.FName);
    cbxEnable->setChecked(meter.FEnable);
    // This changes the port text, so textChanged shows the device for the meter's own port.
    updPort->setPosition(meter.FComSettings.Port);
    // An index out of range shows an empty list, which meterFromOptions then reads back as -1.
    selectIndex(cmbBaud, meter.FComSettings.Baud);
    selectIndex(cmbData, meter.FComSettings.Data);
    selectIndex(cmbStop, meter.FComSettings.Stop);
    selectIndex(cmbEven, meter.FComSettings.Even);
    edtName->selectAll();
}

int TfrmBelOptions::PortNumber() const
{
    // Leading digits only, as the operator may have typed anything.
    const QString text = edPort->text().trimmed();
    qsizetype digits = 0;
    // Only ASCII digits count, since QChar::isDigit also accepts other scripts' digits: "12ab"
    // reads 12, and "ab12" has no leading digits.
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    bool ok = false;
    const int value = text.left(digits).toInt(&ok);
    // No digits, or more digits than an int holds, make toInt fail and give 0.
    return ok ? value : 0;
}

QString TfrmBelOptions::DeviceText() const
{
    return cmbDevice->currentText().trimmed();
}

bool TfrmBelOptions::DeviceChanged() const
{
    // Compares with the trimmed text last set by showPortDevice, so changing the port without
    // touching the device box reports no change.
    return DeviceText() != m_shownDevice;
}

void TfrmBelOptions::showPortDevice()
{
    const int port = PortNumber();
    const bool valid = port >= 1 && port <= 255;
    // An invalid port or a missing callback shows an empty device, and that empty text is what
    // DeviceChanged compares against.
    m_shownDevice = valid && m_portDevice ? m_portDevice(port).trimmed() : QString();
    cmbDevice->setEnabled(valid);
    cmbDevice->setEditText(m_shownDevice);
    // The placeholder shows the default device name only while the edit is empty, that is, while
    // the port uses its default.
    if (QLineEdit* edit = cmbDevice->lineEdit())
        edit->setPlaceholderText(valid ? QStringLiteral("по умолчанию: ") + serial::DefaultDeviceName(port) : QString());
}
