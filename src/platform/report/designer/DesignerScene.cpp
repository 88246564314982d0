/*
 * Draws the report template as a page, band strips and object items, all in millimetre scene
 * coordinates, and turns mouse and keyboard work on them into document edits. Drags change the
 * items at once; on release the final band height or rectangles are sent to the document through a
 * zero-delay timer, because the document's changed signal rebuilds the scene and deletes every
 * item. Selection runs both ways: scene clicks reach the document through selectionPicked, and
 * document selections come back through showSelection, with m_picking keeping the two from
 * looping. The view sets the millimetre-to-pixel scale and handles shortcuts, arrow nudges,
 * expression drops, wheel zoom requests and Tab cycling.
 */
#include "DesignerScene.h"

#include "platform/report/engine/PagePainter.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <cmath>

namespace report {

namespace {

// Item type ids above UserType, so type() lets scene code tell pages, bands and objects apart; the
// view's hit test and the static_cast in ObjectItem::mousePressEvent rely on ObjectKind.
enum ItemKind { PageKind = QGraphicsItem::UserType + 1, BandKind, ObjectKind };

// Device pixels per scene millimetre of the view the painter draws for.
double viewScale(const QGraphicsScene* scene)
{
    const auto views = scene->views();
    // m11 is the horizontal scale, which stands for both axes because applyZoom scales them
    // equally; with no view yet, 4 px per mm is assumed.
    return views.isEmpty() ? 4.0 : views.first()->transform().m11();
}

// A tolerance of a few screen pixels, never less than 0.6 mm.
double grabMm(const QGraphicsScene* scene)
{
    // At 4 px per mm this gives 5 / 4 = 1.25 mm; at 20 px per mm it would be 0.25, so 0.6 is used.
    return qMax(0.6, 5.0 / viewScale(scene));
}

// Draws a short text at a scene point in screen pixels, whatever the zoom.
void drawLabel(QPainter* p, const QRectF& sceneRect, const QString& text, const QColor& color,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    const QTransform t = p->worldTransform();
    const QRectF r = t.mapRect(sceneRect);
    p->save();
    // With the transform reset, the 8-point font and the 4-pixel side padding stay the same size
    // at every zoom.
    p->resetTransform();
    QFont f = QApplication::font();
    f.setPointSizeF(8);
    p->setFont(f);
    p->setPen(color);
    p->drawText(r.adjusted(4, 0, -4, 0), int(align) | Qt::TextSingleLine, text);
    p->restore();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The paper: white, with the printable area outlined.
class PageItem : public QGraphicsItem {
public:
    PageItem(const QSizeF& size, const QRectF& printable) : m_size(size), m_printable(printable)
    {
        // Below the bands (-1) and the objects (1).
        setZValue(-2);
    }
    int type() const override { return PageKind; }
    // The extra 2 mm keep the shadow, drawn 1 mm down and right, inside the repaint area.
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size).adjusted(0, 0, 2, 2); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF paper(QPointF(0, 0), m_size);
        p->fillRect(paper.translated(1, 1), QColor(0, 0, 0, 60));
        p->fillRect(paper, Qt::white);
        QPen pen(QColor(160, 160, 160));
        // A cosmetic pen stays one pixel wide at any zoom.
        pen.setCosmetic(true);
        pen.setStyle(Qt::DashLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(m_printable);
    }

private:
    QSizeF m_size;
    QRectF m_printable;
};

// ---------------------------------------------------------------------------------------------
// A band: its caption strip above, then its own strip with a light millimetre grid. Dragging the
// bottom edge changes the band's height.
class BandItem : public QGraphicsItem {
public:
    BandItem(DesignerScene* scene, int index, const Band& band, const QRectF& strip, bool current)
        : m_scene(scene), m_index(index), m_strip(strip), m_current(current)
    {
        m_caption = bandTypeCaption(band.type) + QStringLiteral(": ") + band.name;
        // Only master-data bands show a data source; an empty source gets a placeholder text in
        // the caption instead.
        if (band.type == Band::MasterData)
            m_caption += QStringLiteral(" (") + (band.dataSource.isEmpty() ? QStringLiteral("нет источника")
                                                                          : band.dataSource) + u')';
        setZValue(-1);
        // Hover events drive the resize cursor near the bottom edge.
        setAcceptHoverEvents(true);
    }
    int type() const override { return BandKind; }
    void setCurrent(bool on)
    {
        // Repaints only when the highlight really changes.
        if (on != m_current) {
            m_current = on;
            update();
        }
    }
    QRectF boundingRect() const override
    {
        // Covers the caption strip above, plus 1 mm below so the bottom edge can be caught from
        // just under it.
        return m_strip.adjusted(0, -DesignerScene::CaptionMm, 0, 1.0);
    }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF caption(m_strip.left(), m_strip.top() - DesignerScene::CaptionMm,
                             m_strip.width(), DesignerScene::CaptionMm);
        p->fillRect(caption, m_current ? QColor(168, 196, 225) : QColor(222, 226, 232));
        drawLabel(p, caption, m_caption, Qt::black);

