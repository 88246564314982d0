#pragma once
// A Windows INI file: bytes in Windows-1251, CRLF line ends, section and key names matched
// without regard to case, values unquoted. Each object reads the file once when made (a group
// of reads or writes opens it afresh); every write rewrites the file at once with that one key
// changed and every other byte kept. A malformed file yields defaults for what cannot be read.
#include <QString>
#include <QTime>
#include <stdexcept>

namespace ini {

// A write that failed; the message names the file.
class IniError : public std::runtime_error {
public:
    explicit IniError(const QString& message);
    QString message() const { return m_message; }
private:
    QString m_message;
};

class IniFile {
public:
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    QString fileName() const;

    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    QTime readTime(const QString& section, const QString& key, const QTime& def) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

    // Each write creates the file, section or key as needed; throws IniError.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeTime(const QString& section, const QString& key, const QTime& value); // "8:00:00"
    // Removes the key (every occurrence in the section); nothing happens when it is missing.
    void deleteKey(const QString& section, const QString& key);
    // Removes every section of that name with its keys; the blank lines and comments that lead
    // into the next section stay. Nothing happens when it is missing.
    void eraseSection(const QString& section);

private:
    struct Impl;
    Impl* d;
};

} // namespace ini
