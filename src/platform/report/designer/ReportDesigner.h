#pragma once
// The report designer: a modal dialog that edits a report template in place. The page is drawn
// to scale with its bands stacked from the top margin; text objects and lines are moved and
// resized with the mouse (snapped to a millimetre grid) or the arrow keys; a property panel edits
// the page, the current band and the selected objects; the data sources' fields and the
// variables given to the designer are offered for insertion. The dialog holds the views and the
// actions; what is edited, selected and undone lives in its DesignerDocument.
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
#include "DesignerDocument.h"

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;

namespace report {

class DesignerScene;
class DesignerView;
class DesignerProperties;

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
    QString reportFolder() const { return m_folder; }
    // Shows the template prepared over the sources and variables; by default the report preview
    // window (ReportPreview.h).
    using PreviewHandler = std::function<void(const ReportTemplate&, const DataSources&,
                                              const QVector<Variable>&, QWidget* parent)>;
    void setPreviewHandler(PreviewHandler handler);

    DesignerDocument* document() const { return m_doc; }
    // The document's, at hand for the windows that open the designer.
    ReportTemplate& reportTemplate() { return m_doc->reportTemplate(); }
    QUndoStack* undoStack() const { return m_doc->undoStack(); }
    QStringList sourceNames() const { return m_doc->sourceNames(); }
    bool prepareReport(PreparedReport* out, QString* error) const { return m_doc->prepareReport(out, error); }

    double zoom() const;
    void setZoom(double zoom);
    void fitWidth();                                     // the page's width fills the view
    DesignerView* view() const { return m_view; }
    DesignerScene* scene() const { return m_scene; }
    DesignerProperties* properties() const { return m_props; }
    QTreeWidget* fieldTree() const { return m_fields; }
    QAction* action(const QString& objectName) const;   // "actUndo", "actAddText", ...

    // Opens a template file into the document, fitting the new paper when the view fits.
    bool openFile(const QString& fileName, QString* error);
    // Puts "[expression]" into the selected text object (at the text editor's cursor), or as a
    // new text object in the current band when no text object is selected; one undo step.
    void insertExpression(const QString& expression);
    // A field or variable dragged from the list onto the page: into the text object under the
    // point, or as a new text object there (snapped to the grid).
    void dropExpression(const QString& expression, const QPointF& sceneMm);
    void editSelectedText();                             // focus on the panel's text editor

public slots:
    void newReport();
    void open();
    bool save();
    bool saveAs();
    void preview();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildActions();
    void fillFieldTree();
    void fieldActivated(QTreeWidgetItem* item);
    void refresh();
    void updateActions();
    void updateTitle();
    bool maybeSave();
    bool checkBandForObjects();   // text and lines need a band: tells the operator when there is none

    DesignerDocument* m_doc = nullptr;
    QString m_folder;
    PreviewHandler m_preview;
    bool m_fitted = false;

    DesignerScene* m_scene = nullptr;
    DesignerView* m_view = nullptr;
    DesignerProperties* m_props = nullptr;
    QTreeWidget* m_fields = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace report
