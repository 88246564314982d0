#pragma once
// One fixture for the data module's tests: a fresh temporary database with the required
// tables, and a data module connected to it the way the workstation connects.
#include "support/db/TestDb.h"
#include "db/datamod.h"

#include <gtest/gtest.h>
#include <memory>

class DbFixture : public ::testing::Test {
protected:
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Tdm> tdm;

    void SetUp() override { db = std::make_unique<TestDb>(); }
    void TearDown() override
    {
        tdm.reset();
        db.reset();
    }
    Tdm& connect()
    {
        tdm = std::make_unique<Tdm>();
        EXPECT_TRUE(tdm->ConnectDatabase(db->name()));
        return *tdm;
    }
    int count(const QString& fromWhere) { return db->scalar("SELECT COUNT(*) FROM " + fromWhere).toInt(); }
};

// SQL literal: the text in single quotes, quotes doubled.
inline QString Quoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}
