#include "books/wndData.h"

#include "common/Messages.h"
#include "db/ImageList1.h"
#include "db/datamod.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

int LastDataId = -1;

namespace {

QList<GridColumn> journalColumns()
{
    const QString dateTime = QStringLiteral("dd.mm.yyyy hh:nn");
    GridColumn silo{QStringLiteral("SILOS_NUM"), QStringLiteral("Номер силоса"), 50};
    silo.alignment = Qt::AlignVCenter | Qt::AlignRight;
    GridColumn belizna{QStringLiteral("BELIZNA"), QStringLiteral("Белизна"), 70, QStringLiteral("0.000")};
    belizna.alignment = Qt::AlignVCenter | Qt::AlignRight;
    // Dates with their time in whatever font the grid has; the comment takes the rest, so that
    // on a laptop's screen every column shows without scrolling.
    GridColumn probed{QStringLiteral("DT_PROBE"), QStringLiteral("Дата взятия"), 100, dateTime};
    GridColumn recorded{QStringLiteral("DT"), QStringLiteral("Дата записи"), 100, dateTime};
    probed.widthSample = recorded.widthSample = QStringLiteral("00.00.0000 00:00");
    GridColumn comment{QStringLiteral("COMMENTS"), QStringLiteral("Коментарий"), 100};
    comment.fill = true;
    return {
        probed,
        recorded,
        {QStringLiteral("PROBE_TYPE"), QStringLiteral("Тип измерения"), 100},
        {QStringLiteral("MUKA_SORT_NAME"), QStringLiteral("Вид муки"), 100},
        silo,
        {QStringLiteral("USER_NAME"), QStringLiteral("Оператор"), 100},
        belizna,
        comment,
    };
}

} // namespace

TfrmData::TfrmData(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmData"));
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    acRefresh = new QAction(ImageList1(10), QStringLiteral("Обновить"), this);
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(QKeySequence::Refresh);
    ToolBar1->addAction(acRefresh);
    connect(acRefresh, &QAction::triggered, this, [this] { RunHandler([this] { acRefreshExecute(); }); });

    dsrcData = new DataSource(nullptr, this);
    dsrcData->setObjectName(QStringLiteral("dsrcData"));
    grid = new DbGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setReadOnly(true);
    grid->setColumns(journalColumns());
    connect(grid, &DbGrid::errorOccurred, this, [](const QString& message) { ShowError(message); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(grid, 1);

    RunHandler([this] { FormCreate(); });
}

TfrmData::~TfrmData()
{
    RunHandler([this] { FormDestroy(); });
}

void TfrmData::FormCreate()
{
    if (!dm || !dm->db.isOpen())   // embedded only while connected; nothing to show otherwise
        return;
    dsrcData->setDataset(&dm->dsData);
    grid->setDataSource(dsrcData);
    try {
        dm->RefreshMukaList();   // grades renamed or added since the last opening
        // The shift restriction opens the dataset itself: opening it first, under whatever the
        // filter line held (nothing at the first opening), would read the whole table.
        dm->SetCurrentPeriodFilter();
        if (LastDataId != -1)
            dm->dsData.locate(QStringLiteral("ID"), LastDataId);
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
    }
}

void TfrmData::FormDestroy()
{
    if (!dm)
        return;
    fb::FbDataset& ds = dm->dsData;
    LastDataId = ds.isOpen() && !ds.isEmpty() ? ds.value(QStringLiteral("ID")).toInt() : 0;
    ds.close();
}

void TfrmData::acRefreshExecute()
{
    if (!dm)
        return;
    fb::FbDataset& ds = dm->dsData;
    const int id = ds.isOpen() && !ds.isEmpty() ? ds.value(QStringLiteral("ID")).toInt() : 0;
    dsrcData->setEnabled(false);   // one repaint at the end, not one per step
    try {
        dm->SetCurrentPeriodFilter();   // recomputed: a new shift shows here
        ds.locate(QStringLiteral("ID"), id);
    } catch (const std::exception& e) {
        dsrcData->setEnabled(true);
        ShowError(ExceptionText(e));
        return;
    }
    dsrcData->setEnabled(true);
}
