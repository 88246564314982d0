#pragma once
// The designer's drawing: a graphics scene in millimetres over the template being edited. The
// paper with its margins, each band as a captioned strip of its height, each object drawn by the
// same page painter the preview and the printer use. Items change nothing themselves: a finished
// drag is handed to the document, which records it as one undoable step; the scene rebuilds itself
// whenever the document changes.
#include "DesignerDocument.h"

#include <QGraphicsScene>
#include <QGraphicsView>

namespace report {

class ObjectItem;
class BandItem;

class DesignerScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit DesignerScene(DesignerDocument* document, QObject* parent = nullptr);
    ~DesignerScene() override;

    static constexpr double CaptionMm = 4.5;             // the strip naming a band above it
    static constexpr double GapMm = 1.5;                 // between a band and the next caption

    // Recreates every item from the document; its selection is selected afterwards.
    void rebuild();
    QVector<ObjectRef> selectedRefs() const;
    QGraphicsItem* itemFor(const ObjectRef& ref) const;
    void setCurrentBand(int band);        // highlights its caption
    // The band whose strip holds scene y (captions included), or -1.
    int bandAt(double yMm) const;
    QRectF bandRect(int band) const;      // the band's own strip, scene mm

    DesignerDocument* document() const { return m_doc; }
    bool snapping() const { return m_snap; }
    void setSnapping(bool on) { m_snap = on; }
    double snap(double mm) const;
    // Objects dragged to new rectangles in scene mm: each lands in the band under its top-left
    // corner, or stays in its own; one step in the document.
    void placeObjects(const QVector<ObjectRef>& refs, const QVector<QRectF>& sceneRects,
                      const QString& what);

signals:
    void textEditRequested();              // a double click on a text object

private:
    void selectionPicked();
    void showSelection();

    DesignerDocument* m_doc;
    bool m_picking = false;
    QVector<QRectF> m_bandRects;
    QVector<ObjectItem*> m_items;
    QVector<BandItem*> m_bandItems;
    bool m_snap = true;
};

class DesignerView : public QGraphicsView {
    Q_OBJECT
public:
    explicit DesignerView(DesignerScene* scene, QWidget* parent = nullptr);
    void applyZoom(double zoom);           // 1.0: true size on this screen
    double zoom() const { return m_zoom; }
    // What a field or variable dragged from the designer's list carries: its expression.
    static inline const QString ExpressionMime = QStringLiteral("application/x-vz-report-expression");

signals:
    void cursorMoved(QPointF sceneMm);
    void zoomRequested(double zoom);       // Ctrl+wheel
    void expressionDropped(const QString& expression, QPointF sceneMm);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    DesignerScene* designerScene() const { return static_cast<DesignerScene*>(scene()); }
    DesignerDocument* document() const { return designerScene()->document(); }

    double m_zoom = 1.0;
};

} // namespace report
