#pragma once
// The control chart on paper and in files: one page (title, filter, both charts, summary) drawn
// on any painter, and the chart written as PNG, PDF or CSV. The window and the command line
// both export through here.
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QPrinter;
struct WhitenessChart;

// "png", "pdf", "csv".
QStringList WhitenessExportFormats();
// "Рисунок PNG (*.png)" and the like, for a file dialog.
QString WhitenessExportFilter(const QString& format);

// Draws the page into the rectangle of the painter's device.
void PaintWhitenessPage(QPainter& painter, const QRectF& page, const WhitenessChart& chart);

// Writes the file (beside the target, then in its place); false with the reason.
bool ExportWhiteness(const WhitenessChart& chart, const QString& format, const QString& fileName,
                     QString* error);

// One landscape page on the printer.
bool PrintWhiteness(const WhitenessChart& chart, QPrinter& printer, QString* error);
