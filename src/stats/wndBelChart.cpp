/*
 * Builds the whiteness chart window and keeps the chart, the marked-readings list and the summary
 * in step with the filter controls. Each control change goes through scheduleApply, which restarts
 * a zero-interval single-shot timer, so several changes in one turn of the event loop lead to one
 * ApplyChartFilter. ApplyChartFilter loads a WhitenessChart into m_chart, rebuilds the silo combo
 * when asked, and ShowChart hands m_chart to the view and the model and fills the summary labels.
 * FormCreate opens the grade list and sets the first values; FormDestroy runs once, from the
 * destructor or a non-spontaneous hide, saves the choices into LastBelChartChoices and sets
 * m_released, after which no apply runs. The m_syncing flag stops the list and the chart cursor
 * from echoing each other's moves.
 */
#include "stats/wndBelChart.h"

#include "common/Messages.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbLookupCombo.h"
#include "stats/ControlChartView.h"
#include "stats/MarkedReadingsModel.h"
#include "stats/WhitenessExport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

// Written by FormDestroy and chkBaseClick and read by FormCreate, so a window opened later in the
// same run starts from the grade and base period of the last one.
BelChartChoices LastBelChartChoices;

namespace {

// The function-local static starts at the home folder on first use and then holds the folder of
// the last file chosen in exportChosen, shared by every window for the rest of the run.
QString& LastExportFolder()
{
    static QString folder = QDir::homePath();
    return folder;
}

} // namespace

