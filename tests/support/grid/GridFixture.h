/*
 * Builds, for each test, a four-row BOOK table in a temporary database and a dataset over it with
 * its own read and write transactions, its insert, update, delete and refresh statements, an ID
 * generator and a DataSource on top. SetUp creates the objects in dependency order and TearDown
 * destroys them in reverse, so nothing outlives the connection or file it uses. setFilter swaps
 * the select's marker line to change which rows the dataset shows.
 */
#pragma once
// A temporary database with a small book (names, a kind, a value, a time) and a dataset over
// it with a filter line, as the windows use them.
#include "support/fb/TempDatabase.h"
#include "platform/fb/FbConnection.h"
#include "platform/fb/FbDataset.h"
#include "platform/fb/FbTransaction.h"
#include "platform/grid/DataSource.h"

#include <gtest/gtest.h>
#include <memory>

class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdb = std::make_unique<fbtest::TempDatabase>();
        // The rows cover edge cases: names in both cases, a row with NULL kind, value and time, a
        // negative fraction and the last second of a year; the generator starts at 10, above the
        // four fixed IDs.
        tdb->runScript({
            "CREATE TABLE BOOK (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30), KIND INTEGER, "
            "VAL DOUBLE PRECISION, DT TIMESTAMP)",
            "CREATE GENERATOR GEN_BOOK_ID",
            "SET GENERATOR GEN_BOOK_ID TO 10",
            "INSERT INTO BOOK VALUES (1, 'Альфа', 2, 62.25, '2024-03-01 08:05:30')",
            "INSERT INTO BOOK VALUES (2, 'бета', 1, 7, '2024-03-02 17:45:00')",
            "INSERT INTO BOOK VALUES (3, 'Гамма', NULL, NULL, NULL)",
            "INSERT INTO BOOK VALUES (4, 'Альфа-2', 3, -0.0001, '2024-12-31 23:59:59')",
        });
        db = std::make_unique<fb::FbConnection>();
        db->setDatabaseName(tdb->name());
        db->setParams(fbtest::TempDatabase::connectParams());
        db->open();
        rtr = std::make_unique<fb::FbTransaction>(*db);
        wtr = std::make_unique<fb::FbTransaction>(*db);
        ds = std::make_unique<fb::FbDataset>(*db);
        ds->setReadTransaction(rtr.get());
        ds->setWriteTransaction(wtr.get());
        // Each string is one select line, and element 10 is the marker that setFilter replaces, so
        // the list must keep it at that index.
        ds->setSelectSql({"SELECT", "ID,", "NAME,", "KIND,", "VAL,", "DT", "FROM", "BOOK", "WHERE", "1 = 1",
                          "/*Filter*/", "ORDER BY ID"});
        ds->setInsertSql("INSERT INTO BOOK (ID, NAME, KIND, VAL, DT) VALUES (:ID, :NAME, :KIND, :VAL, :DT)");
        ds->setUpdateSql("UPDATE BOOK SET NAME = :NAME, KIND = :KIND, VAL = :VAL, DT = :DT WHERE ID = :OLD_ID");
        ds->setDeleteSql("DELETE FROM BOOK WHERE ID = :OLD_ID");
        ds->setRefreshSql("SELECT ID, NAME, KIND, VAL, DT FROM BOOK WHERE ID = :OLD_ID");
        ds->setGenerator("GEN_BOOK_ID");
        ds->setFieldSize("NAME", 30);
        src = std::make_unique<DataSource>(ds.get());
    }
    // The data source goes before its dataset, the dataset before its transactions, these before
    // the connection, and the file last.
    void TearDown() override
    {
        src.reset();
        ds.reset();
        wtr.reset();
        rtr.reset();
        db.reset();
        tdb.reset();
    }
    // An empty condition shows all rows again, and any other must start with AND or OR to follow
    // "1 = 1". The marker stays in front so a later call finds the same line. The dataset is
    // closed and reopened so that the new select runs.
    void setFilter(const QString& condition)
    {
        ds->close();
        ds->setSelectLine(10, "/*Filter*/" + condition);
        ds->open();
    }

    std::unique_ptr<fbtest::TempDatabase> tdb;
    std::unique_ptr<fb::FbConnection> db;
    std::unique_ptr<fb::FbTransaction> rtr, wtr;
    std::unique_ptr<fb::FbDataset> ds;
    std::unique_ptr<DataSource> src;
};
