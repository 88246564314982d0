// Template XML: a round trip keeps every property, loading clears first, a missing file is
// quiet, a malformed one names the file and line and leaves the template empty.
#include "platform/report/model/TemplateXml.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Exercises a variable holding both quote kinds, a two-line bold and italic memo, a line object,
// and a cell with right alignment, fill, padding, no word wrap and a number format; the repeating
// column header and the page header not printed on the first page change their band flags from the
// defaults.
ReportTemplate sampleTemplate()
{
    ReportTemplate t;
    t.twoPass = true;
    t.page.landscape = true;
    t.page.marginsMm = QMarginsF(10, 11, 12, 13);
    t.setVariable(QStringLiteral("Recipient"), ReportTemplate::quoted(QStringLiteral("ООО \"Хлеб\" O'Brien")));

    Band title;
    title.type = Band::ReportTitle;
    title.name = QStringLiteral("ReportTitle1");
    title.heightMm = 50;
    ReportObject head;
    head.name = QStringLiteral("Memo1");
    head.rect = QRectF(0, 0, 141, 9);
    head.text = QStringLiteral("ЗАО ЛЕНТОР\nVerizoriviz");
    head.font.bold = head.font.italic = true;
    title.objects << head;
    ReportObject rule;
    rule.type = ReportObject::Line;
    rule.rect = QRectF(0, 9, 277, 0);
    rule.lineWidthMm = 0.3;
    title.objects << rule;

    Band data;
    data.type = Band::MasterData;
    data.name = QStringLiteral("MasterData1");
    data.dataSource = QStringLiteral("frxdtsReport1");
    ReportObject cell;
    cell.rect = QRectF(259, 0, 18, 5);
    // The ampersand and angle brackets must be escaped in XML, and the round trip shows that they
    // come back unchanged.
    cell.text = QStringLiteral("[frxdtsReport1.\"BELIZNA\"] & <b>");
    cell.alignment = Qt::AlignRight | Qt::AlignVCenter;
    cell.frame.sides = Frame::All;
    cell.fill = QColor(228, 228, 228);
    cell.padding = QMarginsF(1.3, 0, 1.3, 0);
    cell.wordWrap = false;
    cell.format = {DisplayFormat::Number, QStringLiteral("%2.2f"), u','};
    data.objects << cell;

    Band header;
    header.type = Band::ColumnHeader;
    header.repeatOnEveryPage = true;
    Band pageHeader;
    pageHeader.type = Band::PageHeader;
    pageHeader.printOnFirstPage = false;
    t.bands << title << pageHeader << header << data;
    return t;
}

} // namespace

TEST(TemplateXml, RoundTripKeepsEveryProperty)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Report1.fr3"));
    const ReportTemplate t = sampleTemplate();
    QString error;
    ASSERT_TRUE(saveTemplate(file, t, &error)) << error.toStdString();

    ReportTemplate back;
    // A variable set before loading must be gone afterwards, which shows that loadTemplate clears
    // the template before reading.
    back.setVariable(QStringLiteral("Leftover"), QStringLiteral("'x'"));
    ASSERT_EQ(loadTemplate(file, back, &error), LoadResult::Loaded) << error.toStdString();
    EXPECT_TRUE(back == t);
    EXPECT_EQ(back.variableIndex(QStringLiteral("Leftover")), -1);
    // Looking up "recipient" finds the variable saved as "Recipient", so variable names match
    // regardless of case.
    EXPECT_EQ(back.variable(QStringLiteral("recipient")),
              QStringLiteral("'ООО \"Хлеб\" O''Brien'"));
}

TEST(TemplateXml, MissingFileLeavesEmptyTemplateQuietly)
{
    ReportTemplate t = sampleTemplate();
    QString error;
    // A missing file gives Missing rather than Failed, still empties the template and its
    // variables, and sets no error text.
    EXPECT_EQ(loadTemplate(QStringLiteral("/nonexistent/Report1.fr3"), t, &error), LoadResult::Missing);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.variables.isEmpty());
    EXPECT_TRUE(error.isEmpty());
}

TEST(TemplateXml, MalformedFileNamesFileAndLine)
{
    // Each case gives the XML, the line the message must name and a word it must contain; an empty
    // word is contained in any message, so those cases check only the file and line.
    struct Case { const char* xml; int line; const char* words; };
    const Case cases[] = {
        {"<report>\n<band type=\"MasterData\" height=\"5\">\n<text width=\"abc\"/>\n</band>\n</report>", 3, "width"},
        {"<report>\n<band type=\"Sidebar\"/>\n</report>", 2, "Sidebar"},
        {"<report>\n<page width=\"210\"/>\n<band type=\"MasterData\">\n<circle/>\n</band></report>", 4, "circle"},
        {"<report>\n<band type=\"MasterData\">\n<text>unclosed\n</band>\n</report>", 4, ""},
        {"<notareport/>", 1, "report"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from the full sample, so isEmpty proves that a failed parse clears the
        // template.
        ReportTemplate t = sampleTemplate();
        QString error;
        EXPECT_EQ(parseTemplate(QByteArray(c.xml), QStringLiteral("Report1.fr3"), t, &error),
                  LoadResult::Failed) << c.xml;
        EXPECT_TRUE(t.isEmpty()) << c.xml;
        EXPECT_TRUE(t.variables.isEmpty()) << c.xml;
        // For the first case the message must begin "Report1.fr3, строка 3: ", the line holding
        // the non-numeric width.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Report1.fr3, строка %1: ").arg(c.line)))
            << c.xml << " -> " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.words))) << error.toStdString();
    }
}

TEST(TemplateXml, SettingAMissingVariableAddsIt)
{
    ReportTemplate t;
    t.setVariableText(QStringLiteral("User"), QStringLiteral("Иванов"));
    // "USER" differs from "User" only in case, so it replaces the value instead of adding a second
    // variable, and the text is stored quoted as 'Петров'.
    t.setVariableText(QStringLiteral("USER"), QStringLiteral("Петров"));
    ASSERT_EQ(t.variables.size(), 1);
    EXPECT_EQ(t.variables[0].expression, QStringLiteral("'Петров'"));
}
