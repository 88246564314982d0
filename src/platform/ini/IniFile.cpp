#include "IniFile.h"

#include "platform/codec/Cp1251.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ini {

IniError::IniError(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()), m_message(message)
{
}

namespace {

enum class LineKind { Other, Section, Key };

// One line of the file as byte offsets into the raw contents; names are kept case-folded.
struct Line {
    qsizetype start = 0;    // first byte of the line
    qsizetype length = 0;   // bytes before the line end
    qsizetype endLength = 0; // 0 (last line without a line end), 1 ("\n") or 2 ("\r\n")
    LineKind kind = LineKind::Other;
    QString name;           // folded section name (Section) or key name (Key)
    qsizetype valueStart = 0; // Key: first byte after '='
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Trims blanks on both sides of [begin, end) in place.
void trim(const char* data, qsizetype& begin, qsizetype& end)
{
    while (begin < end && isBlank(data[begin]))
        ++begin;
    while (end > begin && isBlank(data[end - 1]))
        --end;
}

QString folded(const char* data, qsizetype begin, qsizetype end)
{
    return cp1251::decode(data + begin, int(end - begin)).toCaseFolded();
}

// A line end or NUL inside a written name or value would split the line or hide the rest of
// it; such characters become blanks.
QByteArray lineSafe(const QString& text)
{
    QByteArray bytes = cp1251::encode(text);
    for (char& c : bytes)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return bytes;
}

// Decimal with an optional minus sign; anything else (blanks inside, hex, overflow) fails.
bool parseInteger(const QString& text, int& out)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!(c >= u'0' && c <= u'9') && !(i == 0 && c == u'-' && s.size() > 1))
            return false;
    }
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

// Held from reading the file to saving it, so that two programs changing one settings file do
// not each save their own copy over the other's keys. A lock file beside the settings file; one
// left by a program that ended without removing it is taken over. A folder that takes no new
// file (a read-only program folder with only the settings file writable) gets no lock, and
// there the writes go on as they always did.
class WriteLock {
public:
    explicit WriteLock(const QString& path)
        : m_lock(std::make_unique<QLockFile>(path + QStringLiteral(".lock")))
    {
        // A write takes milliseconds; a program that keeps the lock longer than this is hung.
        m_lock->setStaleLockTime(kStaleMs);
        // Tried often and at an even pace: QLockFile's own wait doubles its pauses, and a
        // waiter that sleeps for seconds misses every gap a busy writer leaves.
        const QDeadlineTimer deadline(kWaitMs);
        for (;;) {
            if (m_lock->tryLock(0))
                return;
            if (m_lock->error() != QLockFile::LockFailedError)
                break;
            if (deadline.hasExpired())
                throw IniError(QStringLiteral("Файл настроек %1 сейчас изменяет другая программа; он не изменён. "
                                              "Попробуйте ещё раз.").arg(path));
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        m_lock.reset();
    }

private:
    static constexpr int kWaitMs = 5000;
    static constexpr int kPollMs = 5;
    static constexpr int kStaleMs = 30000;
    std::unique_ptr<QLockFile> m_lock;   // null: the folder takes no lock file
};

} // namespace

struct IniFile::Impl {
    QString path;
    QByteArray data;
    std::vector<Line> lines;
    bool readFailed = false;     // exists, but was not read whole
    bool updating = false;       // inside an IniUpdate: writes stay in memory until its commit
    std::unique_ptr<WriteLock> updateLock;   // held by an IniUpdate from its read to its save
    bool holdsSecret = false;    // saves make the file its owner's alone

    // For one change outside an update: the lock, then the file as it is now.
    std::unique_ptr<WriteLock> beginChange()
    {
        if (updating)
            return nullptr;
        auto lock = std::make_unique<WriteLock>(path);
        load();
        return lock;
    }

    void load();
    void requireReadable() const;
    void parse();
    // Index of the line that holds the key, or -1.
    qsizetype findKey(const QString& section, const QString& key) const;
    bool lookup(const QString& section, const QString& key, QString& value) const;
    void save(const QByteArray& contents) const;
};