        // A dot every 5 mm, when they are far enough apart to help rather than clutter.
        const double k = viewScale(m_scene);
        // At 4 px per mm the dots are 20 px apart and drawn; below 1.6 px per mm they are skipped.
        // The 1e-6 keeps a last row or column lying exactly on the edge.
        if (5 * k >= 8) {
            QPen dots(QColor(190, 190, 190));
            dots.setCosmetic(true);
            dots.setWidth(1);
            p->setPen(dots);
            for (double y = m_strip.top(); y <= m_strip.bottom() + 1e-6; y += 5)
                for (double x = m_strip.left(); x <= m_strip.right() + 1e-6; x += 5)
                    p->drawPoint(QPointF(x, y));
        }
        QPen edge(m_current ? QColor(70, 110, 170) : QColor(150, 150, 150));
        edge.setCosmetic(true);
        p->setPen(edge);
        p->setBrush(Qt::NoBrush);
        p->drawRect(m_strip);
    }

protected:
    bool nearBottom(const QPointF& pos) const
    {
        // The tolerance applies on both sides of the edge.
        return std::abs(pos.y() - m_strip.bottom()) <= grabMm(m_scene);
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override
    {
        if (nearBottom(e->pos()))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        // An ignored press goes on to the view.
        if (e->button() != Qt::LeftButton || !nearBottom(e->pos())) {
            e->ignore();   // the view selects the band and starts a rubber band
            return;
        }
        m_dragging = true;
        m_startHeight = m_strip.height();
        m_pressY = e->scenePos().y();
        // Grabbing a band's edge also makes it the current band.
        m_scene->document()->setCurrentBand(m_index);
        e->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (!m_dragging)
            return;
        // The height follows the pointer's travel since the press; Alt turns snapping off for this
        // drag, and a negative result is clamped to zero.
        double h = m_startHeight + e->scenePos().y() - m_pressY;
        if (m_scene->snapping() && !(e->modifiers() & Qt::AltModifier))
            h = m_scene->snap(h);
        // Must come before the strip changes, since the bounding rectangle grows with it.
        prepareGeometryChange();
        m_strip.setHeight(qMax(h, 0.0));
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent*) override
    {
        if (!m_dragging)
            return;
        m_dragging = false;
        const double h = m_strip.height();
        // A press and release without movement is not an edit.
        if (h == m_startHeight)
            return;
        // Deferred: the change rebuilds the scene, and this item with it.
        DesignerDocument* d = m_scene->document();
        const int index = m_index;
        // The index and height are copied into the lambda because this item is gone when it runs;
        // with the document as context, the call is dropped if the document is destroyed first.
        QTimer::singleShot(0, d, [d, index, h] { d->setBandHeight(index, h); });
    }

private:
    DesignerScene* m_scene;
    int m_index;
    QRectF m_strip;
    bool m_current;
    QString m_caption;
    bool m_dragging = false;
    double m_startHeight = 0, m_pressY = 0;
};

// ---------------------------------------------------------------------------------------------
// A text object or a line. Its position is the object's top-left corner in scene mm; a drag
// moves (or, from the right or bottom edge, resizes) every selected object together.
class ObjectItem : public QGraphicsItem {
public:
    enum Mode { None, Move, ResizeW, ResizeH, ResizeWH };

