#pragma once
// The report preview: prepares a template over its data sources on a worker thread (a progress
// bar and "Отменить" while it runs, the window stays responsive), then shows the pages with zoom,
// page navigation and text search, and prints (the platform's print dialog), sets up the page
// (and prepares again), exports through the exporter registry, and saves and loads prepared
// reports.
//
//   report::ReportPreview preview(this);
//   preview.setTemplate(tpl, sources);   // sources are copied here; the datasets may change after
//   preview.exec();                      // preparing starts when the window is shown
#include "platform/report/engine/ReportEngine.h"
#include "platform/report/model/PreparedReport.h"

#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QThread;
class QTimer;
class QToolBar;

namespace report {

class PageView;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);
    ~ReportPreview() override;

    // What to prepare. The sources are copied into memory at once.
    void setTemplate(const ReportTemplate& tpl, const DataSources& sources,
                     const QVector<Variable>& variables = {});
    // The report's title, which its exports carry (document properties, the page title) and
    // the window shows; "Отчёт" unless set. Takes effect at the next preparing.
    void setReportTitle(const QString& title);

    // Shows a report prepared elsewhere (page setup then needs the template: unavailable).
    void setPreparedReport(const PreparedReport& report);
    const PreparedReport& preparedReport() const { return m_report; }

    void startPreparing();             // done by showEvent when a template is set and not prepared
    bool isPreparing() const;
    void cancelPreparing();
    bool waitForPrepared(int msec);    // for callers without an event loop to spare (tests)

    // Operator messages; by default a critical message box with the application's name.
    void setErrorHandler(std::function<void(const QString&)> handler) { m_showError = std::move(handler); }

    // The commands behind the tool bar, for callers and tests that skip the file dialogs.
    bool exportTo(const QString& format, const QString& fileName);
    bool saveTo(const QString& fileName);
    bool loadFrom(const QString& fileName);
    bool findNext(const QString& text); // from after the last hit; false when nowhere
    bool applyPageSetup(const PageSetup& page);  // re-prepares with the new paper and margins
    void printTo(QPrinter& printer);    // every page in the printer's range, with progress

    PageView* pageView() const { return m_view; }
    QAction* printAction() const { return m_actPrint; }
    QMenu* exportMenu() const { return m_exportMenu; }

    void reject() override;            // stops preparing, closes

signals:
    void prepared(bool ok);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct Job;
    void buildUi();
    void preparingFinished();
    void updateProgress();
    void updateState();
    void pageChanged(int page);
    void zoomChosen(int index);
    void print();
    void pageSetup();
    void exportChosen(const QString& format);
    void save();
    void open();
    void error(const QString& text);

    ReportTemplate m_tpl;
    QString m_title = QStringLiteral("Отчёт");
    std::vector<std::pair<QString, MemorySource>> m_sources;
    QVector<Variable> m_variables;
    bool m_haveTemplate = false;
    bool m_preparedOnce = false;
    PreparedReport m_report;
    std::shared_ptr<Job> m_job;
    QThread* m_thread = nullptr;
    QTimer* m_progressTimer;
    QPrinter m_printer;
    std::function<void(const QString&)> m_showError;

    // find position: page, band, text
    int m_findPage = 0, m_findBand = 0, m_findText = -1;
    QString m_findWhat;

    PageView* m_view;
    QToolBar* m_toolBar;
    QAction *m_actPrint, *m_actOpen, *m_actSave, *m_actExport, *m_actPageSetup;
    QAction *m_actFirst, *m_actPrev, *m_actNext, *m_actLast, *m_actFind;
    QMenu* m_exportMenu;
    QComboBox* m_zoom;
    QSpinBox* m_page;
    QLabel* m_pageCount;
    QLineEdit* m_findEdit;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
};

} // namespace report
