#pragma once
// The window "Не записанные измерения": the measurements kept on this workstation that wait for
// the database, in the order they will be filed, each with the database's reason when it
// refused one. A user with the meters privilege may correct or discard a record; discarding
// asks first.
#include <QDialog>

class PendingQueue;
class QLabel;
class QPushButton;
class QTableWidget;

class TwndPendingMeasurements : public QDialog {
    Q_OBJECT
public:
    TwndPendingMeasurements(PendingQueue* queue, QWidget* parent = nullptr);

    QLabel* lblState;
    QTableWidget* grdPending;
    QLabel* lblReason;          // the current record's reason in full, under the table
    QPushButton* btnFile;
    QPushButton* btnEdit;
    QPushButton* btnDiscard;
    QPushButton* btnClose;

    void btnFileClick();
    void btnEditClick();
    void btnDiscardClick();
    // Fills the table from the queue, keeping the current record when it is still there.
    void Reload();

    enum Column { ColQueued, ColProbe, ColKind, ColBelizna, ColGrade, ColSilos, ColRecipient,
                  ColMeter, ColUser, ColComments, ColReason, ColumnCount };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 currentSeq() const;

    PendingQueue* m_queue;
};
