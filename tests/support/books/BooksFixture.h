/*
 * Each test gets a fresh database with the required tables, created through TestDb, and a Tdm
 * connected to it by name and published through the global dm. SessionState and ShiftTable are
 * reset, then SessionState is given user 1, a connection flag and both PrivRecipient and
 * PrivMukaSort. Users 1 and 2 and one BL_BELIZNOMERS row are seeded through the guard's own
 * connection. TearDown clears dm first, then the data module, then the database. The grid helpers
 * read cell text back through the grid's model.
 */
#pragma once
// The books' tests: a fresh database with the workstation's schema, a data module connected
// to it as the global `dm`, a user with every privilege, message boxes recorded.
#include "support/db/TestDb.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "support/messages/MessageRecorder.h"
#include "platform/grid/DatasetModel.h"
#include "platform/grid/DbGrid.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

// Makes a SQL string literal by doubling every quote and wrapping the result in quotes: it's
// becomes 'it''s'.
inline QString Sql(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

class BooksFixture : public ::testing::Test {
protected:
    void SetUp() override { start(TestDb::Embedded); }
    // Separate from SetUp so a test can call it again with TestDb::Server; the seeded users and
    // row assume the freshly created required tables.
    void start(TestDb::Access access)
    {
        db = std::make_unique<TestDb>(true, access);
        tdm = connectTdm();
        dm = tdm.get();
        SessionState = TSessionState{};
        SessionState.Connected = true;
        SessionState.UserId = 1;
        SessionState.PrivRecipient = SessionState.PrivMukaSort = true;
        ShiftTable = TShiftTable{};
        db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (1, 'Supervisor')");
        db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (2, 'Иванов')");
        db->exec("INSERT INTO BL_BELIZNOMERS (NAME) VALUES ('Блик 1')");
    }
    void TearDown() override
    {
        // The global is cleared before the Tdm it points to is destroyed, and the Tdm goes before
        // the database, which is dropped only after every connection to it is gone.
        dm = nullptr;
        tdm.reset();
        db.reset();
    }
    std::unique_ptr<Tdm> connectTdm()
    {
        auto t = std::make_unique<Tdm>();
        // EXPECT_TRUE rather than ASSERT: a failed connection is reported, but the Tdm is still
        // returned and the test carries on.
        EXPECT_TRUE(t->ConnectDatabase(db->name()));
        return t;
    }
    static QString cell(DbGrid* grid, int row, int column)
    {
        return grid->model()->data(grid->model()->index(row, column)).toString();
    }
    static QStringList columnTexts(DbGrid* grid, int column)
    {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << cell(grid, r, column);
        return out;
    }

    std::unique_ptr<TestDb> db;
    std::unique_ptr<Tdm> tdm;
    MessageRecorder messages;
};
