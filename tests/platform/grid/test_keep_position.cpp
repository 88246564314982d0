// Reopening datasets and data sources while another connection changes the table: the cursor
// goes back to the row with the same key, and the sources are attached again on every way out.
#include "support/grid/GridFixture.h"

#include "platform/grid/KeepPosition.h"

namespace {

class KeepPosition : public GridFixture {
protected:
    // A change made by another workstation.
    void elsewhere(const char* sql) { tdb->runScript({sql}); }
};

TEST_F(KeepPosition, DatasetsReturnToTheRowWithTheSameKey)
{
    ds->open();
    ASSERT_TRUE(ds->locate("ID", 3));

    elsewhere("INSERT INTO BOOK (ID, NAME) VALUES (0, 'Первая')");
    RefreshKeepPosition({ds.get()}, "ID");
    EXPECT_EQ(ds->rowCount(), 5);
    EXPECT_EQ(ds->value("ID").toInt(), 3);

    elsewhere("DELETE FROM BOOK WHERE ID = 3");
    RefreshKeepPosition({ds.get()}, "ID");
    EXPECT_EQ(ds->rowCount(), 4);
    EXPECT_EQ(ds->currentRow(), 0);

    // The key is whatever field the caller names.
    ASSERT_TRUE(ds->locate("NAME", "Альфа-2"));
    elsewhere("DELETE FROM BOOK WHERE ID = 0");
    RefreshKeepPosition({ds.get()}, "NAME");
    EXPECT_EQ(ds->value("ID").toInt(), 4);

    elsewhere("DELETE FROM BOOK");
    RefreshKeepPosition({ds.get()}, "ID");
    EXPECT_TRUE(ds->isEmpty());
    RefreshKeepPosition({ds.get()}, "ID"); // from an empty dataset
    EXPECT_TRUE(ds->isOpen());
}

TEST_F(KeepPosition, SourcesAreDetachedWhileTheDatasetIsReopened)
{
    ds->open();
    ASSERT_TRUE(ds->locate("ID", 2));
    QList<bool> seen;
    QObject::connect(src.get(), &DataSource::enabledChanged, [&](bool on) { seen << on; });

    elsewhere("INSERT INTO BOOK (ID, NAME) VALUES (0, 'Первая')");
    RefreshKeepPosition(QList<DataSource*>{src.get()}, "ID");
    EXPECT_EQ(seen, QList<bool>({false, true}));
    EXPECT_EQ(ds->rowCount(), 5);
    EXPECT_EQ(ds->value("ID").toInt(), 2);

    // The current record deleted elsewhere: the cursor stays where the reopening put it.
    elsewhere("DELETE FROM BOOK WHERE ID = 2");
    RefreshKeepPosition(QList<DataSource*>{src.get()}, "ID");
    EXPECT_EQ(ds->rowCount(), 4);
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_TRUE(src->isEnabled());
}

TEST_F(KeepPosition, SourcesAreAttachedAgainAfterAnError)
{
    fb::FbConnection closed;
    fb::FbDataset dataset(closed);
    dataset.setSelectSql({"SELECT ID FROM RDB$DATABASE"});
    DataSource first(&dataset), second(&dataset);
    QList<bool> seen;
    QObject::connect(&first, &DataSource::enabledChanged, [&](bool on) { seen << on; });
    EXPECT_ANY_THROW(RefreshKeepPosition(QList<DataSource*>{&first, &second}, "ID"));
    EXPECT_EQ(seen, QList<bool>({false, true}));
    EXPECT_TRUE(first.isEnabled());
    EXPECT_TRUE(second.isEnabled());

    // A source without a dataset has nothing to refresh: nothing happens, nothing is thrown.
    DataSource unbound(nullptr);
    QList<bool> unboundSeen;
    QObject::connect(&unbound, &DataSource::enabledChanged, [&](bool on) { unboundSeen << on; });
    EXPECT_NO_THROW(RefreshKeepPosition(QList<DataSource*>{&unbound}, "ID"));
    EXPECT_TRUE(unboundSeen.isEmpty());
    EXPECT_TRUE(unbound.isEnabled());
}

} // namespace
