#pragma once
// The designer's drawing: a graphics scene in millimetres over the template being edited. The
// paper with its margins, each band as a captioned strip of its height, each object drawn by the
// same page painter the preview and the printer use. Items change nothing themselves: a finished
// drag is handed to the designer, which records it as one undoable step and rebuilds the scene.
#include "ReportDesigner.h"

#include <QGraphicsScene>
#include <QGraphicsView>

namespace report {

class ObjectItem;
class BandItem;

class DesignerScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit DesignerScene(ReportDesigner* designer);

    // Recreates every item from the template; `selection` is selected afterwards.
    void rebuild(const ReportTemplate& tpl, const QVector<ObjectRef>& selection, int currentBand);
    QVector<ObjectRef> selectedRefs() const;
    QGraphicsItem* itemFor(const ObjectRef& ref) const;
    void setCurrentBand(int band);        // highlights its caption
    // The band whose strip holds scene y (captions included), or -1.
    int bandAt(double yMm) const;
    QRectF bandRect(int band) const;      // the band's own strip, scene mm

    ReportDesigner* designer() const { return m_designer; }
    bool snapping() const { return m_snap; }
    void setSnapping(bool on) { m_snap = on; }
    double snap(double mm) const;

private:
    ReportDesigner* m_designer;
    QVector<QRectF> m_bandRects;
    QVector<ObjectItem*> m_items;
    QVector<BandItem*> m_bandItems;
    bool m_snap = true;
};

class DesignerView : public QGraphicsView {
    Q_OBJECT
public:
    DesignerView(DesignerScene* scene, ReportDesigner* designer, QWidget* parent = nullptr);
    void applyZoom(double zoom);           // 1.0: true size on this screen

signals:
    void cursorMoved(QPointF sceneMm);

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
    ReportDesigner* m_designer;
};

} // namespace report
