/*
 * Runs report preparation on a worker thread and shows the result in a PageView, with printing,
 * export, saving and opening prepared reports, page setup and text search. setTemplate stores
 * copies of the template, data and variables; the first show or a page setup change calls
 * startPreparing, which copies them into a shared Job that the worker fills while a timer polls
 * its atomic counters. preparingFinished collects the Job and moves its result into m_report, the
 * one PreparedReport the view points at. A non-null m_thread means busy, which updateState uses to
 * enable actions. Loading a prepared file replaces m_report directly and clears m_haveTemplate,
 * which disables page setup and re-preparing.
 */
#include "ReportPreview.h"

#include "PageView.h"
#include "platform/report/engine/PagePainter.h"
#include "platform/report/export/ExporterRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QThread>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>

namespace report {

namespace {

// A function-local static, created on first use and shared by every preview window in the process.
QString& lastFolder()
{
    static QString folder = QDir::homePath();   // the folder of the last export, save or load
    return folder;
}

const QString kPreparedFilter = QStringLiteral("Подготовленный отчёт (*.vzp)");

} // namespace

// One run of preparing, shared with the worker thread; outlives the window if it must.
struct ReportPreview::Job {
    ReportTemplate tpl;
    // The sources are MemorySource copies, so the worker reads its own data rather than the
    // caller's sources.
    std::vector<std::pair<QString, MemorySource>> sources;
    QVector<Variable> variables;
    // Set by the GUI thread and read in the progress callback, whose false return stops prepare.
    std::atomic<bool> cancel{false};
    // pages and pass are written by the worker and polled by updateProgress, hence atomic.
    std::atomic<int> pages{0};
    std::atomic<int> pass{1};
    // ok, error and result are written by the worker and read only in preparingFinished, after the
    // thread has been waited for.
    bool ok = false;
    QString error;
    PreparedReport result;
};

ReportPreview::ReportPreview(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    // Qt::Window makes the dialog a top-level window with minimise and maximise buttons.
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Wide enough for the whole tool bar, never larger than the screen it opens on.
    QSize size(1240, 860);
    if (const QScreen* where = screen())
        size = size.boundedTo(where->availableGeometry().size() * 0.95);
    resize(size);
    // Full-page mode puts the painter's origin at the paper's corner instead of the printable
    // area's.
    m_printer.setFullPage(true);
    // Errors go through m_showError; error() does nothing when it is empty.
    m_showError = [this](const QString& text) {
        QMessageBox::critical(this, QApplication::applicationName(), text);
    };
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &ReportPreview::updateProgress);
    buildUi();
    updateState();
}

