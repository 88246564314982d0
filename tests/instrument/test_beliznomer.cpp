// Meter classes by name, the meter's settings section, and the meter list.
#include "instrument/Beliznomer.h"
#include "instrument/MeterList.h"
#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

namespace {

struct NameCase {
    const char* name; // UTF-8
    bool found;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c)
{
    return os << '"' << c.name << '"';
}

class FindMeterClassTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FindMeterClassTest, ExactNameOrCaptionOnly)
{
    const QString name = QString::fromUtf8(GetParam().name);
    // FindMeterClass and CreateMeter must agree: both find only the names marked found.
    EXPECT_EQ(FindMeterClass(name) != nullptr, GetParam().found);
    const std::unique_ptr<TBeliznomer> meter = CreateMeter(name);
    EXPECT_EQ(meter != nullptr, GetParam().found);
    if (meter) {
        // Either name gives the same class, with its class name and caption as shown.
        EXPECT_EQ(meter->ClassName(), QStringLiteral("TBelBlik"));
        EXPECT_EQ(meter->TypeCaption(), QStringLiteral("Блик"));
        auto* blik = dynamic_cast<TBelBlik*>(meter.get());
        ASSERT_NE(blik, nullptr);
        // A freshly created meter starts with an empty buffer and text, a zero result and ID, and
        // zero port and baud.
        EXPECT_EQ(blik->FBufLen, 0);
        EXPECT_TRUE(blik->FText.isEmpty());
        EXPECT_EQ(blik->FLastResult, 0.0f);
        EXPECT_EQ(blik->FID, 0);
        EXPECT_EQ(blik->FComSettings.Port, 0);
        EXPECT_EQ(blik->FComSettings.Baud, 0);
    }
}

// Only the exact class name or the exact caption match: letter case, a leading or trailing space,
// the empty string and the base class name all fail.
INSTANTIATE_TEST_SUITE_P(Names, FindMeterClassTest,
                         ::testing::Values(NameCase{"TBelBlik", true}, NameCase{"Блик", true},
                                           NameCase{"tbelblik", false}, NameCase{"TBELBLIK", false},
                                           NameCase{"блик", false}, NameCase{"БЛИК", false},
                                           NameCase{"TBelBlik ", false}, NameCase{"Блик ", false},
                                           NameCase{" TBelBlik", false}, NameCase{"", false},
                                           NameCase{"TBeliznomer", false}));

TEST(MeterTypeCaptions, ListsTheBlikMeter)
{
    // The caption list holds exactly one entry, the same caption the class reports.
    EXPECT_EQ(MeterTypeCaptions(), QStringList{QStringLiteral("Блик")});
    EXPECT_EQ(TBelBlik::Caption(), QStringLiteral("Блик"));
}

class MeterIniTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.path() + QStringLiteral("/verizoriviz.ini"); }
    QTemporaryDir dir;
};

TEST_F(MeterIniTest, MissingSectionGivesDefaults)
{
    {
        ini::IniFile ini(path());
        // The file gets a section other than the ones loaded below; the inner scope ends this
        // IniFile before another one opens the same path.
        ini.writeString(QStringLiteral("Bel11"), QStringLiteral("Name"), QStringLiteral("other"));
    }
    for (const QString& section : {QStringLiteral("Bel12"), QStringLiteral("Nothing")}) {
        TBelBlik meter;
        meter.FName = QStringLiteral("kept?");
        meter.FEnable = true;
        ini::IniFile ini(path());
        // A missing section still loads successfully and overwrites the values set just above.
        EXPECT_TRUE(meter.LoadFromIni(ini, section));
        EXPECT_EQ(meter.FName, QString());
        EXPECT_FALSE(meter.FEnable);
        const TComSettings& c = meter.FComSettings;
        // The defaults are port 1, baud 12 and period 12, with parity, data, stop and listening
        // all zero or false.
        EXPECT_EQ(c.Port, 1);
        EXPECT_EQ(c.Baud, 12);
        EXPECT_EQ(c.Even, 0);
        EXPECT_EQ(c.Data, 0);
        EXPECT_EQ(c.Stop, 0);
        EXPECT_EQ(c.Period, 12);
        EXPECT_FALSE(c.Listening);
    }
}

TEST_F(MeterIniTest, SaveThenLoadGivesTheSameMeter)
{
    TBelBlik saved;
    saved.SetName(QStringLiteral("Лаборатория №2"));
    saved.SetEnable(true);
    // Values away from the defaults, so a field that is not saved or loaded shows up as a
    // mismatch.
    saved.FComSettings = TComSettings{19, 255, 4, 3, 1, 500, true};
    {
        ini::IniFile ini(path());
        EXPECT_TRUE(saved.SaveToIni(ini, QStringLiteral("Bel11")));
    }
    TBelBlik loaded;
    ini::IniFile ini(path());
    EXPECT_TRUE(loaded.LoadFromIni(ini, QStringLiteral("Bel11")));
    EXPECT_EQ(loaded.FName, saved.FName);
    EXPECT_TRUE(loaded.FEnable);
    const TComSettings& a = saved.FComSettings;
    const TComSettings& b = loaded.FComSettings;
    EXPECT_EQ(b.Baud, a.Baud);
    EXPECT_EQ(b.Port, a.Port);
    EXPECT_EQ(b.Even, a.Even);
    EXPECT_EQ(b.Data, a.Data);
    EXPECT_EQ(b.Stop, a.Stop);
    EXPECT_EQ(b.Period, a.Period);
    EXPECT_EQ(b.Listening, a.Listening);

    // Keys appear in the file in the order they are written.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    qsizetype last = -1;
    for (const char* key : {"Name=", "Enable=", "COM_Port=", "COM_Baud=", "COM_Even=", "COM_Data=",
                            "COM_Stop=", "COM_Period=", "COM_Listening="}) {
        // Searching for a line feed before the key means each key must start a line; a missing key
        // gives -1, which is not greater than the previous position, so the check fails.
        const qsizetype at = text.indexOf(QByteArray("\n") + key);
        EXPECT_GT(at, last) << key;
        last = at;
    }
}

TEST(MeterList, OwnsMetersInOrderAndFindsByPort)
{
    TMeterList list;
    // Port 3 is used twice, with IDs 10, 11 and 12 given in order of appending.
    for (int port : {3, 5, 3}) {
        auto meter = CreateMeter(QStringLiteral("TBelBlik"));
        meter->FComSettings.Port = port;
        meter->SetID(10 + list.count());
        list.append(std::move(meter));
    }
    ASSERT_EQ(list.count(), 3);
    // With two meters on port 3, findByPort returns the first one in list order.
    EXPECT_EQ(list.findByPort(3)->FID, 10);
    EXPECT_EQ(list.findByPort(5)->FID, 11);
    EXPECT_EQ(list.findByPort(4), nullptr);

    list.removeAt(0);
    // After the first meter is removed, the other port-3 meter, ID 12, is found.
    EXPECT_EQ(list.findByPort(3)->FID, 12);
    auto replacement = CreateMeter(QStringLiteral("Блик"));
    replacement->FComSettings.Port = 7;
    // Index 1 now holds the ID-12 meter, so replacing it removes the last meter on port 3.
    list.replace(1, std::move(replacement));
    EXPECT_EQ(list.findByPort(3), nullptr);
    EXPECT_NE(list.findByPort(7), nullptr);
    // The ID-11 meter moved to index 0 when the first entry was removed.
    EXPECT_EQ(list.at(0)->FID, 11);

    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.findByPort(5), nullptr);
}

} // namespace