TwndBelChartForm::TwndBelChartForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wndBelChartForm"));
    // The data source feeds the grade lookup below; FormDestroy disables it and then closes the
    // dataset it wraps.
    dsrcMukaList = new DataSource(&dm->dsMukaList, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acRefresh = ToolBar1->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Обновить"));
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(QKeySequence::Refresh);
    ToolBar1->addSeparator();
    actPrint = ToolBar1->addAction(QIcon(QStringLiteral(":/pictures/12.png")), QStringLiteral("Печать"));
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actPrint->setShortcut(QKeySequence::Print);
    mnuExport = new QMenu(this);
    mnuExport->setObjectName(QStringLiteral("mnuExport"));
    // Each entry pairs the format key passed on to exportChosen and ExportWhiteness with its menu
    // caption; the key also names the action, e.g. "actExport_pdf".
    const std::pair<const char*, const char*> exports[] = {
        {"png", "Рисунок PNG..."}, {"pdf", "Документ PDF..."}, {"csv", "Точки в CSV..."}};
    for (const auto& [format, caption] : exports) {
        QAction* a = mnuExport->addAction(QString::fromUtf8(caption));
        a->setObjectName(QStringLiteral("actExport_") + QLatin1String(format));
        const QString f = QString::fromLatin1(format);
        // The format is captured by value, so each menu action exports its own format.
        connect(a, &QAction::triggered, this, [this, f] { RunHandler([this, f] { exportChosen(f); }); });
    }
    actExport = ToolBar1->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Экспорт"));
    actExport->setObjectName(QStringLiteral("actExport"));
    actExport->setMenu(mnuExport);
    actExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // With InstantPopup a press anywhere on the button opens the menu at once, and the button's
    // own action does not fire.
    if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(actExport)))
        button->setPopupMode(QToolButton::InstantPopup);
    // With this context and the actions added to the form itself, the shortcuts fire only while
    // focus is inside this form.
    for (QAction* a : {acRefresh, actPrint, actExport})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({acRefresh, actPrint, actExport});   // wherever the focus is in this window
    layout->addWidget(ToolBar1);

    auto* filter = new QWidget(this);
    auto* g = new QGridLayout(filter);
    g->setContentsMargins(6, 2, 6, 2);
    // Each caption gets its control as buddy, so the "&" mnemonic in the text moves focus to that
    // control.
    const auto label = [&](const QString& text, QWidget* buddy, int row, int col) {
        auto* l = new QLabel(text, filter);
        l->setBuddy(buddy);
        g->addWidget(l, row, col);
    };
    // All four date fields share the popup calendar and the dd.MM.yyyy format.
    const auto dateEdit = [&](const char* name) {
        auto* d = new QDateEdit(filter);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return d;
    };
    dtpFrom = dateEdit("dtpFrom");
    dtpTo = dateEdit("dtpTo");
    lucMukaSort = new DbLookupCombo(filter);
    lucMukaSort->setObjectName(QStringLiteral("lucMukaSort"));
    lucMukaSort->setListSource(dsrcMukaList, QStringLiteral("ID"), QStringLiteral("NAME"));
    lucMukaSort->setMinimumWidth(160);
    cbxProbeType = new QComboBox(filter);
    cbxProbeType->setObjectName(QStringLiteral("cbxProbeType"));
    // The item order follows WhitenessKindChoices; currentFilter maps the combo index back into
    // that same list, so the two must stay in step.
    for (const WhitenessKindChoice& c : WhitenessKindChoices())
        cbxProbeType->addItem(c.caption);
    cbxSilos = new QComboBox(filter);
    cbxSilos->setObjectName(QStringLiteral("cbxSilos"));
    cbxSilos->setMinimumWidth(80);
    chkBase = new QCheckBox(QStringLiteral("Границы по &периоду"), filter);
    chkBase->setObjectName(QStringLiteral("chkBase"));
    chkBase->setToolTip(QStringLiteral("Контрольные границы по измерениям базового периода, а не по показанным"));
    dtpBaseFrom = dateEdit("dtpBaseFrom");
    dtpBaseTo = dateEdit("dtpBaseTo");

    label(QStringLiteral("Период &с"), dtpFrom, 0, 0);
    g->addWidget(dtpFrom, 0, 1);
    label(QStringLiteral("п&о"), dtpTo, 0, 2);
    g->addWidget(dtpTo, 0, 3);
    label(QStringLiteral("Сорт &муки"), lucMukaSort, 0, 4);
    g->addWidget(lucMukaSort, 0, 5);
    label(QStringLiteral("&Тип измерения"), cbxProbeType, 1, 0);
    g->addWidget(cbxProbeType, 1, 1, 1, 3);
    label(QStringLiteral("С&илос"), cbxSilos, 1, 4);
    g->addWidget(cbxSilos, 1, 5);
    g->addWidget(chkBase, 0, 6);
    auto* base = new QHBoxLayout;
    base->addWidget(dtpBaseFrom);
    base->addWidget(new QLabel(QStringLiteral("–"), filter));
    base->addWidget(dtpBaseTo);
    g->addLayout(base, 1, 6);
    g->setColumnStretch(7, 1);
    layout->addWidget(filter);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    chtChart = new ControlChartView(splitter);
    chtChart->setObjectName(QStringLiteral("chtChart"));
    auto* side = new QWidget(splitter);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(2, 0, 2, 2);
    auto* markedLabel = new QLabel(QStringLiteral("&Отмеченные точки"), side);
    lstMarked = new QTreeView(side);
    lstMarked->setObjectName(QStringLiteral("lstMarked"));
    lstMarked->setRootIsDecorated(false);
    lstMarked->setUniformRowHeights(true);
    lstMarked->setAlternatingRowColors(true);
    lstMarked->setSelectionBehavior(QAbstractItemView::SelectRows);
    mdlMarked = new MarkedReadingsModel(this);
    lstMarked->setModel(mdlMarked);
    lstMarked->header()->setStretchLastSection(true);
    lstMarked->setColumnWidth(0, 118);
    lstMarked->setColumnWidth(1, 55);
    lstMarked->setColumnWidth(2, 45);
    markedLabel->setBuddy(lstMarked);
    sideLayout->addWidget(markedLabel);
    sideLayout->addWidget(lstMarked, 1);
    auto* summary = new QGroupBox(QStringLiteral("Сводка"), side);
    summary->setObjectName(QStringLiteral("grpSummary"));
    auto* form = new QFormLayout(summary);
    form->setContentsMargins(6, 4, 6, 4);
    form->setVerticalSpacing(2);
    // The captions come from the summary of an empty chart; ShowChart later fills the values by
    // position and stops at the shorter of the two lists.
    for (const auto& item : WhitenessSummaryItems(WhitenessChart{})) {
        auto* caption = new QLabel(item.first + QLatin1Char(':'), summary);
        auto* value = new QLabel(summary);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        form->addRow(caption, value);
        m_summaryCaptions << caption;
        m_summaryValues << value;
    }
    sideLayout->addWidget(summary);
    splitter->addWidget(chtChart);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({640, 400});
    layout->addWidget(splitter, 1);

    setTabOrder(dtpFrom, dtpTo);
    setTabOrder(dtpTo, lucMukaSort);
    setTabOrder(lucMukaSort, cbxProbeType);
    setTabOrder(cbxProbeType, cbxSilos);
    setTabOrder(cbxSilos, chkBase);
    setTabOrder(chkBase, dtpBaseFrom);
    setTabOrder(dtpBaseFrom, dtpBaseTo);
    setTabOrder(dtpBaseTo, chtChart);
    setTabOrder(chtChart, lstMarked);

    // Restarting a running single-shot timer does not queue a second timeout, so a burst of
    // changes in one turn yields one apply.
    m_apply = new QTimer(this);
    m_apply->setSingleShot(true);
    m_apply->setInterval(0);
    connect(m_apply, &QTimer::timeout, this, [this] { RunHandler([this] { ApplyChartFilter(); }); });
    // Dates, grade and measurement kind change which silos have readings, so they ask for the silo
    // list to be rebuilt; a silo choice alone does not, and base-date edits count only while the
    // base period is on.
    const auto listsChanged = [this] { scheduleApply(true); };
    connect(dtpFrom, &QDateEdit::dateChanged, this, listsChanged);
    connect(dtpTo, &QDateEdit::dateChanged, this, listsChanged);
    connect(lucMukaSort, &DbLookupCombo::keyValueChanged, this, listsChanged);
    connect(cbxProbeType, &QComboBox::currentIndexChanged, this, listsChanged);
    connect(cbxSilos, &QComboBox::currentIndexChanged, this, [this] { scheduleApply(false); });
    connect(dtpBaseFrom, &QDateEdit::dateChanged, this, [this] { if (chkBase->isChecked()) scheduleApply(false); });
    connect(dtpBaseTo, &QDateEdit::dateChanged, this, [this] { if (chkBase->isChecked()) scheduleApply(false); });
    // clicked fires only on user action, not on the setChecked calls in FormCreate.
    connect(chkBase, &QCheckBox::clicked, this, [this] { RunHandler([this] { chkBaseClick(); }); });
    connect(acRefresh, &QAction::triggered, this, [this] { RunHandler([this] { acRefreshExecute(); }); });
    connect(actPrint, &QAction::triggered, this, [this] { RunHandler([this] { actPrintExecute(); }); });
    connect(actExport, &QAction::triggered, this, [this] {
        // From the keyboard: the menu opens under its button.
        QWidget* button = ToolBar1->widgetForAction(actExport);
        mnuExport->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
    });
    // A keyboard or mouse move to another row moves the chart cursor to that reading.
    connect(lstMarked->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { lstMarkedChange(); });
    // A row already current still takes the cursor back to its reading on a click or Enter.
    connect(lstMarked, &QTreeView::clicked, this, [this] { lstMarkedChange(); });
    connect(lstMarked, &QTreeView::activated, this, [this] { lstMarkedChange(); });
    // The reverse direction: a move of the chart cursor selects the matching list row.
    connect(chtChart, &ControlChartView::currentPointChanged, this, &TwndBelChartForm::chtChartPointChange);

    // Called last because it uses every widget and the timer created above.
    FormCreate();
}

