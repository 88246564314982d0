// The data grid over a real dataset: sort marks and their signal, text search, footer count,
// the current row in both directions, in-place editors, read-only and stretching.
#include "support/grid/GridFixture.h"

#include "platform/grid/DatasetModel.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbGridFindDialog.h"
#include "platform/grid/DbGridHeader.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Grid columns: a computed number with a row-count footer, then sortable NAME, KIND and DT. VAL is
// not marked sortable, so clicking its title sets no mark. The widths 40 and 120 are the ratio the
// stretching test checks.
QList<GridColumn> columns()
{
    GridColumn num{"", "№", 40};
    num.textOf = [](int row) { return QString::number(row + 1); };
    num.footer = FooterKind::Count;
    GridColumn name{"NAME", "Название", 120};
    name.sortable = true;
    GridColumn kind{"KIND", "Вид", 60};
    kind.sortable = true;
    GridColumn val{"VAL", "Значение", 80, "0.00"};
    GridColumn dt{"DT", "Дата\nзаписи", 100, "dd.mm.yyyy hh:nn"};
    dt.sortable = true;
    return {num, name, kind, val, dt};
}

// Turns marks into text such as "DT+ KIND-": one field per mark in mark order, with + for
// ascending and - for descending. A test can then compare order and direction as one string.
QString marksText(const QList<SortMark>& marks)
{
    QStringList parts;
    for (const SortMark& m : marks)
        parts << m.field + (m.ascending ? "+" : "-");
    return parts.join(' ');
}

} // namespace

class GridTest : public GridFixture {
protected:
    // Opens the dataset before the grid is attached, so the grid starts with four rows; the C
    // locale fixes the number and date texts.
    void SetUp() override
    {
        GridFixture::SetUp();
        ds->open();
        grid = std::make_unique<DbGrid>();
        grid->datasetModel()->setLocale(QLocale::c());
        grid->setDataSource(src.get());
        grid->setColumns(columns());
        grid->resize(600, 300);
    }
    void TearDown() override
    {
        // Destroys the grid before the fixture tears down, so the grid goes before the data source
        // it is attached to.
        grid.reset();
        GridFixture::TearDown();
    }
    std::unique_ptr<DbGrid> grid;
};

// Each step: a title click (column, Ctrl held), an optional Ctrl release; then the marks and
// how many times the order was applied so far.
TEST_F(GridTest, SortMarkRules)
{
    // A column of -1 means no click. applied is the number of sortMarksChanged signals sent since
    // the case began.
    struct Step { int column; bool ctrl; bool release; const char* marks; int applied; };
    const struct { const char* name; std::vector<Step> steps; } cases[] = {
        {"plain click marks one column, number ascending first", {{2, false, false, "KIND+", 1}}},
        {"text column starts descending", {{1, false, false, "NAME-", 1}}},
        {"plain click again flips", {{4, false, false, "DT+", 1}, {4, false, false, "DT-", 2}, {4, false, false, "DT+", 3}}},
        {"plain click on another column replaces", {{4, false, false, "DT+", 1}, {2, false, false, "KIND+", 2}}},
        {"ctrl adds, applied on release", {{4, false, false, "DT+", 1}, {2, true, false, "DT+ KIND+", 1},
                                           {1, true, false, "DT+ KIND+ NAME-", 1}, {-1, false, true, "DT+ KIND+ NAME-", 2}}},
        {"ctrl twice flips, thrice removes", {{2, true, false, "KIND+", 0}, {2, true, false, "KIND-", 0},
                                              {4, true, false, "KIND- DT+", 0}, {2, true, false, "DT+", 0},
                                              {-1, false, true, "DT+", 1}}},
        {"plain click after ctrl marks keeps one", {{2, true, false, "KIND+", 0}, {4, true, true, "KIND+ DT+", 1},
                                                    {2, false, false, "KIND-", 2}}},
        {"unsortable and computed columns set no mark", {{3, false, false, "", 0}, {0, true, true, "", 0}}},
        {"a release without pending marks applies nothing", {{-1, false, true, "", 0}}},
    };
    // Each case starts with no marks and a fresh spy, so the counts are per case. Ctrl clicks only
    // change the pending marks; the signal comes with the Ctrl release.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->clearSortMarks();
        QSignalSpy applied(grid.get(), &DbGrid::sortMarksChanged);
        for (const Step& s : c.steps) {
            if (s.column >= 0)
                grid->titleClick(s.column, s.ctrl);
            if (s.release)
                QTest::keyRelease(grid.get(), Qt::Key_Control);
            EXPECT_EQ(marksText(grid->sortMarks()), QString::fromLatin1(s.marks));
            EXPECT_EQ(applied.count(), s.applied);
        }
        QTest::keyRelease(grid.get(), Qt::Key_Control);   // nothing left pending between cases
    }
}

