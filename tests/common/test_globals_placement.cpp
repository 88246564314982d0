/*
 * Tests saving a widget's geometry to the settings file in a section named after its object name,
 * loading it back, and the pure placement helpers FirstPlacement and KeepInside. The fixture makes
 * one QApplication for the suite, points AppDir and ConfigDir at a fresh temporary folder for each
 * test, and gives the form the name "Form1" and a known starting geometry.
 */
#include "common/globals.h"
#include "platform/ini/IniFile.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FormPlacement : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps a reference to argc and argv for its whole life, so they are static.
        static int argc = 1;
        static char name[] = "test_globals_placement";
        static char* argv[] = {name, nullptr};
        // Only one QApplication may exist, so it is made once and left alive for the suite.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        AppDir = dir.path() + "/";
        ConfigDir = AppDir;
        IniFileName = "vz.ini";
        form.setObjectName("Form1");
        form.setGeometry(100, 120, 640, 480);
    }
    QTemporaryDir dir;
    QWidget form;
};

TEST_F(FormPlacement, RoundTripThroughTheSettingsFile)
{
    form.setGeometry(33, 44, 555, 366);
    SaveFormPlacement(&form);
    {
        const ini::IniFile ini(IniFilePath());
        EXPECT_EQ(ini.readInteger("Form1", "Left", 0), 33);
        // The lookup uses a different case for the section and key names and still finds the
        // values saved under "Form1".
        EXPECT_EQ(ini.readInteger("form1", "TOP", 0), 44);
        EXPECT_EQ(ini.readInteger("Form1", "Width", 0), 555);
        EXPECT_EQ(ini.readInteger("Form1", "Height", 0), 366);
    }
    QWidget other;
    other.setObjectName("Form1");
    other.setGeometry(1, 2, 300, 200);
    LoadFormPlacement(&other);
    EXPECT_EQ(other.geometry(), QRect(33, 44, 555, 366));
}

TEST_F(FormPlacement, MissingKeysKeepTheCurrentValues)
{
    LoadFormPlacement(&form);
    EXPECT_EQ(form.geometry(), QRect(100, 120, 640, 480));
    EXPECT_FALSE(QFile::exists(IniFilePath()));

    QFile f(IniFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "Top=abc" is not a number, so Top stays at 120, and Left and Height are missing, so only
    // Width changes to 700.
    f.write("[Form1]\r\nWidth=700\r\nTop=abc\r\n");
    f.close();
    LoadFormPlacement(&form);
    EXPECT_EQ(form.geometry(), QRect(100, 120, 700, 480));
}

TEST(Placement, FirstPlacementAndKeepInside)
{
    const QSize design(833, 591);
    // The design size at the least, most of a larger screen, centred; never beyond the screen.
    const struct { QRect available; QRect first; } screens[] = {
        {QRect(0, 0, 1280, 800), QRect(20, 30, 1240, 740)},
        {QRect(0, 0, 1920, 1050), QRect(260, 75, 1400, 900)},
        {QRect(0, 0, 800, 600), QRect(0, 4, 800, 591)},
        {QRect(1280, 24, 1024, 744), QRect(1300, 54, 984, 684)},
    };
    // For example, 1920x1050 gives 1400x900, centred at ((1920-1400)/2, (1050-900)/2) = (260, 75).
    // On 800x600 the width is the full 800, the height stays at the design 591, and y is
    // (600-591)/2 = 4.
    for (const auto& c : screens) {
        SCOPED_TRACE(c.available.width());
        const QRect r = FirstPlacement(design, c.available);
        EXPECT_EQ(r, c.first);
        EXPECT_TRUE(c.available.contains(r));
    }

    const QRect laptop(0, 0, 1280, 800);
    const struct { QRect saved; QRect kept; } saved[] = {
        {QRect(100, 50, 900, 600), QRect(100, 50, 900, 600)},      // inside: as saved
        {QRect(2200, 300, 900, 600), QRect(380, 200, 900, 600)},   // on a monitor now gone
        {QRect(-400, -50, 900, 600), QRect(0, 0, 900, 600)},
        {QRect(10, 10, 1900, 1100), QRect(0, 0, 1280, 800)},       // from a larger screen
    };
    for (const auto& c : saved)
        EXPECT_EQ(KeepInside(c.saved, laptop), c.kept) << c.saved.x();
}

TEST_F(FormPlacement, SavedPlacementOffTheScreenComesBack)
{
    QFile f(IniFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Form1]\r\nLeft=3000\r\nTop=2000\r\nWidth=5000\r\nHeight=300\r\n");
    f.close();
    LoadFormPlacement(&form);
    ASSERT_NE(form.screen(), nullptr);
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form.geometry())) << form.geometry().x() << "," << form.geometry().y();
    // The saved width of 5000 is cut to the screen width, while the height of 300 fits and is
    // kept.
    EXPECT_EQ(form.geometry().size(), QSize(screen.width(), 300));
}

} // namespace
