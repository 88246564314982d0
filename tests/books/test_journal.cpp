// The current shift journal over a real database: which rows, their texts, the remembered
// row, "Обновить" moving on to a new shift, and the reload after a filed measurement.
#include "support/books/BooksFixture.h"

#include "books/wndData.h"

#include <QAction>
#include <QToolBar>

namespace {

class Journal : public BooksFixture {
protected:
    void SetUp() override
    {
        BooksFixture::SetUp();
        LastDataId = -1;
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')");   // 11
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Первый сорт')");   // 12
        period = PeriodCode(QDateTime::currentDateTime());
    }
    // A measurement row of the period; NULLs where asked.
    int add(int per, const QString& kind, const QString& grade, const QString& user, const QString& comment,
            bool withdrawn = false)
    {
        db->exec(QStringLiteral("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, "
                                "RECIPIENT_ID, USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, DT_DELETE, PERIOD) "
                                "VALUES ('2024-03-05 09:31:00', '2024-03-05 09:30:15', %1, %2, 4, NULL, %3, 11, "
                                "55.25, %4, %5, %6)")
                     .arg(kind, grade, user, Sql(comment), withdrawn ? "CURRENT_TIMESTAMP" : "NULL")
                     .arg(per));
        return db->scalar("SELECT MAX(ID) FROM BL_DATA").toInt();
    }
    int period = 0;
};

} // namespace

