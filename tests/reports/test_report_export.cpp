// Every export format of the demo report, made by `verizoriviz-admin report --format X` and read
// back by a reader that is not ours (LibreOffice, Python's csv and html.parser, pdftotext; see
// read_export.py): the header and every data row in the order of the query, the Cyrillic texts
// intact, whiteness as a number cell with two decimals and the dates as date cells where the
// format has typed cells. The expected rows come straight from the report's dataset.
#include "db/datamod.h"
#include "reports/Rep1Query.h"

#include <QDir>
#include <QFile>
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
    const ProcRun made = Exec(QStringLiteral(VZ_ADMIN_EXE),
                              {QStringLiteral("report"), db, QStringLiteral("--from"), QStringLiteral("01.01.2000 00:00:00"),
                               QStringLiteral("--to"), QStringLiteral("01.01.2100 00:00:00"), QStringLiteral("--order"),
                               QStringLiteral("DT"), QStringLiteral("--format"), format, QStringLiteral("-o"), file});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    const QString work = dir->filePath(QStringLiteral("read-") + format);
    QDir().mkpath(work);
    const ProcRun read = Exec(QStringLiteral("python3"), {QStringLiteral(VZ_READ_EXPORT), format, file, work});
    ASSERT_EQ(read.code, 0) << read.err.toStdString();
    const QJsonObject got = QJsonDocument::fromJson(read.out).object();
    const QJsonArray rows = got.value(QStringLiteral("rows")).toArray();
    const QJsonArray raw = got.value(QStringLiteral("raw")).toArray();
    const QString text = got.value(QStringLiteral("text")).toString();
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
            ASSERT_EQ(cells, expected[i].cells) << format.toStdString() << " row " << i + 1;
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
            for (const QString& t : expected[i].cells)
                next(t, "row " + std::to_string(i + 1));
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

INSTANTIATE_TEST_SUITE_P(Formats, ReportExport,
                         ::testing::Values("pdf", "html", "csv", "txt", "xlsx", "xml", "rtf", "ods", "odt"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