    // m_obj is the object's state when the scene was built; the item never writes back to the
    // document except through placeObjects.
    ObjectItem(DesignerScene* scene, const ObjectRef& ref, const ReportObject& obj,
               const QPointF& bandOrigin)
        : m_scene(scene), m_ref(ref), m_obj(obj), m_bandOrigin(bandOrigin), m_size(obj.rect.size())
    {
        // The item has no parent, so its position is a scene point: the band strip's top-left plus
        // the object's band-relative corner.
        setPos(bandOrigin + obj.rect.topLeft());
        setFlag(ItemIsSelectable);
        // Keeps keyboard focus on the view, which handles arrows, Delete and Tab.
        setFlag(ItemIsFocusable, false);
        setAcceptHoverEvents(true);
        setZValue(1);
    }
    int type() const override { return ObjectKind; }
    const ObjectRef& ref() const { return m_ref; }
    // Read at press time to record each grouped object's start, and at release to send the final
    // rectangles.
    QRectF sceneRectMm() const { return QRectF(pos(), m_size); }
    QPointF bandOrigin() const { return m_bandOrigin; }

    QRectF boundingRect() const override
    {
        const double m = 1.0;
        // normalized() yields a valid rectangle if a size component is negative; the 1 mm margin
        // leaves room for the outline and handles drawn on the edges.
        return QRectF(QPointF(0, 0), m_size).normalized().adjusted(-m, -m, m, m);
    }
    QPainterPath shape() const override
    {
        QPainterPath path;
        if (m_obj.type == ReportObject::Line) {
            QPainterPath line;
            line.moveTo(0, 0);
            line.lineTo(m_size.width(), m_size.height());
            QPainterPathStroker stroker;
            // A thin line gets a stroke at least 1.2 mm or about 6 screen pixels wide, so it can
            // be clicked and caught by the view's shape-based rubber band.
            stroker.setWidth(qMax(1.2, 6.0 / viewScale(m_scene)));
            path = stroker.createStroke(line);
        } else {
            // A text object is hit-tested as at least 0.5 mm each way: a width of 0.2 is extended
            // by 0.3 to 0.5.
            path.addRect(QRectF(QPointF(0, 0), m_size).adjusted(0, 0, qMax(0.0, 0.5 - m_size.width()),
                                                                qMax(0.0, 0.5 - m_size.height())));
        }
        return path;
    }

    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        // Drawn by the page painter itself, in device pixels, so the design looks as it prints.
        const QTransform t = p->worldTransform();
        // The item's origin in device pixels, where paintPage is told to start.
        const QPointF origin = t.map(QPointF(0, 0));
        // A one-object page in item-local millimetres, so the object is drawn by the same code
        // that prints it.
        PreparedPage page;
        PreparedBand band;
        if (m_obj.type == ReportObject::Line) {
            band.lines.append({QPointF(0, 0), QPointF(m_size.width(), m_size.height()),
                               m_obj.lineWidthMm, m_obj.lineColor});
        } else {
            PreparedText text = PreparedTextOf(m_obj, QRectF(QPointF(0, 0), m_size));
            // The text shown is the object's own template text.
            text.text = m_obj.text;
            band.texts.append(text);
        }
        page.bands.append(band);
        p->save();
        p->resetTransform();
        // The view's pixels per millimetre divided by the painter's pixels per millimetre at zoom
        // 1, so paintPage draws at the view's scale.
        const double zoom = t.m11() / pixelsPerMm(*p, 1.0);
        paintPage(*p, page, origin, zoom);
        const QRectF dev = t.mapRect(QRectF(QPointF(0, 0), m_size).normalized());
        // A text with no frame still gets a dotted outline, so empty or unframed cells stay
        // visible while designing.
        if (m_obj.type == ReportObject::Text && !m_obj.frame.any()) {
            QPen outline(QColor(150, 150, 150));
            outline.setStyle(Qt::DotLine);
            p->setPen(outline);
            p->setBrush(Qt::NoBrush);
            p->drawRect(dev);
        }
        if (isSelected()) {
            QPen sel(QColor(30, 90, 200));
            sel.setStyle(Qt::DashLine);
            p->setPen(sel);
            p->setBrush(Qt::NoBrush);
            if (m_obj.type == ReportObject::Text)
                p->drawRect(dev);
            p->setPen(QColor(30, 90, 200));
            p->setBrush(QColor(30, 90, 200));
            // Handles are 6 device-pixel squares, the same size at any zoom.
            const double h = 3;
            QVector<QPointF> handles;
            // A line gets handles at both ends; a text gets the four corners plus the middle of
            // the right and bottom edges, the edges hitMode can resize.
            if (m_obj.type == ReportObject::Line)
                handles = {t.map(QPointF(0, 0)), t.map(QPointF(m_size.width(), m_size.height()))};
            else
                handles = {dev.topLeft(), dev.topRight(), dev.bottomLeft(), dev.bottomRight(),
                           QPointF(dev.right(), dev.center().y()), QPointF(dev.center().x(), dev.bottom())};
            for (const QPointF& c : handles)
                p->drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
        }
        p->restore();
    }

