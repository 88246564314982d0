/*
 * Handles the arguments shared by the admin tool's subcommands: parse splits them into options and
 * operands against a list of known options, parseDatabaseCommand builds on it for a subcommand
 * that takes exactly one database name, and help, badArguments and failed print and hand back the
 * exit code. Output goes through out and err, function-local static text streams over standard
 * output and error shared by every caller; each of the three printing functions flushes its stream
 * before returning.
 */
#include "CommandLine.h"

#include <QTextStream>

#include <algorithm>

namespace cli {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

bool parse(const QStringList& args, const QList<Option>& known, Parsed& parsed, QString& reason)
{
    // Reset so nothing from an earlier call remains; reason is set only on failure.
    parsed = Parsed();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Checked first, so a "--help" after "--" is an operand.
        if (a == QLatin1String("--")) {
            parsed.operands << args.mid(i + 1);
            break;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            parsed.help = true;
            continue;
        }
        // Options and operands may be mixed; a lone "-" counts as an operand.
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            parsed.operands << a;
            continue;
        }
        QString name = a;
        QString value;
        bool inlineValue = false;
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        // Only double-dash options take "=value", and eq > 2 demands a name before it: "--chunk=4"
        // gives name "--chunk" and value "4", while "--=x" or "-o=f" is looked up whole and
        // rejected unless listed.
        if (a.startsWith(QLatin1String("--")) && eq > 2) {
            name = a.left(eq);
            value = a.mid(eq + 1);
            inlineValue = true;
        }
        const auto it = std::find_if(known.begin(), known.end(), [&](const Option& o) { return o.name == name; });
        if (it == known.end()) {
            reason = QStringLiteral("неизвестный параметр %1").arg(a);
            return false;
        }
        if (it->takesValue) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    reason = QStringLiteral("после %1 нужно значение").arg(name);
                    return false;
                }
                // The next argument is taken even if it starts with a dash: "--from --to" gives
                // --from the value "--to".
                value = args[++i];
            }
        } else if (inlineValue) {
            reason = QStringLiteral("параметр %1 не принимает значения").arg(name);
            return false;
        }
        // A repeated option appends another value; a flag appends an empty one.
        parsed.options[name] << value;
    }
    return true;
}

int parseDatabaseCommand(const QStringList& args, const QList<Option>& known, const QString& command,
                         const QString& usage, Parsed& parsed, QString& name)
{
    QString reason;
    if (!parse(args, known, parsed, reason))
        return badArguments(command, reason, usage);
    if (parsed.help)
        return help(usage);
    if (parsed.operands.size() != 1 || parsed.operands.first().isEmpty())
        return badArguments(command, QStringLiteral("нужно одно имя базы данных"), usage);
    name = parsed.operands.first();
    // Exit codes are 0..2, so -1 lets callers test code >= 0 to know whether to stop.
    return -1;
}

int help(const QString& usage)
{
    out() << usage;
    out().flush();
    return Ok;
}

int badArguments(const QString& command, const QString& reason, const QString& usage)
{
    if (command.isEmpty())
        err() << QStringLiteral("verizoriviz-admin: %1\n").arg(reason) << usage;
    else
        err() << QStringLiteral("verizoriviz-admin %1: %2\n").arg(command, reason) << usage;
    err().flush();
    return BadArguments;
}

int failed(const QString& command, const QString& message)
{
    err() << QStringLiteral("verizoriviz-admin %1: %2\n").arg(command, message);
    err().flush();
    return Failed;
}

} // namespace cli
