// decode: runs a captured meter stream through the "Блик" parser and prints each reading.
#include "Commands.h"

#include "app/globals.h"
#include "instrument/Beliznomer.h"

#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <climits>
#include <cstdio>
#include <stdexcept>

namespace {

int usageError(const char* message)
{
    std::fprintf(stderr, "decode: %s\nusage: verizoriviz-admin decode [--chunk N] [FILE]\n", message);
    return 2;
}

} // namespace

int cmdDecode(const QStringList& args)
{
    // The workstation reads at most 256 bytes from a port per notification.
    qsizetype chunk = 256;
    QString fileName; // empty: standard input
    bool haveFile = false;
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg == QLatin1String("--chunk")) {
            if (i + 1 >= args.size())
                return usageError("--chunk needs a number of bytes");
            bool ok = false;
            const int n = args[++i].toInt(&ok);
            if (!ok || n <= 0)
                return usageError("--chunk needs a whole number of bytes above 0");
            chunk = n;
        } else if (options && arg.startsWith(QLatin1String("-")) && arg != QLatin1String("-")) {
            return usageError(qPrintable(QStringLiteral("unknown option %1").arg(arg)));
        } else if (!haveFile) {
            haveFile = true;
            if (arg != QLatin1String("-"))
                fileName = arg;
        } else {
            return usageError("more than one file given");
        }
    }

    QFile input;
    bool opened;
    if (fileName.isEmpty()) {
        opened = input.open(stdin, QIODevice::ReadOnly);
    } else {
        input.setFileName(fileName);
        opened = input.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        std::fprintf(stderr, "decode: cannot open %s: %s\n",
                     fileName.isEmpty() ? "standard input" : qPrintable(fileName),
                     qPrintable(input.errorString()));
        return 1;
    }
    const QByteArray data = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "decode: cannot read %s: %s\n",
                     fileName.isEmpty() ? "standard input" : qPrintable(fileName),
                     qPrintable(input.errorString()));
        return 1;
    }

    // The parser writes its input log into AppDir; keep it away from the installed program.
    QTemporaryDir logDir;
    if (!logDir.isValid()) {
        std::fprintf(stderr, "decode: cannot create a temporary folder: %s\n",
                     qPrintable(logDir.errorString()));
        return 1;
    }
    const QString savedAppDir = AppDir;
    AppDir = logDir.path() + QLatin1Char('/');

    TBelBlik meter;
    // The parser takes an int count.
    const qsizetype step = qMin<qsizetype>(chunk, INT_MAX);
    int status = 0;
    auto print = [&meter] {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, meter.FLastResult);
        std::fwrite(text, 1, size_t(result.ptr - text), stdout);
        std::fputc('\n', stdout);
    };
    try {
        for (qsizetype at = 0; at < data.size(); at += step) {
            const qsizetype n = qMin(step, data.size() - at);
            // As the workstation does: what follows a reading is fed before the next read.
            bool complete = meter.ParseInput(data.constData() + at, int(n));
            for (;;) {
                if (complete)
                    print();
                if (!meter.HasPendingInput())
                    break;
                complete = meter.ParsePendingInput();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "decode: %s\n", e.what());
        status = 1;
    }
    std::fflush(stdout);
    AppDir = savedAppDir;
    return status;
}