TEST_F(Journal, ShowsLiveRowsOfTheCurrentShiftWithTheirTexts)
{
    add(period, "0", "11", "2", "первая");
    add(period, "7", "12", "1", "неизвестный вид");
    add(period, "NULL", "NULL", "1", "без вида и сорта");
    add(period, "1", "11", "1", "отозвана", true);
    add(period - 1, "2", "11", "1", "прошлая смена");

    TfrmData w;
    ASSERT_TRUE(messages.empty()) << messages.texts().join('\n').toStdString();
    DbGrid* g = w.grid;
    EXPECT_TRUE(g->isReadOnly());
    ASSERT_EQ(g->model()->rowCount(), 3);
    const QStringList titles = {"Дата взятия", "Дата записи", "Тип измерения", "Вид муки", "Номер силоса",
                                "Оператор", "Белизна", "Коментарий"};
    // The dates fit their text (below); the comment shows at least its title.
    const int widths[] = {0, 0, 100, 100, 50, 100, 70, 0};
    for (int c = 0; c < titles.size(); ++c) {
        EXPECT_EQ(g->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        if (widths[c])
            EXPECT_EQ(g->columnWidth(c), g->scaledWidth(widths[c]));
    }
    EXPECT_GE(g->columnWidth(7), g->fontMetrics().horizontalAdvance(titles[7]) + 16);
    QStringList comments = columnTexts(g, 7);
    const int first = int(comments.indexOf("первая")), unknown = int(comments.indexOf("неизвестный вид")),
              empty = int(comments.indexOf("без вида и сорта"));
    ASSERT_GE(first, 0);
    ASSERT_GE(unknown, 0);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(cell(g, first, 0), "05.03.2024 09:30");
    // Whatever the font, the date and the kind fit their columns.
    EXPECT_LE(g->fontMetrics().horizontalAdvance(cell(g, first, 0)) + 8, g->columnWidth(0));
    EXPECT_LE(g->fontMetrics().horizontalAdvance("Технологическое") + 8, g->columnWidth(2));
    EXPECT_EQ(cell(g, first, 1), "05.03.2024 09:31");
    EXPECT_EQ(cell(g, first, 2), "Контрольное");
    EXPECT_EQ(cell(g, first, 3), "Высший сорт");
    EXPECT_EQ(cell(g, first, 4), "4");
    EXPECT_EQ(cell(g, first, 5), "Иванов");
    EXPECT_TRUE(cell(g, first, 6) == "55.250" || cell(g, first, 6) == "55,250") << cell(g, first, 6).toStdString();
    EXPECT_EQ(cell(g, unknown, 2), "???");
    EXPECT_EQ(cell(g, unknown, 3), "Первый сорт");
    EXPECT_EQ(cell(g, empty, 2), "");
    EXPECT_EQ(cell(g, empty, 3), "");

    // A grade renamed in its book shows under its new name at the next opening.
    db->exec("UPDATE BL_MUKA_SORT SET NAME = 'Высший сорт (экстра)' WHERE ID = 11");
    EXPECT_EQ(cell(g, first, 3), "Высший сорт");
    {
        TfrmData again;
        comments = columnTexts(again.grid, 7);
        EXPECT_EQ(cell(again.grid, int(comments.indexOf("первая")), 3), "Высший сорт (экстра)");
    }
    dm->dsData.open();   // the closing of the second window closed it
    // The tool bar holds "Обновить" alone.
    ASSERT_EQ(w.ToolBar1->actions().size(), 1);
    EXPECT_EQ(w.acRefresh->text(), "Обновить");
}

TEST_F(Journal, ReturnsToTheRememberedRowAndStoresZeroForAnEmptyShift)
{
    {
        TfrmData w;
        EXPECT_EQ(w.grid->model()->rowCount(), 0);
    }
    EXPECT_EQ(LastDataId, 0);
    add(period, "0", "11", "1", "a");
    const int second = add(period, "0", "11", "1", "b");
    add(period, "0", "11", "1", "c");
    {
        TfrmData w;
        EXPECT_EQ(w.grid->currentIndex().row(), 0);   // 0 remembered: the first row
        ASSERT_TRUE(dm->dsData.locate("ID", second));
    }
    EXPECT_EQ(LastDataId, second);
    EXPECT_FALSE(dm->dsData.isOpen());
    {
        TfrmData w;
        EXPECT_EQ(dm->dsData.value("ID").toInt(), second);
        EXPECT_EQ(w.grid->currentIndex().row(), dm->dsData.currentRow());
    }
    // Withdrawn meanwhile: the first row is current.
    db->exec(QStringLiteral("UPDATE BL_DATA SET DT_DELETE = CURRENT_TIMESTAMP WHERE ID = %1").arg(second));
    TfrmData w;
    EXPECT_EQ(w.grid->model()->rowCount(), 2);
    EXPECT_EQ(dm->dsData.currentRow(), 0);
}

TEST_F(Journal, RefreshKeepsTheRowAndMovesOnToANewShift)
{
    const QTime now = QTime::currentTime();
    if (now > QTime(23, 59, 0))
        GTEST_SKIP() << "too close to midnight to move the shift start past now";
    const int a = add(period, "0", "11", "1", "эта смена 1");
    const int b = add(period, "0", "11", "1", "эта смена 2");
    TfrmData w;
    ASSERT_TRUE(dm->dsData.locate("ID", b));
    add(period, "0", "11", "1", "эта смена 3");
    w.acRefresh->trigger();
    EXPECT_EQ(w.grid->model()->rowCount(), 3);
    EXPECT_EQ(dm->dsData.value("ID").toInt(), b);
    Q_UNUSED(a);

    // The shift start moves past now: the present moment belongs to the previous day's shift.
    ShiftTable.Start[0] = QTime(23, 59, 30);
    const int next = PeriodCode(QDateTime::currentDateTime());
    ASSERT_NE(next, period);
    add(next, "2", "12", "1", "новая смена");
    dm->dsData.reopen();   // a reload after a meter's input keeps the restriction
    EXPECT_EQ(w.grid->model()->rowCount(), 3);
    w.acRefresh->trigger();
    ASSERT_EQ(w.grid->model()->rowCount(), 1);
    EXPECT_EQ(cell(w.grid, 0, 7), "новая смена");
    EXPECT_EQ(dm->dsData.currentRow(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Journal, AFiledMeasurementShowsAfterTheReload)
{
    TfrmData w;
    EXPECT_EQ(w.grid->model()->rowCount(), 0);
    QString error;
    db->exec("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (100, 'Получатель')");
    ASSERT_TRUE(dm->InsertMeasurement(pkTechno, 3, QDateTime::currentDateTime(), 12, 100, 2, 11, 61.5, "через диалог",
                                      period, error))
        << error.toStdString();
    dm->dsData.reopen();   // what the main window does after each notification
    ASSERT_EQ(w.grid->model()->rowCount(), 1);
    EXPECT_EQ(cell(w.grid, 0, 2), "Технологическое");
    EXPECT_EQ(cell(w.grid, 0, 5), "Иванов");
}

TEST_F(Journal, AFailedQueryIsShownAndTheWindowStays)
{
    dm->dsData.setSelectLine(13, "BL_DATA_GONE");   // the FROM table: a query the server refuses
    TfrmData w;
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_TRUE(messages.last().text.contains("BL_DATA_GONE")) << messages.last().text.toStdString();
    EXPECT_EQ(w.grid->model()->rowCount(), 0);
}
