/*
 * Builds an .xlsx file with libxlsxwriter, which writes to a file name itself. writeFile opens a
 * workbook, writeSheet lays the continuous grid onto its one worksheet, and workbook_close writes
 * the file and frees the workbook. Formats hands out one lxw_format per look, sharing it between
 * texts through two caches, and the workbook owns every format. An error while filling the sheet
 * stops further cells and comes back as text, but the workbook is still closed. When both the
 * sheet and the close fail, the sheet's message is the one reported.
 */
#include "XlsxExporter.h"

#include "ReportGrid.h"

#include <QFile>
#include <cerrno>
#include <QHash>
#include <xlsxwriter.h>

namespace report {

namespace {

// 96 pixels and 72 points per inch: 25.4 mm gives 96 px for a column width and 72 pt for a row
// height.
constexpr double kPxPerMm = 96.0 / 25.4;
constexpr double kPtPerMm = 72.0 / 25.4;

lxw_color_t rgb(const QColor& c)
{
    return lxw_color_t((c.red() << 16) | (c.green() << 8) | c.blue());
}

// Cell formats, one per distinct look, as the workbook wants them shared.
class Formats {
public:
    explicit Formats(lxw_workbook* wb) : m_wb(wb) {}

    // A look already seen returns its format. An empty look is never stored, so such texts go to
    // described each time, which still shares formats by styleKey.
    lxw_format* of(const PreparedText& t)
    {
        const QString look = lookKey(t);
        if (lxw_format* f = look.isEmpty() ? nullptr : m_byLook.value(look))
            return f;
        lxw_format* f = described(t);
        if (!look.isEmpty())
            m_byLook.insert(look, f);
        return f;
    }

