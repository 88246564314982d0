/*
 * The report window's widgets sit over the query code in Rep1Query. Every change in the filter
 * panel re-runs dsReport1 through ApplyReportFilter, and sort marks in the grid go through
 * ApplyReportSort. Printing fills the shared template from the same filter and previews it over
 * the rows as the grid orders them. Three flags keep the order of calls sound: m_setting turns
 * several picker changes into one query, m_cleaning stops the silo box's own rewrite from coming
 * back in, and m_released lets FormDestroy release the data module's datasets only once, from
 * whichever of hideEvent and the destructor comes first.
 */
#include "reports/wndRep1.h"

#include "common/Messages.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbLookupCombo.h"
#include "platform/report/fb/DatasetSource.h"
#include "platform/report/preview/ReportPreview.h"

#include <QHideEvent>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Every column is read-only and vertically centred. Only the columns passed as sortable can carry
// a sort mark, so only their fields ever reach ApplyReportSort.
QList<GridColumn> ReportColumns()
{
    const auto col = [](const char* field, const char* title, int width, const char* format,
                        Qt::Alignment align, bool sortable) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.displayFormat = QString::fromLatin1(format);
        c.alignment = align | Qt::AlignVCenter;
        c.sortable = sortable;
        c.readOnly = true;
        return c;
    };
    GridColumn num = col("num", "№", 40, "", Qt::AlignRight, false);
    // The number column's footer counts the rows, so the grid shows how many probes the filter
    // kept.
    num.footer = FooterKind::Count;
    // Dates with their time whatever the font; recipient and comment share what is left.
    GridColumn probed = col("DT_PROBE", "Дата взятия", 97, "dd.mm.yyyy hh:nn", Qt::AlignLeft, true);
    GridColumn recorded = col("DT", "Дата записи", 97, "dd.mm.yyyy hh:nn", Qt::AlignLeft, true);
    probed.widthSample = recorded.widthSample = QStringLiteral("00.00.0000 00:00");
    GridColumn recipient = col("RECIP_NAME", "Получатель", 80, "", Qt::AlignLeft, true);
    GridColumn comment = col("COMMENTS", "Коммент", 80, "", Qt::AlignLeft, false);
    recipient.fill = comment.fill = true;
    return {
        num,
        probed,
        recorded,
        col("PROBE_TYPE", "Тип измерения", 100, "", Qt::AlignLeft, true),
        col("MUKA_NAME", "Тип муки", 90, "", Qt::AlignLeft, true),
        col("SILOS_NUM", "№сил", 40, "", Qt::AlignRight, true),
        recipient,
        col("USER_NAME", "Оператор", 80, "", Qt::AlignLeft, true),
        comment,
        col("BELIZNA", "Белизна", 60, "0.00", Qt::AlignRight, false),
    };
}

} // namespace

