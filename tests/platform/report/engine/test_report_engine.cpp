// Preparing: page breaks at the edges of a page, two-pass totals, column headers, the report
// without rows, typed cells, and the errors of a template that names what is not there.
#include "platform/report/engine/ReportEngine.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

// A framed text object at top 0. Its vertical place comes from the band it is put in.
ReportObject text(double left, double width, const QString& t, double height = 5)
{
    ReportObject o;
    o.rect = QRectF(left, 0, width, height);
    o.text = t;
    o.frame.sides = Frame::All;
    return o;
}

// The band is named from its type plus "1". A band with no source takes no rows.
Band band(Band::Type type, double height, QVector<ReportObject> objects, const QString& source = {})
{
    Band b;
    b.type = type;
    b.name = bandTypeName(type) + u'1';
    b.heightMm = height;
    b.objects = std::move(objects);
    b.dataSource = source;
    return b;
}

// A4 landscape, 10 mm margins: 190 mm of height. Title 50 + header 5 leave 135 mm: 27 rows on
// the first page, 38 on each further one.
ReportTemplate listTemplate(bool twoPass = true, bool repeatHeader = false)
{
    // The data band names "src", but run registers the source as "SRC". These tests therefore rely
    // on prepare matching source names without regard to case.
    ReportTemplate t;
    t.twoPass = twoPass;
    t.page.landscape = true;
    t.bands << band(Band::ReportTitle, 50, {text(0, 100, QStringLiteral("Отчёт [Title]")),
                                           text(200, 77, QStringLiteral("стр. [<Page>] из [<TotalPages>]"))});
    Band header = band(Band::ColumnHeader, 5, {text(0, 13, QStringLiteral("№")), text(13, 40, QStringLiteral("Тип"))});
    header.repeatOnEveryPage = repeatHeader;
    t.bands << header;
    // V is shown with two decimals and a comma, so the first row's 80.0 becomes "80,00".
    ReportObject value = text(53, 18, QStringLiteral("[src.\"V\"]"));
    value.format = {DisplayFormat::Number, QStringLiteral("%2.2f"), u','};
    t.bands << band(Band::MasterData, 5, {text(0, 13, QStringLiteral("[<Line>]")),
                                          text(13, 40, QStringLiteral("[src.\"KIND\"]")), value},
                    QStringLiteral("src"));
    // Takes plain text, unlike setVariable below, which takes an expression.
    t.setVariableText(QStringLiteral("Title"), QStringLiteral("по умолчанию"));
    return t;
}

// Row i has KIND = i % 4, shown as "Вид k", and V = 80 + i/100 (row 1 → 80.01), each with its own
// display text.
MemorySource rows(int n)
{
    MemorySource s({QStringLiteral("KIND"), QStringLiteral("V")});
    for (int i = 0; i < n; ++i)
        s.addRow({qlonglong(i % 4), 80.0 + i / 100.0}, {QStringLiteral("Вид %1").arg(i % 4), QString::number(80.0 + i / 100.0)});
    return s;
}

// A failed prepare is recorded as a test failure, but whatever is in out is still returned.
PreparedReport run(const ReportTemplate& t, const ReportDataSource& source,
                   const QVector<Variable>& vars = {})
{
    DataSources sources;
    sources.add(QStringLiteral("SRC"), &source);
    PreparedReport out;
    QString error;
    EXPECT_TRUE(prepare(t, sources, vars, &out, &error)) << error.toStdString();
    return out;
}

int count(const PreparedPage& p, Band::Type type)
{
    return int(std::count_if(p.bands.begin(), p.bands.end(), [&](const PreparedBand& b) { return b.type == type; }));
}

} // namespace

