#pragma once
// The meter properties dialog: name, type and enable flag of one meter, and its serial line.
// It checks nothing itself; its opener reads the boxes. Beside the port number it shows the
// device that port opens on this machine, which the operator may choose or type.
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBeliznomer;
class TUpDown;

class TfrmBelOptions : public QDialog {
    Q_OBJECT
public:
    // The boxes hold the defaults of a new meter. `portDevice` gives the device named for a
    // port number (empty: the default device); without it every port shows its default.
    explicit TfrmBelOptions(QWidget* parent = nullptr,
                            std::function<QString(int)> portDevice = {});

    QGroupBox* GroupBox1 = nullptr;   // " Устройство "
    QLineEdit* edtName = nullptr;
    QComboBox* cmbType = nullptr;
    QCheckBox* cbxEnable = nullptr;
    QGroupBox* GroupBox2 = nullptr;   // " COM порт "
    QLineEdit* edPort = nullptr;
    TUpDown* updPort = nullptr;
    QComboBox* cmbDevice = nullptr;
    QComboBox* cmbBaud = nullptr;
    QComboBox* cmbData = nullptr;
    QComboBox* cmbStop = nullptr;
    QComboBox* cmbEven = nullptr;
    QLabel* lblPeriod = nullptr;      // the polling period: present, hidden, never filled or read
    QLineEdit* edtPeriod = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // Fills the boxes from a meter; a list index outside its list shows no selection.
    void LoadFromMeter(const TBeliznomer& meter);
    // The port box read as an integer from its leading digits; 0 when it has none.
    int PortNumber() const;
    // The device typed or chosen, without surrounding blanks; empty for the default device.
    QString DeviceText() const;
    // Whether the device differs from what the port held when its number was last shown.
    bool DeviceChanged() const;

private:
    void showPortDevice();

    std::function<QString(int)> m_portDevice;
    QString m_shownDevice;
};