TEST_F(GridTest, TitleClicksWithTheMouse)
{
    // Real mouse clicks need a laid-out header, hence show and the wait for exposure.
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    QHeaderView* h = grid->horizontalHeader();
    // The middle of a section in viewport coordinates, away from both dividers, so a click there
    // counts as a title click.
    auto centre = [&](int logical) {
        return QPoint(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, h->height() / 2);
    };
    QSignalSpy applied(grid.get(), &DbGrid::sortMarksChanged);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2));
    EXPECT_EQ(marksText(grid->sortMarks()), "KIND+");
    EXPECT_EQ(applied.count(), 1);
    // The Ctrl click adds NAME, text first descending, but the signal waits for the Ctrl release.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(1));
    EXPECT_EQ(marksText(grid->sortMarks()), "KIND+ NAME-");
    EXPECT_EQ(applied.count(), 1);
    QTest::keyRelease(grid.get(), Qt::Key_Control);
    EXPECT_EQ(applied.count(), 2);
    // A press on a divider resizes and is no title click.
    const int divider = h->sectionViewportPosition(2) + h->sectionSize(2) - 1;
    // The last pixel of the KIND section lies on its divider. The count stays at 2.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(divider, h->height() / 2));
    EXPECT_EQ(applied.count(), 2);
}

TEST_F(GridTest, FindNextWrapsAndIgnoresCase)
{
    // Rows: Альфа, бета, Гамма, Альфа-2.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    // The second argument is the column to search, -1 for any. The search starts after the current
    // row and ignores case, so from row 0 the next match is Альфа-2 on row 3.
    EXPECT_TRUE(grid->findNext("АЛЬФА", 1));
    EXPECT_EQ(ds->currentRow(), 3);
    EXPECT_TRUE(grid->findNext("альфа", 1));   // wraps to the top
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_TRUE(grid->findNext("Бет", -1));
    EXPECT_EQ(ds->currentRow(), 1);
    // A match also moves the current column to the cell that matched.
    EXPECT_EQ(grid->currentIndex().column(), 1);
    // Any column: the formatted text counts.
    EXPECT_TRUE(grid->findNext("31.12.2024", -1));
    EXPECT_EQ(ds->currentRow(), 3);
    EXPECT_EQ(grid->currentIndex().column(), 4);
    // A failed search leaves the current row where it was.
    EXPECT_FALSE(grid->findNext("нет такого", -1));
    EXPECT_EQ(ds->currentRow(), 3);
    EXPECT_FALSE(grid->findNext("Альфа", 2));   // not in that column

    // The dialog: Ctrl+F, text, one column, "Найти далее".
    grid->show();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    // Ctrl+F opens the find dialog as a child of the grid, so findChild can reach it.
    QTest::keySequence(grid.get(), QKeySequence::Find);
    auto* dlg = grid->findChild<DbGridFindDialog*>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    // The dialog starts out searching all fields. Choosing the NAME column title limits it to that
    // column, where гамма matches row 2.
    EXPECT_EQ(dlg->cmbWhere->currentText(), "Во всех полях");
    dlg->cmbWhere->setCurrentIndex(dlg->cmbWhere->findText("Название"));
    dlg->edtText->setText("гамма");
    dlg->btnFindNext->click();
    EXPECT_EQ(ds->currentRow(), 2);
    dlg->edtText->setText("zzz");
    dlg->btnFindNext->click();
    // A miss shows its message in the dialog and keeps row 2 current.
    EXPECT_EQ(dlg->lblResult->text(), "Текст не найден");
    EXPECT_EQ(ds->currentRow(), 2);
}

TEST_F(GridTest, FooterCountsRowsAfterFilterChanges)
{
    // Column 0's footer counts rows. NAME has no footer, so its text is empty.
    grid->setFooterVisible(true);
    EXPECT_EQ(grid->footerText(0), "4");
    EXPECT_EQ(grid->footerText(1), "");
    // Two names contain альфа, Альфа and Альфа-2, so the count follows the reopened dataset.
    setFilter(" and (NAME containing 'альфа')");
    EXPECT_EQ(grid->footerText(0), "2");
    setFilter(" and (1 = 0)");
    EXPECT_EQ(grid->footerText(0), "0");
    setFilter("");
    // An appended but unposted row is counted; cancelling removes it from the count again.
    ds->append();
    EXPECT_EQ(grid->footerText(0), "5");
    ds->cancel();
    EXPECT_EQ(grid->footerText(0), "4");
}