TwndRep1Form::TwndRep1Form(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wndRep1Form"));

    // The data sources wrap the data module's datasets and are made before the controls, because
    // the lookup combos and the grid bind to them below.
    dsrcReport1 = new DataSource(&dm->dsReport1, this);
    dsrcMukaList = new DataSource(&dm->dsMukaList, this);
    dsrcRecipientsList = new DataSource(&dm->dsRecipientsList, this);
    dsrcUserList = new DataSource(&dm->dsUserList, this);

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
    // Both actions are limited to this window and its children, so F5 and Ctrl+P do not fire while
    // the focus is in another window.
    actPrint->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({acRefresh, actPrint});   // F5 and Ctrl+P wherever the focus is in this window
    layout->addWidget(ToolBar1);

    auto* filter = new QWidget(this);
    auto* g = new QGridLayout(filter);
    g->setContentsMargins(6, 2, 6, 2);
    // The buddy lets the label's "&" mnemonic move the focus to its control.
    const auto label = [&](const QString& text, QWidget* buddy, int row, int col) {
        auto* l = new QLabel(text, filter);
        l->setBuddy(buddy);
        g->addWidget(l, row, col);
    };
    cbxProbeType = new QComboBox(filter);
    cbxProbeType->addItems(Rep1ProbeTypeItems());
    lucMukaSort = new DbLookupCombo(filter);
    // The empty row has a null key, which currentFilter turns into an empty id, so that field adds
    // no condition.
    lucMukaSort->setEmptyRowText(Rep1AllText);
    lucMukaSort->setListSource(dsrcMukaList, QStringLiteral("ID"), QStringLiteral("NAME"));
    lucRecipient = new DbLookupCombo(filter);
    lucRecipient->setEmptyRowText(Rep1AllText);
    lucRecipient->setListSource(dsrcRecipientsList, QStringLiteral("ID"), QStringLiteral("NAME"));
    lucUser = new DbLookupCombo(filter);
    lucUser->setEmptyRowText(Rep1AllText);
    // The user list is keyed by IDUSER, while the other two lists use ID.
    lucUser->setListSource(dsrcUserList, QStringLiteral("IDUSER"), QStringLiteral("NAME"));
    edtSilosNum = new QLineEdit(filter);
    edtSilosNum->setMaximumWidth(80);
    dtpBegDate = new QDateEdit(filter);
    dtpBegTime = new QTimeEdit(filter);
    dtpEndDate = new QDateEdit(filter);
    dtpEndTime = new QTimeEdit(filter);
    for (QDateEdit* d : {dtpBegDate, dtpEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    for (QTimeEdit* t : {dtpBegTime, dtpEndTime})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    btnToday = new QPushButton(QStringLiteral("Сегодня"), filter);

    label(QStringLiteral("&Тип измерения"), cbxProbeType, 0, 0);
    g->addWidget(cbxProbeType, 0, 1);
    label(QStringLiteral("Тип &муки"), lucMukaSort, 0, 2);
    g->addWidget(lucMukaSort, 0, 3);
    label(QStringLiteral("&Силос"), edtSilosNum, 0, 4);
    g->addWidget(edtSilosNum, 0, 5);
    label(QStringLiteral("&Получатель"), lucRecipient, 1, 0);
    g->addWidget(lucRecipient, 1, 1);
    label(QStringLiteral("&Оператор"), lucUser, 1, 2);
    g->addWidget(lucUser, 1, 3);
    label(QStringLiteral("Период &с"), dtpBegDate, 2, 0);
    auto* beg = new QHBoxLayout;
    beg->addWidget(dtpBegDate);
    beg->addWidget(dtpBegTime);
    g->addLayout(beg, 2, 1);
    label(QStringLiteral("п&о"), dtpEndDate, 2, 2);
    auto* end = new QHBoxLayout;
    end->addWidget(dtpEndDate);
    end->addWidget(dtpEndTime);
    g->addLayout(end, 2, 3);
    g->addWidget(btnToday, 2, 4, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    layout->addWidget(filter);

    grdReport = new DbGrid(this);
    grdReport->setObjectName(QStringLiteral("grdReport"));
    grdReport->setColumns(ReportColumns());
    grdReport->setFooterVisible(true);
    grdReport->setDataSource(dsrcReport1);
    layout->addWidget(grdReport, 1);

    // Tab goes through the filter panel row by row, then on to the grid.
    setTabOrder(cbxProbeType, lucMukaSort);
    setTabOrder(lucMukaSort, edtSilosNum);
    setTabOrder(edtSilosNum, lucRecipient);
    setTabOrder(lucRecipient, lucUser);
    setTabOrder(lucUser, dtpBegDate);
    setTabOrder(dtpBegDate, dtpBegTime);
    setTabOrder(dtpBegTime, dtpEndDate);
    setTabOrder(dtpEndDate, dtpEndTime);
    setTabOrder(dtpEndTime, btnToday);
    setTabOrder(btnToday, grdReport);

    // While m_setting is set, the changed picker does not query; btnTodayClick sets four pickers
    // and queries once at the end.
    const auto apply = [this] {
        if (!m_setting)
            ApplyReportFilter();
    };
    connect(cbxProbeType, &QComboBox::currentIndexChanged, this, apply);
    for (DbLookupCombo* c : {lucMukaSort, lucRecipient, lucUser})
        connect(c, &DbLookupCombo::keyValueChanged, this, apply);
    connect(dtpBegDate, &QDateEdit::dateChanged, this, apply);
    connect(dtpEndDate, &QDateEdit::dateChanged, this, apply);
    connect(dtpBegTime, &QTimeEdit::timeChanged, this, apply);
    connect(dtpEndTime, &QTimeEdit::timeChanged, this, apply);
    // The silo box goes through edtSilosNumChange instead of apply, so its text is cleaned before
    // any query runs. m_cleaning swallows the textChanged that comes from that cleaning.
    connect(edtSilosNum, &QLineEdit::textChanged, this, [this] {
        if (!m_cleaning)
            edtSilosNumChange();
    });
    connect(btnToday, &QPushButton::clicked, this, &TwndRep1Form::btnTodayClick);
    connect(acRefresh, &QAction::triggered, this, &TwndRep1Form::acRefreshExecute);
    connect(actPrint, &QAction::triggered, this, &TwndRep1Form::actPrintExecute);
    connect(grdReport, &DbGrid::sortMarksChanged, this, &TwndRep1Form::ApplyReportSort);

    // FormCreate runs last, once every signal is connected, because it sets the period and so runs
    // the first query.
    FormCreate();
}

TwndRep1Form::~TwndRep1Form()
{
    // This does nothing when hideEvent has already released the datasets.
    FormDestroy();
}

void TwndRep1Form::FormCreate()
{
    grdReport->setReadOnly(true);
    grdReport->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    try {
        // If one list fails to reopen, the loop stops and the lists after it stay as they were.
        // The error is shown, and the window still opens.
        for (fb::FbDataset* list : {&dm->dsMukaList, &dm->dsRecipientsList, &dm->dsUserList})
            list->reopen();
    } catch (const fb::FbError& e) {
        ShowError(e.message());
    }
    // This sets the period to today and runs the first query.
    btnTodayClick();
}

// Taken out of the main window: the next window is made at once and may open the same lookup
// lists (the journal shows grade names from one), while this one is destroyed only later; so
// the datasets are let go now, not from the destructor.
void TwndRep1Form::hideEvent(QHideEvent* event)
{
    // A hide the window system causes on its own, such as a minimise, keeps the datasets. Only a
    // hide made by the application releases them.
    if (!event->spontaneous())
        FormDestroy();
    QWidget::hideEvent(event);
}

void TwndRep1Form::FormDestroy()
{
    // m_released makes a second call do nothing. A null dm means there is nothing left to release.
    if (m_released || !dm)
        return;
    m_released = true;
    // The data source is disabled before the close, so the grid lets go of the rows before the
    // dataset goes away.
    dsrcReport1->setEnabled(false);
    dm->dsReport1.close();
    try {
        dm->trnrReport1.commit();
    } catch (const fb::FbError&) {
        // Nothing was written: a read transaction that will not commit ends with the connection.
    }
    dm->dsMukaList.close();
    dm->dsRecipientsList.close();
    dm->dsUserList.close();
}

// The period runs from today at 00:00:00 to tomorrow at 00:00:00. Both ends are included, so a
// probe taken at exactly midnight of the next day also counts.
void TwndRep1Form::btnTodayClick()
{
    const QDate today = QDate::currentDate();
    m_setting = true;
    dtpBegDate->setDate(today);
    dtpBegTime->setTime(QTime(0, 0, 0));
    dtpEndDate->setDate(today.addDays(1));
    dtpEndTime->setTime(QTime(0, 0, 0));
    m_setting = false;
    ApplyReportFilter();
}

// The text is cleaned to a plain integer. For example, " 12" trims to "12", which is rewritten;
// "x" fails to parse and empties the box; "12" stays as it is. The query runs in every case, and
// an empty box means no silo condition.
void TwndRep1Form::edtSilosNumChange()
{
    const QString text = edtSilosNum->text();
    if (!text.isEmpty()) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        const QString clean = ok ? QString::number(n) : QString();
        // The box is only rewritten when the cleaned text differs, so a valid entry does not lose
        // its cursor position.
        if (clean != text) {
            m_cleaning = true;
            edtSilosNum->setText(clean);
            m_cleaning = false;
        }
    }
    ApplyReportFilter();
}

Rep1Filter TwndRep1Form::currentFilter() const
{
    Rep1Filter f;
    // Each end of the period joins its date picker with its time picker.
    f.periodBeg = QDateTime(dtpBegDate->date(), dtpBegTime->time());
    f.periodEnd = QDateTime(dtpEndDate->date(), dtpEndTime->time());
    f.probeTypeIndex = cbxProbeType->currentIndex();
    bool ok = false;
    // The text is already cleaned, so an empty box fails to parse and leaves silosNum unset.
    const int silo = edtSilosNum->text().toInt(&ok);
    if (ok)
        f.silosNum = silo;
    const auto key = [](const DbLookupCombo* c) {
        const QVariant k = c->keyValue();
        // A null key, which is the "(Все)" row, becomes an empty id.
        return k.isNull() ? QString() : k.toString();
    };
    f.mukaId = key(lucMukaSort);
    f.recipientId = key(lucRecipient);
    f.userId = key(lucUser);
    return f;
}

Rep1Captions TwndRep1Form::currentCaptions() const
{
    // The order follows Rep1Captions: probe type, grade, silo, recipient, user.
    return {cbxProbeType->currentText(), lucMukaSort->currentText(), edtSilosNum->text(),
            lucRecipient->currentText(), lucUser->currentText()};
}

void TwndRep1Form::ApplyReportFilter()
{
    try {
        // currentFilter is read at each call, so the query always matches the controls as they
        // stand.
        ApplyRep1Filter(dm->dsReport1, currentFilter());
    } catch (const fb::FbError& e) {
        // The dataset stays closed and the grid empty; the next change tries again.
        ShowError(e.message());
    }
}

void TwndRep1Form::ApplyReportSort()
{
    QVector<Rep1SortKey> keys;
    // The marks keep their grid order, so the first mark set is the first ORDER BY key. Each
    // mark's ascending flag is inverted into descending.
    for (const SortMark& m : grdReport->sortMarks())
        keys.append({m.field, !m.ascending});
    try {
        ApplyRep1Order(dm->dsReport1, keys);
    } catch (const fb::FbError& e) {
        ShowError(e.message());
    }
}

void TwndRep1Form::acRefreshExecute()
{
    // The ID of the current row is taken before the re-query, so the cursor can return to the same
    // record.
    const QVariant id = dm->dsReport1.isOpen() && !dm->dsReport1.isEmpty()
                            ? dm->dsReport1.value(QStringLiteral("ID"))
                            : QVariant();
    ApplyReportFilter();
    // If the query failed, the dataset is closed and no locate happens. If the row is gone, the
    // cursor goes to the first row, or to -1 when there are no rows.
    if (!id.isNull() && dm->dsReport1.isOpen() && !dm->dsReport1.locate(QStringLiteral("ID"), id))
        dm->dsReport1.setCurrentRow(dm->dsReport1.isEmpty() ? -1 : 0);
}

void TwndRep1Form::actPrintExecute()
{
    QString error;
    // A load error is shown, but printing goes on, and the preview shows the empty template.
    if (!LoadRep1Template(Rep1TemplateFile(), dm->frxReport, &error))
        ShowError(error);   // the report stays empty and is shown so
    // The variables come from the controls at print time, so the report matches what the grid was
    // filtered by.
    SetRep1Variables(dm->frxReport, currentFilter(), currentCaptions());

    // The source and the source list live on the stack. The preview is run with exec before they
    // go out of scope.
    report::DatasetSource source(dm->dsReport1);
    report::DataSources sources;
    sources.add(Rep1SourceName, &source);
    report::ReportPreview preview(this);
    preview.setObjectName(QStringLiteral("frxPreview"));
    preview.setReportTitle(Rep1Title);
    preview.setErrorHandler([](const QString& text) { ShowError(text); });
    preview.setTemplate(dm->frxReport, sources);
    preview.exec();
}
