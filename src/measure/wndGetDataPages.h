#pragma once
// The four pages of the measurement dialog: the kind chooser and the control, technological and
// shipment pages. Each is a borderless window that fills the dialog's host panel; each exists
// once and keeps what the operator typed from one reading to the next, except the defaults it
// sets whenever it is shown.
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class DbLookupCombo;

class TfrmGetDataFirst : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGetDataFirst(QWidget* parent);
    QPushButton* btnControl;
    QPushButton* btnTechnolog;
    QPushButton* btnOtgruz;
};

// What the three kind pages share: their title, the sample date and time, the grade, the comment.
class TfrmGetDataKindPage : public QWidget {
    Q_OBJECT
public:
    QLabel* lblTitle;
    QDateEdit* dtpDate;
    QTimeEdit* dtpTime;
    DbLookupCombo* lucMukaSortId;
    QPlainTextEdit* memComments;

protected:
    TfrmGetDataKindPage(QWidget* parent, const QString& title);
    void showEvent(QShowEvent* event) override;
    virtual void FormShow();
    void setSampleTimeToNow();
    QLineEdit* makeSilosEdit();
    // Adds a captioned row to the page's form.
    void addRow(const QString& caption, QWidget* field);
    void addRow(const QString& caption, QWidget* first, QWidget* second);
    void packRows();   // the rows keep to the top of the page
};

class TfrmGetDataControl : public TfrmGetDataKindPage {
    Q_OBJECT
public:
    explicit TfrmGetDataControl(QWidget* parent);
    QCheckBox* cbxAverage;
    QLineEdit* edtSilosNum;
    QSpinBox* edtSmenaNum;   // with its own up-down arrows; shown in place of the time
    void UpdateAverageControls();
    void cbxAverageClick();

protected:
    void FormShow() override;
};

class TfrmGetDataTechno : public TfrmGetDataKindPage {
    Q_OBJECT
public:
    explicit TfrmGetDataTechno(QWidget* parent);
};

class TfrmGetDataOtgruz : public TfrmGetDataKindPage {
    Q_OBJECT
public:
    explicit TfrmGetDataOtgruz(QWidget* parent);
    QLineEdit* edtSilosNum;
    DbLookupCombo* lucRecipientId;

protected:
    void FormShow() override;
};