ReportPreview::~ReportPreview()
{
    // A running worker is flagged to stop and waited for, so its QThread is never destroyed while
    // it runs.
    if (m_thread) {
        m_job->cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void ReportPreview::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(m_toolBar);
    m_view = new PageView(this);
    layout->addWidget(m_view, 1);

    auto* statusBar = new QWidget(this);
    auto* sl = new QHBoxLayout(statusBar);
    sl->setContentsMargins(6, 2, 6, 2);
    m_status = new QLabel(statusBar);
    m_progress = new QProgressBar(statusBar);
    m_progress->setMaximumWidth(260);
    // A 0–0 range shows a busy bar with no percentage.
    m_progress->setRange(0, 0);
    m_cancel = new QPushButton(QStringLiteral("Отменить"), statusBar);
    m_cancel->setAutoDefault(false);   // Enter in the find box must not cancel preparing
    connect(m_cancel, &QPushButton::clicked, this, &ReportPreview::cancelPreparing);
    sl->addWidget(m_status, 1);
    sl->addWidget(m_progress);
    sl->addWidget(m_cancel);
    layout->addWidget(statusBar);

    QStyle* st = style();
    m_actPrint = m_toolBar->addAction(st->standardIcon(QStyle::SP_FileDialogDetailedView),
                                      QStringLiteral("Печать"), this, &ReportPreview::print);
    m_actPrint->setShortcut(QKeySequence::Print);
    m_actOpen = m_toolBar->addAction(st->standardIcon(QStyle::SP_DialogOpenButton),
                                     QStringLiteral("Открыть"), this, &ReportPreview::open);
    m_actOpen->setShortcut(QKeySequence::Open);
    m_actSave = m_toolBar->addAction(st->standardIcon(QStyle::SP_DialogSaveButton),
                                     QStringLiteral("Сохранить"), this, &ReportPreview::save);
    m_actSave->setShortcut(QKeySequence::Save);

    m_exportMenu = new QMenu(this);
    // One menu entry per registered exporter; the format captured by value picks the exporter when
    // the entry is chosen.
    for (const auto& e : ExporterRegistry::standard().exporters()) {
        const QString format = e->format();
        m_exportMenu->addAction(e->description() + QStringLiteral("…"), this,
                                [this, format] { exportChosen(format); });
    }
    m_actExport = m_toolBar->addAction(st->standardIcon(QStyle::SP_DriveFDIcon), QStringLiteral("Экспорт"));
    m_actExport->setMenu(m_exportMenu);
    // InstantPopup opens the menu on a click, since the action has no slot of its own.
    if (auto* b = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_actExport)))
        b->setPopupMode(QToolButton::InstantPopup);
    m_actPageSetup = m_toolBar->addAction(st->standardIcon(QStyle::SP_FileDialogListView),
                                          QStringLiteral("Параметры страницы"), this, &ReportPreview::pageSetup);
    m_toolBar->addSeparator();

    m_zoom = new QComboBox(this);
    // Negative data marks the two fit modes; zoomChosen tells them from the percentages.
    m_zoom->addItem(QStringLiteral("По ширине"), -1.0);
    m_zoom->addItem(QStringLiteral("Страница целиком"), -2.0);
    for (int pct : {50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(pct), pct / 100.0);
    m_zoom->setToolTip(QStringLiteral("Масштаб"));
    connect(m_zoom, &QComboBox::activated, this, &ReportPreview::zoomChosen);
    m_toolBar->addWidget(m_zoom);
    auto* zoomIn = new QAction(this);
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    connect(zoomIn, &QAction::triggered, this, [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    auto* zoomOut = new QAction(this);
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(zoomOut, &QAction::triggered, this, [this] { m_view->setZoom(m_view->zoom() * 0.8); });
    // Added to the dialog, not the tool bar, so the shortcuts work though the actions have no
    // buttons.
    addAction(zoomIn);
    addAction(zoomOut);
    m_toolBar->addSeparator();

    m_findEdit = new QLineEdit(this);
    m_findEdit->setPlaceholderText(QStringLiteral("Найти текст"));
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->setMaximumWidth(200);
    // Repeated Enter moves to the next hit, because findNext keeps its position while the text is
    // unchanged.
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { findNext(m_findEdit->text()); });
    m_toolBar->addWidget(m_findEdit);
    m_actFind = m_toolBar->addAction(st->standardIcon(QStyle::SP_FileDialogContentsView),
                                     QStringLiteral("Найти"), this, [this] {
                                         if (m_findEdit->text().isEmpty())
                                             m_findEdit->setFocus();
                                         else
                                             findNext(m_findEdit->text());
                                     });
    m_actFind->setShortcuts({QKeySequence(Qt::Key_F3)});
    auto* focusFind = new QAction(this);
    focusFind->setShortcut(QKeySequence::Find);
    connect(focusFind, &QAction::triggered, this, [this] {
        m_findEdit->setFocus();
        m_findEdit->selectAll();
    });
    addAction(focusFind);
    m_toolBar->addSeparator();

    m_actFirst = m_toolBar->addAction(st->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("Первая"),
                                      this, [this] { m_view->showPage(0); });
    m_actPrev = m_toolBar->addAction(st->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Предыдущая"),
                                     this, [this] { m_view->showPage(m_view->currentPage() - 1); });
    m_page = new QSpinBox(this);
    m_page->setMinimum(1);
    // Without keyboard tracking, valueChanged comes only after Enter or focus loss, not on every
    // typed digit.
    m_page->setKeyboardTracking(false);
    connect(m_page, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != m_view->currentPage())
            m_view->showPage(v - 1);
    });
    m_toolBar->addWidget(m_page);
    m_pageCount = new QLabel(this);
    m_toolBar->addWidget(m_pageCount);
    m_actNext = m_toolBar->addAction(st->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Следующая"),
                                     this, [this] { m_view->showPage(m_view->currentPage() + 1); });
    m_actLast = m_toolBar->addAction(st->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("Последняя"),
                                     this, [this] { m_view->showPage(m_report.pageCount() - 1); });
    for (QAction* a : {m_actFirst, m_actPrev, m_actNext, m_actLast, m_actFind})
        if (auto* b = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->addSeparator();
    m_toolBar->addAction(QStringLiteral("Закрыть"), this, &QDialog::reject);

    connect(m_view, &PageView::currentPageChanged, this, &ReportPreview::pageChanged);
    connect(m_view, &PageView::zoomChanged, this, [this](double z) {
        const QSignalBlocker block(m_zoom);
        switch (m_view->zoomMode()) {
        case PageView::ZoomMode::FitWidth: m_zoom->setCurrentIndex(0); break;
        case PageView::ZoomMode::WholePage: m_zoom->setCurrentIndex(1); break;
        case PageView::ZoomMode::Percent: {
            // Rounding to two decimals lets 1.25 × 0.8 still match the 100% entry; a zoom such as
            // 1.25 matches none, so i is -1.
            const int i = m_zoom->findData(qRound(z * 100) / 100.0);
            m_zoom->setPlaceholderText(QStringLiteral("%1%").arg(qRound(z * 100)));
            m_zoom->setCurrentIndex(i);   // -1 shows the placeholder: a zoom not in the list
            break;
        }
        }
    });
    // The view keeps this pointer; m_report is only reassigned, never replaced, so it stays valid
    // for the dialog's life.
    m_view->setReport(&m_report);
    m_view->setFocus();
}

