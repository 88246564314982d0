#include "db/ImageList1.h"

#include <QFile>

// The resource lives in a static library: register it before the first use.
static void initImageList1()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(ImageList1);
        return true;
    }();
    Q_UNUSED(done);
}

QIcon ImageList1(int index)
{
    initImageList1();
    const QString path = QStringLiteral(":/ImageList1/%1.png").arg(index);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}
