// The table model over a dataset, checked by Qt's model tester through every kind of change,
// and what it shows and edits.
#include "support/grid/GridFixture.h"

#include "platform/fb/FbError.h"
#include "platform/grid/DatasetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Model-tester messages collected while the handler is installed. It has to be global because a Qt
// message handler is a plain function with no user data.
QStringList g_modelFailures;
void collectModelFailures(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Keeps only warnings and worse from the qt.modeltest categories. The tester runs in Warning
    // mode, so its failures arrive here instead of aborting the test.
    if (type != QtDebugMsg && ctx.category && QByteArray(ctx.category).startsWith("qt.modeltest"))
        g_modelFailures << msg;
}

// Five columns: a computed row number with no field, then NAME, KIND, VAL with format 0.000, and
// DT with a date format and a two-line title. The number column's textOf receives the zero-based
// row and shows it plus one, so row 0 reads 1.
QList<GridColumn> bookColumns()
{
    GridColumn name{"NAME", "Название"};
    GridColumn kind{"KIND", "Вид"};
    GridColumn val{"VAL", "Значение", 60, "0.000"};
    GridColumn dt{"DT", "Дата\nзаписи", 100, "dd.mm.yyyy hh:nn"};
    GridColumn num{"", "№"};
    num.textOf = [](int row) { return QString::number(row + 1); };
    return {num, name, kind, val, dt};
}

} // namespace

using ModelTest = GridFixture;

TEST_F(ModelTest, FollowsEveryChangeOfTheDataset)
{
    g_modelFailures.clear();
    // The previous handler is restored only after the block closes, so anything the tester reports
    // while the model and tester are destroyed is still collected.
    const QtMessageHandler previous = qInstallMessageHandler(collectModelFailures);
    {
        DatasetModel model;
        model.setDataSource(src.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        ds->open();
        EXPECT_EQ(model.rowCount(), 4);
        EXPECT_EQ(model.columnCount(), 5);   // every field when no columns are set
        // Append then cancel inserts and removes one row. The later append that is posted gives
        // the second insert and brings the row count to 5.
        ds->append();
        ds->cancel();
        ds->append();
        ds->setValue("NAME", QStringLiteral("новая"));
        ds->post();
        EXPECT_EQ(model.rowCount(), 5);
        ASSERT_TRUE(ds->locate("ID", 1));
        ds->remove();
        // Deletes ID 2 behind the dataset's back, so refreshRow finds that row gone.
        tdb->runScript({"DELETE FROM BOOK WHERE ID = 2"});
        ASSERT_TRUE(ds->locate("ID", 2));
        ds->refreshRow();   // drops the row
        EXPECT_EQ(model.rowCount(), 3);
        model.setColumns(bookColumns());
        EXPECT_EQ(model.columnCount(), 5);
        setFilter(" and (ID > 3)");
        EXPECT_EQ(model.rowCount(), 2);
        ds->close();
        EXPECT_EQ(model.rowCount(), 0);

        // Two inserts come from the two appends. Three removals come from the cancel, the remove
        // and the row dropped by refreshRow. Resets come at least from open, setColumns, the
        // filter's reopen and close.
        EXPECT_EQ(inserted.count(), 2);
        EXPECT_EQ(removed.count(), 3);
        EXPECT_GE(resets.count(), 4);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_modelFailures.isEmpty()) << g_modelFailures.join('\n').toStdString();
}

TEST_F(ModelTest, ShowsTextsThroughFormatsAndHandlers)
{
    ds->setGetTextHandler("KIND", [](const QVariant& v, int) {
        return v.isNull() ? QString() : v.toInt() == 2 ? QStringLiteral("второй") : QStringLiteral("???");
    });
    ds->open();
    DatasetModel model;
    // The C locale makes numbers use a decimal point, so the expected texts do not depend on the
    // machine.
    model.setLocale(QLocale::c());
    model.setDataSource(src.get());
    model.setColumns(bookColumns());
    auto text = [&](int r, int c) { return model.data(model.index(r, c)).toString(); };
    EXPECT_EQ(text(0, 0), "1");
    EXPECT_EQ(text(3, 0), "4");
    EXPECT_EQ(text(0, 1), "Альфа");
    EXPECT_EQ(text(0, 2), "второй");
    EXPECT_EQ(text(1, 2), "???");
    EXPECT_EQ(text(2, 2), "");        // NULL kind: an empty cell
    // VAL 62.25 through format 0.000 gets three decimals: 62.250.
    EXPECT_EQ(text(0, 3), "62.250");
    EXPECT_EQ(text(2, 3), "");
    EXPECT_EQ(text(0, 4), "01.03.2024 08:05");
    EXPECT_EQ(text(3, 4), "31.12.2024 23:59");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "Дата\nзаписи");
    // FieldSizeRole gives NAME's declared size, 30. The grid test finds the same limit on its line
    // editor.
    EXPECT_EQ(model.data(model.index(0, 1), DatasetModel::FieldSizeRole).toInt(), 30);

    // Only stored fields are editable, and nothing when read-only.
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // Column 0 is the computed number column with no field, so it cannot be edited.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    model.setReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(ModelTest, RowIndicatorShowsCurrentEditAndInsert)
{
    ds->open();
    DatasetModel model;
    model.setDataSource(src.get());
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    auto indicator = [&](int r) { return model.headerData(r, Qt::Vertical).toString(); };
    // The current row shows the character U+25B6 in the vertical header; the other rows are blank.
    EXPECT_EQ(indicator(0), QString(QChar(0x25B6)));
    EXPECT_EQ(indicator(1), "");
    ASSERT_TRUE(model.moveTo(1));
    EXPECT_EQ(indicator(0), "");
    EXPECT_EQ(indicator(1), QString(QChar(0x25B6)));
    EXPECT_GE(header.count(), 1);
    ASSERT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Бета")));
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Edit);
    EXPECT_EQ(indicator(1), "I");
    ASSERT_TRUE(model.post());
    EXPECT_EQ(indicator(1), QString(QChar(0x25B6)));
    ds->append();
    EXPECT_EQ(indicator(4), "*");
    ds->cancel();
}