TwndBelChartForm::~TwndBelChartForm()
{
    FormDestroy();
}

void TwndBelChartForm::FormCreate()
{
    const QDate today = QDate::currentDate();
    // Signals are blocked while the first values are set, so none of them schedules an apply; the
    // single ApplyChartFilter at the end does it, with m_fillSilos still at its initial true.
    const QSignalBlocker b1(dtpFrom), b2(dtpTo), b3(dtpBaseFrom), b4(dtpBaseTo), b5(chkBase);
    // Default period: the last 30 days, e.g. opened on 15.03 it shows 14.02 to 15.03.
    dtpFrom->setDate(today.addDays(-30));
    dtpTo->setDate(today);
    const BelChartChoices& last = LastBelChartChoices;
    chkBase->setChecked(last.base);
    // Without remembered base dates the base period starts equal to the shown period.
    dtpBaseFrom->setDate(last.baseFrom.isValid() ? last.baseFrom : dtpFrom->date());
    dtpBaseTo->setDate(last.baseTo.isValid() ? last.baseTo : dtpTo->date());
    dtpBaseFrom->setEnabled(last.base);
    dtpBaseTo->setEnabled(last.base);
    try {
        dm->dsMukaList.reopen();
    } catch (const fb::FbError& e) {
        // The error is shown and setup goes on; with an empty grade list the key stays null,
        // gradeId becomes 0 and an empty chart is shown.
        ShowError(e.message());
    }
    {
        const QSignalBlocker b6(lucMukaSort);
        lucMukaSort->setKeyValue(last.gradeId);
        // The grade is required: without a remembered one the first of the list is shown.
        if (lucMukaSort->keyValue().isNull() && lucMukaSort->count() > 0)
            lucMukaSort->setCurrentIndex(0);
    }
    ApplyChartFilter();
}

