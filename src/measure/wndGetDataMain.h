#pragma once
// The measurement dialog: shows the reading a meter has just delivered and files it as one row
// of BL_DATA of the kind the operator picks. Created once and reused for every reading.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class PendingQueue;
class TBeliznomer;
struct QueuedMeasurement;
class TfrmGetDataFirst;
class TfrmGetDataControl;
class TfrmGetDataTechno;
class TfrmGetDataOtgruz;

class TfrmGetDataMain : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGetDataMain(QWidget* owner);

    QFrame* pnlData;
    QLabel* lblBeliznomer;
    QLabel* lblBelizna;
    QLabel* lblNorm;   // red, when the reading is outside the chosen grade's norm
    QFrame* pnlMain;
    QPushButton* btnBack;
    QPushButton* btnCancel;
    QPushButton* btnOk;

    int FPageKind = 0;                      // 0 chooser, 1 control, 2 technological, 3 shipment
    TBeliznomer* FBeliznomer = nullptr;     // the meter whose reading is filed; not owned
    // Where a reading is kept when the database cannot be reached; not owned. Without one a
    // lost connection is an error like any other.
    PendingQueue* FPendingQueue = nullptr;

    TfrmGetDataFirst* frmGetDataFirst = nullptr;
    TfrmGetDataControl* frmGetDataControl = nullptr;
    TfrmGetDataTechno* frmGetDataTechno = nullptr;
    TfrmGetDataOtgruz* frmGetDataOtgruz = nullptr;

    void InitReading();
    // The warning under the reading for the grade chosen on the kind page shown (none on the
    // chooser). It only informs: "Ok" files the reading all the same.
    void UpdateNormWarning();
    void ShowPage(int kind);

    void btnControlClick();
    void btnTechnologClick();
    void btnOtgruzClick();
    void btnBackClick();
    void btnCancelClick();
    void btnOkClick();

    // "Белизна: " and the reading with two decimals and the system's decimal separator.
    static QString BeliznaText(float value);
    // A whole 32-bit number: leading blanks and a sign allowed, nothing after the digits.
    static bool ParseSilos(const QString& text, int& value);

private:
    void FormCreate();
    void fileMeasurement();
    // The database cannot be reached: asks whether to keep the reading on the workstation and,
    // on Yes, keeps it and closes the dialog. False when it stays open.
    bool keepOnWorkstation(const QueuedMeasurement& m);
};
