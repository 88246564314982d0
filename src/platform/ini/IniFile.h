#pragma once
// A Windows INI file: bytes in Windows-1251, CRLF line ends, section and key names matched
// without regard to case, values unquoted. Each object reads the file once when made (a group
// of reads or writes opens it afresh); every write rewrites the file at once with that one key
// changed and every other byte kept, or, inside an IniUpdate, all of the update's keys in one
// save. A malformed file yields defaults for what cannot be read; a file that exists but cannot
// be read yields defaults too and is never written, lest a write replace what it holds.
// A new file is readable by its owner only (it may hold a password); a rewritten one keeps its
// owner and mode. Each read-change-save (a write, or an IniUpdate from its start to its commit)
// holds a lock file beside the settings file ("NAME.lock"), so that two programs writing one file
// keep each other's keys; a lock left by a program that died is taken over, and a write that
// finds the file held by another program for 5 seconds fails with IniError.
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
    // The file exists but could not be read (no permission, held by another program): the reads
    // gave defaults and writes are refused.
    bool readFailed() const;

    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    QTime readTime(const QString& section, const QString& key, const QTime& def) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

    // Each write creates the file, section or key as needed; throws IniError: the file could
    // not be read or written, or the text holds a character Windows-1251 cannot (named in the
    // message). A failed write changes nothing on disk.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeTime(const QString& section, const QString& key, const QTime& value); // "8:00:00"
    // A value others must not read (a password): written as writeString writes, and this save
    // and every later one through this object leave the file readable by its owner only, where
    // this account owns it. Whether that held: readableByOthers().
    void writeSecret(const QString& section, const QString& key, const QString& value);
    // The file on disk can be read by accounts other than its owner (never where the system
    // keeps no such permission bits).
    bool readableByOthers() const;
    // Removes the key (every occurrence in the section); nothing happens when it is missing.
    void deleteKey(const QString& section, const QString& key);
    // Removes every section of that name with its keys; the blank lines and comments that lead
    // into the next section stay. Nothing happens when it is missing.
    void eraseSection(const QString& section);

private:
    friend class IniUpdate;
    struct Impl;
    Impl* d;
};

// Writes that belong together reach the disk in one save, all or none: between making the
// update and commit() the file's writes collect in memory (reads see them); commit() saves
// them at once and throws IniError, with nothing changed on disk, when it cannot. An update
// destroyed without a commit, or whose commit failed, is dropped and the file object rereads
// the file as it is.
class IniUpdate {
public:
    explicit IniUpdate(IniFile& file);   // throws IniError when the file cannot be read
    ~IniUpdate();
    IniUpdate(const IniUpdate&) = delete;
    IniUpdate& operator=(const IniUpdate&) = delete;
    void commit();

private:
    IniFile& m_file;
    bool m_open = true;
};

} // namespace ini
