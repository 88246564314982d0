#pragma once
// Draws one prepared page on any paint device: the preview widget, a printer, a PDF writer.
// The painter works in device pixels (never a scaled world transform), so fonts are laid out at
// their real size on every device and a PDF gets real, searchable text.
#include "platform/report/model/PreparedReport.h"

class QPainter;

namespace report {

// Paints `page` with its top-left paper corner at `origin` (device pixels). `zoom` 1.0 means
// true size for the device's logical resolution (a printer's or PDF writer's dpi, a screen's
// logical dpi). Band and paper backgrounds are not painted: the caller clears the paper.
void paintPage(QPainter& painter, const PreparedPage& page, const QPointF& origin = {},
               double zoom = 1.0);

// Device pixels per millimetre for the painter's device at the given zoom.
double pixelsPerMm(const QPainter& painter, double zoom = 1.0);

} // namespace report