void TwndBelChartForm::hideEvent(QHideEvent* event)
{
    // Taken out of the main window: the next window may open the same list at once.
    if (!event->spontaneous())
        FormDestroy();
    QWidget::hideEvent(event);
}

void TwndBelChartForm::FormDestroy()
{
    // m_released makes the second call, from the destructor after a hide, do nothing; without the
    // data module there is nothing to release.
    if (m_released || !dm)
        return;
    m_released = true;
    // Stops a pending apply; ApplyChartFilter also checks m_released in case it is called
    // directly.
    m_apply->stop();
    // The grade is kept as its key so FormCreate can restore it through setKeyValue.
    LastBelChartChoices.gradeId = lucMukaSort->keyValue();
    LastBelChartChoices.base = chkBase->isChecked();
    LastBelChartChoices.baseFrom = dtpBaseFrom->date();
    LastBelChartChoices.baseTo = dtpBaseTo->date();
    dsrcMukaList->setEnabled(false);
    dm->dsMukaList.close();
}

void TwndBelChartForm::scheduleApply(bool silosToo)
{
    // The request accumulates: once any change asks for the silo list, it stays requested until
    // ApplyChartFilter clears it, even if later changes pass false.
    m_fillSilos = m_fillSilos || silosToo;
    // After release the request is only recorded; no timer starts.
    if (!m_released)
        m_apply->start();
}

WhitenessFilter TwndBelChartForm::currentFilter() const
{
    WhitenessFilter f;
    // The range covers whole days: from midnight of the first day to 23:59:59.999 of the last, so
    // 01.03–01.03 takes the whole of 1 March.
    f.from = QDateTime(dtpFrom->date(), QTime(0, 0));
    f.to = QDateTime(dtpTo->date(), QTime(23, 59, 59, 999));
    // 0 stands for no grade; ApplyChartFilter then loads nothing.
    f.gradeId = lucMukaSort->keyValue().isNull() ? 0 : lucMukaSort->keyValue().toInt();
    // value() gives a default-constructed choice for an index out of range, such as -1 on an empty
    // combo.
    f.kinds = WhitenessKindChoices().value(cbxProbeType->currentIndex()).kinds;
    // Index 0 is "(Все)", which leaves the silo unset.
    if (cbxSilos->currentIndex() > 0)
        f.silo = cbxSilos->currentData().toInt();
    return f;
}

std::optional<BasePeriod> TwndBelChartForm::currentBase() const
{
    // No base period means the limits come from the readings shown; otherwise the same whole-day
    // bounds as currentFilter.
    if (!chkBase->isChecked())
        return std::nullopt;
    return BasePeriod{QDateTime(dtpBaseFrom->date(), QTime(0, 0)),
                      QDateTime(dtpBaseTo->date(), QTime(23, 59, 59, 999))};
}

