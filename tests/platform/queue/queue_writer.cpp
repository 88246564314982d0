// A process for the queue's crash tests: "append FILE" appends numbered records as fast as it
// can and prints the number of each one once append() has returned; "claim FILE" takes the
// queue's claim and says so. Both run until they are killed.
#include "platform/queue/DurableQueue.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QThread>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    queue::DurableQueue q(QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("append")) {
        for (int i = 0;; ++i) {
            const qint64 seq = q.append(QByteArray("record ") + QByteArray::number(i) + QByteArray(200, 'x'));
            std::printf("%lld\n", static_cast<long long>(seq));
            std::fflush(stdout);
        }
    }
    if (mode == QLatin1String("claim")) {
        std::unique_ptr<QLockFile> claim = q.tryClaim();
        std::printf(claim ? "claimed\n" : "busy\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    return 2;
}
