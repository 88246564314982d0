// decode: runs a captured meter stream through the "Блик" parser and prints each reading.
#include "CommandLine.h"
#include "Commands.h"

#include "common/InputLog.h"
#include "instrument/Beliznomer.h"

#include <QFile>

#include <charconv>
#include <climits>
#include <cstdio>
#include <stdexcept>

namespace {

const char* const kUsage =
    "Использование: verizoriviz-admin decode [--chunk N] [--] [ФАЙЛ]\n"
    "Пропускает записанный поток белизномера \"Блик\" через разбор показаний рабочего места\n"
    "и печатает каждое показание в отдельной строке. Без ФАЙЛА (или с \"-\") читает стандартный\n"
    "ввод. Поток подаётся частями, как рабочее место читает порт: по умолчанию по 256 байт;\n"
    "байты после законченного показания идут в разбор первыми, так что печатается каждое.\n"
    "  --chunk N   размер части в байтах (1 и больше)\n"
    "  --          конец параметров: дальше только имя файла\n"
    "Код выхода: 0 — успех, 1 — файл не прочитан, 2 — неверные параметры.\n";

// A sink whose write does nothing. The parser still gets a log to write its notes to, and parsing
// works as usual, but the notes go nowhere.
class DiscardedInputLog : public InputLogSink {
public:
    void write(const QByteArray&) override {}
};

} // namespace

int cmdDecode(const QStringList& args)
{
    const QString command = QStringLiteral("decode");
    const QString usage = QString::fromUtf8(kUsage);
    cli::Parsed a;
    QString reason;
    // --chunk is declared as taking a value. An unknown option or a missing value makes parse fail
    // with a reason, which badArguments reports along with the usage.
    if (!cli::parse(args, {{QStringLiteral("--chunk"), true}}, a, reason))
        return cli::badArguments(command, reason, usage);
    if (a.help)
        return cli::help(usage);
    // The workstation reads at most 256 bytes from a port per notification.
    qsizetype chunk = 256;
    if (a.has(QStringLiteral("--chunk"))) {
        bool ok = false;
        const int n = a.value(QStringLiteral("--chunk")).toInt(&ok);
        // toInt fails on text that is not an int. Zero and negative sizes are refused because a
        // step of 0 would never move the loop below forward.
        if (!ok || n <= 0)
            return cli::badArguments(command, QStringLiteral("после --chunk нужно целое число байт больше 0"), usage);
        chunk = n;
    }
    if (a.operands.size() > 1)
        return cli::badArguments(command, QStringLiteral("задано больше одного файла"), usage);
    // value(0) gives an empty string when there is no operand, so "no file" and "-" both end up
    // reading standard input.
    QString fileName = a.operands.value(0); // empty: standard input
    if (fileName == QLatin1String("-"))
        fileName.clear();

    QFile input;
    bool opened;
    if (fileName.isEmpty()) {
        // This wraps the standard input stream that is already open, rather than opening a file by
        // name.
        opened = input.open(stdin, QIODevice::ReadOnly);
    } else {
        input.setFileName(fileName);
        opened = input.open(QIODevice::ReadOnly);
    }
    const QString source = fileName.isEmpty() ? QStringLiteral("стандартный ввод") : fileName;
    if (!opened)
        return cli::failed(command, QStringLiteral("не удалось открыть %1: %2").arg(source, input.errorString()));
    const QByteArray data = input.readAll();
    // readAll returns whatever it got even when the read fails. Checking the error stops a cut-off
    // stream from being decoded as if it were whole.
    if (input.error() != QFileDevice::NoError)
        return cli::failed(command, QStringLiteral("не удалось прочитать %1: %2").arg(source, input.errorString()));

    // Only the readings are wanted here: the parser's notes are dropped.
    DiscardedInputLog log;

    TBelBlik meter;
    // The parser takes an int count.
    const qsizetype step = qMin<qsizetype>(chunk, INT_MAX);
    int status = 0;
    auto print = [&meter] {
        char text[32];
        // std::to_chars with no format writes the shortest text that reads back to the same value,
        // so 54.3 prints as "54.3".
        const auto result = std::to_chars(text, text + sizeof text, meter.FLastResult);
        std::fwrite(text, 1, size_t(result.ptr - text), stdout);
        std::fputc('\n', stdout);
    };
    try {
        // For example, 600 bytes with a step of 256 are fed as pieces of 256, 256 and 88 bytes,
        // starting at 0, 256 and 512.
        for (qsizetype at = 0; at < data.size(); at += step) {
            const qsizetype n = qMin(step, data.size() - at);
            // As the workstation does: what follows a reading is fed before the next read.
            bool complete = meter.ParseInput(data.constData() + at, int(n), log);
            // Each pass prints the reading just completed, if any, then feeds the bytes the parser
            // kept back. Those bytes may complete another reading, so the loop runs until nothing
            // is pending.
            for (;;) {
                if (complete)
                    print();
                if (!meter.HasPendingInput())
                    break;
                complete = meter.ParsePendingInput(log);
            }
        }
    } catch (const std::exception& e) {
        // Readings printed so far are flushed before the error is reported, so they appear ahead
        // of it.
        std::fflush(stdout);
        status = cli::failed(command, QString::fromUtf8(e.what()));
    }
    std::fflush(stdout);
    return status;
}
