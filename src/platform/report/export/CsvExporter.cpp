#include "CsvExporter.h"

#include "ReportGrid.h"

namespace report {

namespace {

QString csvField(const QString& text)
{
    const bool quote = text.contains(u';') || text.contains(u'"') || text.contains(u'\n')
        || text.contains(u'\r') || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString q = text;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace

bool CsvExporter::writeTo(const PreparedReport& report, QIODevice& out, QString* error)
{
    const ReportGrid grid = ReportGrid::build(report, ReportGrid::Continuous);
    QByteArray buf("\xEF\xBB\xBF");
    const auto flush = [&] {
        if (out.write(buf) == buf.size()) {
            buf.clear();
            return true;
        }
        if (error)
            *error = out.errorString();
        return false;
    };
    for (const GridRow& row : grid.rows) {
        QStringList fields(grid.columnCount());
        for (const GridCell& c : row.cells)
            fields[c.column] = csvField(c.text->text);
        buf += fields.join(u';').toUtf8();
        buf += "\r\n";
        if (buf.size() > (1 << 20) && !flush())
            return false;
    }
    return flush();
}

} // namespace report
