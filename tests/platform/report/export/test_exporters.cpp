// The exporters behind the registry: every format refuses a folder it cannot write with a
// message naming the file and leaves nothing behind (the old file intact); a good export
// leaves exactly the target. The grid that the table formats share, and the translation of
// display formats to spreadsheet formats.
#include "platform/report/export/ExporterRegistry.h"
#include "platform/report/engine/ReportEngine.h"
#include "platform/report/export/ReportGrid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string_view>
#include <gtest/gtest.h>
#include <csignal>
#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace report;

namespace {

Band band(Band::Type type, double height, const QString& source = {})
{
    Band b;
    b.type = type;
    b.name = bandTypeName(type) + u'1';
    b.heightMm = height;
    b.dataSource = source;
    return b;
}

ReportObject text(double left, double width, const QString& t, double top = 0)
{
    ReportObject o;
    o.rect = QRectF(left, top, width, 5);
    o.text = t;
    o.frame.sides = Frame::All;
    return o;
}

// Title (two lines at different heights, one spanning, the second the page number), page header,
// column header (repeated on every page when asked) and data with a number and a date; enough
// rows for three pages.
PreparedReport sampleReport(int rows = 80, bool repeatHeader = false)
{
    ReportTemplate t;
    t.twoPass = true;
    t.page.landscape = true;
    Band title = band(Band::ReportTitle, 20);
    ReportObject heading = text(0, 120, QStringLiteral("Отчёт «Белизна»"));
    heading.frame.sides = Frame::None;
    title.objects << heading << text(30, 40, QStringLiteral("стр. [<Page>] из [<TotalPages>]"), 8);
    Band pageHeader = band(Band::PageHeader, 6);
    pageHeader.objects << text(0, 40, QStringLiteral("стр. [<Page>]"));
    Band header = band(Band::ColumnHeader, 5);
    header.objects << text(0, 10, QStringLiteral("№")) << text(10, 20, QStringLiteral("Белизна"))
                   << text(30, 30, QStringLiteral("Дата"));
    header.repeatOnEveryPage = repeatHeader;
    Band data = band(Band::MasterData, 5, QStringLiteral("src"));
    ReportObject value = text(10, 20, QStringLiteral("[src.\"V\"]"));
    value.format = {DisplayFormat::Number, QStringLiteral("%2.2f"), u','};
    ReportObject date = text(30, 30, QStringLiteral("[src.\"D\"]"));
    date.format = {DisplayFormat::DateTime, QStringLiteral("dd.MM.yyyy HH:mm"), u'.'};
    data.objects << text(0, 10, QStringLiteral("[<Line>]")) << value << date;
    t.bands << title << pageHeader << header << data;

    MemorySource src({QStringLiteral("V"), QStringLiteral("D")});
    for (int i = 0; i < rows; ++i)
        src.addRow({50.0 + i / 4.0, QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(600 * i)});
    DataSources sources;
    sources.add(QStringLiteral("src"), &src);
    PreparedReport out;
    QString error;
    EXPECT_TRUE(prepare(t, sources, {}, &out, &error)) << error.toStdString();
    return out;
}

QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class Exporters : public ::testing::TestWithParam<QString> {
protected:
    Exporter* exporter() const { return ExporterRegistry::standard().find(GetParam()); }
    QTemporaryDir dir;
};

TEST_P(Exporters, GoodExportLeavesExactlyTheTargetAndReplacesAnOldOne)
{
    ASSERT_NE(exporter(), nullptr);
    const QString file = dir.filePath(QStringLiteral("отчёт.") + exporter()->fileSuffix());
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QString error;
    ASSERT_TRUE(exporter()->exportTo(sampleReport(), file, &error)) << error.toStdString();
    EXPECT_GT(QFileInfo(file).size(), 100);
    EXPECT_NE(contents(file), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});