TEST_F(GridTest, CurrentRowFollowsBothWays)
{
    grid->show();
    // Moving the dataset moves the grid: ID 3 is on row 2.
    ASSERT_TRUE(ds->locate("ID", 3));
    EXPECT_EQ(grid->currentIndex().row(), 2);
    grid->setFocus();
    // The other way round too: Down moves the dataset to row 3 and Ctrl+Home to row 0.
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(ds->currentRow(), 3);
    QTest::keyClick(grid.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ds->currentRow(), 0);
    // After the filter drops ID 1, the grid's current row is 0 and it holds ID 2.
    setFilter(" and (ID > 1)");
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(ds->value("ID").toInt(), 2);
}

TEST_F(GridTest, InPlaceEditingPostsOnRowChangeAndReportsAFailedPost)
{
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    QSignalSpy errors(grid.get(), &DbGrid::errorOccurred);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    grid->setFocus();
    // F2 opens a line editor limited to the field size, so typing 31 characters leaves 30.
    QTest::keyClick(grid.get(), Qt::Key_F2);
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 30);   // the field's size
    editor->selectAll();
    QTest::keyClicks(editor, QString(31, QLatin1Char('w')));
    EXPECT_EQ(editor->text(), QString(30, QLatin1Char('w')));
    QTest::keyClick(editor, Qt::Key_Down);   // commits, moves, posts
    EXPECT_EQ(ds->currentRow(), 2);
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Browse);
    // Reopening reads the row back from the database, showing that the post stored all 30
    // characters.
    ds->reopen();
    ASSERT_TRUE(ds->locate("ID", 2));
    EXPECT_EQ(ds->value("NAME").toString(), QString(30, QLatin1Char('w')));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the closed editor

    // Another workstation deletes the row: moving away keeps it in edit and reports the error.
    ASSERT_TRUE(ds->locate("ID", 3));
    grid->setFocus();
    ASSERT_EQ(grid->findChild<QLineEdit*>(), nullptr);
    QTest::keyClicks(grid.get(), "X");   // typing starts editing
    editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Typing starts the edit in the current column, still NAME from the earlier cell.
    EXPECT_EQ(grid->currentIndex().column(), 1);
    EXPECT_EQ(editor->text(), "X");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();   // the editor commits from a queued call
    EXPECT_EQ(ds->value("NAME").toString(), "X");
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Edit);
    // Deletes the row being edited from another connection, so the post that the move up triggers
    // fails.
    tdb->runScript({"DELETE FROM BOOK WHERE ID = 3"});
    QTest::keyClick(grid.get(), Qt::Key_Up);
    // The failed post is reported once through errorOccurred. The dataset stays in edit on ID 3,
    // and the grid's current row stays matched to it.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Edit);
    EXPECT_EQ(ds->value("ID").toInt(), 3);
    EXPECT_EQ(grid->currentIndex().row(), ds->currentRow());
    QTest::keyClick(grid.get(), Qt::Key_Escape);   // gives the change up
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Browse);
}

TEST_F(GridTest, ReadOnlyGridTakesNoTyping)
{
    // Read-only blocks both ways into an editor, typing and F2, so no line editor appears and the
    // dataset stays in browse.
    grid->setReadOnly(true);
    grid->show();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    grid->setFocus();
    QTest::keyClicks(grid.get(), "abc");
    QTest::keyClick(grid.get(), Qt::Key_F2);
    EXPECT_EQ(grid->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(ds->state(), fb::FbDataset::State::Browse);
}

TEST_F(GridTest, StretchingKeepsProportionsAndFillsTheWidth)
{
    // Stretching widens columns to fill the viewport while keeping their ratio. NAME to the number
    // column must stay near 120:40, that is 3, within 0.15, at both widths.
    grid->setStretchColumns(true);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    for (int width : {500, 900}) {
        grid->resize(width, 300);
        // Lets the resize and the column layout it causes finish before the widths are read.
        QApplication::processEvents();
        int total = 0;
        for (int i = 0; i < 5; ++i)
            total += grid->columnWidth(i);
        // The five widths must add up exactly to the viewport width, so rounding leftovers must
        // land in some column.
        EXPECT_EQ(total, grid->viewport()->width());
        EXPECT_NEAR(double(grid->columnWidth(1)) / grid->columnWidth(0), 120.0 / 40.0, 0.15);
    }
}

TEST_F(GridTest, TitlesDividersAndHighlightWithoutFocus)
{
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    QHeaderView* h = grid->horizontalHeader();
    // A title over two lines makes the title row two lines high.
    EXPECT_GE(h->height(), 2 * grid->fontMetrics().height());
    // A double click on the divider after "Название" fits the column to its widest text.
    grid->setColumnWidth(1, 20);
    const int divider = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(divider, h->height() / 2));
    EXPECT_GE(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance("Альфа-2"));
    EXPECT_TRUE(grid->sortMarks().isEmpty());   // no title click came of it
    // The current row keeps its highlight when the focus is elsewhere.
    const QPalette p = grid->palette();
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight));
}
