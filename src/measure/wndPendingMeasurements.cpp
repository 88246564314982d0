/*
 * Lists the measurements waiting in a PendingQueue and lets the operator file them, correct them
 * or delete them. Reload rebuilds the whole table from m_queue->pending() whenever the queue's
 * count changes and after each command. It keeps the current row on the same record by its seq,
 * which every cell stores under Qt::UserRole, and commands find their record by that seq rather
 * than by row. Edit and delete are hidden without PrivBelEdit and refuse in code as well; filing
 * is hidden when the session is not connected.
 */
#include "measure/wndPendingMeasurements.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "measure/PendingQueue.h"
#include "measure/wndPendingEdit.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString momentText(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString nameOr(const QString& name, int id)
{
    return name.isEmpty() ? QString::number(id) : name;
}

} // namespace

TwndPendingMeasurements::TwndPendingMeasurements(PendingQueue* queue, QWidget* parent)
    : QDialog(parent), m_queue(queue)
{
    setObjectName(QStringLiteral("wndPendingMeasurements"));
    setWindowTitle(QStringLiteral("Не записанные измерения"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 360);

    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);

    // The header labels follow the order of the Col* indices; each index picks its label by
    // position.
    grdPending = new QTableWidget(0, ColumnCount, this);
    grdPending->setObjectName(QStringLiteral("grdPending"));
    grdPending->setHorizontalHeaderLabels({
        QStringLiteral("Сохранено"), QStringLiteral("Проба взята"), QStringLiteral("Вид"),
        QStringLiteral("Белизна"), QStringLiteral("Тип муки"), QStringLiteral("Силос"),
        QStringLiteral("Получатель"), QStringLiteral("Белизномер"), QStringLiteral("Пользователь"),
        QStringLiteral("Коментарий"), QStringLiteral("Причина")});
    grdPending->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPending->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPending->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPending->verticalHeader()->hide();
    grdPending->horizontalHeader()->setStretchLastSection(true);
    grdPending->setWordWrap(false);
    // The filter turns Enter and Delete on the table into edit and delete.
    grdPending->installEventFilter(this);

    lblReason = new QLabel(this);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setWordWrap(true);
    lblReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The reason is read back from the current row's ColReason cell; row is −1 when nothing is
    // current, and the label is hidden whenever the reason is empty.
    connect(grdPending, &QTableWidget::currentCellChanged, this, [this](int row) {
        const QTableWidgetItem* item = row >= 0 ? grdPending->item(row, ColReason) : nullptr;
        const QString reason = item ? item->text() : QString();
        lblReason->setText(reason.isEmpty() ? QString() : QStringLiteral("Причина: ") + reason);
        lblReason->setVisible(!reason.isEmpty());
    });
    lblReason->hide();

    auto* buttons = new QDialogButtonBox(this);
    btnFile = buttons->addButton(QStringLiteral("Записать в базу"), QDialogButtonBox::ActionRole);
    btnFile->setObjectName(QStringLiteral("btnFile"));
    btnEdit = buttons->addButton(QStringLiteral("Изменить..."), QDialogButtonBox::ActionRole);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDiscard = buttons->addButton(QStringLiteral("Удалить"), QDialogButtonBox::ActionRole);
    btnDiscard->setObjectName(QStringLiteral("btnDiscard"));
    btnClose = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With no auto-default button, Enter in the table reaches the event filter instead of pressing
    // a button.
    for (QPushButton* b : {btnFile, btnEdit, btnDiscard, btnClose})
        b->setAutoDefault(false);
    connect(btnFile, &QPushButton::clicked, this, [this] { RunHandler([this] { btnFileClick(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { RunHandler([this] { btnEditClick(); }); });
    connect(btnDiscard, &QPushButton::clicked, this, [this] { RunHandler([this] { btnDiscardClick(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click edits only when the edit button is shown, that is, with the privilege.
    connect(grdPending, &QTableWidget::cellDoubleClicked, this, [this] {
        if (btnEdit->isVisible())
            RunHandler([this] { btnEditClick(); });
    });

    // Hidden rather than disabled, as every command behind a privilege.
    btnEdit->setVisible(SessionState.PrivBelEdit);
    btnDiscard->setVisible(SessionState.PrivBelEdit);
    // Visibility is set once here; a connection gained or lost later does not change it.
    btnFile->setVisible(SessionState.Connected);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblState);
    layout->addWidget(grdPending, 1);
    layout->addWidget(lblReason);
    layout->addWidget(buttons);

    // Every change in the queue's count rebuilds the table while the dialog is open.
    connect(m_queue, &PendingQueue::countChanged, this, [this] { Reload(); });
    Reload();
    grdPending->setFocus();
}

void TwndPendingMeasurements::Reload()
{
    // The seq is taken before the rows are replaced; 0 means no current row.
    const qint64 keep = currentSeq();
    const QList<PendingMeasurement> records = m_queue->pending();
    grdPending->setRowCount(int(records.size()));
    // The first row becomes current unless the remembered record is found again below.
    int current = records.isEmpty() ? -1 : 0;
    int refused = 0;
    for (int row = 0; row < records.size(); ++row) {
        const PendingMeasurement& p = records[row];
        QStringList cells(ColumnCount);
        // queuedAt is used only for a damaged record; a readable one overwrites it with its own
        // moment of "Ok".
        cells[ColQueued] = momentText(p.queuedAt.toLocalTime());
        QString reason = p.refusal;
        if (const auto& m = p.measurement) {
            cells[ColQueued] = momentText(m->dt);
            // A shift average shows only its date, since its time is always midnight.
            cells[ColProbe] = m->probeKind == pkShiftAverage ? m->probeTime.toString(QStringLiteral("dd.MM.yyyy"))
                                                             : momentText(m->probeTime);
            cells[ColKind] = ProbeKindText(m->probeKind);
            cells[ColBelizna] = QLocale().toString(m->belizna, 'f', 2);
            cells[ColGrade] = nameOr(m->gradeName, m->mukaSortId);
            cells[ColSilos] = QString::number(m->silosNum);
            cells[ColRecipient] = m->probeKind == pkOtgruz ? nameOr(m->recipientName, m->recipientId) : QString();
            cells[ColMeter] = nameOr(m->meterName, m->meterId);
            cells[ColUser] = nameOr(m->userName, m->userId);
            cells[ColComments] = m->comments;
        } else {
            // A damaged record shows the damage in place of any refusal.
            reason = QStringLiteral("Запись повреждена: ") + p.damage;
        }
        cells[ColReason] = reason;
        // Damaged records count as refused along with those the database declined.
        if (!reason.isEmpty())
            ++refused;
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The seq sits in every cell, so the current item of any column yields it.
            item->setData(Qt::UserRole, p.seq);
            if (c == ColReason)
                item->setToolTip(reason);
            grdPending->setItem(row, c, item);
        }
        if (p.seq == keep)
            current = row;
    }
    grdPending->resizeColumnsToContents();
    if (current >= 0) {
        // Set anew even when it stays, so that the reason under the table follows the new text.
        grdPending->setCurrentCell(-1, -1);
        grdPending->setCurrentCell(current, ColQueued);
    } else {
        // Reached only when the queue is empty, since otherwise current is at least 0.
        lblReason->hide();
    }

    QString state = records.isEmpty()
        ? QStringLiteral("Все измерения записаны в базу.")
        : QStringLiteral("Не записано в базу: %1. Измерения будут записаны по порядку, когда связь с базой "
                         "данных восстановится.").arg(records.size());
    if (refused > 0)
        state += QStringLiteral(" База данных не приняла: %1.").arg(refused);
    lblState->setText(state);
    // An empty queue leaves nothing to edit, delete or file.
    btnEdit->setEnabled(!records.isEmpty());
    btnDiscard->setEnabled(!records.isEmpty());
    btnFile->setEnabled(!records.isEmpty());
}

qint64 TwndPendingMeasurements::currentSeq() const
{
    const QTableWidgetItem* item = grdPending->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void TwndPendingMeasurements::btnFileClick()
{
    // The table is rebuilt before any error is shown, so it already lists only what is still
    // waiting.
    const MeasurementQueue::FlushResult r = m_queue->flushNow();
    Reload();
    if (r.stopped)
        ShowError(QStringLiteral("Нет связи с базой данных: %1").arg(r.error));
}

void TwndPendingMeasurements::btnEditClick()
{
    const qint64 seq = currentSeq();
    // The privilege is checked again in code, apart from the button's visibility.
    if (!SessionState.PrivBelEdit || seq == 0)
        return;
    // When the record has left the queue meanwhile, no seq matches and nothing happens.
    for (const PendingMeasurement& p : m_queue->pending()) {
        if (p.seq != seq)
            continue;
        if (!p.measurement) {
            ShowError(QStringLiteral("Запись повреждена и не может быть изменена; её можно только удалить."));
            return;
        }
        TfrmPendingEdit dialog(*p.measurement, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The edited copy replaces the queued record under the same seq.
        m_queue->edit(seq, dialog.result());
        Reload();
        return;
    }
}

void TwndPendingMeasurements::btnDiscardClick()
{
    const qint64 seq = currentSeq();
    if (!SessionState.PrivBelEdit || seq == 0)
        return;
    if (!AskYesNo(QStringLiteral("Удалить выбранное измерение? Оно не будет записано в базу данных.")))
        return;
    m_queue->discard(seq);
    Reload();
}

bool TwndPendingMeasurements::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdPending && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter edits and Delete discards, each only while its button is shown; returning true
        // keeps the table from handling the key as well.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btnEdit->isVisible()) {
            RunHandler([this] { btnEditClick(); });
            return true;
        }
        if (key == Qt::Key_Delete && btnDiscard->isVisible()) {
            RunHandler([this] { btnDiscardClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
