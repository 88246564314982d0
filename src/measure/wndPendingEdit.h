#pragma once
// Corrects a measurement kept on the workstation that the database refused: the sample time,
// silo, grade, recipient and comment. The reading itself (meter, whiteness, user, kind, the
// moment of "Ok") is shown and stays as it was measured.
#include "db/QueuedMeasurement.h"

#include <QDialog>

class DbLookupCombo;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

class TfrmPendingEdit : public QDialog {
    Q_OBJECT
public:
    TfrmPendingEdit(const QueuedMeasurement& m, QWidget* parent = nullptr);

    QDateEdit* dtpDate;
    QTimeEdit* dtpTime;
    QLineEdit* edtSilosNum;
    DbLookupCombo* lucMukaSortId;
    DbLookupCombo* lucRecipientId;      // shipments only
    QPlainTextEdit* memComments;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    QueuedMeasurement result() const { return m_result; }

    void accept() override;

private:
    QueuedMeasurement m_result;
};