TEST_F(ModelTest, EditingPostsOnRowChangeAndAFailedPostKeepsTheRow)
{
    ds->open();
    DatasetModel model;
    model.setDataSource(src.get());
    QSignalSpy errors(&model, &DatasetModel::errorOccurred);

    // Setting the same text does not start an edit.
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("Альфа")));
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Browse);

    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("Альфа новая")));
    // Moving to another row is what posts the pending edit of row 0.
    ASSERT_TRUE(model.moveTo(2));   // posts
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Browse);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Альфа новая");

    // Another workstation deletes the row being edited: the post fails, the row stays in edit.
    ASSERT_TRUE(model.setData(model.index(2, 1), QStringLiteral("Гамма+")));
    tdb->runScript({"DELETE FROM BOOK WHERE ID = 3"});
    // moveTo returns false when the post before the move fails. The error is sent once through
    // errorOccurred with a non-empty message, and the cursor stays on row 2.
    EXPECT_FALSE(model.moveTo(0));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_FALSE(errors[0][0].toString().isEmpty());
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Edit);
    EXPECT_EQ(ds->currentRow(), 2);
    ds->cancel();

    // A value the field cannot hold is reported, not stored.
    EXPECT_FALSE(model.setData(model.index(1, 2), QStringLiteral("два")));
    EXPECT_EQ(errors.count(), 2);
}

TEST_F(ModelTest, StandsStillWhileTheSourceIsDisabled)
{
    ds->open();
    DatasetModel model;
    model.setDataSource(src.get());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // While the source is disabled, the model ignores the reopen from setFilter: no reset is sent
    // and the old row count of 4 stays.
    src->setEnabled(false);
    setFilter(" and (ID = 2)");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), "");   // stale rows read as empty, safely
    src->setEnabled(true);
    // Enabling the source again gives exactly one reset, after which the model shows the single
    // filtered row, ID 2.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "бета");
}
