/*
 * Paints each prepared page with paintPage onto a QPdfWriter over the output device, giving every
 * page its own paper size and orientation and zero writer margins.
 */
#include "PdfExporter.h"

#include "platform/report/engine/PagePainter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace report {

namespace {

QPageLayout layoutFor(const PreparedPage& page)
{
    // The prepared page carries its oriented size; the margins are painted by us, so the
    // writer's are zero and the painter's origin is the paper's corner.
    const QSizeF s = page.sizeMm.isValid() ? page.sizeMm : QSizeF(210, 297);
    // A wider-than-tall size goes to QPageSize in portrait order with Landscape orientation, which
    // turns it back: 297×210 becomes 210×297, landscape.
    const bool landscape = s.width() > s.height();
    const QPageSize size(landscape ? s.transposed() : s, QPageSize::Millimeter);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

bool PdfExporter::writeTo(const PreparedReport& report, QIODevice& out, QString* error)
{
    QPdfWriter writer(&out);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Verizoriviz"));
    writer.setTitle(report.title);
    // An empty report still yields one blank page of the template's size and margins.
    const QVector<PreparedPage> blank{PreparedPage{report.page.sizeMm(), report.page.marginsMm, {}}};
    const QVector<PreparedPage>& pages = report.pages.isEmpty() ? blank : report.pages;
    // The first layout is set before begin, which opens the first page; later pages set theirs
    // before newPage.
    writer.setPageLayout(layoutFor(pages.first()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("не удалось начать PDF");
        return false;
    }
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutFor(pages[i]));
            writer.newPage();
        }
        paintPage(painter, pages[i]);
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("не удалось завершить PDF");
        return false;
    }
    return true;
}

} // namespace report
