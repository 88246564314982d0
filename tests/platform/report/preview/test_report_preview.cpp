// The preview window: preparing on a worker thread (cancel included), page setup preparing
// again, find, export through the registry (a PDF read back with pdftotext), an export that
// cannot be written, and saving and loading a prepared report.
#include "platform/report/preview/PageView.h"
#include "platform/report/preview/ReportPreview.h"

#include <QApplication>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// The title uses a variable and the page counters, which need the two passes; the data band lists
// NAME in 5 mm rows under a 20 mm title, and every preview test builds on this layout.
ReportTemplate listTemplate()
{
    ReportTemplate t;
    t.twoPass = true;
    t.page.landscape = true;
    Band title;
    title.type = Band::ReportTitle;
    title.heightMm = 20;
    ReportObject head;
    head.rect = QRectF(0, 0, 200, 6);
    head.text = QStringLiteral("Отчёт [Who], стр. [<Page>] из [<TotalPages>]");
    title.objects << head;
    Band data;
    data.type = Band::MasterData;
    data.dataSource = QStringLiteral("src");
    ReportObject cell;
    cell.rect = QRectF(0, 0, 60, 5);
    cell.frame.sides = Frame::All;
    cell.text = QStringLiteral("[src.\"NAME\"]");
    data.objects << cell;
    t.bands << title << data;
    t.setVariableText(QStringLiteral("Who"), QStringLiteral("лаборатории"));
    return t;
}

// Rows are named "Строка 1" up to "Строка n", so each row's text is unique apart from the prefix.
MemorySource rows(int n)
{
    MemorySource s({QStringLiteral("NAME")});
    for (int i = 0; i < n; ++i)
        s.addRow({QStringLiteral("Строка %1").arg(i + 1)});
    return s;
}

// Collects every message sent to the preview's error handler, so a test can require none or
// exactly one.
struct Errors {
    QStringList texts;
    void attach(ReportPreview& p)
    {
        p.setErrorHandler([this](const QString& t) { texts << t; });
    }
};

} // namespace