void TwndBelChartForm::FillSilos(const QVector<int>& silos)
{
    // Index 0 "(Все)" carries no data, so only a real silo is remembered.
    const QVariant chosen = cbxSilos->currentIndex() > 0 ? cbxSilos->currentData() : QVariant();
    // Clearing and refilling would otherwise fire currentIndexChanged and schedule another apply.
    const QSignalBlocker block(cbxSilos);
    cbxSilos->clear();
    cbxSilos->addItem(QStringLiteral("(Все)"));
    for (int s : silos)
        cbxSilos->addItem(QString::number(s), s);
    // The silo chosen before stays when the new period still has it.
    const int at = chosen.isNull() ? -1 : cbxSilos->findData(chosen);
    // findData returns -1 when the silo is gone, so the list falls back to "(Все)": with silo 3
    // chosen and new silos 2, 3, 5 it lands on index 2; with silos 2 and 5 it lands on 0.
    cbxSilos->setCurrentIndex(at > 0 ? at : 0);
}

void TwndBelChartForm::ApplyChartFilter()
{
    // A direct call makes any pending timer apply redundant.
    m_apply->stop();
    if (m_released)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // With one silo chosen the others are asked for; with all of them shown the readings
        // themselves name them, and a second pass over the grade's rows is spared.
        const bool oneSilo = cbxSilos->currentIndex() > 0;
        if (m_fillSilos && oneSilo) {
            // If the chosen silo is not in the new list, FillSilos falls back to "(Все)", so the
            // filter read next loads every silo, and the branch below then relists the silos from
            // those readings.
            WhitenessFilter f = currentFilter();
            FillSilos(f.gradeId != 0 ? ReadWhitenessSilos(dm->db, f) : QVector<int>());
        }
        const WhitenessFilter f = currentFilter();
        WhitenessChart chart;
        if (f.gradeId != 0) {
            chart = LoadWhitenessChart(dm->db, f, currentBase());
            chart.gradeName = lucMukaSort->currentText();
        } else {
            // Without a grade the chart stays empty and only carries the filter.
            chart.filter = f;
        }
        if (m_fillSilos && !f.silo) {
            // The set sorts and removes repeats: readings on silos 5, 2, 5 give the list 2, 5;
            // readings with no silo are skipped.
            std::set<int> silos;
            for (const WhitenessReading& r : chart.readings)
                if (r.silo)
                    silos.insert(*r.silo);
            FillSilos(QVector<int>(silos.begin(), silos.end()));
        }
        m_fillSilos = false;
        // The view and the model hold a pointer to m_chart, so they are detached before it is
        // replaced; ShowChart attaches them again.
        chtChart->setChart(nullptr);
        mdlMarked->setChart(nullptr);
        m_chart = std::move(chart);
    } catch (const fb::FbError& e) {
        // The wait cursor is restored before the error message is shown.
        QApplication::restoreOverrideCursor();
        // The chart shows nothing rather than what the filter no longer describes.
        chtChart->setChart(nullptr);
        mdlMarked->setChart(nullptr);
        m_chart = WhitenessChart{};
        m_chart.filter = currentFilter();
        ShowChart();
        ShowError(e.message());
        return;
    }
    ShowChart();
    QApplication::restoreOverrideCursor();
}

void TwndBelChartForm::ShowChart()
{
    chtChart->setChart(&m_chart);
    // Resetting the model may move the list's current row; m_syncing makes lstMarkedChange ignore
    // that instead of moving the chart cursor.
    m_syncing = true;
    mdlMarked->setChart(&m_chart);
    m_syncing = false;
    const QVector<QPair<QString, QString>> summary = WhitenessSummaryItems(m_chart);
    for (int i = 0; i < m_summaryValues.size() && i < summary.size(); ++i)
        m_summaryValues[i]->setText(summary[i].second);
}

