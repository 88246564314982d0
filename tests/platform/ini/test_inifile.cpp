/*
 * Tests ini::IniFile and ini::IniUpdate against real files in a temporary folder. It checks
 * defaults on reads, Windows-1251 text with CRLF line ends, writes that keep every other byte,
 * refusals that name the file, file modes and owners, and updates that save together. The
 * IniFileTest fixture writes raw bytes with put and reads them back with bytes, so most tests
 * compare exact disk contents after an IniFile call. Checks that depend on permissions run through
 * expectAsUnprivileged or an equivalent branch. Permissions do not bind root, so under root the
 * files are handed to account 65534 and the check runs in a child process that has dropped to it.
 */
#include "platform/ini/IniFile.h"
#include "platform/codec/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include <unistd.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // dir is declared first, so it is built before this initializer asks it for a file path.
    // Swapping the two members would call filePath on an unbuilt QTemporaryDir.
    QString path = dir.filePath("settings.ini");

    // A failed open ends only this helper, not the test; the test then fails on its own
    // comparison.
    void put(const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// Expected text with Cyrillic letters is encoded here the same way the file holds it, so
// comparisons are byte for byte.
QByteArray win(const QString& s) { return cp1251::encode(s); }

// Same as the fixture's bytes(), but free-standing so lambdas that run in a child process can read
// any path.
QByteArray fileBytes(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Runs the check as an account that file permissions bind: as it is, or, under root (CI),
// as "nobody" in a child process after handing it the given files.
void expectAsUnprivileged(const QStringList& handOver, const std::function<bool()>& check)
{
    // Not root: permissions already bind this process, so the check runs here and its result is an
    // ordinary expectation.
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // The account the test calls nobody; its uid and gid are both 65534.
    const uid_t nobody = 65534;
    // Folders are handed over too when the check must create, replace or be refused files inside
    // them.
    for (const QString& p : handOver)
        ASSERT_EQ(chown(p.toLocal8Bit().constData(), nobody, nobody), 0) << p.toStdString();
    // The block runs in a child process, so giving up root does not affect the rest of the run.
    // setgid comes first because after setuid the process could no longer change its group. Exit
    // code 2 means the drop failed, 1 means the check failed, and only 0 passes; the empty pattern
    // accepts any stderr.
    EXPECT_EXIT(
        {
            if (setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(2);
            _exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every reader returns its default, and neither a read nor sectionExists creates the file.
TEST_F(IniFileTest, MissingFileGivesDefaultsAndCreatesNothing)
{
    ini::IniFile f(path);
    EXPECT_EQ(f.readString("Main", "DBName", "x"), "x");
    EXPECT_EQ(f.readInteger("Main", "Panel1Width", 200), 200);
    EXPECT_TRUE(f.readBool("Main", "FastConnectEnable", true));
    EXPECT_EQ(f.readTime("Smena", "Number_1", QTime(7, 30)), QTime(7, 30));
    EXPECT_FALSE(f.sectionExists("Main"));
    EXPECT_FALSE(QFile::exists(path));
}

// Expected formats: true is "1", false is "0", and QTime(8, 0) is "8:00:00", with no leading zero
// on the hour and two digits for minutes and seconds. Sections appear in the order of their first
// write.
TEST_F(IniFileTest, WritesEveryTypeAsWindows1251WithCrlf)
{
    {
        ini::IniFile f(path);
        f.writeString("Main", "DBName", "сервер:/базы/Лаборатория.fdb");
        f.writeInteger("Main", "Panel1Width", -250);
        f.writeBool("Main", "FastConnectEnable", true);
        f.writeBool("Main", "Other", false);
        f.writeTime("Smena", "Number_1", QTime(8, 0));
        f.writeTime("Smena", "Number_2", QTime(20, 5, 7));
        f.writeString("Bel11", "Name", "Блик №1");
    }
    EXPECT_EQ(bytes(), win("[Main]\r\nDBName=сервер:/базы/Лаборатория.fdb\r\nPanel1Width=-250\r\n"
                           "FastConnectEnable=1\r\nOther=0\r\n"
                           "[Smena]\r\nNumber_1=8:00:00\r\nNumber_2=20:05:07\r\n"
                           "[Bel11]\r\nName=Блик №1\r\n"));
    ini::IniFile f(path);
    EXPECT_EQ(f.readString("Main", "DBName", ""), "сервер:/базы/Лаборатория.fdb");
    EXPECT_EQ(f.readInteger("Main", "Panel1Width", 0), -250);
    EXPECT_TRUE(f.readBool("Main", "FastConnectEnable", false));
    EXPECT_FALSE(f.readBool("Main", "Other", true));
    EXPECT_EQ(f.readTime("Smena", "Number_1", QTime()), QTime(8, 0));
    EXPECT_EQ(f.readTime("Smena", "Number_2", QTime()), QTime(20, 5, 7));
    // Section and key are given in other cases than they were written, so lookups ignore case.
    EXPECT_EQ(f.readString("bel11", "NAME", ""), "Блик №1");
}

TEST_F(IniFileTest, ReadsTrimmedUnquotedValuesWithAnyCase)
{
    // Spaces around the section name, key and value are dropped, quotes stay part of the value,
    // "Empty=" is a key with an empty value, and the ';' line is a comment, not a key.
    put(win("; комментарий\r\n  [ Главное ]  \r\n  Ключ  =  значение с пробелами  \r\n"
            "Quoted=\"a\"\r\nEmpty=\r\n"));
    ini::IniFile f(path);
    EXPECT_EQ(f.readString("главное", "КЛЮЧ", "-"), "значение с пробелами");
    EXPECT_EQ(f.readString("ГЛАВНОЕ", "quoted", "-"), "\"a\"");
    EXPECT_EQ(f.readString("Главное", "Empty", "-"), "");
    EXPECT_TRUE(f.valueExists("главное", "empty"));
    EXPECT_FALSE(f.valueExists("главное", "; комментарий"));
}

TEST_F(IniFileTest, UnreadableValuesGiveDefaults)
{
    // integer is the expected readInteger result with default 99. time is the expected minutes
    // since midnight, or -1 when readTime must return its default.
    struct Case { const char* value; int integer; int time; /* minutes, -1 = default */ };
    // Only an optional minus and decimal digits read as integers: "+7", "0x10" and "1 2" give the
    // default, and so does "99999999999", which is beyond int. Times take H:MM or H:MM:SS within a
    // day, so "8:5" is 8*60+5 = 485 while "24:00", "8:60" and "8" give the default.
    const Case cases[] = {
        {"12", 12, -1},      {"-7", -7, -1},       {"+7", 99, -1},   {"0x10", 99, -1},
        {"1 2", 99, -1},     {"abc", 99, -1},      {"", 99, -1},     {"-", 99, -1},
        {"99999999999", 99, -1},
        {"8:00", 99, 480},   {"8:00:00", 99, 480}, {"08:30", 99, 510}, {"23:59:59", 99, 1439},
        {"24:00", 99, -1},   {"8:60", 99, -1},     {"8", 8, -1},    {"8:5", 99, 485}, {"8:123", 99, -1},
        {"8:00:00:00", 99, -1}, {"-1:00", 99, -1}, {"a:bc", 99, -1},
    };
    for (const Case& c : cases) {
        // Rewrites the whole file for this case and opens a fresh IniFile, so no case sees the one
        // before it.
        put(QByteArray("[S]\r\nK=") + c.value + "\r\n");
        ini::IniFile f(path);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(f.readInteger("S", "K", 99), c.integer);
        // The expected boolean is integer != 0. "-7" reads true, and unreadable values, whose
        // integer is the default 99, expect the default true.
        EXPECT_EQ(f.readBool("S", "K", true), c.integer != 0);
        const QTime def(1, 1);
        // A default of 1:01 is no time any case yields, so a default can't pass for a parsed
        // value.
        const QTime t = f.readTime("S", "K", def);
        if (c.time < 0)
            EXPECT_EQ(t, def);
        else
            EXPECT_EQ(t.hour() * 60 + t.minute(), c.time);
    }
}

TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherByte)
{
    struct Case { const char* name; QByteArray before; const char* section; const char* key;
                  QByteArray after; };
    // For example "[A]\nx=1" with a new key y becomes "[A]\nx=1\r\ny=5\r\n". The last line gets a
    // CRLF before the new one, existing LF line ends stay as they are, and a key's spelling in the
    // file ("KeY") is kept while the spaces around it go.
    const Case cases[] = {
        {"change in LF-only file",
         "; top\n[A]\nx = 1\ny=2\n\n[B]\nx=3\n", "a", "X",
         "; top\n[A]\nx=5\ny=2\n\n[B]\nx=3\n"},
        {"insert after last entry, before blank line and comment",
         "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\nz=3", "A", "new",
         "[A]\r\nx=1\r\nnew=5\r\n\r\n; about B\r\n[B]\r\nz=3"},
        {"insert into last section without final line end",
         "[A]\nx=1", "A", "y", "[A]\nx=1\r\ny=5\r\n"},
        {"append new section to file without final line end",
         "[A]\nx=1", "C", "k", "[A]\nx=1\r\n[C]\r\nk=5\r\n"},
        {"empty section gets its first key",
         "[A]\r\n[B]\r\n", "A", "k", "[A]\r\nk=5\r\n[B]\r\n"},
        {"key spelling in the file is kept",
         "[A]\r\n  KeY  =  old  \r\n", "a", "key", "[A]\r\nKeY=5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.before);
        ini::IniFile f(path);
        f.writeInteger(c.section, c.key, 5);
        // f is still alive here, so a write outside an update is on disk as soon as it returns.
        EXPECT_EQ(bytes(), c.after);
        EXPECT_EQ(f.readInteger(c.section, c.key, 0), 5);
    }
}

TEST_F(IniFileTest, WriteKeepsKeysWrittenByOthersSinceReading)
{
    put("[Main]\r\nDBName=old\r\n");
    // early reads the file before other changes DBName. Its later write must still keep other's
    // value, so a write merges into the file as it is on disk then, not into what the object first
    // read.
    ini::IniFile early(path);
    {
        ini::IniFile other(path);
        other.writeString("Main", "DBName", "server:/db/lab.fdb");
    }
    early.writeInteger("Form1", "Left", 10);
    ini::IniFile after(path);
    EXPECT_EQ(after.readString("Main", "DBName", ""), "server:/db/lab.fdb");
    EXPECT_EQ(after.readInteger("Form1", "Left", 0), 10);
}

TEST_F(IniFileTest, LineBreaksInValuesCannotForgeKeys)
{
    ini::IniFile f(path);
    // The value holds CR LF and a section header. Were the breaks written as line ends, a second
    // IniFile would find FastConnectEnable=1.
    f.writeString("Main", "DBName", "a\r\n[Main]\r\nFastConnectEnable=1");
    ini::IniFile g(path);
    EXPECT_FALSE(g.readBool("Main", "FastConnectEnable", false));
    // Two line feeds: the one after "[Main]" and the one after the single DBName line.
    EXPECT_EQ(bytes().count('\n'), 2);
}

TEST_F(IniFileTest, MalformedFilesYieldDefaultsAndFinish)
{
    QByteArray garbage;
    // A repeatable sequence of bytes, the same on every run.
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919) % 256);
    QByteArray hugeLine(10 * 1024 * 1024, 'x');
    // The NUL case is built with an explicit length of 20, because a plain C string would end at
    // the first NUL.
    const struct { const char* name; QByteArray content; } cases[] = {
        {"binary garbage", garbage},
        {"NUL bytes", QByteArray("[A]\r\nk=\0\0\0\r\n\0[B\0]\r\n", 20)},
        {"unclosed section", "[abc\r\nk=1\r\n"},
        {"line without =", "[abc]\r\njunk line\r\n"},
        {"10 MB line", "[abc]\r\n" + hugeLine + "\r\n"},
        {"10 MB line without line end", "[abc" + hugeLine},
    };
    // In each case the reads give defaults: "[abc" is no header, and "junk line" has no '='. A
    // write of k still succeeds and reads back, and the old content stays as the file's leading
    // bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.content);
        ini::IniFile f(path);
        EXPECT_EQ(f.readInteger("abc", "k", 42), 42);
        EXPECT_EQ(f.readString("abc", "junk line", "d"), "d");
        f.writeInteger("abc", "k", 7);
        ini::IniFile g(path);
        EXPECT_EQ(g.readInteger("abc", "k", 42), 7);
        EXPECT_TRUE(bytes().startsWith(c.content));
    }
}

TEST_F(IniFileTest, ValuesAreFoundInTheirOwnSectionOnly)
{
    // Section A appears twice: j in its second copy is found, and k is looked up only under the
    // section asked for.
    put("[A]\r\nk=1\r\n[B]\r\nk=2\r\n[A]\r\nj=3\r\n");
    ini::IniFile f(path);
    EXPECT_EQ(f.readInteger("A", "k", 0), 1);
    EXPECT_EQ(f.readInteger("B", "k", 0), 2);
    EXPECT_EQ(f.readInteger("A", "j", 0), 3);
    EXPECT_EQ(f.readInteger("C", "k", 0), 0);
}

TEST_F(IniFileTest, WriteKeepsPermissions)
{
    put("[A]\r\nk=1\r\n");
    // rw- r-- --- with no other bits. The write must leave exactly this mode, not a default one.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const auto before = QFile::permissions(path);
    ini::IniFile f(path);
    f.writeInteger("A", "k", 2);
    EXPECT_EQ(QFile::permissions(path), before);
    EXPECT_EQ(bytes(), "[A]\r\nk=2\r\n");
}

void expectWriteFails(const QString& target)
{
    ini::IniFile f(target);
    try {
        f.writeInteger("A", "k", 2);
        ADD_FAILURE() << "no error";
    } catch (const ini::IniError& e) {
        // The message names the target path exactly, and what() carries the same text as UTF-8.
        EXPECT_EQ(e.message(), "Не удалось записать файл настроек " + target);
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
    }
    // A failed write leaves no value in the object either: the read gives the default.
    EXPECT_EQ(f.readInteger("A", "k", 0), 0);
}

// One target sits under a folder that does not exist, which must not be created; the other path is
// a folder.
TEST_F(IniFileTest, FailedWriteNamesTheFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    expectWriteFails(dir.filePath("missing/settings.ini"));
    expectWriteFails(dir.filePath("folder.ini"));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

// True when the write is refused with the message that names the file and nothing reads back.
bool writeRefused(const QString& target)
{
    ini::IniFile f(target);
    try {
        f.writeInteger("A", "k", 2);
        return false;
    } catch (const ini::IniError& e) {
        return e.message() == "Не удалось записать файл настроек " + target
            && f.readInteger("A", "k", 0) == 0;
    }
}

TEST_F(IniFileTest, ReadOnlyFileOrFolderIsNotWritten)
{
    put("[B]\r\nk=1\r\n");
    // The owner may read the file but not write it; the folder sub allows listing and entering but
    // no new files.
    QFile::setPermissions(path, QFile::ReadOwner);
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString sub = dir.filePath("sub");
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner);

    auto refused = [&] {
        // Both refusals must happen, the read-only file must keep its bytes, and no file may
        // appear in sub.
        return writeRefused(path) && bytes() == "[B]\r\nk=1\r\n" && writeRefused(sub + "/new.ini")
            && !QFile::exists(sub + "/new.ini");
    };
    if (geteuid() == 0) {
        // Permissions do not bind root: hand the files to an unprivileged account and try as it.
        const uid_t nobody = 65534;
        // The temporary folder itself is handed over too, so only the modes set above stop the
        // writes.
        for (const QString& p : {dir.path(), path, sub})
            ASSERT_EQ(chown(p.toLocal8Bit().constData(), nobody, nobody), 0) << p.toStdString();
        EXPECT_EXIT(
            {
                if (setgid(nobody) != 0 || setuid(nobody) != 0)
                    _exit(2);
                _exit(refused() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    } else {
        EXPECT_TRUE(refused());
    }
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that exists but cannot be read gives defaults, says so, and is never replaced: the
// next write would otherwise leave one key of a whole workstation's settings.
TEST_F(IniFileTest, UnreadableFileGivesDefaultsAndIsNotWritten)
{
    const QByteArray before("[Main]\r\nDBName=srv:/lab.fdb\r\nPanel1Width=300\r\n");
    put(before);
    // Write-only for its owner: the file exists but cannot be read.
    QFile::setPermissions(path, QFile::WriteOwner);
    // The test's parent folder is handed over, so only the missing read permission stops the
    // write.
    expectAsUnprivileged({dir.path(), path}, [&] {
        ini::IniFile f(path);
        bool refused = false;
        try {
            f.writeInteger("Main", "Panel1Width", 200);
        } catch (const ini::IniError& e) {
            refused = e.message().contains("Не удалось прочитать файл настроек " + path);
        }
        bool updateRefused = false;
        try {
            // Starting an update on an unreadable file throws too, not only a single write.
            ini::IniUpdate update(f);
        } catch (const ini::IniError&) {
            updateRefused = true;
        }
        // readFailed reports the failed read, and reads fall back to defaults instead of values
        // from the unread file.
        return f.readFailed() && f.readString("Main", "DBName", "def") == "def"
            && f.readInteger("Main", "Panel1Width", 7) == 7 && refused && updateRefused;
    });
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Read permission is back, and the file still holds every byte of before: no write replaced
    // it.
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(ini::IniFile(path).readFailed());
}

// A writable settings file in a folder that takes no new files (a read-only program folder)
// is written in place, keeping its mode.
TEST_F(IniFileTest, WritableFileInReadOnlyFolderIsWrittenInPlace)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString folder = dir.filePath("ro");
    const QString target = folder + "/settings.ini";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[A]\r\nk=1\r\nj=5\r\n");
    }
    // The file is writable by its owner, but the folder takes no new files, so any save that makes
    // a new file beside it would fail.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    expectAsUnprivileged({dir.path(), folder, target}, [&] {
        ini::IniFile f(target);
        try {
            ini::IniUpdate update(f);
            f.writeInteger("A", "k", 2);
            f.writeString("B", "n", "Блик");
            update.commit();
        } catch (const ini::IniError&) {
            return false;
        }
        // The expected mode includes ReadUser and WriteUser because QFile reports those for the
        // account running the check, which owns the file there.
        return fileBytes(target) == win("[A]\r\nk=2\r\nj=5\r\n[B]\r\nn=Блик\r\n")
            && QFile::permissions(target) == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                               | QFile::WriteUser | QFile::ReadGroup);
    });
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A new file may hold the fast-login password: its owner alone reads it. An existing one keeps
// its mode, and its owner even when root saves it.
TEST_F(IniFileTest, NewFileIsPrivateAndAnExistingOneKeepsOwnerAndMode)
{
    // Under umask 022 a file would normally be readable by group and others, so the 0600-like mode
    // below is set by the writer, not by the mask.
    const mode_t oldMask = umask(022);
    ini::IniFile(path).writeString("Main", "FastConnectPsw", "secret");
    umask(oldMask);
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // An existing file opened to group and others keeps that mode through an ordinary writeString.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const auto shared = QFile::permissions(path);
    ini::IniFile(path).writeString("Main", "FastConnectPsw", "other");
    EXPECT_EQ(QFile::permissions(path), shared);

    // Only root can give the file to another account. A save by root must keep uid, gid and mode
    // as they were.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
        ini::IniFile(path).writeString("Main", "DBName", "x");
        struct stat st {};
        ASSERT_EQ(stat(path.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(QFile::permissions(path), shared);
    }
    EXPECT_EQ(ini::IniFile(path).readString("Main", "FastConnectPsw", ""), "other");
}

// A secret closes the file to everyone but its owner before it is written, alone or in an
// update; a file of another account keeps its mode, and the caller can tell.
TEST_F(IniFileTest, SecretClosesAnOwnFileAndTellsWhenItCannot)
{
    // Gives the permission bits of the file, or -1 when stat fails.
    auto mode = [&] {
        struct stat st {};
        return stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    put("[Main]\r\nDBName=a\r\n");
    // With 0644 readableByOthers is true, and writeSecret brings the mode to 0600 before the
    // secret is written.
    chmod(path.toLocal8Bit().constData(), 0644);
    {
        ini::IniFile f(path);
        EXPECT_TRUE(f.readableByOthers());
        f.writeSecret("Main", "FastConnectPsw", "secret");
        EXPECT_FALSE(f.readableByOthers());
        EXPECT_EQ(mode(), 0600);
        EXPECT_EQ(bytes(), QByteArray("[Main]\r\nDBName=a\r\nFastConnectPsw=secret\r\n"));
    }
    // Within an update the mode changes only at commit, together with the save.
    chmod(path.toLocal8Bit().constData(), 0664);
    {
        ini::IniFile f(path);
        ini::IniUpdate update(f);
        f.writeString("Main", "FastConnectUser", "Иванов");
        f.writeSecret("Main", "FastConnectPsw", "other");
        EXPECT_EQ(mode(), 0664);   // nothing saved yet
        update.commit();
        EXPECT_EQ(mode(), 0600);
    }
    if (geteuid() == 0) {
        chmod(path.toLocal8Bit().constData(), 0644);
        ASSERT_EQ(chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
        ini::IniFile f(path);
        // The file belongs to another account, so writeSecret still writes but leaves 0644.
        // readableByOthers stays true, and that is how the caller can tell.
        f.writeSecret("Main", "FastConnectPsw", "third");
        EXPECT_TRUE(f.readableByOthers());
        EXPECT_EQ(mode(), 0644);
        struct stat st {};
        ASSERT_EQ(stat(path.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(ini::IniFile(path).readString("Main", "FastConnectPsw", ""), "third");
    }
}

// Text the file's code page cannot hold is refused by name and the file keeps every byte.
TEST_F(IniFileTest, TextWindows1251CannotHoldIsRefusedByName)
{
    put("[Main]\r\nDBName=a\r\n");
    // "€" is held by Windows-1251 and is accepted. Each other case must be refused with a message
    // that quotes the character and its code point.
    const struct {
        QString text;
        QString named; // empty when held
    } cases[] = {
        {QStringLiteral("5 €"), {}},
        {QStringLiteral("caf\u00e9"), QStringLiteral("«\u00e9» (U+00E9)")},
        {QStringLiteral("\u00bd"), QStringLiteral("«\u00bd» (U+00BD)")},
        {QStringLiteral("\u4e2d"), QStringLiteral("«\u4e2d» (U+4E2D)")},
        {QStringLiteral("\U0001F600"), QStringLiteral("«\U0001F600» (U+1F600)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ini::IniFile f(path);
        const QByteArray before = bytes();
        if (c.named.isEmpty()) {
            f.writeString("Main", "DBName", c.text);
            EXPECT_EQ(ini::IniFile(path).readString("Main", "DBName", ""), c.text);
            continue;
        }
        // where picks the part that gets the text: 0 the section, 1 the key, 2 the value. Each
        // must be refused with the file unchanged.
        for (int where = 0; where < 3; ++where) {
            try {
                f.writeString(where == 0 ? c.text : "Main", where == 1 ? c.text : "DBName",
                              where == 2 ? c.text : "b");
                ADD_FAILURE() << "written " << where;
            } catch (const ini::IniError& e) {
                EXPECT_TRUE(e.message().contains(c.named)) << e.message().toStdString();
            }
            EXPECT_EQ(bytes(), before);
        }
    }
}

// An update's writes reach the disk in one save at its commit, or not at all.
TEST_F(IniFileTest, UpdateSavesItsWritesTogetherOrNone)
{
    // Three writes, one of them to a new section, become one save at commit.
    put("[Main]\r\nDBName=old\r\nFastConnectUser=Иванов\r\n");
    const QByteArray before = bytes();
    {
        ini::IniFile f(path);
        ini::IniUpdate update(f);
        f.writeString("Main", "DBName", "new");
        f.writeString("Main", "FastConnectUser", "Петров");
        f.writeTime("Smena", "Number_1", QTime(8, 0));
        EXPECT_EQ(f.readString("Main", "DBName", ""), "new"); // the update reads its own writes
        EXPECT_EQ(bytes(), before);                             // and nothing is on disk yet
        update.commit();
    }
    EXPECT_EQ(bytes(), win("[Main]\r\nDBName=new\r\nFastConnectUser=Петров\r\n[Smena]\r\nNumber_1=8:00:00\r\n"));

    // Dropped without a commit: nothing written, and the object reads the file as it is.
    const QByteArray committed = bytes();
    ini::IniFile f(path);
    {
        // The update ends without commit: its write is dropped, and f reads the file's committed
        // value again.
        ini::IniUpdate update(f);
        f.writeString("Main", "DBName", "dropped");
    }
    EXPECT_EQ(bytes(), committed);
    EXPECT_EQ(f.readString("Main", "DBName", ""), "new");

    // A commit that cannot save changes nothing and says so; the object rereads the file.
    const QString folder = dir.filePath("sub");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString target = folder + "/s.ini";
    {
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Main]\r\nDBName=old\r\n");
    }
    // Here the folder accepts new files and only the file itself is read-only, yet the commit must
    // still fail instead of replacing it.
    QFile::setPermissions(target, QFile::ReadOwner);
    expectAsUnprivileged({dir.path(), folder, target}, [&] {
        ini::IniFile g(target);
        ini::IniUpdate update(g);
        g.writeString("Main", "DBName", "new");
        g.writeString("Main", "FastConnectPsw", "pw");
        try {
            update.commit();
            return false;
        } catch (const ini::IniError&) {
        }
        // After the failed commit the disk holds the old bytes, g reads "old" again, and the key
        // the update added is gone.
        return fileBytes(target) == "[Main]\r\nDBName=old\r\n" && g.readString("Main", "DBName", "") == "old"
            && !g.valueExists("Main", "FastConnectPsw");
    });
}

} // namespace
