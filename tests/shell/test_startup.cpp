// The workstation's executable at start-up, run as an operator would start it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Every file and folder under `root`, relative to it, one a line.
std::string entriesUnder(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries.join(u'\n').toStdString();
}

} // namespace

// A profile name that leads out of the program folder ends the program with exit 2 and a
// message naming it, before a settings file or a report folder is made anywhere.
TEST(Startup, ProfileNameOutsideTheProgramFolderIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("lab/app")));
    // A copy of its own, so that the folders around the program folder are the test's.
    const QString exe = dir.filePath("lab/app/verizoriviz");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VZ_APP_EXE), exe));
    const std::string before = entriesUnder(dir.path());

    for (const char* profile : {"../prof/x", "../../x", "..", "sub/x", "..\\x"}) {
        SCOPED_TRACE(profile);
        QProcess p;
        p.setWorkingDirectory(dir.filePath("lab/app"));
        p.start(exe, {QString::fromUtf8(profile)});
        ASSERT_TRUE(p.waitForStarted(10000));
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the program started with this profile";
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("Недопустимое имя профиля «%1»").arg(QString::fromUtf8(profile))))
            << err.toStdString();
        EXPECT_EQ(entriesUnder(dir.path()), before);
    }
}
