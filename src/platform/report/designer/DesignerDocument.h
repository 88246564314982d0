#pragma once
// What the report designer edits: the template, the selection and the current band, the
// designer's own clipboard, and the undo history. The scene, the property panel and the dialog
// all read from here and change the template only through these operations; each operation is
// one step on the QUndoStack, a snapshot of the template and the selection before and after, so
// undo restores exactly what was there. Knows no widgets: the views follow its signals.
//
//   report::DesignerDocument doc(tpl);
//   doc.setCurrentBand(doc.addBand(report::Band::MasterData));
//   doc.addText();                       // selected; moveSelection(), editObjects() act on it
//   doc.undoStack()->undo();
#include "platform/report/engine/ReportEngine.h"

#include <QObject>
#include <functional>

class QUndoStack;

namespace report {

// An object of the template (object >= 0) or a band as a whole (object == -1).
struct ObjectRef {
    int band = -1;
    int object = -1;
    bool operator==(const ObjectRef&) const = default;
};

// An object put down at a new rectangle (mm, relative to the band it lands in).
struct Placement {
    ObjectRef from;
    int band = -1;
    QRectF rectMm;
};

class DesignerDocument : public QObject {
    Q_OBJECT
public:
    // Edits tpl in place; it must outlive the document.
    explicit DesignerDocument(ReportTemplate& tpl, QObject* parent = nullptr);
    ~DesignerDocument() override;

    ReportTemplate& reportTemplate() { return m_tpl; }
    const ReportTemplate& reportTemplate() const { return m_tpl; }
    QUndoStack* undoStack() const { return m_undo; }

    // The sources whose fields the template may use and the preview reads (not owned; keep them
    // alive while the document is edited). Variables: names offered, values for the preview.
    void setDataSources(const DataSources* sources);
    const DataSources* dataSources() const { return m_sources; }
    QStringList sourceNames() const;
    void setVariables(const QVector<Variable>& variables);
    const QVector<Variable>& variables() const { return m_variables; }
    // The variables offered, then those the template declares besides, without repeats.
    QStringList variableNames() const;

    double gridMm() const { return m_gridMm; }
    void setGridMm(double mm);

    QVector<ObjectRef> selection() const { return m_selection; }
    void select(const QVector<ObjectRef>& refs);
    int currentBand() const { return m_currentBand; }
    void setCurrentBand(int band);
    // Where a new text or line goes: the current band, else the first; -1 with no bands.
    int insertionBand() const;
    const ReportObject* object(const ObjectRef& ref) const;

    // Editing operations; each is one step on the undo stack.
    int addBand(Band::Type type);                        // returns the new band's index
    void removeBand(int band);
    ObjectRef addObject(int band, ReportObject object);  // named Memo<N>/Line<N> when unnamed
    ObjectRef addText();                                 // in insertionBand(), at a free place
    ObjectRef addLine();
    void removeSelection();
    void moveSelection(double dxMm, double dyMm);        // keyboard moves merge into one step
    void resizeSelection(double dwMm, double dhMm);
    // Puts objects down at new rectangles (mouse moves and resizes), into other bands where
    // the placement says so.
    void placeObjects(const QVector<Placement>& placements, const QString& what);
    void setBandHeight(int band, double heightMm);
    // Property changes: applied to every selected object. mergeKey: consecutive changes with the
    // same key make one step.
    void editObjects(const QString& what, const std::function<void(ReportObject&)>& change,
                     const QString& mergeKey = {});
    void editBand(const QString& what, const std::function<void(Band&)>& change);
    void editReport(const QString& what, const std::function<void(ReportTemplate&)>& change);
    // An offered variable the template does not declare yet is declared (empty): the report's
    // caller fills it.
    void declareVariable(const QString& name);
    void selectAllInBand();                              // every object of the current band
    void copySelection();                                // kept for paste within this document
    void paste();                                        // into the current band, renamed

    // Files. Open and clear replace the template and start a fresh undo history.
    QString fileName() const { return m_fileName; }
    bool isModified() const;
    bool openFile(const QString& fileName, QString* error);
    bool saveFile(const QString& fileName, QString* error);
    void clear();
    bool prepareReport(PreparedReport* out, QString* error) const;

signals:
    void changed();             // the template was replaced: every step, undo, redo, open
    void selectionChanged();    // select() and the current band with it
    void currentBandChanged();
    void sourcesChanged();      // data sources or variables given
    void fileNameChanged();

private:
    friend class SnapshotCommand;
    void push(const QString& what, const ReportTemplate& after, const QVector<ObjectRef>& selAfter,
              int mergeId = -1, const QString& mergeKey = {});
    void restore(const ReportTemplate& tpl, const QVector<ObjectRef>& selection);
    static QString uniqueName(const ReportTemplate& tpl, const QString& prefix);   // "Memo4"...
    static QVector<ObjectRef> validSelection(const ReportTemplate& tpl, QVector<ObjectRef> refs);

    ReportTemplate& m_tpl;
    const DataSources* m_sources = nullptr;
    QVector<Variable> m_variables;
    QString m_fileName;
    double m_gridMm = 1.0;
    QVector<ObjectRef> m_selection;
    QVector<ReportObject> m_clipboard;
    int m_clipboardBand = -1;
    int m_currentBand = -1;
    QUndoStack* m_undo = nullptr;
};

// The Russian name of a band type as the designer shows it ("Заголовок отчёта", "Данные", ...).
QString bandTypeCaption(Band::Type type);

} // namespace report
