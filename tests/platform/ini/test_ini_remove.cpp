// Removing keys and whole sections: exactly those lines go, every other byte stays.
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each loop iteration builds a new Fixture, so every case gets its own temporary folder and no
// file carries over from the case before it.
struct Fixture {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("t.ini"); }
    // The ASSERT inside this void helper leaves only the helper when the open fails. The test goes
    // on and then fails on the byte comparison.
    void write(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives "<missing>" instead of an empty array when the file cannot be opened, so a file that
    // vanished never matches the expected bytes.
    QByteArray read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// what labels the case in the trace, before is put on disk as is, and after is the exact byte
// content expected once the call returns.
struct Case {
    const char* what;
    QByteArray before;
    QByteArray after;
};

} // namespace

TEST(IniRemove, EraseSectionTakesItsHeaderAndKeysOnly)
{
    // "[BEL11]" and "[ Bel11 ]" both go, so names are matched trimmed and without regard to case.
    // "Bel111" and "Bel1" stay, because only the whole name matches.
    const Case cases[] = {
        {"middle section", "[A]\r\na=1\r\n[Bel11]\r\nName=x\r\nCOM_Port=1\r\n[C]\r\nc=3\r\n",
         "[A]\r\na=1\r\n[C]\r\nc=3\r\n"},
        {"blank line and comment leading into the next section stay",
         "[Bel11]\r\nName=x\r\n\r\n; the next one\r\n[C]\r\nc=3\r\n", "\r\n; the next one\r\n[C]\r\nc=3\r\n"},
        {"last section without a final line end", "[A]\r\na=1\r\n[bel11]\r\nName=x", "[A]\r\na=1\r\n"},
        {"name matched without regard to case, every copy", "[BEL11]\r\nx=1\r\n[A]\r\na=1\r\n[ Bel11 ]\r\ny=2\r\n",
         "[A]\r\na=1\r\n"},
        {"missing section leaves the file alone", "[A]\r\na=1\r\n", "[A]\r\na=1\r\n"},
        {"a similar name is another section", "[Bel111]\r\na=1\r\n[Bel1]\r\nb=2\r\n", "[Bel111]\r\na=1\r\n[Bel1]\r\nb=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.write(c.before);
        ini::IniFile ini(f.path());
        // The call saves at once: the next line reads the disk, not the object.
        ini.eraseSection("Bel11");
        EXPECT_EQ(f.read(), c.after);
        EXPECT_FALSE(ini.sectionExists("Bel11"));
    }
}

TEST(IniRemove, DeleteKeyTakesThatLineOnly)
{
    const Case cases[] = {
        {"key in its section", "[Ports]\r\nCOM1=/dev/ttyUSB0\r\nCOM2=/dev/ttyUSB1\r\n[X]\r\nCOM1=keep\r\n",
         "[Ports]\r\nCOM2=/dev/ttyUSB1\r\n[X]\r\nCOM1=keep\r\n"},
        {"last line without a line end", "[Ports]\r\ncom1=/dev/ttyS0", "[Ports]\r\n"},
        {"missing key", "[Ports]\r\nCOM2=a\r\n", "[Ports]\r\nCOM2=a\r\n"},
        {"two copies", "[Ports]\r\nCOM1=a\r\nCOM1 = b\r\n", "[Ports]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.write(c.before);
        ini::IniFile ini(f.path());
        ini.deleteKey("Ports", "COM1");
        EXPECT_EQ(f.read(), c.after);
        EXPECT_FALSE(ini.valueExists("Ports", "COM1"));
    }
    // No file: nothing is created.
    Fixture f;
    ini::IniFile ini(f.path());
    ini.deleteKey("Ports", "COM1");
    ini.eraseSection("Bel11");
    EXPECT_FALSE(QFile::exists(f.path()));
}
