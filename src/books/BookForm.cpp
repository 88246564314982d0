/*
 * A toolbar and grid over one FbDataset held by dsrc1. bindBook connects the dataset, may open it,
 * and shows or hides the editing actions. Every action then works on whatever dataset dsrc1 holds
 * and does nothing while there is none. Post is enabled only while the dataset is in Edit or
 * Insert, which dsrc1StateChange tracks. rememberRow and returnToRow save a row's ID and find it
 * again. hideEvent settles a pending edit when the program hides the form.
 */
#include "books/BookForm.h"

#include "common/Messages.h"
#include "platform/grid/KeepPosition.h"
#include "db/ImageList1.h"
#include "platform/fb/FbDataset.h"
#include "platform/fb/FbTransaction.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"

#include <QAction>
#include <QHideEvent>
#include <QToolBar>
#include <QVBoxLayout>

using fb::FbDataset;

namespace {

QAction* makeAction(QWidget* owner, const char* name, const QString& caption, int image)
{
    // Image indexes used here: 0 add, 1 delete, 2 post, 10 refresh.
    auto* a = new QAction(ImageList1(image), caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

TBookForm::TBookForm(QWidget* parent) : QWidget(parent)
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    acAdd = makeAction(this, "acAdd", QStringLiteral("Добавить"), 0);
    acDel = makeAction(this, "acDel", QStringLiteral("Удалить"), 1);
    acPost = makeAction(this, "acPost", QStringLiteral("Применить"), 2);
    acRefresh = makeAction(this, "acRefresh", QStringLiteral("Обновить"), 10);
    acRefresh->setShortcut(QKeySequence::Refresh);
    ToolBar1->addAction(acAdd);
    ToolBar1->addAction(acDel);
    ToolBar1->addAction(acPost);
    ToolButton4 = ToolBar1->addSeparator();
    ToolBar1->addAction(acRefresh);
    connect(acAdd, &QAction::triggered, this, [this] { RunHandler([this] { acAddExecute(); }); });
    connect(acDel, &QAction::triggered, this, [this] { RunHandler([this] { acDelExecute(); }); });
    connect(acPost, &QAction::triggered, this, [this] { RunHandler([this] { acPostExecute(); }); });
    connect(acRefresh, &QAction::triggered, this, [this] { RunHandler([this] { acRefreshExecute(); }); });
    // Starts disabled. dsrc1StateChange enables it once the dataset is editing.
    acPost->setEnabled(false);

    // Holds no dataset until bindBook, so dataset() returns null before then.
    dsrc1 = new DataSource(nullptr, this);
    dsrc1->setObjectName(QStringLiteral("dsrc1"));
    grid = new DbGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setStretchColumns(true);
    connect(grid, &DbGrid::errorOccurred, this, [](const QString& message) { ShowError(message); });

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(ToolBar1);
}

TBookForm::~TBookForm() = default;

FbDataset* TBookForm::dataset() const
{
    return dsrc1->dataset();
}

void TBookForm::bindBook(FbDataset& ds, bool canEdit, bool open)
{
    dsrc1->setDataset(&ds);
    grid->setDataSource(dsrc1);
    connect(&ds, &FbDataset::stateChanged, this, &TBookForm::dsrc1StateChange);
    try {
        // Opens only when asked and not already open. An open failure is shown, and binding still
        // finishes so the actions match canEdit.
        if (open && !ds.isOpen())
            ds.open();
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
    }
    // Without the privilege only "Обновить" remains and the grid takes no typing.
    acAdd->setVisible(canEdit);
    acDel->setVisible(canEdit);
    acPost->setVisible(canEdit);
    ToolButton4->setVisible(canEdit);
    grid->setReadOnly(!canEdit);
    // Called once directly, because stateChanged fires only on later changes.
    dsrc1StateChange();
}

void TBookForm::returnToRow(int lastId)
{
    // -1 means nothing was remembered. rememberRow itself stores 0 for a closed or empty dataset,
    // and this still looks that up.
    if (lastId != -1 && dataset() && dataset()->isOpen())
        dataset()->locate(QStringLiteral("ID"), lastId);
}

void TBookForm::rememberRow(int& lastId)
{
    FbDataset* ds = dataset();
    if (!ds)
        return;
    lastId = ds->isOpen() && !ds->isEmpty() ? ds->value(QStringLiteral("ID")).toInt() : 0;
    if (ds->readTransaction() && ds->readTransaction()->active())
        ds->readTransaction()->commit();
}

void TBookForm::hideEvent(QHideEvent* e)
{
    // The window is being taken out of the main window: a change typed but not yet posted is
    // stored rather than left pending in the data module's dataset.
    FbDataset* ds = dataset();
    // Spontaneous hides come from the window system and are left alone. Only a hide made by the
    // program posts the edit.
    if (!e->spontaneous() && ds && (ds->state() == FbDataset::State::Edit || ds->state() == FbDataset::State::Insert)) {
        // When the post fails, the edit is cancelled, so the dataset never stays in Edit or Insert
        // after the hide.
        if (!grid->post()) {
            ds->cancel();
        }
    }
    QWidget::hideEvent(e);
}

void TBookForm::dsrc1StateChange()
{
    FbDataset* ds = dataset();
    acPost->setEnabled(ds && (ds->state() == FbDataset::State::Edit || ds->state() == FbDataset::State::Insert));
}

void TBookForm::acAddExecute()
{
    FbDataset* ds = dataset();
    // Nothing is appended on a closed dataset or a read-only grid.
    if (!ds || !ds->isOpen() || grid->isReadOnly())
        return;
    if (!grid->post())   // the row being edited first; its failure was shown
        return;
    // The grid takes focus so typing goes straight into the new row.
    ds->append();
    grid->setFocus();
}

void TBookForm::acDelExecute()
{
    FbDataset* ds = dataset();
    if (!ds || !ds->isOpen() || ds->isEmpty() || grid->isReadOnly())
        return;
    try {
        // Any exception from the removal, whatever its cause, is reported as the row still being
        // referenced.
        ds->remove();
    } catch (const std::exception&) {
        ShowDeleteRefsError();
    }
}

void TBookForm::acPostExecute()
{
    FbDataset* ds = dataset();
    if (!ds || grid->isReadOnly())
        return;
    grid->post();   // a failure is shown through the grid and leaves the row in its edit state
}

void TBookForm::acRefreshExecute()
{
    if (!dataset())
        return;
    try {
        // Reopens through the data source and returns to the row with the same ID. A failure is
        // shown, not passed on.
        RefreshKeepPosition(QList<DataSource*>{dsrc1}, QStringLiteral("ID"));
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
    }
}
