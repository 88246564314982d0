// Where the workstation keeps its settings file, input log and report folder: beside the
// executable for a portable copy, in the user's own folders when the program folder is not
// writable or belongs to an installed copy.
#include "common/globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct Resolved {
    QString configDir, dataDir, iniFile, inputLog, reports;
};

Resolved current()
{
    return {ConfigDir, DataDir, IniFilePath(), InputLogPath(), ReportsPath()};
}

#ifdef Q_OS_UNIX
// SetupPaths as an ordinary account sees it. Root may write to any folder, so as root it runs
// in a child process that has given up root for "nobody".
Resolved resolve(const QString& exe, const QStringList& args)
{
    if (::geteuid() != 0) {
        SetupPaths(exe, args);
        return current();
    }
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        SetupPaths(exe, args);
        const Resolved r = current();
        const QByteArray out = QStringList{r.configDir, r.dataDir, r.iniFile, r.inputLog, r.reports}
                                   .join(u'\n').toUtf8();
        const bool ok = ::write(fds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(ok ? 0 : 4);
    }
    ::close(fds[1]);
    QByteArray out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, int(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const QStringList parts = QString::fromUtf8(out).split(u'\n');
    if (parts.size() != 5)
        return {};
    return {parts[0], parts[1], parts[2], parts[3], parts[4]};
}

// A temporary root that "nobody" may walk and, where asked, write.
class LocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        home = root.path() + "/home";
        QDir().mkpath(home);
        ::chmod(QFile::encodeName(home).constData(), 0777);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/data"));
    }
    void TearDown() override
    {
        for (const QString& d : made)
            ::chmod(QFile::encodeName(d).constData(), 0755);
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }
    // A program folder bin/ with the shipped template in share/verizoriviz/Reports/ beside it,
    // as the package lays it out.
    QString installedTree(bool shipTemplate, mode_t binMode)
    {
        const QString bin = root.path() + "/usr/bin";
        QDir().mkpath(bin);
        if (shipTemplate) {
            const QString shared = root.path() + "/usr/share/verizoriviz/Reports";
            QDir().mkpath(shared);
            QFile f(shared + "/Report1.fr3");
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("<shipped/>");
        }
        ::chmod(QFile::encodeName(root.path() + "/usr").constData(), 0755);
        ::chmod(QFile::encodeName(bin).constData(), binMode);
        made << bin;
        return bin;
    }
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir root;
    QString home;
    QStringList made;
};

TEST_F(LocationTest, ReadOnlyProgramFolderUsesTheUsersFolders)
{
    const QString bin = installedTree(true, 0555);
    const struct { QStringList args; QString ini; QString reports; } cases[] = {
        {{"prog"}, "verizoriviz.ini", "Reports/"},
        {{"prog", "lab2"}, "lab2.ini", "Reports/lab2/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        const Resolved r = resolve(bin + "/verizoriviz", c.args);
        EXPECT_EQ(r.configDir, home + "/config/verizoriviz/");
        EXPECT_EQ(r.dataDir, home + "/data/verizoriviz/");
        EXPECT_EQ(r.iniFile, home + "/config/verizoriviz/" + c.ini);
        EXPECT_EQ(r.inputLog, home + "/data/verizoriviz/input.log");
        EXPECT_EQ(r.reports, home + "/data/verizoriviz/" + c.reports);
        // The report folder starts with the shipped template; nothing is written beside the
        // executable, and the settings file waits for its first change.
        EXPECT_EQ(contents(r.reports + "Report1.fr3"), QByteArray("<shipped/>"));
        EXPECT_TRUE(QDir(home + "/config/verizoriviz").exists());
        EXPECT_FALSE(QFile::exists(r.iniFile));
        EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

TEST_F(LocationTest, ReportFolderIsSeededOnlyOnce)
{
    const QString bin = installedTree(true, 0555);
    Resolved r = resolve(bin + "/verizoriviz", {"prog"});
    // The user's own edit of the template survives the next start.
    {
        QFile f(r.reports + "Report1.fr3");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<edited/>");
    }
    r = resolve(bin + "/verizoriviz", {"prog"});
    EXPECT_EQ(contents(r.reports + "Report1.fr3"), QByteArray("<edited/>"));
}

TEST_F(LocationTest, PortableCopyKeepsEverythingBesideTheExecutable)
{
    // A writable folder of its own; a settings file beside a read-only executable; both
    // without shipped templates nearby, as a copied folder is.
    const struct { const char* name; mode_t mode; bool iniBeside; } cases[] = {
        {"writable folder", 0777, false},
        {"read-only folder with its settings file", 0555, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tree;
        ::chmod(QFile::encodeName(tree.path()).constData(), 0755);
        const QString bin = tree.path() + "/lab";
        QDir().mkpath(bin);
        if (c.iniBeside) {
            QFile f(bin + "/verizoriviz.ini");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ::chmod(QFile::encodeName(bin).constData(), c.mode);
        const Resolved r = resolve(bin + "/verizoriviz", {"prog"});
        ::chmod(QFile::encodeName(bin).constData(), 0755);
        EXPECT_EQ(r.configDir, bin + "/");
        EXPECT_EQ(r.dataDir, bin + "/");
        EXPECT_EQ(r.iniFile, bin + "/verizoriviz.ini");
        EXPECT_EQ(r.inputLog, bin + "/input.log");
        EXPECT_EQ(r.reports, bin + "/Reports/");
        EXPECT_FALSE(QDir(home + "/config").exists());
    }
}

TEST_F(LocationTest, InstalledProgramFolderIsNotUsedEvenWhenWritable)
{
    // Root may write to /usr/bin; the shipped templates beside it say it is an installed copy.
    const QString bin = installedTree(true, 0777);
    SetupPaths(bin + "/verizoriviz", {"prog"});
    EXPECT_EQ(IniFilePath(), home + "/config/verizoriviz/verizoriviz.ini");
    EXPECT_EQ(contents(ReportsPath() + "Report1.fr3"), QByteArray("<shipped/>"));
    EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}
#endif

} // namespace