void ReportPreview::setReportTitle(const QString& title)
{
    m_title = title;
    setWindowTitle(title);
}

void ReportPreview::setTemplate(const ReportTemplate& tpl, const DataSources& sources,
                                const QVector<Variable>& variables)
{
    m_tpl = tpl;
    m_sources.clear();
    for (const QString& name : sources.names())
        if (const ReportDataSource* s = sources.find(name))
            m_sources.emplace_back(name, MemorySource::copyOf(*s));
    m_variables = variables;
    m_haveTemplate = true;
    // Preparing starts on the next show, not here.
    m_preparedOnce = false;
    m_report.clear();
    // The view still points at m_report, which was just emptied, so it must lay out again.
    m_view->reportChanged();
    updateState();
}

void ReportPreview::setPreparedReport(const PreparedReport& report)
{
    cancelPreparing();
    m_report = report;
    m_haveTemplate = false;
    // Marking it prepared stops showEvent from starting a prepare, and without a template page
    // setup stays disabled.
    m_preparedOnce = true;
    // Search indices refer to the old pages, so the search restarts.
    m_findPage = m_findBand = 0;
    m_findText = -1;
    m_view->setReport(&m_report);
    m_view->showPage(0);
    updateState();
}

void ReportPreview::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Preparing starts the first time the dialog is shown.
    if (m_haveTemplate && !m_preparedOnce && !isPreparing())
        startPreparing();
}

bool ReportPreview::isPreparing() const
{
    return m_thread != nullptr;
}

