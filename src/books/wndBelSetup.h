#pragma once
// The meters and shifts settings dialog: the list of meters with add, change and remove,
// which act on MeterList at once, and the shift count with the start of each shift. It writes
// nothing itself: its opener stores the meters, the shift timetable and the chosen devices.
#include <QDialog>
#include <QMap>
#include <QTime>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;
class TUpDown;

class TwndBelSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TwndBelSetupForm(QWidget* parent = nullptr);

    QTabWidget* PageControl1 = nullptr;
    QWidget* tsBel = nullptr;          // "Verizoriviz"
    QWidget* tsAdditional = nullptr;   // "Дополнительно"
    QTreeWidget* lstBel = nullptr;
    QPushButton* btnAddLine = nullptr;
    QPushButton* btnDeleteLine = nullptr;
    QLineEdit* edtSmenCout = nullptr;
    TUpDown* updSmenCount = nullptr;
    QLabel* lblSmena[4] = {nullptr, nullptr, nullptr, nullptr};
    QTimeEdit* dtpSmena1 = nullptr;
    QTimeEdit* dtpSmena2 = nullptr;
    QTimeEdit* dtpSmena3 = nullptr;
    QTimeEdit* dtpSmena4 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    void FormShow();   // loads the shift tab from ShiftTable; runs when first shown
    void FillMeterList();
    int ReadShiftCount() const;   // 1..4, or -1 when the box holds anything else
    void UpdateShiftPickers();
    QTime ShiftStart(int shift) const;   // 0..3, the picker's time of day

    void btnAddLineClick();
    void lstBelDblClick();
    void btnDeleteLineClick();
    void edtSmenCoutChange();
    void btOkClick();
    void btCancelClick();

    // The device a port number opens: chosen in this dialog, else named by the settings file
    // (section "Ports", key "COM" + number); empty for the default device.
    QString PortDevice(int port) const;
    // Devices chosen in this dialog by port number; an empty text returns the port to its
    // default device. Written by the opener on "Ок".
    QMap<int, QString> PortDevices;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int selectedPosition() const;
    void selectPosition(int position);
    QTimeEdit* picker(int shift) const;
    void takeDeviceChoice(const class TfrmBelOptions& options);

    bool m_shown = false;
};
