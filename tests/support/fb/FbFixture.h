#pragma once
// One temporary database per test, with a small table of every column type, and an open
// connection with its default transaction.
#include "support/fb/TempDatabase.h"
#include "platform/fb/FbConnection.h"
#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <ctime>
#include <memory>

// Switches the process time zone for one scope and puts the old one back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

class FbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdb = std::make_unique<fbtest::TempDatabase>();
        tdb->runScript({
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, SI SMALLINT, BI BIGINT, "
            "NUM NUMERIC(5,2), DBL DOUBLE PRECISION, FL FLOAT, VC VARCHAR(10), CH CHAR(5), "
            "TS TIMESTAMP, D DATE, TM TIME, BL BLOB SUB_TYPE TEXT)",
            "CREATE GENERATOR GEN_T_ID",
        });
        db = std::make_unique<fb::FbConnection>();
        db->setDatabaseName(tdb->name());
        db->setParams(fbtest::TempDatabase::connectParams());
        db->open();
        tr = std::make_unique<fb::FbTransaction>(*db);
    }

    void TearDown() override
    {
        tr.reset();
        db.reset();
        tdb.reset();
    }

    // A second workstation on the same database.
    std::unique_ptr<fb::FbConnection> connectAgain() const
    {
        auto c = std::make_unique<fb::FbConnection>();
        c->setDatabaseName(tdb->name());
        c->setParams(fbtest::TempDatabase::connectParams());
        c->open();
        return c;
    }

    // One value of a one-row query in its own committed transaction.
    QVariant scalar(fb::FbConnection& c, const QString& sql) const
    {
        fb::FbTransaction t(c);
        fb::FbStatement s(c, t);
        s.setSql(sql);
        s.execute();
        const QVariant v = s.value(0);
        t.commit();
        return v;
    }

    std::unique_ptr<fbtest::TempDatabase> tdb;
    std::unique_ptr<fb::FbConnection> db;
    std::unique_ptr<fb::FbTransaction> tr;
};
