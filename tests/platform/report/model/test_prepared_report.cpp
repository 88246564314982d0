// Prepared reports: saved and loaded unchanged; a file that is not one is refused and leaves
// the report empty.
#include "platform/report/model/PreparedReport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

// Builds a two-page report whose single band carries a number text, a date text, a line and a
// filled rectangle, so that one operator== check after the round trip covers both value kinds,
// both shape kinds and the page and band fields together.
TEST(PreparedReport, SaveAndLoadRoundTrip)
{
    PreparedReport r;
    r.title = QStringLiteral("Отчёт");
    r.page.landscape = true;
    PreparedPage p;
    p.sizeMm = QSizeF(297, 210);
    p.marginsMm = QMarginsF(10, 10, 10, 10);
    PreparedBand b;
    b.type = Band::MasterData;
    b.templateBand = 2;
    b.sequence = 5;
    b.dataRow = 3;
    b.line = 4;
    b.rect = QRectF(10, 60, 277, 5);
    PreparedText t;
    t.rect = QRectF(269, 60, 18, 5);
    t.text = QStringLiteral("81,25");
    t.valueKind = PreparedText::Number;
    t.value = 81.25;
    t.format = {DisplayFormat::Number, QStringLiteral("%2.2f"), u','};
    t.frame.sides = Frame::All;
    t.column = 9;
    t.pageLines = 0b10;
    b.texts << t;
    // The date text copies every field of the number text, so the two differ only in value kind
    // and value, and a load that swaps or merges them fails the comparison.
    PreparedText d = t;
    d.valueKind = PreparedText::DateTime;
    d.value = QDateTime(QDate(2026, 12, 12), QTime(8, 30));
    b.texts << d;
    b.lines << PreparedLine{QPointF(10, 19), QPointF(287, 19), 0.3, Qt::black};
    b.rects << PreparedRect{QRectF(10, 60, 277, 5), QColor(228, 228, 228), Frame{}};
    p.bands << b;
    // Two identical pages show that the file keeps more than one page.
    r.pages << p << p;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.vzp"));
    QString error;
    ASSERT_TRUE(r.save(file, &error)) << error.toStdString();
    PreparedReport back;
    ASSERT_TRUE(back.load(file, &error)) << error.toStdString();
    EXPECT_TRUE(back == r);
}

TEST(PreparedReport, ForeignFileIsRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.vzp"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report/>");
    f.close();
    PreparedReport r;
    // Giving the report two pages first means the isEmpty check proves that a failed load clears
    // what was already there.
    r.pages.resize(2);
    QString error;
    EXPECT_FALSE(r.load(file, &error));
    EXPECT_TRUE(r.isEmpty());
    // The message must name the full path of the refused file.
    EXPECT_TRUE(error.contains(file));
}