void IniFile::Impl::parse()
{
    lines.clear();
    const char* p = data.constData();
    const qsizetype n = data.size();
    qsizetype pos = 0;
    while (pos < n) {
        Line line;
        line.start = pos;
        const qsizetype nl = data.indexOf('\n', pos);
        qsizetype end = nl < 0 ? n : nl;
        if (nl >= 0) {
            line.endLength = 1;
            if (end > pos && p[end - 1] == '\r') {
                --end;
                line.endLength = 2;
            }
        }
        line.length = end - pos;
        pos = nl < 0 ? n : nl + 1;

        qsizetype b = line.start, e = end;
        trim(p, b, e);
        if (b < e && p[b] == '[') {
            // The last ']' closes the name; a header never closed is no header.
            qsizetype close = e - 1;
            while (close > b && p[close] != ']')
                --close;
            if (close > b) {
                qsizetype nb = b + 1, ne = close;
                trim(p, nb, ne);
                line.kind = LineKind::Section;
                line.name = folded(p, nb, ne);
                lines.push_back(std::move(line));
                continue;
            }
        }
        if (b < e && p[b] != ';') {
            const char* eq = static_cast<const char*>(memchr(p + b, '=', size_t(e - b)));
            if (eq) {
                qsizetype kb = b, ke = eq - p;
                trim(p, kb, ke);
                if (kb < ke) {
                    line.kind = LineKind::Key;
                    line.name = folded(p, kb, ke);
                    line.valueStart = (eq - p) + 1;
                }
            }
        }
        lines.push_back(std::move(line));
    }
}

qsizetype IniFile::Impl::findKey(const QString& section, const QString& key) const
{
    const QString s = section.trimmed().toCaseFolded();
    const QString k = key.trimmed().toCaseFolded();
    bool inSection = false;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const Line& l = lines[size_t(i)];
        if (l.kind == LineKind::Section)
            inSection = l.name == s;
        else if (inSection && l.kind == LineKind::Key && l.name == k)
            return i;
    }
    return -1;
}

bool IniFile::Impl::lookup(const QString& section, const QString& key, QString& value) const
{
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return false;
    const Line& l = lines[size_t(i)];
    qsizetype b = l.valueStart, e = l.start + l.length;
    trim(data.constData(), b, e);
    value = cp1251::decode(data.constData() + b, int(e - b));
    return true;
}

