// Two programs writing one settings file (two instances on one profile, a dialog's "Ок" meeting
// another instance's close): every key each of them wrote is in the file at the end.
#include "platform/ini/IniFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kWriter = QStringLiteral(VZ_INI_WRITER);
const QString kSection = QStringLiteral("Writers");

} // namespace

TEST(IniLock, TwoWritersKeepEachOthersKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const int count = 300;
    QProcess a, b;
    a.start(kWriter, {path, QStringLiteral("A"), QString::number(count), QStringLiteral("write")});
    b.start(kWriter, {path, QStringLiteral("B"), QString::number(count), QStringLiteral("update")});
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }
    const ini::IniFile ini(path);
    QStringList lost;
    for (const QString prefix : {QStringLiteral("A"), QStringLiteral("B")})
        for (int i = 1; i <= count; ++i)
            if (ini.readInteger(kSection, prefix + QString::number(i), 0) != i)
                lost << prefix + QString::number(i);
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " keys lost: " << lost.join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
}

// A writer that holds the file keeps the others out for a while, and they give up with the
// file unchanged; once it is gone (killed, its lock left behind) the next write goes through.
TEST(IniLock, HeldMakesOthersWaitAndADeadHoldersLockIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        ini::IniFile ini(path);
        ini.writeInteger(kSection, QStringLiteral("Before"), 1);
    }
    QProcess holder;
    holder.start(kWriter, {path, QStringLiteral("H"), QStringLiteral("1"), QStringLiteral("hold")});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().constData();
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("holding"));
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".lock")));

    QElapsedTimer waited;
    waited.start();
    ini::IniFile ini(path);
    try {
        ini.writeInteger(kSection, QStringLiteral("Mine"), 2);
        ADD_FAILURE() << "wrote while another program held the file";
    } catch (const ini::IniError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
    EXPECT_GE(waited.elapsed(), 1000);
    EXPECT_EQ(ini::IniFile(path).valueExists(kSection, QStringLiteral("Mine")), false);

    holder.kill();   // no chance to remove its lock
    ASSERT_TRUE(holder.waitForFinished(5000));
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".lock")));
    waited.restart();
    ini.writeInteger(kSection, QStringLiteral("Mine"), 2);
    EXPECT_LT(waited.elapsed(), 5000);
    const ini::IniFile after(path);
    EXPECT_EQ(after.readInteger(kSection, QStringLiteral("Mine"), 0), 2);
    EXPECT_EQ(after.readInteger(kSection, QStringLiteral("Before"), 0), 1);
    EXPECT_FALSE(after.valueExists(kSection, QStringLiteral("H1")));   // the dead update never saved
}