QString TwndBelChartForm::summaryValue(const QString& caption) const
{
    for (int i = 0; i < m_summaryCaptions.size(); ++i)
        if (m_summaryCaptions[i]->text() == caption + QLatin1Char(':'))
            return m_summaryValues[i]->text();
    return QString();
}

void TwndBelChartForm::lstMarkedChange()
{
    // The model maps a list row to the index of its point on the chart; a negative result, as with
    // no current row, is ignored.
    const int position = mdlMarked->position(lstMarked->currentIndex().row());
    if (m_syncing || position < 0)
        return;
    m_syncing = true;
    chtChart->setCurrentPoint(position, chtChart->isVisible());
    m_syncing = false;
}

void TwndBelChartForm::chtChartPointChange(int position)
{
    if (m_syncing)
        return;
    // A negative row means the point is not among the marked readings; the list then keeps its
    // current row.
    const int row = mdlMarked->rowOf(position);
    if (row < 0)
        return;
    m_syncing = true;
    const QModelIndex index = mdlMarked->index(row, 0);
    lstMarked->setCurrentIndex(index);
    lstMarked->scrollTo(index);
    m_syncing = false;
}

void TwndBelChartForm::chkBaseClick()
{
    const bool on = chkBase->isChecked();
    // The base dates are seeded from the shown period only when switching on from off; signals are
    // blocked so the apply is scheduled once, at the end.
    if (on && !LastBelChartChoices.base) {
        // Fixing the limits starts from the period on screen.
        const QSignalBlocker b1(dtpBaseFrom), b2(dtpBaseTo);
        dtpBaseFrom->setDate(dtpFrom->date());
        dtpBaseTo->setDate(dtpTo->date());
    }
    LastBelChartChoices.base = on;
    dtpBaseFrom->setEnabled(on);
    dtpBaseTo->setEnabled(on);
    scheduleApply(false);
}

void TwndBelChartForm::acRefreshExecute()
{
    const int current = chtChart->currentPoint();
    // The reading's id is kept rather than its position, because positions can shift after the
    // reload.
    const int id = current >= 0 ? m_chart.readings[current].id : 0;
    // A refresh always rebuilds the silo list.
    m_fillSilos = true;
    ApplyChartFilter();
    // Back on the reading the cursor was on, when it is still shown.
    for (int i = 0; id != 0 && i < m_chart.readings.size(); ++i) {
        if (m_chart.readings[i].id == id) {
            chtChart->setCurrentPoint(i, false);
            break;
        }
    }
}

bool TwndBelChartForm::printTo(QPrinter& printer)
{
    QString error;
    if (!PrintWhiteness(m_chart, printer, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

void TwndBelChartForm::actPrintExecute()
{
    // Landscape and the document name are set before the dialog, so it opens with them
    // preselected.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(WhitenessChartTitle(m_chart));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

bool TwndBelChartForm::exportTo(const QString& format, const QString& fileName)
{
    QString error;
    if (!ExportWhiteness(m_chart, format, fileName, &error)) {
        ShowError(error);
        return false;
    }
    return true;
}

void TwndBelChartForm::exportChosen(const QString& format)
{
    // The suggested name joins the grade, the shown period and the format, e.g. "Белизна <grade>
    // <from>-<to>.pdf".
    QString name = QStringLiteral("Белизна %1 %2-%3.%4")
                       .arg(m_chart.gradeName, dtpFrom->date().toString(QStringLiteral("dd.MM.yyyy")),
                            dtpTo->date().toString(QStringLiteral("dd.MM.yyyy")), format);
    // Characters not allowed in Windows file names become "_", e.g. a grade "В/С" gives "В_С".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт"), QDir(LastExportFolder()).filePath(name),
                                                WhitenessExportFilter(format));
    // An empty name means the dialog was cancelled; the remembered folder then stays as it was.
    if (file.isEmpty())
        return;
    // A name typed without an extension gets the format's, e.g. "report" becomes "report.pdf".
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + format;
    // The folder is remembered before the export runs, so it is kept even when the export fails.
    LastExportFolder() = QFileInfo(file).absolutePath();
    exportTo(format, file);
}
