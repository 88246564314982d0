/*
 * Holds the meter parts that do not depend on the protocol: re-feeding held-back input, storing
 * settings in an INI section, and a table of known meter classes. Lookups match a stored class
 * name or caption against that table to get a factory that makes the meter. Adding a meter type
 * means adding a row to meterClasses.
 */
#include "instrument/Beliznomer.h"

#include "platform/ini/IniFile.h"

#include <utility>

bool TBeliznomer::ParsePendingInput(InputLogSink& log)
{
    // The pending bytes are taken out before parsing. Otherwise TBelBlik::ParseInput would still
    // find them pending and put them in front of themselves.
    const QByteArray pending = std::exchange(FPendingInput, QByteArray());
    return ParseInput(pending.constData(), int(pending.size()), log);
}

QString TBeliznomer::ClassName() const
{
    return QStringLiteral("TBeliznomer");
}

bool TBeliznomer::LoadFromIni(ini::IniFile& ini, const QString& section)
{
    // Missing keys get defaults: port 1, baud and period 12, the rest 0 or false. The result is
    // always true.
    FName = ini.readString(section, QStringLiteral("Name"), QString());
    FEnable = ini.readBool(section, QStringLiteral("Enable"), false);
    FComSettings.Port = ini.readInteger(section, QStringLiteral("COM_Port"), 1);
    FComSettings.Baud = ini.readInteger(section, QStringLiteral("COM_Baud"), 12);
    FComSettings.Even = ini.readInteger(section, QStringLiteral("COM_Even"), 0);
    FComSettings.Data = ini.readInteger(section, QStringLiteral("COM_Data"), 0);
    FComSettings.Stop = ini.readInteger(section, QStringLiteral("COM_Stop"), 0);
    FComSettings.Period = ini.readInteger(section, QStringLiteral("COM_Period"), 12);
    FComSettings.Listening = ini.readBool(section, QStringLiteral("COM_Listening"), false);
    return true;
}

bool TBeliznomer::SaveToIni(ini::IniFile& ini, const QString& section)
{
    // Writes the same keys LoadFromIni reads, so a save followed by a load restores every setting.
    ini.writeString(section, QStringLiteral("Name"), FName);
    ini.writeBool(section, QStringLiteral("Enable"), FEnable);
    ini.writeInteger(section, QStringLiteral("COM_Port"), FComSettings.Port);
    ini.writeInteger(section, QStringLiteral("COM_Baud"), FComSettings.Baud);
    ini.writeInteger(section, QStringLiteral("COM_Even"), FComSettings.Even);
    ini.writeInteger(section, QStringLiteral("COM_Data"), FComSettings.Data);
    ini.writeInteger(section, QStringLiteral("COM_Stop"), FComSettings.Stop);
    ini.writeInteger(section, QStringLiteral("COM_Period"), FComSettings.Period);
    ini.writeBool(section, QStringLiteral("COM_Listening"), FComSettings.Listening);
    return true;
}

namespace {

std::unique_ptr<TBeliznomer> createBelBlik()
{
    return std::make_unique<TBelBlik>();
}

// Holds function pointers, so names and captions are fetched at each lookup.
struct MeterClass {
    QString (*className)();
    QString (*caption)();
    TMeterFactory create;
};

// Every meter class the workstation knows.
const MeterClass meterClasses[] = {
    {&TBelBlik::StaticClassName, &TBelBlik::Caption, &createBelBlik},
};

} // namespace

// With the one class listed, "TBelBlik" and the caption "Блик" both give the TBelBlik factory, and
// any other name gives null.
TMeterFactory FindMeterClass(const QString& name)
{
    // The class name wins over a caption that happens to spell the same.
    for (const MeterClass& c : meterClasses)
        if (name == c.className())
            return c.create;
    for (const MeterClass& c : meterClasses)
        if (name == c.caption())
            return c.create;
    return nullptr;
}

std::unique_ptr<TBeliznomer> CreateMeter(const QString& name)
{
    const TMeterFactory create = FindMeterClass(name);
    // An unknown name gives null rather than throwing.
    return create ? create() : nullptr;
}

QStringList MeterTypeCaptions()
{
    QStringList captions;
    // Captions come in table order.
    for (const MeterClass& c : meterClasses)
        captions << c.caption();
    return captions;
}