    // The empty report (no template file): a valid, empty export.
    ASSERT_TRUE(exporter()->exportTo(PreparedReport(), file, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(file).size() > 0 || GetParam() == QLatin1String("txt"));
}

TEST_P(Exporters, FolderThatCannotBeWrittenGivesAMessageAndLeavesNothing)
{
    ASSERT_NE(exporter(), nullptr);
    const QString name = QStringLiteral("report.") + exporter()->fileSuffix();
    const PreparedReport report = sampleReport();

    // A folder that is a file.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain");
    f.close();
    QString error;
    EXPECT_FALSE(exporter()->exportTo(report, plain + u'/' + name, &error));
    EXPECT_TRUE(error.contains(name)) << error.toStdString();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось записать файл"))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(": ") + qt_error_string(ENOTDIR))) << error.toStdString();
    EXPECT_EQ(contents(plain), QByteArray("plain"));

    // A read-only folder holding the previous export: it stays as it was, nothing is added.
    // Root writes anywhere, so then the export runs as "nobody" in a child process.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString ro = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(ro));
    const QString target = ro + u'/' + name;
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ASSERT_EQ(chmod(QFile::encodeName(ro).constData(), 0555), 0);
    // The old file is the account's own to keep (Qt names that reason); a new one is refused
    // by the folder (the system names it).
    const auto attempt = [&] {
        QString why, whyNew;
        const bool ok = exporter()->exportTo(report, target, &why);
        const bool okNew = exporter()->exportTo(report, ro + QStringLiteral("/new.") + exporter()->fileSuffix(), &whyNew);
        fprintf(stderr, "%s\n%s\n", why.toLocal8Bit().constData(), whyNew.toLocal8Bit().constData());
        return !ok && why.contains(name) && !why.contains(QStringLiteral("Unknown error")) && !okNew
            && whyNew.endsWith(QStringLiteral(": ") + qt_error_string(EACCES));
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(attempt());
    } else {
        EXPECT_EXIT(
            {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(2);
                _exit(attempt() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    EXPECT_EQ(contents(target), QByteArray("old"));
    EXPECT_EQ(QDir(ro).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    chmod(QFile::encodeName(ro).constData(), 0755);
}

// A file-size limit (as a full disk) stops the export part way: the message gives the
// system's reason, and neither the target nor a temporary file is left. The limit is set in a
// child process, with SIGXFSZ ignored so that the write itself fails (with EFBIG).
TEST_P(Exporters, FileSizeLimitGivesTheSystemsReasonAndLeavesNothing)
{
    ASSERT_NE(exporter(), nullptr);
    const PreparedReport report = sampleReport(400);
    const QString target = dir.filePath(QStringLiteral("big.") + exporter()->fileSuffix());
    const auto attempt = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 2048;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        QString why;
        const bool ok = exporter()->exportTo(report, target, &why);
        fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return !ok && why.startsWith(QStringLiteral("Не удалось записать файл ") + target)
                && why.contains(qt_error_string(EFBIG)) && !why.contains(QStringLiteral("Unknown error"))
            ? 0 : 1;
    };
    EXPECT_EXIT(_exit(attempt()), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Registry, Exporters, ::testing::ValuesIn(ExporterRegistry::standard().formats()),
                         [](const auto& info) { return info.param.toStdString(); });

TEST(ExporterRegistryTest, OffersEveryFormatInMenuOrder)
{
    EXPECT_EQ(ExporterRegistry::standard().formats(),
              (QStringList{"pdf", "html", "xlsx", "xml", "rtf", "csv", "txt", "ods", "odt"}));
    for (const auto& e : ExporterRegistry::standard().exporters())
        EXPECT_TRUE(e->fileFilter().endsWith(QStringLiteral("(*.%1)").arg(e->fileSuffix())));
}

TEST(ReportGridTest, ColumnsFromTheDataBandTitlesSpanPageHeadersOnlyWhenPaged)
{
    const PreparedReport report = sampleReport();
    ASSERT_EQ(report.pageCount(), 3);
    const ReportGrid flat = ReportGrid::build(report, ReportGrid::Continuous);
    EXPECT_EQ(flat.columnWidthsMm, (QVector<double>{10, 20, 30}));
    // Title: the heading spans all three columns (0..120 mm reaches past the last edge); its
    // second row, the page number, has no place on a sheet.
    ASSERT_GE(flat.rows.size(), 2);
    EXPECT_EQ(flat.rows[0].cells.size(), 1);
    EXPECT_EQ(flat.rows[0].cells[0].span, 3);
    EXPECT_EQ(flat.rows[1].band->type, Band::ColumnHeader);
    // Continuous: title 1 row, header 1, 80 data rows, no page headers.
    EXPECT_EQ(flat.rows.size(), 1 + 1 + 80);
    const ReportGrid paged = ReportGrid::build(report, ReportGrid::Paged);
    int pageHeaders = 0, pageTexts = 0;
    for (const PreparedPage& p : report.pages)
        for (const PreparedBand& b : p.bands)
            pageHeaders += b.type == Band::PageHeader;
    for (const GridRow& row : paged.rows)
        for (const GridCell& c : row.cells)
            pageTexts += c.shown().startsWith(QStringLiteral("стр. "));
    EXPECT_GE(pageHeaders, 2);
    EXPECT_EQ(pageTexts, 1 + pageHeaders);
    // The paged title keeps its page number in the column of its left edge.
    const GridRow& number = paged.rows[4];   // page header, gap, heading, gap, number
    ASSERT_EQ(number.cells.size(), 1);
    EXPECT_EQ(number.cells[0].column, 2);
    EXPECT_EQ(number.cells[0].shown(), QStringLiteral("стр. 1 из 3"));
    EXPECT_EQ(paged.rows.last().page, 2);
}

// A paged grid puts every text where its page has it: the rows of a page, gaps included, run
// from the top margin without a hole or an overlap, each row at the top of its texts.
TEST(ReportGridTest, PagedRowsTileEachPageFromItsTopMargin)
{
    const PreparedReport report = sampleReport();
    const ReportGrid paged = ReportGrid::build(report, ReportGrid::Paged);
    int gaps = 0;
    double bottom = 0;
    for (int r = 0; r < paged.rows.size(); ++r) {
        const GridRow& row = paged.rows[r];
        const bool first = r == 0 || paged.rows[r - 1].page != row.page;
        EXPECT_NEAR(row.topMm, first ? report.pages[row.page].marginsMm.top() : bottom, 1e-9) << "row " << r;
        EXPECT_GT(row.heightMm, 0) << "row " << r;
        bottom = row.topMm + row.heightMm;
        if (!row.band) {
            EXPECT_TRUE(row.cells.isEmpty());
            ++gaps;
        }
        for (const GridCell& c : row.cells)
            EXPECT_NEAR(c.text->rect.top(), row.topMm, 0.05) << c.shown().toStdString();
    }
    // Page 1: the page header (6 mm band, 5 mm text), the title (20 mm: heading 0..5, number
    // at 8), the column header.
    EXPECT_GE(gaps, 3);
    ASSERT_GE(paged.rows.size(), 7);
    EXPECT_DOUBLE_EQ(paged.rows[1].heightMm, 1);
    EXPECT_DOUBLE_EQ(paged.rows[3].heightMm, 3);
    EXPECT_DOUBLE_EQ(paged.rows[5].heightMm, 7);
    EXPECT_EQ(paged.rows[6].band->type, Band::ColumnHeader);
    EXPECT_DOUBLE_EQ(paged.rows[6].topMm, 36);
}

// The sheet of a report whose column header repeats on every page holds it once; the texts
// that show a page keep their other lines.
TEST(ReportGridTest, ContinuousGridHoldsOneColumnHeaderAndNoPageLines)
{
    PreparedReport report = sampleReport(80, true);
    ASSERT_EQ(report.pageCount(), 3);
    ASSERT_EQ(report.pages[0].bands[1].type, Band::ReportTitle);
    PreparedText& heading = report.pages[0].bands[1].texts[0];
    heading.text = QStringLiteral("Отчёт\nстр. 1 из 3\nконец");
    heading.pageLines = 0b010;
    const auto headers = [](const ReportGrid& g) {
        int n = 0;
        for (const GridRow& row : g.rows)
            n += row.band && row.band->type == Band::ColumnHeader;
        return n;
    };
    const ReportGrid flat = ReportGrid::build(report, ReportGrid::Continuous);
    const ReportGrid paged = ReportGrid::build(report, ReportGrid::Paged);
    EXPECT_EQ(headers(flat), 1);
    EXPECT_EQ(headers(paged), 3);
    EXPECT_EQ(flat.rows[0].cells[0].shown(), QStringLiteral("Отчёт\nконец"));
    EXPECT_EQ(paged.rows[2].cells[0].shown(), heading.text);
    EXPECT_EQ(flat.rows.size(), 1 + 1 + 80);
}

TEST(ReportGridTest, CharactersXmlCannotHoldBecomeVisible)
{
    // Every unit as written (QString::fromUtf16 stops at a zero and eats a U+FFFE).
    using namespace std::literals;
    const auto u16 = [](std::u16string_view s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); };
    struct Case { QString in, out; };
    const Case cases[] = {
        {QStringLiteral("обычный текст"), QStringLiteral("обычный текст")},
        {u16(u"a\u0001b\u000Bc\u0000"sv), u16(u"a\u2401b\u240Bc\u2400")},
        {u16(u"таб\tстрока\nвозврат\r"), u16(u"таб\tстрока\nвозврат\r")},
        {u16(u"\uFFFE\uFFFF"), u16(u"\uFFFD\uFFFD")},
        {u16(u"\U0001F600 пара"), u16(u"\U0001F600 пара")},
        {QString(QChar(0xD800)) + u'x' + QChar(0xDC00), u16(u"\uFFFDx\uFFFD")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visibleControls(c.in), c.out);
        EXPECT_EQ(hasInvisibleControls(c.in), c.in != c.out);
    }
}

TEST(ReportGridTest, DisplayFormatsBecomeSpreadsheetFormats)
{
    struct Case { DisplayFormat::Kind kind; QString pattern; QString spreadsheet; int decimals; };
    const Case cases[] = {
        {DisplayFormat::Number, QStringLiteral("%2.2f"), QStringLiteral("0.00"), 2},
        {DisplayFormat::Number, QStringLiteral("%.3f"), QStringLiteral("0.000"), 3},
        {DisplayFormat::Number, QStringLiteral("%d"), QStringLiteral("0"), 0},
        {DisplayFormat::Number, QStringLiteral("%g"), QStringLiteral("General"), -1},
        {DisplayFormat::DateTime, QStringLiteral("dd.MM.yyyy HH:mm"), QStringLiteral("dd.mm.yyyy hh:mm"), -1},
        {DisplayFormat::DateTime, QStringLiteral("d.M.yy H:mm:ss"), QStringLiteral("d.m.yy h:mm:ss"), -1},
        {DisplayFormat::DateTime, QStringLiteral("dd MMMM yyyy 'г.'"), QStringLiteral("dd mmmm yyyy \\г."), -1},
    };
    for (const Case& c : cases) {
        const DisplayFormat f{c.kind, c.pattern, u','};
        const QString got = c.kind == DisplayFormat::Number ? spreadsheetNumberFormat(f) : spreadsheetDateFormat(f);
        EXPECT_EQ(got, c.spreadsheet) << c.pattern.toStdString();
        EXPECT_EQ(numberDecimals(f), c.decimals) << c.pattern.toStdString();
    }
    EXPECT_DOUBLE_EQ(excelSerial(QDateTime(QDate(2001, 2, 1), QTime(9, 30))), 36923 + 9.5 / 24);
}

} // namespace
