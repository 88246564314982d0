/*
 * Stores a prepared report in a versioned binary file with QDataStream and reads it back, and
 * builds a text primitive from a template object's look. save writes a magic number and the format
 * version, then the title, the page set-up and the pages; each nested struct has a pair of stream
 * operators whose field order must match exactly. load checks the header, sets the thread-local
 * read version so the PreparedText reader knows whether pageLines are present, and reads into a
 * temporary that replaces the report only on success.
 */
#include "PreparedReport.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace report {

// Copies only the look; rect is the caller's page-coordinate rectangle, while text, value,
// valueKind, format, column, objectName and pageLines keep their defaults.
PreparedText PreparedTextOf(const ReportObject& object, const QRectF& rect)
{
    PreparedText t;
    t.rect = rect;
    t.font = object.font;
    t.alignment = object.alignment;
    t.frame = object.frame;
    t.fill = object.fill;
    t.padding = object.padding;
    t.wordWrap = object.wordWrap;
    return t;
}

constexpr quint32 kMagic = 0x565A5052;   // "VZPR"
// load accepts versions 1 up to this one; a version-1 file has no pageLines, which operator>> for
// PreparedText skips by checking t_readVersion.
constexpr quint32 kVersion = 2;          // 2: texts carry their page lines
// The version of the file being read, for the stream operators below (one file at a time on
// each thread).
thread_local quint32 t_readVersion = kVersion;

// Static, yet in namespace report, so QList's stream operators find them by argument lookup.

static QDataStream& operator<<(QDataStream& s, const Frame& f)
{
    // Enum and int fields go out as qint32 and are read into a qint32 before being converted back.
    return s << qint32(f.sides) << f.widthMm << f.color;
}
static QDataStream& operator>>(QDataStream& s, Frame& f)
{
    qint32 sides;
    s >> sides >> f.widthMm >> f.color;
    f.sides = sides;
    return s;
}
static QDataStream& operator<<(QDataStream& s, const FontSpec& f)
{
    return s << f.family << f.sizePt << f.bold << f.italic << f.underline << f.color;
}
static QDataStream& operator>>(QDataStream& s, FontSpec& f)
{
    return s >> f.family >> f.sizePt >> f.bold >> f.italic >> f.underline >> f.color;
}
static QDataStream& operator<<(QDataStream& s, const DisplayFormat& f)
{
    return s << qint32(f.kind) << f.pattern << f.decimalSeparator;
}
static QDataStream& operator>>(QDataStream& s, DisplayFormat& f)
{
    qint32 k;
    s >> k >> f.pattern >> f.decimalSeparator;
    // A kind out of range in a damaged file is clamped to None..DateTime instead of becoming an
    // invalid enum; for example 7 becomes 2 (DateTime) and -1 becomes None.
    f.kind = DisplayFormat::Kind(qBound(0, k, 2));
    return s;
}
static QDataStream& operator<<(QDataStream& s, const PreparedText& t)
{
    return s << t.rect << t.text << t.font << qint32(t.alignment.toInt()) << t.frame << t.fill
             << t.padding << t.wordWrap << qint32(t.valueKind) << t.value << t.format
             << qint32(t.column) << t.objectName << t.pageLines;
}
static QDataStream& operator>>(QDataStream& s, PreparedText& t)
{
    qint32 align, kind, column;
    s >> t.rect >> t.text >> t.font >> align >> t.frame >> t.fill >> t.padding >> t.wordWrap
        >> kind >> t.value >> t.format >> column >> t.objectName;
    // A version-1 text ends at objectName, so pageLines keeps its default 0.
    if (t_readVersion >= 2)
        s >> t.pageLines;
    t.alignment = Qt::Alignment(align);
    t.valueKind = PreparedText::ValueKind(qBound(0, kind, 2));
    t.column = column;
    return s;
}
static QDataStream& operator<<(QDataStream& s, const PreparedLine& l)
{
    return s << l.from << l.to << l.widthMm << l.color;
}
static QDataStream& operator>>(QDataStream& s, PreparedLine& l)
{
    return s >> l.from >> l.to >> l.widthMm >> l.color;
}
static QDataStream& operator<<(QDataStream& s, const PreparedRect& r)
{
    return s << r.rect << r.fill << r.frame;
}
static QDataStream& operator>>(QDataStream& s, PreparedRect& r)
{
    return s >> r.rect >> r.fill >> r.frame;
}
static QDataStream& operator<<(QDataStream& s, const PreparedBand& b)
{
    return s << qint32(b.type) << b.name << qint32(b.templateBand) << qint32(b.sequence)
             << qint32(b.dataRow) << qint32(b.line) << b.rect << b.rects << b.texts << b.lines;
}
static QDataStream& operator>>(QDataStream& s, PreparedBand& b)
{
    qint32 type, tb, seq, row, line;
    s >> type >> b.name >> tb >> seq >> row >> line >> b.rect >> b.rects >> b.texts >> b.lines;
    // Clamped to ReportTitle..Summary, like the other enums read here.
    b.type = Band::Type(qBound(0, type, int(Band::Summary)));
    b.templateBand = tb;
    b.sequence = seq;
    b.dataRow = row;
    b.line = line;
    return s;
}
static QDataStream& operator<<(QDataStream& s, const PreparedPage& p)
{
    return s << p.sizeMm << p.marginsMm << p.bands;
}
static QDataStream& operator>>(QDataStream& s, PreparedPage& p)
{
    return s >> p.sizeMm >> p.marginsMm >> p.bands;
}
static QDataStream& operator<<(QDataStream& s, const PageSetup& p)
{
    return s << p.widthMm << p.heightMm << p.landscape << p.marginsMm;
}
static QDataStream& operator>>(QDataStream& s, PageSetup& p)
{
    return s >> p.widthMm >> p.heightMm >> p.landscape >> p.marginsMm;
}

void PreparedReport::clear()
{
    *this = PreparedReport();
}

bool PreparedReport::save(const QString& fileName, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return false;
    }
    QDataStream s(&f);
    // A fixed stream version keeps the encoding of QString, QColor, QRectF and the rest the same
    // whichever Qt writes or reads the file.
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << kVersion << title << page << pages;
    // When the stream reports an error, commit is never called and the temporary file is
    // discarded.
    if (s.status() != QDataStream::Ok || !f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

bool PreparedReport::load(const QString& fileName, QString* error)
{
    clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return false;
    }
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    s >> magic >> version;
    // Rejects a wrong magic number, version 0 and any version newer than this build writes.
    if (magic != kMagic || version < 1 || version > kVersion) {
        if (error)
            *error = QStringLiteral("%1: это не файл подготовленного отчёта").arg(fileName);
        return false;
    }
    PreparedReport r;
    // Reset right after the read, so a later load on the same thread starts from the current
    // version.
    t_readVersion = version;
    s >> r.title >> r.page >> r.pages;
    t_readVersion = kVersion;
    // A truncated or damaged file leaves the status not Ok; the report then stays as cleared at
    // the start.
    if (s.status() != QDataStream::Ok) {
        if (error)
            *error = QStringLiteral("%1: файл подготовленного отчёта повреждён").arg(fileName);
        return false;
    }
    *this = std::move(r);
    return true;
}

} // namespace report
