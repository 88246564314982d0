// Every export format of the demo report, made by `verizoriviz-admin report --format X` and read
// back by a reader that is not ours (LibreOffice, Python's csv and html.parser, pdftotext; see
// read_export.py): the header and every data row in the order of the query, the Cyrillic texts
// intact, whiteness as a number cell with two decimals and the dates as date cells where the
// format has typed cells. The expected rows come straight from the report's dataset; among
// them rows an operator made hostile: texts a spreadsheet takes for formulas, control bytes,
// runs of blanks and a tab, a negative whiteness.
// Besides: RTF and ODT printed through LibreOffice give the PDF's pages, and the data sheets of
// a template whose column header repeats on every page hold it once and no page numbers.
#include "db/datamod.h"
#include "reports/Rep1Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

namespace {

struct ProcRun {
    int code;
    QByteArray out;
    QString err;
};

ProcRun Exec(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("timed out")};
    }
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

const QStringList kHeader = {"№", "Дата взятия", "Дата записи", "Тип измерения", "Тип муки", "№сил",
                             "Получатель", "Оператор", "Комментарий", "Белизна"};
const QStringList kTitle = {"ЗАО ЛЕНТОР", "Verizoriviz", "Отчёт по работе белизномеров",
                            "Период с 01.01.2000 00:00:00 по 01.01.2100 00:00:00",
                            "Тип измерения: (Все). Получатель: (Все).", "Тип муки: (Все). Оператор: (Все).",
                            "Номер силоса: ."};

struct Row {
    QStringList cells;        // as the page shows them
    QDateTime probe, stamp;   // columns 2 and 3
    double belizna = 0;       // column 10
};