void ReportPreview::startPreparing()
{
    if (!m_haveTemplate)
        return;
    // A running prepare is cancelled, waited for and collected before the new one starts, so one
    // worker and one Job exist at a time.
    if (m_thread) {
        cancelPreparing();
        m_thread->wait();
        preparingFinished();
    }
    m_preparedOnce = true;
    // The Job is held by m_job and by the worker's lambda; whichever lets go last frees it.
    auto job = std::make_shared<Job>();
    job->tpl = m_tpl;
    job->sources = m_sources;
    job->variables = m_variables;
    m_job = job;
    // The lambda captures the Job and a copy of the title, never this.
    m_thread = QThread::create([job, title = m_title] {
        DataSources sources;
        for (const auto& s : job->sources)
            sources.add(s.first, &s.second);
        PrepareOptions options;
        options.title = title;
        // Called by prepare on the worker thread; returning false makes it stop.
        options.progress = [job](int pages, int pass) {
            job->pages = pages;
            job->pass = pass;
            return !job->cancel.load();
        };
        job->ok = prepare(job->tpl, sources, job->variables, &job->result, &job->error, options);
    });
    QThread* thread = m_thread;
    // finished is emitted from the worker thread, and with this as context the lambda runs queued
    // in the GUI thread.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (m_thread == thread)   // not one already collected by waitForPrepared or a restart
            preparingFinished();
    });
    m_status->setText(QStringLiteral("Подготовка отчёта…"));
    m_progressTimer->start();
    updateState();
    m_thread->start();
}

void ReportPreview::cancelPreparing()
{
    if (m_job)
        m_job->cancel = true;
}

// With no worker, returns true at once; otherwise false if it is still running after msec, else
// collects the result now, so the caller sees m_report filled.
bool ReportPreview::waitForPrepared(int msec)
{
    if (m_thread && !m_thread->wait(msec))
        return false;
    if (m_thread)
        preparingFinished();
    return true;
}

void ReportPreview::preparingFinished()
{
    if (!m_thread)
        return;   // already handled (waitForPrepared, then the queued signal)
    // deleteLater because this may run inside the thread's own finished signal.
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_progressTimer->stop();
    // Moving the Job out leaves m_job empty, so updateProgress stops and cancelPreparing no longer
    // touches it.
    std::shared_ptr<Job> job = std::move(m_job);
    const bool ok = job->ok;
    if (ok) {
        m_report = std::move(job->result);
        m_status->clear();
    } else {
        m_report.clear();
        m_status->setText(job->error);
    }
    m_findPage = m_findBand = 0;
    m_findText = -1;
    m_view->setReport(&m_report);
    m_view->showPage(0);
    updateState();
    // After a cancel the reason shows only in the status line, with no message box.
    if (!ok && !job->cancel)
        error(job->error);
    emit prepared(ok);
}

void ReportPreview::updateProgress()
{
    if (!m_job)
        return;
    const int pages = m_job->pages;
    // The first pass of a two-pass template counts layout pages, which the message says.
    m_status->setText(m_job->pass == 1 && m_tpl.twoPass
                          ? QStringLiteral("Подготовка отчёта: разметка, страниц %1").arg(pages)
                          : QStringLiteral("Подготовка отчёта: страниц %1").arg(pages));
}

void ReportPreview::updateState()
{
    const bool busy = isPreparing();
    // Report actions need a non-empty report and are off while the worker runs.
    const bool have = !m_report.isEmpty() && !busy;
    m_progress->setVisible(busy);
    m_cancel->setVisible(busy);
    m_actPrint->setEnabled(have);
    m_actSave->setEnabled(have);
    m_actExport->setEnabled(have);
    m_actOpen->setEnabled(!busy);
    m_actPageSetup->setEnabled(m_haveTemplate && !busy);
    for (QAction* a : {m_actFirst, m_actPrev, m_actNext, m_actLast, m_actFind})
        a->setEnabled(have);
    m_findEdit->setEnabled(have);
    m_page->setEnabled(have);
    // At least 1, because the spin box minimum is 1.
    m_page->setMaximum(qMax(1, m_report.pageCount()));
    m_pageCount->setText(QStringLiteral(" из %1 ").arg(m_report.pageCount()));
}

void ReportPreview::pageChanged(int page)
{
    // Blocked so setting the number does not call showPage and scroll against the user.
    const QSignalBlocker block(m_page);
    m_page->setValue(page + 1);
}

