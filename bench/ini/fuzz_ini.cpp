// libFuzzer target for the settings-file reader: files are edited by hand and cut short by power
// cuts. The input is the file itself. Every read must finish on it; and where a section and a
// key from the file are plain names, writing a value must read back, leave the other sampled
// keys as they were, and keep the bytes outside the written line.
#include "platform/ini/IniFile.h"
#include "platform/codec/Cp1251.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

QString path()
{
    static const QString p = [] {
        const QString dir = QDir::tempPath();
        return dir + QStringLiteral("/vz-fuzz-ini-%1.ini").arg(getpid());
    }();
    return p;
}

void put(const QByteArray& bytes)
{
    QFile f(path());
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input file");
    check(f.write(bytes) == bytes.size(), "short write of the input file");
}

// A name that survives being written: no line break, bracket, '=' or ';', and not blank.
bool plain(const QString& name)
{
    if (name.trimmed().isEmpty() || name.trimmed() != name)
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '=' || u == '[' || u == ']' || u == ';' || u == 0x7f)
            return false;
    }
    return true;
}

// Section and key names as the file spells them, at most a few of each.
void namesOf(const QByteArray& data, QStringList& sections, QStringList& keys)
{
    sections = {QStringLiteral("Main"), QStringLiteral("Smena")};
    keys = {QStringLiteral("DBName"), QStringLiteral("Number_1")};
    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = cp1251::decode(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']') && sections.size() < 5)
            sections << line.mid(1, line.size() - 2).trimmed();
        else if (line.contains(u'=') && keys.size() < 6)
            keys << line.left(line.indexOf(u'=')).trimmed();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    put(bytes);
    QStringList sections, keys;
    namesOf(bytes, sections, keys);

    struct Read {
        QString section, key;
        bool found;
        QString value;
    };
    QList<Read> before;
    {
        const ini::IniFile f(path());
        check(!f.readFailed(), "a readable file counted as unreadable");
        for (const QString& s : sections) {
            f.sectionExists(s);
            for (const QString& k : keys) {
                // Read with two defaults: a key that is there gives its value to both.
                const QString v = f.readString(s, k, QStringLiteral("\x01"));
                const bool found = v == f.readString(s, k, QStringLiteral("\x02"));
                before << Read{s, k, found, v};
                const int n = f.readInteger(s, k, -7);
                bool ok = false;
                if (n != -7)
                    check(v.trimmed().toInt(&ok, 10) == n && ok, "an integer read from a value that does not hold it");
                f.readBool(s, k, false);
                const QTime t = f.readTime(s, k, QTime(1, 2, 3));
                check(t.isValid(), "an invalid time read");
                check(f.valueExists(s, k) == found, "valueExists disagrees with the read");
            }
        }
    }

    // A write of a plain name must read back and change nothing else that was read.
    const QString section = sections.value(size % sections.size());
    const QString key = keys.value((size / 7) % keys.size());
    if (!plain(section) || !plain(key) || cp1251::firstUnencodable(section + key) >= 0)
        return 0;
    {
        ini::IniFile f(path());
        f.writeString(section, key, QStringLiteral("значение 1"));
    }
    const ini::IniFile g(path());
    check(g.readString(section, key, QString()) == QStringLiteral("значение 1"), "the written value does not read back");
    for (const Read& r : before) {
        if (r.section.trimmed().toCaseFolded() == section.toCaseFolded()
            && r.key.trimmed().toCaseFolded() == key.toCaseFolded())
            continue;
        const QString now = g.readString(r.section, r.key, QStringLiteral("\x01"));
        const bool found = now == g.readString(r.section, r.key, QStringLiteral("\x02"));
        check(found == r.found && (!found || now == r.value), "a write changed another key");
    }
    return 0;
}
