/*
 * Exports a chart as PNG, PDF or CSV, or sends it to a printer. Picture, PDF and printer all go
 * through PaintWhitenessPage: the title, the filter line, the charts drawn by an off-screen
 * ControlChartView, and the summary items in three columns at the foot of the page. CSV goes to
 * WriteWhitenessCsv. The other formats are written through QSaveFile, so a failed export leaves
 * the existing file unchanged.
 */
#include "stats/WhitenessExport.h"

#include "stats/ControlChartView.h"
#include "stats/WhitenessChart.h"
#include "stats/WhitenessCsv.h"

#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace {

// The picture's size in 96-dpi pixels, so PaintWhitenessPage draws it at scale 1.
constexpr int kPngWidth = 1600;
constexpr int kPngHeight = 1000;

QString Failed(const QString& fileName, const QString& why)
{
    return QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, why);
}

} // namespace

QStringList WhitenessExportFormats()
{
    return {QStringLiteral("png"), QStringLiteral("pdf"), QStringLiteral("csv")};
}

QString WhitenessExportFilter(const QString& format)
{
    if (format == QLatin1String("png"))
        return QStringLiteral("Рисунок PNG (*.png)");
    if (format == QLatin1String("pdf"))
        return QStringLiteral("Документ PDF (*.pdf)");
    // Any format other than png or pdf gets the CSV filter.
    return QStringLiteral("Точки, CSV (*.csv)");
}

void PaintWhitenessPage(QPainter& painter, const QRectF& page, const WhitenessChart& chart)
{
    painter.save();
    // Sizes are laid out in screen pixels of 96 dpi and scaled to the device, so the page looks
    // the same on a 1600-pixel picture, an A4 PDF and a 600-dpi printer.
    const double scale = std::max(0.5, painter.device()->logicalDpiY() / 96.0);
    // At 96 dpi the scale is 1. A 600-dpi printer gives 6.25, so the title font becomes 125 device
    // pixels. The 0.5 floor keeps text readable on low-dpi devices.
    const auto px = [scale](double v) { return v * scale; };

    QFont title = QApplication::font();
    title.setPixelSize(int(px(20)));
    title.setBold(true);
    QFont body = QApplication::font();
    body.setPixelSize(int(px(13)));

    painter.fillRect(page, Qt::white);
    painter.setPen(Qt::black);
    double y = page.top();
    painter.setFont(title);
    const double titleHeight = QFontMetricsF(title).height();
    painter.drawText(QRectF(page.left(), y, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     WhitenessChartTitle(chart));
    y += titleHeight + px(4);
    painter.setFont(body);
    const double line = QFontMetricsF(body).height();
    painter.drawText(QRectF(page.left(), y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     WhitenessFilterLine(chart));
    y += line + px(6);

    // The summary goes in three columns at the foot of the page.
    const QVector<QPair<QString, QString>> items = WhitenessSummaryItems(chart);
    const int columns = 3;
    // Rows are rounded up. The twelve summary items fill four rows of three columns, so the footer
    // is four lines plus 8 px.
    const int rows = int((items.size() + columns - 1) / columns);
    const double footer = rows * line + px(8);
    const QRectF charts(page.left(), y, page.width(), page.bottom() - footer - y);

    ControlChartView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setChart(&chart);
    // The view is sized in 96-dpi pixels, with a minimum of 200 on each side. Posted events, such
    // as those queued by show() and resize(), are delivered before the charts are rendered onto
    // the page rectangle.
    view.resize(std::max(200, int(charts.width() / scale)), std::max(200, int(charts.height() / scale)));
    view.show();
    QCoreApplication::sendPostedEvents();
    view.renderCharts(&painter, charts);
    // The view keeps no pointer to the chart once it is destroyed at the end of this function.
    view.setChart(nullptr);

    painter.setFont(body);
    const double columnWidth = page.width() / columns;
    for (int i = 0; i < items.size(); ++i) {
        // Items fill down a column first: item i goes to column i / rows and row i % rows.
        const QRectF cell(page.left() + (i / rows) * columnWidth, charts.bottom() + px(8) + (i % rows) * line,
                          columnWidth, line);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1: %2").arg(items[i].first, items[i].second));
    }
    painter.restore();
}

bool ExportWhiteness(const WhitenessChart& chart, const QString& format, const QString& fileName, QString* error)
{
    if (format == QLatin1String("csv"))
        return WriteWhitenessCsv(chart, fileName, error);

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = Failed(fileName, file.errorString());
        return false;
    }
    if (format == QLatin1String("png")) {
        QImage image(kPngWidth, kPngHeight, QImage::Format_RGB32);
        // 3780 dots per metre makes the image report 96 dpi, so PaintWhitenessPage uses scale 1.
        image.setDotsPerMeterX(3780); // 96 dpi
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            PaintWhitenessPage(painter, QRectF(20, 16, kPngWidth - 40, kPngHeight - 32), chart);
        }
        if (!image.save(&file, "PNG")) {
            if (error)
                *error = Failed(fileName, QStringLiteral("рисунок не сохранился"));
            return false;
        }
    } else if (format == QLatin1String("pdf")) {
        QPdfWriter pdf(&file);
        pdf.setTitle(WhitenessChartTitle(chart));
        pdf.setCreator(QStringLiteral("Verizoriviz"));
        // At a resolution of 96, the painter's scale is 1 and pdf.width() and pdf.height() give
        // the A4 landscape page, less its 10 mm margins, in 96-dpi units. The painter ends with
        // this block, before commit.
        pdf.setResolution(96);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
        QPainter painter(&pdf);
        painter.setRenderHint(QPainter::Antialiasing);
        PaintWhitenessPage(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())), chart);
    } else {
        // An unknown format discards the temporary file, so nothing is written.
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("Неизвестный формат «%1»").arg(format);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = Failed(fileName, file.errorString());
        return false;
    }
    return true;
}

bool PrintWhiteness(const WhitenessChart& chart, QPrinter& printer, QString* error)
{
    // The printer is switched to landscape before painting starts. The result is whether
    // painter.end() succeeded.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("Не удалось начать печать");
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    PaintWhitenessPage(painter, QRectF(QPointF(0, 0), QSizeF(printer.width(), printer.height())), chart);
    return painter.end();
}