void ReportPreview::zoomChosen(int index)
{
    const double v = m_zoom->itemData(index).toDouble();
    if (v == -1.0)
        m_view->setZoomMode(PageView::ZoomMode::FitWidth);
    else if (v == -2.0)
        m_view->setZoomMode(PageView::ZoomMode::WholePage);
    else
        m_view->setZoom(v);
    // Focus returns to the view so keys scroll the pages again.
    m_view->setFocus();
}

bool ReportPreview::findNext(const QString& text)
{
    // Empty text or an empty report returns false with no message.
    if (text.isEmpty() || m_report.isEmpty())
        return false;
    // New text starts at the current page; the same text resumes just after the last hit.
    if (text != m_findWhat) {
        m_findWhat = text;
        m_findPage = m_view->currentPage();
        m_findBand = 0;
        m_findText = -1;
    }
    // Walk on from the last hit, round the end back to the start, at most once.
    const int pages = m_report.pageCount();
    int p = m_findPage, b = m_findBand, t = m_findText + 1;
    // steps runs to pages inclusive, so the start page is visited again and hits before the start
    // on it are found: starting mid-page 1 of 3 visits 1, 2, 0, then 1 from its top.
    for (int steps = 0; steps <= pages; ++steps) {
        const auto& bands = m_report.pages[p].bands;
        // Every band after the first is searched from its first text.
        for (; b < bands.size(); ++b, t = 0) {
            const auto& texts = bands[b].texts;
            for (; t < texts.size(); ++t) {
                if (texts[t].text.contains(text, Qt::CaseInsensitive)) {
                    m_findPage = p;
                    m_findBand = b;
                    m_findText = t;
                    m_view->setHighlight(p, texts[t].rect);
                    m_status->setText(QStringLiteral("Найдено на странице %1").arg(p + 1));
                    return true;
                }
            }
        }
        p = (p + 1) % pages;
        b = 0;
        t = 0;
    }
    m_view->setHighlight(-1, {});
    m_status->setText(QStringLiteral("Текст «%1» не найден").arg(text));
    QApplication::beep();
    return false;
}

void ReportPreview::print()
{
    if (m_report.isEmpty())
        return;
    const PreparedPage& first = m_report.pages.first();
    // Example: a 297×210 mm page gives a 210×297 page size with Landscape orientation.
    const bool landscape = first.sizeMm.width() > first.sizeMm.height();
    m_printer.setPageLayout(QPageLayout(
        QPageSize(landscape ? first.sizeMm.transposed() : first.sizeMm, QPageSize::Millimeter),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    m_printer.setFromTo(1, m_report.pageCount());
    QPrintDialog dialog(&m_printer, this);
    dialog.setMinMax(1, m_report.pageCount());
    // This option enables the page range fields.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(m_printer);
}

void ReportPreview::printTo(QPrinter& printer)
{
    int from = 1, to = m_report.pageCount();
    // A dialog range is clamped to 1..pageCount, and toPage 0 means to the end; CurrentPage prints
    // the page now in view.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qMax(1, printer.fromPage());
        to = qMin(to, printer.toPage() > 0 ? printer.toPage() : to);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_view->currentPage() + 1;
    }
    // Set again because the print dialog may have changed it.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        error(QStringLiteral("Не удалось начать печать на «%1»").arg(printer.printerName()));
        return;
    }
    // The range starts at from − 1, so printing the first page moves the bar.
    QProgressDialog progress(QStringLiteral("Печать…"), QStringLiteral("Отменить"), from - 1, to, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    for (int page = from; page <= to; ++page) {
        // New pages only between pages, so the job has no leading blank sheet.
        if (page > from)
            printer.newPage();
        paintPage(painter, m_report.pages[page - 1]);
        progress.setValue(page);
        if (progress.wasCanceled()) {
            printer.abort();
            break;
        }
    }
    painter.end();
}

bool ReportPreview::applyPageSetup(const PageSetup& page)
{
    // Only a template can be re-prepared; a loaded prepared report has none.
    if (!m_haveTemplate)
        return false;
    m_tpl.page = page;
    // startPreparing cancels and collects any running prepare first.
    startPreparing();
    return true;
}

void ReportPreview::pageSetup()
{
    const PageSetup& p = m_tpl.page;
    // The printer takes the template's page so the dialog opens with the current values.
    m_printer.setPageLayout(QPageLayout(QPageSize(QSizeF(p.widthMm, p.heightMm), QPageSize::Millimeter),
                                        p.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                        p.marginsMm, QPageLayout::Millimeter));
    m_printer.setFullPage(true);
    QPageSetupDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QPageLayout layout = m_printer.pageLayout();
    // Copied from p so fields the dialog does not touch are kept.
    PageSetup next = p;
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    next.widthMm = size.width();
    next.heightMm = size.height();
    next.landscape = layout.orientation() == QPageLayout::Landscape;
    next.marginsMm = layout.margins(QPageLayout::Millimeter);
    const QRectF area = next.printableMm();
    // Rejects margins that leave no area, e.g. 110 + 110 mm on a 210 mm width.
    if (area.width() <= 0 || area.height() <= 0) {
        error(QStringLiteral("Поля не оставляют места на странице"));
        return;
    }
    applyPageSetup(next);
}

bool ReportPreview::exportTo(const QString& format, const QString& fileName)
{
    Exporter* exporter = ExporterRegistry::standard().find(format);
    if (!exporter) {
        error(QStringLiteral("Неизвестный формат «%1»").arg(format));
        return false;
    }
    QString why;
    // Export runs on the GUI thread; the wait cursor is restored before any error box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = exporter->exportTo(m_report, fileName, &why);
    QApplication::restoreOverrideCursor();
    if (!ok)
        error(why);
    else
        m_status->setText(QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(fileName)));
    return ok;
}

