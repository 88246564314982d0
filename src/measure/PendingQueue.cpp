#include "measure/PendingQueue.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QScopedValueRollback>

namespace {

// How long a deferred run waits for a modal window to close before it looks again.
constexpr int IdleCheckMs = 200;

// The Part's question for a shift average, with the kept measurement it is about before it:
// asked from the main window, the operator could not otherwise tell which one is meant.
bool askReplace(const QueuedMeasurement& m)
{
    const QString about =
        QStringLiteral("Измерение, сохранённое на рабочем месте %1: «%2», сорт «%3», силос %4, белизна %5.")
            .arg(m.dt.toString(QStringLiteral("dd.MM.yyyy HH:mm")), ProbeKindText(m.probeKind),
                 m.gradeName.isEmpty() ? QString::number(m.mukaSortId) : m.gradeName)
            .arg(m.silosNum)
            .arg(QLocale().toString(m.belizna, 'f', 2));
    return AskYesNo(about + QStringLiteral("\r\n")
                    + QStringLiteral("Запись \"Среднее значение за смену\" уже существует.\r\n"
                                     "Удалить существующую запись?"));
}

} // namespace

PendingQueue::PendingQueue(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(RetryIntervalMs);
    // A modal window may be in the middle of using the connection (a question during "Ok"):
    // the timer comes back.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!QApplication::activeModalWidget())
            RunHandler([this] { flushNow(); });
    });
}

PendingQueue::~PendingQueue() = default;

void PendingQueue::open(const QString& settingsFile)
{
    m_queue.reset();
    m_path = MeasurementQueue::pathBeside(settingsFile);
    if (QFileInfo::exists(m_path)) {
        try {
            m_queue = std::make_unique<MeasurementQueue>(m_path);
            const QStringList damage = m_queue->damage();
            if (!damage.isEmpty())
                ShowError(QStringLiteral("Файл не записанных в базу измерений был повреждён.\r\n")
                          + damage.join(QStringLiteral("\r\n")));
        } catch (const std::exception& e) {
            ShowError(QStringLiteral("Не удалось открыть файл не записанных в базу измерений.\r\n")
                      + ExceptionText(e));
        }
    }
    update();
}

int PendingQueue::count() const
{
    return m_queue ? m_queue->count() : 0;
}

QList<PendingMeasurement> PendingQueue::pending() const
{
    return m_queue ? m_queue->pending() : QList<PendingMeasurement>{};
}

void PendingQueue::keep(const QueuedMeasurement& m)
{
    if (!m_queue)
        m_queue = std::make_unique<MeasurementQueue>(m_path);
    m_queue->add(m);
    update();
}

void PendingQueue::discard(qint64 seq)
{
    if (m_queue)
        m_queue->discard(seq);
    update();
}

void PendingQueue::edit(qint64 seq, const QueuedMeasurement& m)
{
    if (m_queue)
        m_queue->edit(seq, m);
    update();
}

MeasurementQueue::FlushResult PendingQueue::flushNow()
{
    MeasurementQueue::FlushResult result;
    result.remaining = count();
    // A run that asks the operator must not start inside another one.
    if (m_flushing || result.remaining == 0 || !SessionState.Connected || !dm)
        return result;
    const QScopedValueRollback<bool> running(m_flushing, true);
    QString error;
    if (!dm->EnsureDatabase(error)) {
        result.stopped = true;
        result.error = error;
        return result;
    }
    result = m_queue->flush(*dm, [](const PendingMeasurement& p) {
        // Nobody to answer: the record waits for the next run.
        if (!SessionState.Connected || !p.measurement)
            return MeasurementQueue::Answer::Later;
        return askReplace(*p.measurement) ? MeasurementQueue::Answer::Replace
                                          : MeasurementQueue::Answer::DoNotFile;
    });
    if (result.filed > 0 && dm->dsData.isOpen()) {
        // The journal shows the rows just filed.
        dm->dsData.close();
        dm->dsData.open();
    }
    update();
    return result;
}

void PendingQueue::databaseAnswered()
{
    if (count() == 0 || m_fileWhenIdle)
        return;
    m_fileWhenIdle = true;
    QTimer::singleShot(0, this, [this] { fileWhenIdle(); });
}

void PendingQueue::fileWhenIdle()
{
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(IdleCheckMs, this, [this] { fileWhenIdle(); });
        return;
    }
    m_fileWhenIdle = false;
    RunHandler([this] { flushNow(); });
}

void PendingQueue::update()
{
    const int n = count();
    if (n > 0 && !m_timer.isActive())
        m_timer.start();
    else if (n == 0)
        m_timer.stop();
    if (n != m_shownCount) {
        m_shownCount = n;
        emit countChanged(n);
    }
}