namespace {

// A new settings file may hold the fast-login password: made readable by its owner only
// before anything is written to it. False when it cannot be made (the caller reports that).
bool createPrivate(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Writes over the file itself: for a file of another account, which a rename would hand to us.
// Not atomic, so only where the safe way would change the file's owner.
bool writeInPlace(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(contents) == contents.size() && file.flush() && ::fsync(file.handle()) == 0;
}

// Through a temporary file beside the old one and a rename, so that a crash leaves either the
// old file or the new one, never half of it. Where the folder takes no new file (a read-only
// program folder with only the settings file writable) the file is written in place instead.
bool writeByRename(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void IniFile::Impl::save(const QByteArray& contents) const
{
    const QByteArray local = QFile::encodeName(path);
    struct stat before {};
    const bool existed = ::stat(local.constData(), &before) == 0;
    bool created = false;
    if (!existed) {
        created = createPrivate(path);
        // Another program may have made it meanwhile: then it is written as an existing one.
        if (::stat(local.constData(), &before) != 0)
            throw IniError(QStringLiteral("Не удалось записать файл настроек %1").arg(path));
    }
    const uid_t me = ::geteuid();
#ifdef Q_OS_UNIX
    // Closed before the secret is written: the replacement takes the file's mode, and the
    // secret is never on disk where others may read it. Only the owner may change the mode.
    if (holdsSecret && existed && before.st_uid == me && (before.st_mode & 077) != 0
        && ::chmod(local.constData(), before.st_mode & 07700) == 0)
        before.st_mode &= ~mode_t(077);
#endif
    const bool ok = existed && before.st_uid != me && me != 0 ? writeInPlace(path, contents)
                                                              : writeByRename(path, contents);
    if (!ok) {
        if (created)
            QFile::remove(path);
        throw IniError(QStringLiteral("Не удалось записать файл настроек %1").arg(path));
    }
    // The replacement is ours; give it back its owner and mode (root saving a user's file).
    struct stat after {};
    if (::stat(local.constData(), &after) == 0) {
        if (after.st_uid != before.st_uid || after.st_gid != before.st_gid)
            (void)!::chown(local.constData(), before.st_uid, before.st_gid);
        if ((after.st_mode & 07777) != (before.st_mode & 07777))
            (void)!::chmod(local.constData(), before.st_mode & 07777);
    }
}

void IniFile::Impl::load()
{
    data.clear();
    readFailed = false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
        readFailed = file.error() != QFileDevice::NoError;
    } else {
        // Missing is an empty file; anything else that keeps us from reading it is not (a
        // folder of that name only fails the write).
        const QFileInfo info(path);
        readFailed = info.exists() && !info.isDir();
    }
    if (readFailed)
        data.clear();
    parse();
}

void IniFile::Impl::requireReadable() const
{
    if (readFailed)
        throw IniError(QStringLiteral("Не удалось прочитать файл настроек %1; он не изменён").arg(path));
}

IniFile::IniFile(const QString& path) : d(new Impl)
{
    d->path = path;
    d->load();
}

IniFile::~IniFile()
{
    delete d;
}

QString IniFile::fileName() const
{
    return d->path;
}

bool IniFile::readFailed() const
{
    return d->readFailed;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    QString value;
    return d->lookup(section, key, value) ? value : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    QString text;
    int value = def;
    if (d->lookup(section, key, text) && parseInteger(text, value))
        return value;
    return def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QTime IniFile::readTime(const QString& section, const QString& key, const QTime& def) const
{
    QString text;
    if (!d->lookup(section, key, text))
        return def;
    const QStringList parts = text.split(u':');
    if (parts.size() != 2 && parts.size() != 3)
        return def;
    int hms[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // One or two digits each: a hand-edited "8:5" means 8:05.
        const bool sizeOk = part.size() == 1 || part.size() == 2;
        if (!sizeOk || part.startsWith(u'-') || !parseInteger(part, hms[i]))
            return def;
    }
    const QTime t(hms[0], hms[1], hms[2]);
    return t.isValid() ? t : def;
}

bool IniFile::sectionExists(const QString& section) const
{
    const QString s = section.trimmed().toCaseFolded();
    for (const Line& l : d->lines)
        if (l.kind == LineKind::Section && l.name == s)
            return true;
    return false;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return d->findKey(section, key) >= 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    for (const QString* text : {&section, &key, &value}) {
        const QString refused = cp1251::unencodableMessage(*text);
        if (!refused.isEmpty())
            throw IniError(QStringLiteral("Файл настроек %1 не изменён. %2").arg(d->path, refused));
    }
    const QByteArray keyBytes = lineSafe(key.trimmed());
    const QByteArray entry = keyBytes + '=' + lineSafe(value);
    const QByteArray crlf("\r\n");

    // Another object or workstation may have written the file since it was read: change the
    // file as it is now, or their keys would be lost. An update read it when it began.
    const auto lock = d->beginChange();
    d->requireReadable();

    // The change is made on a copy and kept only once it is on disk.
    QByteArray data = d->data;
    const qsizetype existing = d->findKey(section, key);
    if (existing >= 0) {
        // Keep the key as it is spelt in the file; replace the rest of the line.
        const Line& l = d->lines[size_t(existing)];
        const char* p = data.constData();
        qsizetype kb = l.start, ke = l.valueStart - 1;
        trim(p, kb, ke);
        const QByteArray line = data.mid(kb, ke - kb) + '=' + lineSafe(value);
        data.replace(l.start, l.length, line);
    } else {
        const QString s = section.trimmed().toCaseFolded();
        // The new key goes after the last entry of the first matching section, so blank lines
        // and comments that lead into the next section stay where they are.
        qsizetype after = -1;
        bool inSection = false;
        for (qsizetype i = 0; i < qsizetype(d->lines.size()); ++i) {
            const Line& l = d->lines[size_t(i)];
            if (l.kind == LineKind::Section) {
                if (inSection)
                    break;
                inSection = l.name == s;
                if (inSection)
                    after = i;
            } else if (inSection && l.kind == LineKind::Key) {
                after = i;
            } else if (inSection && l.kind == LineKind::Other) {
                qsizetype b = l.start, e = l.start + l.length;
                trim(data.constData(), b, e);
                if (b < e && data.at(b) != ';')
                    after = i;
            }
        }
        if (after >= 0) {
            const Line& l = d->lines[size_t(after)];
            qsizetype at = l.start + l.length + l.endLength;
            QByteArray insert;
            if (l.endLength == 0)
                insert += crlf;
            insert += entry + crlf;
            data.insert(at, insert);
        } else {
            if (!data.isEmpty() && !data.endsWith('\n'))
                data += crlf;
            data += '[' + lineSafe(section.trimmed()) + ']' + crlf + entry + crlf;
        }
    }
    if (!d->updating)
        d->save(data);
    d->data = data;
    d->parse();
}

void IniFile::writeSecret(const QString& section, const QString& key, const QString& value)
{
    const bool was = d->holdsSecret;
    d->holdsSecret = true;
    try {
        writeString(section, key, value);
    } catch (...) {
        d->holdsSecret = was;
        throw;
    }
}

bool IniFile::readableByOthers() const
{
#ifdef Q_OS_UNIX
    struct stat st {};
    return ::stat(QFile::encodeName(d->path).constData(), &st) == 0 && (st.st_mode & 044) != 0;
#else
    return false;
#endif
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeTime(const QString& section, const QString& key, const QTime& value)
{
    const QTime t = value.isValid() ? value : QTime(0, 0);
    writeString(section, key, QStringLiteral("%1:%2:%3")
                                  .arg(t.hour())
                                  .arg(t.minute(), 2, 10, QLatin1Char('0'))
                                  .arg(t.second(), 2, 10, QLatin1Char('0')));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    const auto lock = d->beginChange();
    d->requireReadable();
    const QString s = section.trimmed().toCaseFolded();
    const QString k = key.trimmed().toCaseFolded();
    QByteArray data = d->data;
    bool inSection = false;
    bool changed = false;
    std::vector<const Line*> doomed;
    for (const Line& l : d->lines) {
        if (l.kind == LineKind::Section)
            inSection = l.name == s;
        else if (inSection && l.kind == LineKind::Key && l.name == k)
            doomed.push_back(&l);
    }
    // From the last line back, so the offsets of the lines still to remove stay valid.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        data.remove((*it)->start, (*it)->length + (*it)->endLength);
        changed = true;
    }
    if (!changed)
        return;
    if (!d->updating)
        d->save(data);
    d->data = data;
    d->parse();
}

void IniFile::eraseSection(const QString& section)
{
    const auto lock = d->beginChange();
    d->requireReadable();
    const QString s = section.trimmed().toCaseFolded();
    const QByteArray& raw = d->data;
    // [begin, end) byte ranges to remove: the header and its lines up to the last one that is
    // neither blank nor a comment.
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype begin = -1, end = -1;
    auto close = [&] {
        if (begin >= 0)
            ranges.emplace_back(begin, end);
        begin = end = -1;
    };
    for (const Line& l : d->lines) {
        const qsizetype lineEnd = l.start + l.length + l.endLength;
        if (l.kind == LineKind::Section) {
            close();
            if (l.name == s) {
                begin = l.start;
                end = lineEnd;
            }
        } else if (begin >= 0) {
            qsizetype b = l.start, e = l.start + l.length;
            trim(raw.constData(), b, e);
            if (b < e && raw.at(b) != ';')
                end = lineEnd;
        }
    }
    close();
    if (ranges.empty())
        return;
    QByteArray data = raw;
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        data.remove(it->first, it->second - it->first);
    if (!d->updating)
        d->save(data);
    d->data = data;
    d->parse();
}

IniUpdate::IniUpdate(IniFile& file) : m_file(file)
{
    if (file.d->updating)
        throw IniError(QStringLiteral("Файл настроек %1 уже изменяется").arg(file.d->path));
    auto lock = std::make_unique<WriteLock>(file.d->path);
    file.d->load();
    file.d->requireReadable();
    file.d->updateLock = std::move(lock);
    file.d->updating = true;
}

IniUpdate::~IniUpdate()
{
    if (m_open) {
        m_file.d->updating = false;
        m_file.d->updateLock.reset();
        m_file.d->load();
    }
}

void IniUpdate::commit()
{
    if (!m_open)
        return;
    m_open = false;
    IniFile::Impl& d = *m_file.d;
    d.updating = false;
    const std::unique_ptr<WriteLock> lock = std::move(d.updateLock);
    try {
        d.save(d.data);
    } catch (...) {
        d.load();
        throw;
    }
}

} // namespace ini