TEST(Preview, PreparesOnAWorkerThreadAndPageSetupPreparesAgain)
{
    const MemorySource src = rows(100);
    DataSources sources;
    // The source is added by its address, so it is declared before the preview and lives for the
    // whole test.
    sources.add(QStringLiteral("src"), &src);
    ReportPreview p;
    Errors errors;
    errors.attach(p);
    p.setTemplate(listTemplate(), sources);
    p.show();                                    // preparing starts here
    ASSERT_TRUE(p.waitForPrepared(20000));
    // With 34 rows on the first page and 38 on the second, 72 rows fit, and the remaining 28 go
    // onto a third page.
    EXPECT_EQ(p.preparedReport().pageCount(), 3);   // 190 mm: 34 rows, then 38 a page
    EXPECT_TRUE(p.printAction()->isEnabled());
    EXPECT_EQ(p.preparedReport().pages[0].bands[0].texts[0].text, QStringLiteral("Отчёт лаборатории, стр. 1 из 3"));

    PageSetup portrait = listTemplate().page;
    portrait.landscape = false;
    // Applying a page setup starts preparing again, which is why a second wait follows.
    ASSERT_TRUE(p.applyPageSetup(portrait));
    ASSERT_TRUE(p.waitForPrepared(20000));
    // 51 rows go on the first page, and the other 49 fit on the second page because it holds 55.
    EXPECT_EQ(p.preparedReport().pageCount(), 2);   // 277 mm: 51, then 49
    EXPECT_EQ(p.preparedReport().pages[0].sizeMm, QSizeF(210, 297));
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST(Preview, CancellingLeavesNoReportAndNoMessage)
{
    // 200000 rows keep preparation running long enough for the cancel to arrive before it
    // finishes.
    const MemorySource src = rows(200000);
    DataSources sources;
    sources.add(QStringLiteral("src"), &src);
    ReportPreview p;
    Errors errors;
    errors.attach(p);
    p.setTemplate(listTemplate(), sources);
    p.startPreparing();
    EXPECT_TRUE(p.isPreparing());
    p.cancelPreparing();
    // The wait still succeeds after a cancel, and the result is an empty report, disabled printing
    // and no message, because cancelling is not treated as an error.
    ASSERT_TRUE(p.waitForPrepared(20000));
    EXPECT_TRUE(p.preparedReport().isEmpty());
    EXPECT_FALSE(p.printAction()->isEnabled());
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST(Preview, PrintsThePagesOfTheChosenRange)
{
    const MemorySource src = rows(100);
    DataSources sources;
    sources.add(QStringLiteral("src"), &src);
    ReportPreview p;
    p.setTemplate(listTemplate(), sources);
    p.startPreparing();
    ASSERT_TRUE(p.waitForPrepared(20000));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    printer.setPrintRange(QPrinter::PageRange);
    // Prints pages 2 and 3 of the three-page report; pdftotext writes a form feed after each page,
    // so two form feeds mean exactly two pages.
    printer.setFromTo(2, 3);
    p.printTo(printer);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), printer.outputFileName(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_EQ(out.count(u'\f'), 2);
    // The newline keeps "Строка 1" from matching rows 10 to 19; row 1 is on page 1, and row 100 is
    // on page 3.
    EXPECT_FALSE(out.contains(QStringLiteral("Строка 1\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("Строка 100")));
}

TEST(Preview, FindWalksThroughThePagesAndRoundsTheEnd)
{
    const MemorySource src = rows(100);
    DataSources sources;
    sources.add(QStringLiteral("src"), &src);
    ReportPreview p;
    p.setTemplate(listTemplate(), sources);
    p.startPreparing();
    ASSERT_TRUE(p.waitForPrepared(20000));
    p.resize(800, 600);
    // The lowercase query finds "Строка 99", so the search ignores case; that row is on the third
    // page, which is index 2.
    EXPECT_TRUE(p.findNext(QStringLiteral("строка 99")));
    EXPECT_EQ(p.pageView()->currentPage(), 2);
    // Row 99 is the only match, so it is found again only because the search wraps from the end
    // back to the start.
    EXPECT_TRUE(p.findNext(QStringLiteral("строка 99")));   // the only one: found again after rounding
    // This text is found in the title on the first page.
    EXPECT_TRUE(p.findNext(QStringLiteral("стр. 1 из 3")));
    EXPECT_FALSE(p.findNext(QStringLiteral("нет такого")));
}

TEST(Preview, ExportsSavesAndLoads)
{
    // 40 rows give 34 on the first page and 6 on the second, which is why the export shows "стр. 1
    // из 2" and two form feeds.
    const MemorySource src = rows(40);
    DataSources sources;
    sources.add(QStringLiteral("src"), &src);
    ReportPreview p;
    Errors errors;
    errors.attach(p);
    p.setTemplate(listTemplate(), sources);
    p.startPreparing();
    ASSERT_TRUE(p.waitForPrepared(20000));
    ASSERT_FALSE(p.exportMenu()->actions().isEmpty());
    // PDF is the first format in the registry's menu order, so it comes first in the export menu.
    EXPECT_TRUE(p.exportMenu()->actions().first()->text().startsWith(QStringLiteral("PDF")));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    ASSERT_TRUE(p.exportTo(QStringLiteral("pdf"), pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Отчёт лаборатории, стр. 1 из 2"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Строка 40")));
    EXPECT_EQ(out.count(u'\f'), 2);

    // A folder that cannot be written: a message naming the file, and no file.
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/r.pdf"));
    // Missing folders are not created; the failure sends exactly one message naming the path and
    // leaves no file.
    EXPECT_FALSE(p.exportTo(QStringLiteral("pdf"), bad));
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains(bad)) << errors.texts[0].toStdString();
    EXPECT_FALSE(QFile::exists(bad));

    // An existing file is replaced only by a complete export.
    const PreparedReport before = p.preparedReport();
    const QString saved = dir.filePath(QStringLiteral("r.vzp"));
    // The saved file is loaded into a separate preview, so equality shows that the file alone
    // carries the whole report.
    ASSERT_TRUE(p.saveTo(saved));
    ReportPreview other;
    Errors otherErrors;
    otherErrors.attach(other);
    ASSERT_TRUE(other.loadFrom(saved));
    EXPECT_TRUE(other.preparedReport() == before);
    // A PDF is not a prepared report, so loading it fails and sends the second preview its only
    // message.
    EXPECT_FALSE(other.loadFrom(pdf));
    EXPECT_FALSE(other.preparedReport().isEmpty());   // a failed load keeps what was shown
    EXPECT_EQ(otherErrors.texts.size(), 1);
}