void ReportPreview::exportChosen(const QString& format)
{
    Exporter* exporter = ExporterRegistry::standard().find(format);
    if (!exporter)
        return;
    const QString suggested = QDir(lastFolder()).filePath(QStringLiteral("Отчёт.") + exporter->fileSuffix());
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт: %1").arg(exporter->description()),
                                                suggested, exporter->fileFilter());
    if (file.isEmpty())
        return;
    // A name typed without a suffix gets the exporter's.
    if (QFileInfo(file).suffix().isEmpty())
        file += u'.' + exporter->fileSuffix();
    lastFolder() = QFileInfo(file).absolutePath();
    exportTo(format, file);
}

bool ReportPreview::saveTo(const QString& fileName)
{
    QString why;
    if (!m_report.save(fileName, &why)) {
        error(QStringLiteral("Не удалось сохранить отчёт: %1").arg(why));
        return false;
    }
    m_status->setText(QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(fileName)));
    return true;
}

bool ReportPreview::loadFrom(const QString& fileName)
{
    PreparedReport r;
    QString why;
    // Loaded into a local, so a failed load leaves the shown report as it was.
    if (!r.load(fileName, &why)) {
        error(QStringLiteral("Не удалось открыть отчёт: %1").arg(why));
        return false;
    }
    setPreparedReport(r);
    return true;
}

void ReportPreview::save()
{
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчёт"),
                                                QDir(lastFolder()).filePath(QStringLiteral("Отчёт.vzp")),
                                                kPreparedFilter);
    if (file.isEmpty())
        return;
    // A name without a suffix gets .vzp.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".vzp");
    lastFolder() = QFileInfo(file).absolutePath();
    saveTo(file);
}

void ReportPreview::open()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть отчёт"), lastFolder(),
                                                      kPreparedFilter);
    if (file.isEmpty())
        return;
    lastFolder() = QFileInfo(file).absolutePath();
    loadFrom(file);
}

void ReportPreview::error(const QString& text)
{
    if (m_showError)
        m_showError(text);
}

void ReportPreview::closeEvent(QCloseEvent* e)
{
    // Only flags the worker to stop; the destructor waits for it.
    cancelPreparing();
    QDialog::closeEvent(e);
}

void ReportPreview::reject()
{
    cancelPreparing();
    QDialog::reject();
}

} // namespace report