    lxw_format* described(const PreparedText& t)
    {
        // Only numbers and dates get a number format; other texts keep the workbook's default.
        const QString num = t.valueKind == PreparedText::Number ? spreadsheetNumberFormat(t.format)
            : t.valueKind == PreparedText::DateTime              ? spreadsheetDateFormat(t.format)
                                                                 : QString();
        // A text with line breaks of its own wraps even without wordWrap, so that its breaks show.
        const bool wrap = t.wordWrap || t.text.contains(u'\n');
        const QString key = styleKey(t);
        // A style key already seen returns its format before a new one is added to the workbook.
        if (lxw_format* f = m_cache.value(key))
            return f;
        lxw_format* f = workbook_add_format(m_wb);
        format_set_font_name(f, t.font.family.toUtf8().constData());
        format_set_font_size(f, t.font.sizePt);
        if (t.font.bold)
            format_set_bold(f);
        if (t.font.italic)
            format_set_italic(f);
        if (t.font.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        // Only a font colour other than black is set.
        if (t.font.color != Qt::black)
            format_set_font_color(f, rgb(t.font.color));
        format_set_align(f, (t.alignment & Qt::AlignRight) ? LXW_ALIGN_RIGHT
                             : (t.alignment & Qt::AlignHCenter) ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
        format_set_align(f, (t.alignment & Qt::AlignBottom) ? LXW_ALIGN_VERTICAL_BOTTOM
                             : (t.alignment & Qt::AlignVCenter) ? LXW_ALIGN_VERTICAL_CENTER
                                                                : LXW_ALIGN_VERTICAL_TOP);
        // Left padding over half a millimetre becomes a one-level indent, and only for text that
        // is neither right-aligned nor centred.
        if (t.padding.left() > 0.5 && !(t.alignment & (Qt::AlignRight | Qt::AlignHCenter)))
            format_set_indent(f, 1);
        if (t.frame.has(Frame::Left))
            format_set_left(f, LXW_BORDER_THIN);
        if (t.frame.has(Frame::Top))
            format_set_top(f, LXW_BORDER_THIN);
        if (t.frame.has(Frame::Right))
            format_set_right(f, LXW_BORDER_THIN);
        if (t.frame.has(Frame::Bottom))
            format_set_bottom(f, LXW_BORDER_THIN);
        if (t.fill.isValid() && t.fill.alpha() > 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(t.fill));
        }
        if (!num.isEmpty())
            format_set_num_format(f, num.toUtf8().constData());
        if (wrap)
            format_set_text_wrap(f);
        m_cache.insert(key, f);
        return f;
    }

private:
    lxw_workbook* m_wb;
    QHash<QString, lxw_format*> m_cache, m_byLook;
};

QString writeSheet(lxw_workbook* wb, const PreparedReport& report)
{
    const ReportGrid grid = ReportGrid::build(report, ReportGrid::Continuous);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Отчёт");
    if (!ws)
        return QStringLiteral("не удалось создать лист");
    for (int c = 0; c < grid.columnCount(); ++c)
        worksheet_set_column_pixels(ws, lxw_col_t(c), lxw_col_t(c), uint32_t(grid.columnWidthsMm[c] * kPxPerMm + 0.5),
                                    nullptr);
    // Printed as the report is: its orientation and margins, A4 unless the paper is A3 or
    // Letter, the columns fitted to the paper's width.
    const PageSetup& page = report.page;
    // Comparing the short and the long sides lets a landscape page match its paper too.
    const double w = std::min(page.widthMm, page.heightMm), h = std::max(page.widthMm, page.heightMm);
    const auto near = [](double a, double b) { return std::abs(a - b) < 2; };
    // Sides within 2 mm count as equal: 297×420 mm gives 8, 215.9×279.4 mm gives 1, and any other
    // size gives 9.
    worksheet_set_paper(ws, near(w, 297) && near(h, 420) ? 8 : near(w, 215.9) && near(h, 279.4) ? 1 : 9);
    if (page.landscape)
        worksheet_set_landscape(ws);
    // Margins go in inches: 25.4 mm gives 1.0.
    worksheet_set_margins(ws, page.marginsMm.left() / 25.4, page.marginsMm.right() / 25.4,
                          page.marginsMm.top() / 25.4, page.marginsMm.bottom() / 25.4);
    // One page wide, with no limit on the number of pages down (0).
    worksheet_fit_to_pages(ws, 1, 0);
    Formats formats(wb);
    lxw_error rc = LXW_NO_ERROR;
    // The loop stops at the first error, leaving rc for the message at the end.
    for (int r = 0; r < grid.rows.size() && rc == LXW_NO_ERROR; ++r) {
        const GridRow& row = grid.rows[r];
        const auto R = lxw_row_t(r);
        // Row heights go in points: a 5 mm row gets about 14.17 pt.
        worksheet_set_row(ws, R, row.heightMm * kPtPerMm, nullptr);
        for (const GridCell& cell : row.cells) {
            const PreparedText& t = *cell.text;
            lxw_format* f = formats.of(t);
            const auto C = lxw_col_t(cell.column);
            if (cell.span > 1) {
                // The range is merged with the cell's format before the value goes into its first
                // cell, so borders and fill cover all the columns it spans.
                rc = worksheet_merge_range(ws, R, C, R, lxw_col_t(cell.column + cell.span - 1), "", f);
                if (rc != LXW_NO_ERROR)
                    break;
            }
            // Numbers and dates go in as number cells. A date becomes an Excel serial number that
            // the date format shows as a date.
            if (t.valueKind == PreparedText::Number)
                rc = worksheet_write_number(ws, R, C, t.value.toDouble(), f);
            else if (t.valueKind == PreparedText::DateTime)
                rc = worksheet_write_number(ws, R, C, excelSerial(t.value.toDateTime()), f);
            else if (cell.shown().isEmpty())
                rc = worksheet_write_blank(ws, R, C, f);
            else
                rc = worksheet_write_string(ws, R, C, cell.shown().toUtf8().constData(), f);
            if (rc != LXW_NO_ERROR)
                break;
        }
    }
    if (rc != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(rc));
    return {};
}

} // namespace

bool XlsxExporter::writeFile(const PreparedReport& report, const QString& fileName, QString* why)
{
    const QByteArray name = QFile::encodeName(fileName);
    QByteArray title = report.title.toUtf8();
    lxw_workbook* wb = workbook_new(name.constData());
    if (!wb) {
        *why = QStringLiteral("не удалось создать книгу");
        return false;
    }
    // The sheet's error is kept, but the workbook is closed anyway, since only the close frees it.
    QString failed = writeSheet(wb, report);
    lxw_doc_properties props{};
    props.title = title.data();
    if (!title.isEmpty())
        workbook_set_properties(wb, &props);
    // errno is cleared so that only a value set during the close adds the system's reason.
    errno = 0;
    const lxw_error rc = workbook_close(wb);   // writes the file and frees the workbook
    // The close's error is reported only when the sheet itself went well.
    if (failed.isEmpty() && rc != LXW_NO_ERROR) {
        // The library names its step; the system's reason, when a call of its left one, says why.
        failed = QString::fromUtf8(lxw_strerror(rc));
        if (errno != 0)
            failed += QStringLiteral(" (%1)").arg(qt_error_string(errno));
    }
    if (!failed.isEmpty()) {
        *why = failed;
        return false;
    }
    return true;
}

} // namespace report