TEST(Engine, PageBreaksAtTheEdgesOfAPage)
{
    struct Case { int rows; QVector<int> dataPerPage; };
    // Row counts on and just past the 27-row and 38-row limits. Even zero rows give one page.
    const Case cases[] = {
        {0, {0}},
        {1, {1}},
        {27, {27}},                 // exactly the first page
        {28, {27, 1}},              // one more
        {27 + 38, {27, 38}},
        {27 + 38 + 1, {27, 38, 1}},
    };
    for (const Case& c : cases) {
        const MemorySource src = rows(c.rows);
        const PreparedReport r = run(listTemplate(), src);
        ASSERT_EQ(r.pageCount(), c.dataPerPage.size()) << c.rows;
        int line = 0;
        for (int p = 0; p < r.pageCount(); ++p) {
            const PreparedPage& page = r.pages[p];
            EXPECT_EQ(count(page, Band::MasterData), c.dataPerPage[p]) << c.rows << " page " << p;
            EXPECT_EQ(count(page, Band::ReportTitle), p == 0 ? 1 : 0);
            // The column header is printed once, on the first page, and only when there are rows.
            EXPECT_EQ(count(page, Band::ColumnHeader), p == 0 && c.rows > 0 ? 1 : 0);
            for (const PreparedBand& b : page.bands) {
                // The landscape page is 210 mm high with a 10 mm margin, so no band may end below
                // 200 mm.
                EXPECT_LE(b.rect.bottom(), 200.0 + 1e-6);
                if (b.type == Band::MasterData) {
                    // dataRow counts from 0, while <Line> shows the number counting from 1.
                    EXPECT_EQ(b.dataRow, line);
                    EXPECT_EQ(b.texts[0].text, QString::number(++line));
                }
            }
        }
        EXPECT_EQ(line, c.rows);
    }
}

TEST(Engine, TwoPassesGiveTheTotalOnTheFirstPage)
{
    const MemorySource src = rows(28);
    for (bool twoPass : {true, false}) {
        const PreparedReport r = run(listTemplate(twoPass), src);
        ASSERT_EQ(r.pageCount(), 2);
        // Only the second pass knows the total of 2. A single pass shows the count of pages made
        // so far.
        EXPECT_EQ(r.pages[0].bands[0].texts[1].text,
                  twoPass ? QStringLiteral("стр. 1 из 2") : QStringLiteral("стр. 1 из 1"));
    }
    // A footer on every page shows its own number and the total.
    ReportTemplate t = listTemplate();
    t.bands << band(Band::PageFooter, 6, {text(0, 60, QStringLiteral("стр. [<Page>] из [<TotalPages>]"))});
    const MemorySource many = rows(90);
    const PreparedReport r = run(t, many);
    ASSERT_EQ(r.pageCount(), 3);   // 190 - 6 = 184 mm: 25 rows, then 36 a page
    for (int p = 0; p < r.pageCount(); ++p) {
        const PreparedBand& footer = r.pages[p].bands.last();
        EXPECT_EQ(footer.type, Band::PageFooter);
        // The footer sits at the bottom margin on every page, however many rows are above it.
        EXPECT_DOUBLE_EQ(footer.rect.bottom(), 200.0);
        EXPECT_EQ(footer.texts[0].text, QStringLiteral("стр. %1 из 3").arg(p + 1));
    }
}

TEST(Engine, PageHeaderAndFooterCanSkipTheFirstPage)
{
    ReportTemplate t = listTemplate();
    Band header = band(Band::PageHeader, 7, {text(200, 77, QStringLiteral("стр. [<Page>] из [<TotalPages>]"))});
    // Skipping the header and footer on page 1 leaves that page the full 27 rows. With 64 rows the
    // pages hold 27, 35 and 2.
    header.printOnFirstPage = false;
    Band footer = band(Band::PageFooter, 5, {text(0, 50, QStringLiteral("[<Page>]"))});
    footer.printOnFirstPage = false;
    t.bands << header << footer;
    const MemorySource src = rows(27 + 36 + 1);   // page 1 as before; then 190 - 7 - 5 = 178 mm: 35 rows
    const PreparedReport r = run(t, src);
    ASSERT_EQ(r.pageCount(), 3);
    EXPECT_EQ(count(r.pages[0], Band::PageHeader), 0);
    EXPECT_EQ(count(r.pages[0], Band::PageFooter), 0);
    EXPECT_EQ(count(r.pages[0], Band::MasterData), 27);
    EXPECT_EQ(count(r.pages[1], Band::MasterData), 35);
    for (int p = 1; p < 3; ++p) {
        EXPECT_EQ(r.pages[p].bands.first().texts[0].text, QStringLiteral("стр. %1 из 3").arg(p + 1));
        // The band after the page header starts at the 10 mm margin plus the 7 mm header.
        EXPECT_DOUBLE_EQ(r.pages[p].bands[1].rect.top(), 17.0);
        EXPECT_EQ(r.pages[p].bands.last().type, Band::PageFooter);
    }
}

