#include "common/globals.h"
#include "platform/ini/IniFile.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FormPlacement : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_globals_placement";
        static char* argv[] = {name, nullptr};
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
    f.write("[Form1]\r\nWidth=700\r\nTop=abc\r\n");
    f.close();
    LoadFormPlacement(&form);
    EXPECT_EQ(form.geometry(), QRect(100, 120, 700, 480));
}

} // namespace
