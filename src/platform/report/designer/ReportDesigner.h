#pragma once
// The report designer: a modal dialog that edits a report template in place. The page is drawn
// to scale with its bands stacked from the top margin; text objects and lines are moved and
// resized with the mouse (snapped to a millimetre grid) or the arrow keys; a property panel edits
// the page, the current band and the selected objects; the data sources' fields and the
// variables given to the designer are offered for insertion. Every change goes through a
// QUndoStack as a snapshot of the template, so undo restores exactly what was there.
//
//   report::ReportDesigner designer(dm->frxReport, this);
//   designer.setDataSources(&sources);      // fields to offer, rows for the preview
//   designer.setVariables(vars);            // names to offer, values for the preview
//   designer.setReportFolder(dir);          // where open and save start
//   designer.exec();
//
// Keys on the page: arrows move the selection by one grid step, Ctrl+arrows by 0.1 mm;
// Shift+arrows resize by one grid step, Ctrl+Shift+arrows by 0.1 mm; Delete removes the
// selected objects; Tab and Shift+Tab walk the objects of the current band; Ctrl+A selects
// them all; Ctrl+C and Ctrl+V copy and paste objects. Alt while dragging turns snapping off.
#include "platform/report/engine/ReportEngine.h"

#include <QDialog>
#include <functional>

class QAction;
class QGraphicsView;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;

namespace report {

class DesignerScene;
class DesignerView;
class DesignerProperties;

// An object of the template (object >= 0) or a band as a whole (object == -1).
struct ObjectRef {
    int band = -1;
    int object = -1;
    bool operator==(const ObjectRef&) const = default;
};

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(ReportTemplate& tpl, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // The sources whose fields are offered and which the preview reads (not owned; keep them
    // alive while the designer runs). Variables: names offered, values used by the preview.
    void setDataSources(const DataSources* sources);
    void setVariables(const QVector<Variable>& variables);
    void setReportFolder(const QString& folder);
    // Shows the template prepared over the sources and variables; by default the report preview
    // window (ReportPreview.h).
    using PreviewHandler = std::function<void(const ReportTemplate&, const DataSources&,
                                              const QVector<Variable>&, QWidget* parent)>;
    void setPreviewHandler(PreviewHandler handler);

    ReportTemplate& reportTemplate() { return m_tpl; }
    QUndoStack* undoStack() const { return m_undo; }
    QString fileName() const { return m_fileName; }
    QString reportFolder() const { return m_folder; }
    double gridMm() const { return m_gridMm; }
    void setGridMm(double mm);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void fitWidth();                                     // the page's width fills the view
    DesignerView* view() const { return m_view; }
    DesignerScene* scene() const { return m_scene; }
    DesignerProperties* properties() const { return m_props; }
    QTreeWidget* fieldTree() const { return m_fields; }
    QAction* action(const QString& objectName) const;   // "actUndo", "actAddText", ...
    QStringList sourceNames() const;                     // the data sources given

    // Editing operations; each is one step on the undo stack.
    int addBand(Band::Type type);                        // returns the new band's index
    void removeBand(int band);
    ObjectRef addObject(int band, ReportObject object);  // named Memo<N>/Line<N> when unnamed
    ObjectRef addText();                                 // in the current band, at a free place
    ObjectRef addLine();
    void removeSelection();
    void moveSelection(double dxMm, double dyMm);        // keyboard moves merge into one step
    void resizeSelection(double dwMm, double dhMm);
    // Places objects at new rectangles in scene millimetres (mouse moves and resizes): each lands
    // in the band under its top-left corner, or stays in its own.
    void placeObjects(const QVector<ObjectRef>& refs, const QVector<QRectF>& sceneRects,
                      const QString& what);
    void setBandHeight(int band, double heightMm);
    // Property changes: applied to every selected object for which `applies` holds (texts only
    // for text properties). mergeKey: consecutive changes with the same key make one step.
    void editObjects(const QString& what, const std::function<void(ReportObject&)>& change,
                     const QString& mergeKey = {});
    void editBand(const QString& what, const std::function<void(Band&)>& change);
    void editReport(const QString& what, const std::function<void(ReportTemplate&)>& change);
    // Puts "[expression]" into the selected text object (at the text editor's cursor when it has
    // focus, else at the end); with no text object selected, a new one holds it in the current band.
    void insertExpression(const QString& expression);
    // A field or variable dragged from the list onto the page: into the text object under the
    // point, or as a new text object there (snapped to the grid).
    void dropExpression(const QString& expression, const QPointF& sceneMm);
    void editSelectedText();                             // focus on the panel's text editor
    void selectAllInBand();                              // every object of the current band
    void copySelection();                                // kept for paste within this designer
    void paste();                                        // into the current band, renamed
    static inline const QString ExpressionMime = QStringLiteral("application/x-vz-report-expression");

    QVector<ObjectRef> selection() const { return m_selection; }
    void select(const QVector<ObjectRef>& refs);
    int currentBand() const { return m_currentBand; }
    void setCurrentBand(int band);
    const ReportObject* object(const ObjectRef& ref) const;

    // Files. Open replaces the template and starts a fresh undo history.
    bool openFile(const QString& fileName, QString* error);
    bool saveFile(const QString& fileName, QString* error);
    bool prepareReport(PreparedReport* out, QString* error) const;
    bool isModified() const;

    // Scene geometry: where band `band` starts (its top edge, below its caption), in scene mm.
    QRectF bandSceneRect(int band) const;
    static constexpr double CaptionMm = 4.5;             // the strip naming a band above it
    static constexpr double GapMm = 1.5;                 // between a band and the next caption

public slots:
    void newReport();
    void open();
    bool save();
    bool saveAs();
    void preview();

signals:
    void changed();                                      // after every change, undo and redo

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class SnapshotCommand;
    void push(const QString& what, const ReportTemplate& after, const QVector<ObjectRef>& selAfter,
              int mergeId = -1, const QString& mergeKey = {});
    void restore(const ReportTemplate& tpl, const QVector<ObjectRef>& selection);
    void refresh();
    void buildActions();
    void fillFieldTree();
    void fieldActivated(QTreeWidgetItem* item);
    void sceneSelectionChanged();
    void updateTitle();
    bool maybeSave();
    QString uniqueName(const QString& prefix) const;
    static QString uniqueName(const ReportTemplate& tpl, const QString& prefix);   // "Memo4"...
    QVector<ObjectRef> validSelection(const ReportTemplate& tpl, QVector<ObjectRef> refs) const;

    ReportTemplate& m_tpl;
    const DataSources* m_sources = nullptr;
    QVector<Variable> m_variables;
    QString m_folder;
    QString m_fileName;
    PreviewHandler m_preview;
    double m_gridMm = 1.0;
    double m_zoom = 1.0;
    QVector<ObjectRef> m_selection;
    QVector<ReportObject> m_clipboard;
    int m_clipboardBand = -1;
    int m_currentBand = -1;
    bool m_fitted = false;

    QUndoStack* m_undo = nullptr;
    DesignerScene* m_scene = nullptr;
    DesignerView* m_view = nullptr;
    DesignerProperties* m_props = nullptr;
    QTreeWidget* m_fields = nullptr;
    QLabel* m_status = nullptr;
};

// The Russian name of a band type as the designer shows it ("Заголовок отчёта", "Данные", ...).
QString bandTypeCaption(Band::Type type);

} // namespace report
