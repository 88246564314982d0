#pragma once
// The one convention of every verizoriviz-admin subcommand: texts in Russian; "--help" (or
// "-h") prints the subcommand's usage on standard output and exits 0; "--" ends the options;
// bad arguments print the reason and the usage on standard error and exit 2; a failure prints
// its message on standard error and exits 1; success exits 0.
#include <QMap>
#include <QString>
#include <QStringList>

class QTextStream;

namespace cli {

enum ExitCode { Ok = 0, Failed = 1, BadArguments = 2 };

QTextStream& out();
QTextStream& err();

struct Option {
    QString name;        // "--chunk"
    bool takesValue = false;
};

struct Parsed {
    QMap<QString, QStringList> options;  // by name; a flag has one empty value per occurrence
    QStringList operands;                // the rest, in order (all after "--")
    bool help = false;                   // "--help" or "-h" came before "--"
    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name).value(0); }
};

// Splits the arguments by the known options; false, with the reason in Russian, for an unknown
// option or one that lacks its value. "-" alone is an operand (standard input).
bool parse(const QStringList& args, const QList<Option>& known, Parsed& parsed, QString& reason);

// For a subcommand that takes its options and exactly one database name: -1 with parsed and
// name set when it may go on; otherwise the usage or the reason has been printed and the exit
// code to give is returned.
int parseDatabaseCommand(const QStringList& args, const QList<Option>& known, const QString& command,
                         const QString& usage, Parsed& parsed, QString& name);

// Print and give the exit code, so that a subcommand can "return cli::help(...)".
int help(const QString& usage);                                          // Ok
int badArguments(const QString& command, const QString& reason, const QString& usage); // BadArguments
int failed(const QString& command, const QString& message);              // Failed

} // namespace cli
