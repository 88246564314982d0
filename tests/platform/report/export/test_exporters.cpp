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
#include <gtest/gtest.h>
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

// Title (two lines at different heights, one spanning), page header, column header and data
// with a number and a date; enough rows for three pages.
PreparedReport sampleReport(int rows = 80)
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
    const auto attempt = [&] {
        QString why;
        const bool ok = exporter()->exportTo(report, target, &why);
        return !ok && why.contains(name);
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
    // Title: two rows (different tops); the heading spans all three columns (0..120 mm
    // reaches past the last edge), the page number starts in the column of its left edge.
    ASSERT_GE(flat.rows.size(), 3);
    EXPECT_EQ(flat.rows[0].cells.size(), 1);
    EXPECT_EQ(flat.rows[0].cells[0].span, 3);
    EXPECT_EQ(flat.rows[1].cells[0].column, 2);
    EXPECT_EQ(flat.rows[1].cells[0].text->text, QStringLiteral("стр. 1 из 3"));
    // Continuous: title 2 rows, header 1, 80 data rows, no page headers.
    EXPECT_EQ(flat.rows.size(), 2 + 1 + 80);
    const ReportGrid paged = ReportGrid::build(report, ReportGrid::Paged);
    int pageHeaders = 0;
    for (const PreparedPage& p : report.pages)
        for (const PreparedBand& b : p.bands)
            pageHeaders += b.type == Band::PageHeader;
    EXPECT_GE(pageHeaders, 2);
    EXPECT_EQ(paged.rows.size(), flat.rows.size() + pageHeaders);
    EXPECT_EQ(paged.rows.last().page, 2);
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
