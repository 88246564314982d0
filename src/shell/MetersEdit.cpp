// The meters and shifts edit of the main window: the ports are closed while the settings
// dialog changes MeterList; "Ок" stores the meters, the shift timetable and the chosen port
// devices and removes the meters taken out of the list; then the list is rebuilt and the
// ports reopened, whatever happened before.
#include "shell/Form1.h"

#include "books/wndBelSetup.h"
#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "instrument/Beliznomer.h"
#include "instrument/MeterList.h"
#include "platform/ini/IniFile.h"

#include <QMap>

#include <exception>

namespace {

QMap<qint32, QString> storedMeters()
{
    QMap<qint32, QString> meters;
    for (int i = 0; i < MeterList->count(); ++i)
        if (MeterList->at(i)->FID != 0)
            meters.insert(MeterList->at(i)->FID, MeterList->at(i)->FName);
    return meters;
}

void WriteShiftTable()
{
    ini::IniFile ini(IniFilePath());
    ini::IniUpdate update(ini);   // the count and its start times in one save
    const QString smena = QStringLiteral("Smena");
    ini.writeInteger(smena, QStringLiteral("Count"), ShiftTable.Count);
    for (int i = 0; i < ShiftTable.Count; ++i)
        ini.writeTime(smena, QStringLiteral("Number_%1").arg(i + 1), ShiftTable.Start[i]);
    update.commit();
}

void WritePortDevices(const QMap<int, QString>& devices)
{
    if (devices.isEmpty())
        return;
    ini::IniFile ini(IniFilePath());
    ini::IniUpdate update(ini);
    const QString ports = QStringLiteral("Ports");
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it) {
        const QString key = QStringLiteral("COM") + QString::number(it.key());
        if (it.value().isEmpty())
            ini.deleteKey(ports, key);
        else
            ini.writeString(ports, key, it.value());
    }
    update.commit();
}

// Deletes the meters' rows and settings sections. A meter that measurements refer to keeps
// both, and so comes back with the list; the operator is told which and why.
void RemoveMeters(const QMap<qint32, QString>& removed)
{
    QStringList kept;
    for (auto it = removed.constBegin(); it != removed.constEnd(); ++it) {
        const qint32 id = it.key();
        int measurements = 0;
        QString error;
        if (!dm->DeleteUnusedMeter(id, measurements, error)) {
            kept << QStringLiteral("Не удалось удалить белизномер '%1'.\n%2").arg(it.value(), error);
            continue;
        }
        if (measurements != 0) {
            kept << QStringLiteral("Белизномер '%1' не удалён: на него ссылаются записанные им измерения (%2). "
                                   "Он остаётся в списке.").arg(it.value()).arg(measurements);
            continue;
        }
        ini::IniFile(IniFilePath()).eraseSection(QStringLiteral("Bel") + QString::number(id));
    }
    if (!kept.isEmpty())
        ShowError(kept.join(QStringLiteral("\n\n")));
}

} // namespace

void TForm1::acBelEditorExecute()
{
    ClosePorts();
    std::exception_ptr failure;
    try {
        const QMap<qint32, QString> before = storedMeters();
        TwndBelSetupForm dialog(this);
        if (dialog.exec() == QDialog::Accepted) {
            SaveMeters();
            ShiftTable.Count = dialog.ReadShiftCount();
            for (int i = 0; i < 4; ++i)
                ShiftTable.Start[i] = dialog.ShiftStart(i);
            WriteShiftTable();
            WritePortDevices(dialog.PortDevices);

            QMap<qint32, QString> removed = before;
            for (int i = 0; i < MeterList->count(); ++i)
                removed.remove(MeterList->at(i)->FID);
            RemoveMeters(removed);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The list and the ports come back whatever happened above; a cancelled dialog's edits of
    // MeterList are dropped here.
    try {
        LoadMeters();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    OpenPorts();
    if (failure)
        std::rethrow_exception(failure);
}