    // Used while dragging; the document gets the final rectangles at the release.
    void setSceneRectMm(const QRectF& r)
    {
        // Must precede the size change because boundingRect depends on m_size.
        prepareGeometryChange();
        setPos(r.topLeft());
        m_size = r.size();
    }

protected:
    // A line has one resize grip, its end point; anywhere else on it moves it. For a 40 x 10 text
    // with a 1.25 mm tolerance, (39.5, 9.8) resizes both ways, (39.5, 5) only the width, (20, 5)
    // moves.
    Mode hitMode(const QPointF& pos) const
    {
        const double tol = grabMm(m_scene);
        if (m_obj.type == ReportObject::Line) {
            return QLineF(pos, QPointF(m_size.width(), m_size.height())).length() <= tol ? ResizeWH : Move;
        }
        const bool right = std::abs(pos.x() - m_size.width()) <= tol && pos.y() >= -tol
                           && pos.y() <= m_size.height() + tol;
        const bool bottom = std::abs(pos.y() - m_size.height()) <= tol && pos.x() >= -tol
                            && pos.x() <= m_size.width() + tol;
        if (right && bottom)
            return ResizeWH;
        if (right)
            return ResizeW;
        if (bottom)
            return ResizeH;
        return Move;
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override
    {
        switch (hitMode(e->pos())) {
        case ResizeWH: setCursor(Qt::SizeFDiagCursor); break;
        case ResizeW: setCursor(Qt::SizeHorCursor); break;
        case ResizeH: setCursor(Qt::SizeVerCursor); break;
        default: setCursor(Qt::SizeAllCursor); break;
        }
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        // Ctrl or Shift toggles this object in the selection and starts no drag.
        if (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
            setSelected(!isSelected());
            m_mode = None;
            e->accept();
            return;
        }
        // Pressing an unselected object makes it the only selection; pressing one already selected
        // keeps the group for a joint drag.
        if (!isSelected()) {
            scene()->clearSelection();
            setSelected(true);
        }
        m_mode = hitMode(e->pos());
        m_press = e->scenePos();
        m_group.clear();
        // Snapshots every selected object's start rectangle; each move is applied to these starts,
        // so rounding does not pile up during the drag.
        for (QGraphicsItem* it : scene()->selectedItems())
            if (it->type() == ObjectKind) {
                auto* o = static_cast<ObjectItem*>(it);
                m_group.append({o, o->sceneRectMm()});
            }
        m_moved = false;
        e->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (m_mode == None)
            return;
        const QPointF d = e->scenePos() - m_press;
        // Until the pointer travels the platform's drag distance in screen pixels, a click stays a
        // click.
        if (!m_moved && (e->screenPos() - e->buttonDownScreenPos(Qt::LeftButton)).manhattanLength()
                            < QApplication::startDragDistance())
            return;
        m_moved = true;
        const bool snap = m_scene->snapping() && !(e->modifiers() & Qt::AltModifier);
        // The grabbed object leads: its band-relative edge lands on the grid, the rest follow.
        QRectF lead;
        for (const auto& g : m_group)
            if (g.item == this)
                lead = g.start;
        // The lead's corner relative to its band, so snapping lands on the band's grid rather than
        // the page's.
        const QPointF rel = lead.topLeft() - m_bandOrigin;
        double dx = d.x(), dy = d.y();
        if (m_mode == Move) {
            if (snap) {
                // With a 5 mm grid, rel.x 12 and dx 4.2: snap(16.2) = 15, so dx = 3 and every
                // grouped object moves 3 mm.
                dx = m_scene->snap(rel.x() + dx) - rel.x();
                dy = m_scene->snap(rel.y() + dy) - rel.y();
            }
            for (const auto& g : m_group)
                g.item->setSceneRectMm(g.start.translated(dx, dy));
        } else {
            // A one-edge resize ignores the pointer's travel along the other axis.
            if (m_mode == ResizeH)
                dx = 0;
            if (m_mode == ResizeW)
                dy = 0;
            if (snap) {
                // The lead's right or bottom edge is what snaps; the same delta then goes to every
                // grouped object.
                if (dx != 0)
                    dx = m_scene->snap(rel.x() + lead.width() + dx) - rel.x() - lead.width();
                if (dy != 0)
                    dy = m_scene->snap(rel.y() + lead.height() + dy) - rel.y() - lead.height();
            }
            for (const auto& g : m_group) {
                const bool line = g.item->m_obj.type == ReportObject::Line;
                // The same minimums as shape(): 0.5 mm for text, 0 for a line.
                const double min = line ? 0.0 : 0.5;
                QRectF r = g.start;
                r.setWidth(qMax(min, r.width() + dx));
                r.setHeight(qMax(min, r.height() + dy));
                g.item->setSceneRectMm(r);
            }
        }
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && m_obj.type == ReportObject::Text)
            QTimer::singleShot(0, m_scene, &DesignerScene::textEditRequested);
        e->accept();
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent*) override
    {
        const Mode mode = m_mode;
        m_mode = None;
        // No drag, or a click that never passed the drag distance, changes nothing.
        if (mode == None || !m_moved)
            return;
        QVector<ObjectRef> refs;
        QVector<QRectF> rects;
        for (const auto& g : m_group) {
            refs.append(g.item->ref());
            rects.append(g.item->sceneRectMm());
        }
        const QString what = mode == Move ? QStringLiteral("Перемещение") : QStringLiteral("Изменение размера");
        // Deferred: placing rebuilds the scene, this item included.
        DesignerScene* scene = m_scene;
        // Refs, rects and label are copied into the lambda; the scene as context drops the call if
        // the scene is destroyed first.
        QTimer::singleShot(0, scene, [scene, refs, rects, what] { scene->placeObjects(refs, rects, what); });
    }

private:
    // An object taking part in the current drag and its rectangle at the press.
    struct Grabbed {
        ObjectItem* item;
        QRectF start;
    };
    DesignerScene* m_scene;
    ObjectRef m_ref;
    ReportObject m_obj;
    QPointF m_bandOrigin;
    QSizeF m_size;
    Mode m_mode = None;
    QPointF m_press;
    QVector<Grabbed> m_group;
    bool m_moved = false;
};

// ---------------------------------------------------------------------------------------------

DesignerScene::DesignerScene(DesignerDocument* document, QObject* parent)
    : QGraphicsScene(parent), m_doc(document)
{
    setBackgroundBrush(QColor(128, 128, 128));
    // Scene clicks and rubber bands tell the document; the next two connections bring the
    // document's state back.
    connect(this, &QGraphicsScene::selectionChanged, this, &DesignerScene::selectionPicked);
    // Every document change rebuilds the whole scene, deleting all items.
    connect(m_doc, &DesignerDocument::changed, this, &DesignerScene::rebuild);
    connect(m_doc, &DesignerDocument::selectionChanged, this, &DesignerScene::showSelection);
    connect(m_doc, &DesignerDocument::currentBandChanged, this,
            [this] { setCurrentBand(m_doc->currentBand()); });   // a deferred repaint only
}

DesignerScene::~DesignerScene()
{
    // The base class's teardown deselects the items: no one is told, the document may be gone.
    blockSignals(true);
}

// The operator's own clicks and rubber band: already on screen, so only the document learns them.
void DesignerScene::selectionPicked()
{
    // If the document answers at once, showSelection sees this flag and only updates the band
    // highlight; a rebuild would delete the item still handling the click.
    m_picking = true;
    m_doc->select(selectedRefs());
    m_picking = false;
}

void DesignerScene::showSelection()
{
    if (m_picking) {
        setCurrentBand(m_doc->currentBand());
        return;
    }
    // A selection made elsewhere is shown by rebuilding, which reselects items from the document,
    // then the first selected object is scrolled into view with a 20-pixel margin.
    rebuild();
    const QVector<ObjectRef> sel = m_doc->selection();
    if (!sel.isEmpty())
        if (QGraphicsItem* item = itemFor(sel.first()))
            for (QGraphicsView* view : views())
                view->ensureVisible(item, 20, 20);
}

void DesignerScene::placeObjects(const QVector<ObjectRef>& refs, const QVector<QRectF>& sceneRects,
                                 const QString& what)
{
    QVector<Placement> placements;
    for (int i = 0; i < refs.size() && i < sceneRects.size(); ++i) {
        const ObjectRef& r = refs[i];
        // Refs whose object the document no longer has are skipped.
        if (!m_doc->object(r))
            continue;
        // The object goes to whichever band area holds its top edge; outside every band it stays
        // in its own band.
        int to = bandAt(sceneRects[i].top());
        if (to < 0)
            to = r.band;
        // Converted back to band-relative millimetres.
        QRectF rel = sceneRects[i].translated(-bandRect(to).topLeft());
        // On a move to another band the new top is snapped and kept at zero or below the band's
        // top edge, never above it.
        if (to != r.band)
            rel.moveTop(qMax(0.0, snap(rel.top())));
        placements.append({r, to, rel});
    }
    m_doc->placeObjects(placements, what);
}

double DesignerScene::snap(double mm) const
{
    const double g = m_doc->gridMm();
    // A grid of zero or less turns snapping off.
    if (g <= 0)
        return mm;
    // Rounded to 0.01 mm so repeated steps do not collect floating-point dust.
    return std::round(std::round(mm / g) * g * 100.0) / 100.0;
}

void DesignerScene::rebuild()
{
    const ReportTemplate& tpl = m_doc->reportTemplate();
    const QVector<ObjectRef> selection = m_doc->selection();
    const int currentBand = m_doc->currentBand();
    // Keeps clear() and the setSelected calls below from sending selectionChanged back to the
    // document.
    const QSignalBlocker block(this);
    clear();
    m_items.clear();
    m_bandItems.clear();
    m_bandRects.clear();

    const QSizeF paper = tpl.page.sizeMm();
    const QRectF printable = tpl.page.printableMm();
    // Bands are stacked down the printable area: each strip starts CaptionMm below its band's top,
    // and the next band begins GapMm below the strip.
    double y = printable.top();
    for (const Band& b : tpl.bands) {
        const QRectF strip(printable.left(), y + DesignerScene::CaptionMm, printable.width(), b.heightMm);
        m_bandRects.append(strip);
        y = strip.bottom() + DesignerScene::GapMm;
    }
    // When the bands do not fit on the paper, the page grows so the last one plus the bottom
    // margin fits.
    const double pageHeight = qMax(paper.height(), y + tpl.page.marginsMm.bottom());
    // The outlined printable area stretches down to the grown page's height minus the bottom
    // margin.
    addItem(new PageItem(QSizeF(paper.width(), pageHeight), QRectF(printable.topLeft(),
                         QSizeF(printable.width(), pageHeight - printable.top() - tpl.page.marginsMm.bottom()))));

    for (int b = 0; b < tpl.bands.size(); ++b) {
        auto* bandItem = new BandItem(this, b, tpl.bands[b], m_bandRects[b], b == currentBand);
        addItem(bandItem);
        m_bandItems.append(bandItem);
        for (int o = 0; o < tpl.bands[b].objects.size(); ++o) {
            auto* item = new ObjectItem(this, {b, o}, tpl.bands[b].objects[o], m_bandRects[b].topLeft());
            addItem(item);
            m_items.append(item);
            // The document's selection is restored on the new items while signals are still
            // blocked.
            if (selection.contains(ObjectRef{b, o}))
                item->setSelected(true);
        }
    }
    // A 10 mm grey margin around the page.
    setSceneRect(QRectF(-10, -10, paper.width() + 20, pageHeight + 20));
}

QVector<ObjectRef> DesignerScene::selectedRefs() const
{
    QVector<ObjectRef> refs;
    for (ObjectItem* item : m_items)      // in template order, whatever the order of clicks
        if (item->isSelected())
            refs.append(item->ref());
    return refs;
}

void DesignerScene::setCurrentBand(int band)
{
    // Exactly one band item highlighted, or none for -1.
    for (int b = 0; b < m_bandItems.size(); ++b)
        m_bandItems[b]->setCurrent(b == band);
}

QGraphicsItem* DesignerScene::itemFor(const ObjectRef& ref) const
{
    // A linear search over the items in template order.
    for (ObjectItem* item : m_items)
        if (item->ref() == ref)
            return item;
    return nullptr;
}

int DesignerScene::bandAt(double yMm) const
{
    for (int b = 0; b < m_bandRects.size(); ++b) {
        const QRectF& r = m_bandRects[b];
        // A band's area runs from its caption's top to the end of its gap, so consecutive areas
        // meet; above the first band or past the last gap the result is -1.
        if (yMm >= r.top() - DesignerScene::CaptionMm && yMm < r.bottom() + DesignerScene::GapMm)
            return b;
    }
    return -1;
}

QRectF DesignerScene::bandRect(int band) const
{
    // An index out of range gives an empty rectangle.
    return band >= 0 && band < m_bandRects.size() ? m_bandRects[band] : QRectF();
}

// ---------------------------------------------------------------------------------------------

DesignerView::DesignerView(DesignerScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{
    setDragMode(RubberBandDrag);
    // Rubber-band selection tests item shapes, so the wide stroke around a line counts.
    setRubberBandSelectionMode(Qt::IntersectsItemShape);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Mouse tracking makes mouseMoveEvent, and cursorMoved, fire without a button down.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setViewportUpdateMode(FullViewportUpdate);
}

void DesignerView::applyZoom(double zoom)
{
    m_zoom = zoom;
    // At 96 logical dpi and zoom 1 this is about 3.78 device pixels per millimetre.
    const double k = logicalDpiX() / 25.4 * zoom;
    setTransform(QTransform::fromScale(k, k));
}

void DesignerView::keyPressEvent(QKeyEvent* e)
{
    // These shortcuts go straight to the document instead of the scene.
    if (e->matches(QKeySequence::SelectAll)) {
        document()->selectAllInBand();
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        document()->copySelection();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        document()->paste();
        return;
    }
    double dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Delete:
        document()->removeSelection();
        return;
    default:
        QGraphicsView::keyPressEvent(e);
        return;
    }
    // With nothing selected, arrow keys fall through to the base view, which scrolls.
    if (document()->selection().isEmpty()) {
        QGraphicsView::keyPressEvent(e);   // scrolls
        return;
    }
    // Ctrl nudges by 0.1 mm, otherwise by one grid step; Shift resizes instead of moving. With a 5
    // mm grid, Shift+Right widens the selection by 5 mm.
    const double step = (e->modifiers() & Qt::ControlModifier) ? 0.1 : document()->gridMm();
    if (e->modifiers() & Qt::ShiftModifier)
        document()->resizeSelection(dx * step, dy * step);
    else
        document()->moveSelection(dx * step, dy * step);
}

void DesignerView::mousePressEvent(QMouseEvent* e)
{
    // The base class goes first, so the scene items handle the press and the selection before the
    // current band is set.
    QGraphicsView::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF at = mapToScene(e->position().toPoint());
    bool onObject = false;
    // Any object under the pointer counts, at any depth.
    for (QGraphicsItem* it : items(e->position().toPoint()))
        if (it->type() == ObjectKind)
            onObject = true;
    if (!onObject)
        document()->setCurrentBand(designerScene()->bandAt(at.y()));
}

namespace {
QString droppedExpression(const QMimeData* mime)
{
    // Empty when there is no mime data, no expression format or an empty payload, and each of
    // these refuses the drag.
    return mime && mime->hasFormat(DesignerView::ExpressionMime)
               ? QString::fromUtf8(mime->data(DesignerView::ExpressionMime))
               : QString();
}
} // namespace

void DesignerView::dragEnterEvent(QDragEnterEvent* e)
{
    if (!droppedExpression(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void DesignerView::dragMoveEvent(QDragMoveEvent* e)
{
    const QPointF at = mapToScene(e->position().toPoint());
    // A drop is offered only over a band's area.
    if (!droppedExpression(e->mimeData()).isEmpty() && designerScene()->bandAt(at.y()) >= 0)
        e->acceptProposedAction();
    else
        e->ignore();
}

void DesignerView::dropEvent(QDropEvent* e)
{
    const QString expr = droppedExpression(e->mimeData());
    if (expr.isEmpty())
        return;
    e->acceptProposedAction();
    // The drop point is sent in scene millimetres; placing the expression is left to the receiver.
    emit expressionDropped(expr, mapToScene(e->position().toPoint()));
}

void DesignerView::mouseMoveEvent(QMouseEvent* e)
{
    // Reports the pointer's scene position in millimetres.
    emit cursorMoved(mapToScene(e->position().toPoint()));
    QGraphicsView::mouseMoveEvent(e);
}

void DesignerView::wheelEvent(QWheelEvent* e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // One wheel step scales zoom by 1.25 or 0.8 within 0.25 to 4; it is only requested here,
        // and m_zoom changes when applyZoom is called.
        const double z = m_zoom * (e->angleDelta().y() > 0 ? 1.25 : 0.8);
        emit zoomRequested(qBound(0.25, z, 4.0));
        e->accept();
        return;
    }
    QGraphicsView::wheelEvent(e);
}

bool DesignerView::focusNextPrevChild(bool next)
{
    // Tab walks the objects of the current band (or of the first band), as an operator without
    // a mouse needs; it leaves the page only when the template has no objects.
    DesignerDocument* doc = document();
    const ReportTemplate& tpl = doc->reportTemplate();
    int band = doc->currentBand();
    if (band < 0 && !tpl.bands.isEmpty())
        band = 0;
    if (band < 0 || tpl.bands[band].objects.isEmpty())
        return QGraphicsView::focusNextPrevChild(next);
    const int n = int(tpl.bands[band].objects.size());
    const QVector<ObjectRef> sel = doc->selection();
    // With 3 objects and no selection in the band, forward starts from -1 and lands on 0, backward
    // from 3 and lands on 2; from 2 forward the modulo wraps to 0.
    int cur = (!sel.isEmpty() && sel.first().band == band) ? sel.first().object : (next ? -1 : n);
    cur = (cur + (next ? 1 : -1) + n) % n;
    doc->select({ObjectRef{band, cur}});
    return true;
}

} // namespace report