class ReportExport : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        db = dir->filePath(QStringLiteral("demo.fdb"));
        const ProcRun r = Exec(QStringLiteral(VZ_ADMIN_EXE), {QStringLiteral("init-db"), db, QStringLiteral("--demo")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        Tdm dm;
        ASSERT_TRUE(dm.ConnectDatabase(db));
        // A recipient and a comment that need quoting in CSV and escaping in HTML, XML and RTF;
        // recorded first, so it is row 1 in the order by DT.
        dm.Query.setSql(QStringLiteral("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (901, 'ООО \"Хлеб\" O''Brien')"));
        dm.Query.execute();
        dm.Query.setSql(QStringLiteral(
            "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, USER_ID, "
            "BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) SELECT FIRST 1 '01.02.2001 10:00:00', '01.02.2001 09:30:00', 3, "
            "MUKA_SORT_ID, 9, 901, USER_ID, BELIZNOMER_ID, 55.5, 'проба; \"А&Б\" <1>', 200102011 FROM BL_DATA"));
        dm.Query.execute();
        // The hostile rows, recorded next: a grade and a recipient that read as formulas, and
        // comments that do, or hold control bytes 1 and 11, two blanks and a tab.
        dm.Query.setSql(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (902, '=1+2 формула')"));
        dm.Query.execute();
        dm.Query.setSql(QStringLiteral("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (903, '@SUM(A1)')"));
        dm.Query.execute();
        const QStringList comments = {
            QStringLiteral("'=HYPERLINK(\"http://x\";\"y\")'"), QStringLiteral("'+7'"), QStringLiteral("'-x'"),
            QStringLiteral("'a' || ASCII_CHAR(1) || 'b' || ASCII_CHAR(11) || 'c  два  пробела' || ASCII_CHAR(9) || 'таб'")};
        for (int i = 0; i < comments.size(); ++i) {
            dm.Query.setSql(QStringLiteral(
                "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, USER_ID, "
                "BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) SELECT FIRST 1 '01.02.2001 11:0%1:00', '01.02.2001 11:00:00', 0, "
                "902, 5, 903, USER_ID, BELIZNOMER_ID, %2, %3, 200102011 FROM BL_DATA")
                                .arg(i).arg(i == 0 ? QStringLiteral("-3.5") : QStringLiteral("61.25"), comments[i]));
            dm.Query.execute();
        }
        dm.trnwDb.commit();

        Rep1Filter filter;
        filter.periodBeg = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        filter.periodEnd = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        SetRep1OrderLine(dm.dsReport1, {{QStringLiteral("DT"), false}});
        ApplyRep1Filter(dm.dsReport1, filter);
        fb::FbDataset& ds = dm.dsReport1;
        const auto at = [&ds](int row, const char* field) { return ds.value(row, QString::fromLatin1(field)); };
        for (int i = 0; i < ds.rowCount(); ++i) {
            Row row;
            row.probe = at(i, "DT_PROBE").toDateTime();
            row.stamp = at(i, "DT").toDateTime();
            row.belizna = at(i, "BELIZNA").toDouble();
            row.cells << QString::number(i + 1) << row.probe.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                      << row.stamp.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                      << ds.displayText(i, ds.fieldIndex(QStringLiteral("PROBE_TYPE")))
                      << at(i, "MUKA_NAME").toString() << at(i, "SILOS_NUM").toString()
                      << at(i, "RECIP_NAME").toString() << at(i, "USER_NAME").toString()
                      << at(i, "COMMENTS").toString()
                      << QString::number(row.belizna, 'f', 2).replace(u'.', u',');
            expected.append(row);
        }
        ds.close();
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
        expected.clear();
    }

    static QTemporaryDir* dir;
    static QString db;
    static QVector<Row> expected;
};

QTemporaryDir* ReportExport::dir = nullptr;
QString ReportExport::db;
QVector<Row> ReportExport::expected;

// The text a format gives back for a cell that the page shows as `shown` (0-based column):
// control bytes as their pictures in every format the grid writes; in CSV a text that a
// spreadsheet would take for a formula behind an apostrophe; in plain text a tab as a blank.
// PDF is the page as drawn, read by pdftotext with its own spacing: the words, control bytes
// drawn as gaps, up to a tab (which pushes the rest out of the clipped cell).
QString ReadBack(const QString& format, int column, QString shown)
{
    if (format == QLatin1String("pdf")) {
        for (QChar& c : shown)
            if (c.unicode() < 0x20 && c != u'\t')
                c = u' ';
        return shown.section(u'\t', 0, 0).simplified();
    }
    for (QChar& c : shown)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = QChar(char16_t(0x2400 + c.unicode()));
    const bool text = column == 3 || column == 4 || column == 6 || column == 7 || column == 8;
    if (format == QLatin1String("csv") && text && !shown.isEmpty() && QStringLiteral("=+-@\t\r").contains(shown.front()))
        shown.prepend(u'\'');
    if (format == QLatin1String("txt"))
        shown.replace(u'\t', u' ');
    return shown;
}

struct ReadRun {
    int code;
    QJsonObject got;
    QString err;
};

// read_export.py over a file, in a work folder of its own.
ReadRun ReadExport(const QString& mode, const QString& file, const QString& work)
{
    QDir().mkpath(work);
    const ProcRun read = Exec(QStringLiteral("python3"), {QStringLiteral(VZ_READ_EXPORT), mode, file, work});
    return {read.code, QJsonDocument::fromJson(read.out).object(), read.err};
}

ProcRun MakeReport(const QString& db, const QString& format, const QString& file, const QStringList& more = {})
{
    return Exec(QStringLiteral(VZ_ADMIN_EXE),
                QStringList{QStringLiteral("report"), db, QStringLiteral("--from"), QStringLiteral("01.01.2000 00:00:00"),
                            QStringLiteral("--to"), QStringLiteral("01.01.2100 00:00:00"), QStringLiteral("--order"),
                            QStringLiteral("DT"), QStringLiteral("--format"), format, QStringLiteral("-o"), file}
                    + more);
}

QStringList Strings(const QJsonValue& v)
{
    QStringList list;
    for (const QJsonValue& x : v.toArray())
        list << x.toString();
    return list;
}

// The index of the row that holds the column header, or -1.
int HeaderRow(const QJsonArray& rows)
{
    for (int i = 0; i < rows.size(); ++i)
        if (Strings(rows[i]).mid(0, kHeader.size()) == kHeader)
            return i;
    return -1;
}

QDateTime ReadBackDate(const QString& raw)
{
    for (const char* pattern : {"MM/dd/yyyy HH:mm:ss", "dd.MM.yyyy HH:mm:ss", "yyyy-MM-dd HH:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(raw, QString::fromLatin1(pattern));
        if (dt.isValid())
            return dt;
    }
    return {};
}

TEST_P(ReportExport, DemoReportReadsBackWithItsRowsAndTypes)
{
    const QString format = QString::fromLatin1(GetParam());
    ASSERT_GT(expected.size(), 100);
    const QString file = dir->filePath(QStringLiteral("demo.") + format);
    const ProcRun made = MakeReport(db, format, file);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    const ReadRun read = ReadExport(format, file, dir->filePath(QStringLiteral("read-") + format));
    ASSERT_EQ(read.code, 0) << read.err.toStdString();
    const QJsonObject& got = read.got;
    const QJsonArray rows = got.value(QStringLiteral("rows")).toArray();
    const QJsonArray raw = got.value(QStringLiteral("raw")).toArray();
    QString text = got.value(QStringLiteral("text")).toString();
    const QJsonObject notes = got.value(QStringLiteral("notes")).toObject();
    // A conversion that LibreOffice did not survive once is run again; the run says so.
    for (const QJsonValue& retry : got.value(QStringLiteral("retries")).toArray()) {
        std::cout << "[ RETRIED  ] " << retry.toString().toStdString() << std::endl;
        RecordProperty("retried", retry.toString().toStdString());
    }

    if (!rows.isEmpty()) {
        // A table: the header, then every row in order, cell by cell.
        const int h = HeaderRow(rows);
        ASSERT_GE(h, 0) << "no column header in " << format.toStdString();
        ASSERT_GE(rows.size(), h + 1 + expected.size());
        QStringList all;
        for (const QJsonValue& r : rows)
            all << Strings(r).join(u'\n');
        all << text;   // plain text: the title is not in the framed rows
        for (const QString& t : kTitle)
            EXPECT_TRUE(all.join(u'\n').contains(t)) << t.toStdString();
        // The data rows: those after the header that begin with a running number (a paged
        // format repeats its page header between them).
        QVector<int> data;
        for (int r = h + 1; r < rows.size(); ++r)
            if (QRegularExpression(QStringLiteral("^\\d+$")).match(rows[r].toArray().at(0).toString()).hasMatch())
                data << r;
        ASSERT_EQ(data.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QStringList cells = Strings(rows[data[i]]).mid(0, kHeader.size());
            const bool typed = !raw.isEmpty();
            if (typed)   // the reader shows the number in its own locale
                cells[9].replace(u'.', u',');
            QStringList want;
            for (int c = 0; c < expected[i].cells.size(); ++c)
                want << ReadBack(format, c, expected[i].cells[c]);
            ASSERT_EQ(cells, want) << format.toStdString() << " row " << i + 1;
            if (format == QLatin1String("csv")) {   // and as a spreadsheet opens it: texts, no formulas
                const QStringList calc = Strings(got.value(QStringLiteral("calc")).toArray().at(data[i]));
                for (const int c : {3, 4, 6, 7, 8})
                    EXPECT_EQ(calc.value(c), want[c]) << "Calc, row " << i + 1;
            }
            if (typed) {
                const QStringList stored = Strings(raw[data[i]]);
                bool isNumber = false;
                EXPECT_NEAR(stored.value(9).toDouble(&isNumber), expected[i].belizna, 1e-9) << stored.value(9).toStdString();
                EXPECT_TRUE(isNumber) << "whiteness stored as text: " << stored.value(9).toStdString();
                EXPECT_EQ(ReadBackDate(stored.value(1)), expected[i].probe) << stored.value(1).toStdString();
                EXPECT_EQ(ReadBackDate(stored.value(2)), expected[i].stamp) << stored.value(2).toStdString();
            }
        }
    } else {
        // Running text: the title, the header and every row's texts in order.
        ASSERT_FALSE(text.isEmpty());
        if (format == QLatin1String("pdf"))
            text = text.simplified();
        qsizetype pos = 0;
        const auto next = [&](const QString& t, const std::string& where) {
            if (t.isEmpty())
                return;
            const qsizetype found = text.indexOf(t, pos);
            ASSERT_GE(found, 0) << where << ": «" << t.toStdString() << "» not found after offset " << pos;
            pos = found + t.size();
        };
        for (const QString& t : kTitle)
            next(t, "title");
        for (const QString& t : kHeader)
            next(t, "header");
        for (int i = 0; i < expected.size(); ++i)
            for (int c = 0; c < expected[i].cells.size(); ++c)
                next(ReadBack(format, c, expected[i].cells[c]), "row " + std::to_string(i + 1));
    }
    if (format == QLatin1String("csv")) {
        EXPECT_TRUE(notes.value(QStringLiteral("bom")).toBool());
    } else if (format == QLatin1String("txt")) {
        EXPECT_TRUE(notes.value(QStringLiteral("aligned")).toBool());
    } else if (format == QLatin1String("html")) {
        EXPECT_EQ(notes.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
    } else if (format == QLatin1String("rtf")) {
        EXPECT_TRUE(notes.value(QStringLiteral("ascii")).toBool()) << "Cyrillic not all as \\uN escapes";
    } else if (format == QLatin1String("ods") || format == QLatin1String("odt")) {
        EXPECT_TRUE(notes.value(QStringLiteral("mimetype_first_stored")).toBool());
        EXPECT_TRUE(notes.value(QStringLiteral("manifest")).toBool());
    }
}

// The report of more than one page (its first page full to the last millimetre) printed from
// the RTF and the ODT through LibreOffice: the PDF's pages, each with its number above the same
// rows.
class PrintedPages : public ReportExport {};

TEST_P(PrintedPages, AreThePdfsPages)
{
    const QString format = QString::fromLatin1(GetParam());
    const QString pdf = dir->filePath(QStringLiteral("pages.pdf")), file = dir->filePath(QStringLiteral("pages.") + format);
    for (const QString& f : {pdf, file}) {
        const ProcRun made = MakeReport(db, QFileInfo(f).suffix(), f);
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
    }
    const ReadRun ours = ReadExport(QStringLiteral("pages"), pdf, dir->filePath(QStringLiteral("pages-pdf")));
    const ReadRun theirs = ReadExport(QStringLiteral("pages"), file, dir->filePath(QStringLiteral("pages-") + format));
    ASSERT_EQ(ours.code, 0) << ours.err.toStdString();
    ASSERT_EQ(theirs.code, 0) << theirs.err.toStdString();
    const QJsonArray want = ours.got.value(QStringLiteral("pages")).toArray();
    const QJsonArray got = theirs.got.value(QStringLiteral("pages")).toArray();
    ASSERT_GT(want.size(), 1);
    ASSERT_EQ(got.size(), want.size()) << format.toStdString() << " printed on another number of pages";
    int rows = 0;
    for (int p = 0; p < want.size(); ++p) {
        const QJsonObject w = want[p].toObject(), g = got[p].toObject();
        EXPECT_EQ(g.value(QStringLiteral("numbers")).toArray(), QJsonArray{QStringLiteral("стр. %1 из %2").arg(p + 1).arg(want.size())})
            << "page " << p + 1;
        EXPECT_EQ(g.value(QStringLiteral("numbers")), w.value(QStringLiteral("numbers"))) << "page " << p + 1;
        EXPECT_EQ(g.value(QStringLiteral("rows")), w.value(QStringLiteral("rows"))) << "page " << p + 1;
        EXPECT_TRUE(g.value(QStringLiteral("numbers_above_rows")).toBool()) << "page " << p + 1;
        rows += int(w.value(QStringLiteral("rows")).toArray().size());
    }
    EXPECT_EQ(rows, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Paged, PrintedPages, ::testing::Values("rtf", "odt"),
                         [](const auto& info) { return std::string(info.param); });

// The shipped template with its column header repeated on every page: the data sheets hold the
// title, the header once and the rows, and no page number (a sheet has no pages); the paged
// PDF has the header on each page.
class RepeatedHeader : public ReportExport {};

TEST_P(RepeatedHeader, DataSheetsHoldTheHeaderOnceAndNoPageNumbers)
{
    const QString format = QString::fromLatin1(GetParam());
    QFile shipped(QStringLiteral(VZ_REPORT1_FR3));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray xml = shipped.readAll();
    const QByteArray header = "name=\"Header1\" height=\"5\"";
    ASSERT_TRUE(xml.contains(header));
    xml.replace(header, header + " repeatOnEveryPage=\"true\"");
    const QString tpl = dir->filePath(QStringLiteral("repeat.fr3"));
    QFile out(tpl);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml);
    out.close();
    const QStringList withTemplate{QStringLiteral("--template"), tpl};

    const QString pdf = dir->filePath(QStringLiteral("repeat.pdf"));
    ASSERT_EQ(MakeReport(db, QStringLiteral("pdf"), pdf, withTemplate).code, 0);
    const ReadRun paged = ReadExport(QStringLiteral("pdf"), pdf, dir->filePath(QStringLiteral("repeat-pdf")));
    const QString pdfText = paged.got.value(QStringLiteral("text")).toString();
    EXPECT_GT(pdfText.count(QStringLiteral("Дата взятия")), 1) << "the template does not repeat its header";

    const QString file = dir->filePath(QStringLiteral("repeat.") + format);
    const ProcRun made = MakeReport(db, format, file, withTemplate);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const ReadRun read = ReadExport(format, file, dir->filePath(QStringLiteral("repeat-") + format));
    ASSERT_EQ(read.code, 0) << read.err.toStdString();
    const QJsonArray rows = read.got.value(QStringLiteral("rows")).toArray();
    int headers = 0, data = 0;
    QStringList all{read.got.value(QStringLiteral("text")).toString()};
    for (const QJsonValue& r : rows) {
        const QStringList cells = Strings(r);
        headers += cells.mid(0, kHeader.size()) == kHeader;
        if (QRegularExpression(QStringLiteral("^\\d+$")).match(cells.value(0)).hasMatch()) {
            EXPECT_EQ(cells.value(0).toInt(), ++data);
        }
        all << cells.join(u'\n');
    }
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(data, expected.size());
    for (const QString& t : kTitle)
        EXPECT_TRUE(all.join(u'\n').contains(t)) << t.toStdString();
    EXPECT_FALSE(all.join(u'\n').contains(QStringLiteral("стр. "))) << "a page number on a sheet";
}

INSTANTIATE_TEST_SUITE_P(Sheets, RepeatedHeader, ::testing::Values("csv", "xlsx", "ods", "xml", "txt"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Formats, ReportExport,
                         ::testing::Values("pdf", "html", "csv", "txt", "xlsx", "xml", "rtf", "ods", "odt"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