TEST(Engine, ColumnHeaderRepeatsWhereTheTemplateSaysAndStaysWithTheFirstRow)
{
    const MemorySource src = rows(40);
    const PreparedReport r = run(listTemplate(true, true), src);
    ASSERT_EQ(r.pageCount(), 2);
    // With repeatOnEveryPage set, page 2 opens with the header, and its 13 rows fit after it.
    EXPECT_EQ(r.pages[1].bands[0].type, Band::ColumnHeader);
    EXPECT_EQ(count(r.pages[1], Band::MasterData), 40 - 27);   // 27 on page 1, the header costs a row

    // A title leaving room for the header but not for a row: both go to the next page.
    ReportTemplate t = listTemplate();
    // 190 − 185 leaves 5 mm: room for the 5 mm header but not also for a 5 mm row. The header must
    // not stay behind alone, so it moves to the next page and starts at the 10 mm margin.
    t.bands[0].heightMm = 185;
    const PreparedReport moved = run(t, src);
    ASSERT_GE(moved.pageCount(), 2);
    EXPECT_EQ(moved.pages[0].bands.size(), 1);
    EXPECT_EQ(moved.pages[1].bands[0].type, Band::ColumnHeader);
    EXPECT_DOUBLE_EQ(moved.pages[1].bands[0].rect.top(), 10.0);
}

TEST(Engine, VariablesGivenReplaceAndAddAndCellsAreTyped)
{
    const MemorySource src = rows(2);
    // The lowercase "title" replaces the template's Title, so variable names are also matched
    // without regard to case.
    const PreparedReport r = run(listTemplate(), src,
                                 {{QStringLiteral("title"), ReportTemplate::quoted(QStringLiteral("O'Brien"))}});
    EXPECT_EQ(r.pages[0].bands[0].texts[0].text, QStringLiteral("Отчёт O'Brien"));
    // Index 2 is the first data row, after the title and the column header.
    const PreparedBand& row = r.pages[0].bands[2];
    ASSERT_EQ(row.type, Band::MasterData);
    EXPECT_EQ(row.texts[1].text, QStringLiteral("Вид 0"));
    EXPECT_EQ(row.texts[1].valueKind, PreparedText::Plain);   // a name, though the value is 0
    EXPECT_EQ(row.texts[2].text, QStringLiteral("80,00"));
    EXPECT_EQ(row.texts[2].valueKind, PreparedText::Number);
    EXPECT_DOUBLE_EQ(row.texts[2].value.toDouble(), 80.0);
    EXPECT_EQ(row.texts[0].valueKind, PreparedText::Number);  // <Line>
    // The column is the object's position in its band. Its rect is in page coordinates, so the 10
    // mm left margin is added to the object's 53 mm.
    EXPECT_EQ(row.texts[2].column, 2);
    EXPECT_DOUBLE_EQ(row.texts[2].rect.left(), 10 + 53.0);
}

TEST(Engine, ATemplateNamingWhatIsNotThereFailsWithItsName)
{
    const MemorySource src = rows(1);
    struct Case { QString text; QString source; QString words; };
    const Case cases[] = {
        {QStringLiteral("[Nobody]"), QStringLiteral("src"), QStringLiteral("Nobody")},
        {QStringLiteral("[src.\"NOFIELD\"]"), QStringLiteral("src"), QStringLiteral("NOFIELD")},
        {QStringLiteral("[<Page>"), QStringLiteral("src"), QStringLiteral("[")},
        {QStringLiteral("x"), QStringLiteral("other"), QStringLiteral("other")},
    };
    for (const Case& c : cases) {
        ReportTemplate t = listTemplate();
        // Each case replaces the first cell of the data band, or its source. "other" is never
        // registered, so the error must name it.
        t.bands[2].dataSource = c.source;
        t.bands[2].objects[0].name = QStringLiteral("Memo7");
        t.bands[2].objects[0].text = c.text;
        DataSources sources;
        sources.add(QStringLiteral("src"), &src);
        PreparedReport out;
        // Starting with one page shows that a failed prepare leaves out empty rather than partly
        // filled.
        out.pages.resize(1);
        QString error;
        EXPECT_FALSE(prepare(t, sources, {}, &out, &error)) << c.text.toStdString();
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(error.contains(c.words)) << error.toStdString();
    }
    // A variable that names itself is a loop, not a crash.
    ReportTemplate t = listTemplate();
    // A variable that uses itself must make prepare fail, with the variable's name in the reason.
    t.setVariable(QStringLiteral("Title"), QStringLiteral("Title + 'x'"));
    DataSources sources;
    sources.add(QStringLiteral("src"), &src);
    PreparedReport out;
    QString error;
    EXPECT_FALSE(prepare(t, sources, {}, &out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Title"))) << error.toStdString();
}

TEST(Engine, EmptyTemplateGivesOneBlankPageAndProgressCanStop)
{
    DataSources none;
    PreparedReport out;
    QString error;
    ASSERT_TRUE(prepare(ReportTemplate(), none, {}, &out, &error));
    ASSERT_EQ(out.pageCount(), 1);
    EXPECT_TRUE(out.pages[0].bands.isEmpty());

    const MemorySource src = rows(500);
    DataSources sources;
    sources.add(QStringLiteral("src"), &src);
    PrepareOptions options;
    QVector<int> seen;
    // Each call is recorded as pass × 1000 + pages. Returning false at page 3 of pass 2 stops
    // preparing; the first call is page 1 of pass 1.
    options.progress = [&](int pages, int pass) {
        seen << pass * 1000 + pages;
        return !(pass == 2 && pages == 3);
    };
    EXPECT_FALSE(prepare(listTemplate(), sources, {}, &out, &error, options));
    // Stopping counts as a failure: it gives a fixed message and leaves out empty.
    EXPECT_EQ(error, QStringLiteral("Подготовка отчёта прервана"));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(seen.first(), 1001);
    EXPECT_EQ(seen.last(), 2003);
}

// A text marks the lines that show the page number or count, however it reaches them (directly,
// alone and typed, or through a variable), and no others.
TEST(Engine, TextsMarkTheLinesThatShowThePage)
{
    struct Case { QString text; quint32 pageLines; };
    const Case cases[] = {
        {QStringLiteral("стр. [<Page>] из [<TotalPages>]"), 0b1},
        {QStringLiteral("[<Page>]"), 0b1},
        {QStringLiteral("[<Date>]\nстр. [<Page>]\nконец"), 0b010},
        {QStringLiteral("[Pager]\n[<Date>]"), 0b01},
        {QStringLiteral("[<Line>] [<Date>] [Title]"), 0},
        {QStringLiteral("всего [<TotalPages>]\n\n\nи [<Page>]"), 0b1001},
    };
    for (const Case& c : cases) {
        ReportTemplate t = listTemplate();
        t.setVariable(QStringLiteral("Pager"), QStringLiteral("'стр. ' + <Page>"));
        t.bands[0].objects[0].text = c.text;
        // Thirty rows make two pages, so the marks are checked for pages after the first as well.
        const MemorySource src = rows(30);   // two pages: the second must not differ
        const PreparedReport r = run(t, src);
        ASSERT_EQ(r.pageCount(), 2);
        EXPECT_EQ(r.pages[0].bands[0].texts[0].pageLines, c.pageLines) << c.text.toStdString();
        // The title's second cell always shows the page on its single line.
        EXPECT_EQ(r.pages[0].bands[0].texts[1].pageLines, 0b1u);
        for (const PreparedPage& p : r.pages) {
            for (const PreparedBand& b : p.bands) {
                if (b.type != Band::MasterData)
                    continue;
                // Data cells use only <Line> and fields, so no line of theirs is marked.
                for (const PreparedText& text : b.texts)
                    EXPECT_EQ(text.pageLines, 0u);
            }
        }
    }
}
