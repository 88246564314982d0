// Through the loopback server: the "host:path" form, and two workstations at once.
#include "support/db/DbFixture.h"

#include <atomic>
#include <thread>

namespace {

class ThroughServer : public ::testing::Test {
protected:
    std::unique_ptr<TestDb> db;
    void SetUp() override
    {
        if (TestDb::serverHost().isEmpty())
            GTEST_SKIP() << "VZ_TEST_SERVER is not set: no Firebird server to test against";
        db = std::make_unique<TestDb>(true, TestDb::Server);
    }
};

} // namespace

TEST_F(ThroughServer, HostPathForm)
{
    Tdm dm;
    ASSERT_TRUE(dm.ConnectDatabase(db->name())) << db->name().toStdString();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM PRIVILEGS").toInt(), 5);
    QStringList lines = {"0=Блик 1"};
    EXPECT_TRUE(dm.WriteMeters(lines));
    EXPECT_EQ(lines, QStringList({"11=Блик 1"}));
}

// Two workstations file the shift average of the same shift, grade and silo at the same time,
// again and again: every filing succeeds and exactly one average stays live.
TEST_F(ThroughServer, TwoWorkstationsReplacingOneShiftAverage)
{
    {
        Tdm setup;
        ASSERT_TRUE(setup.ConnectDatabase(db->name()));
    }
    db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (1, 'Supervisor')");
    db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')");
    db->exec("INSERT INTO BL_BELIZNOMERS (NAME) VALUES ('Блик 1')");
    db->exec("INSERT INTO BL_BELIZNOMERS (NAME) VALUES ('Блик 2')");

    // A third party holds the grade row first, so both workstations start out waiting on it.
    fb::FbConnection holder;
    holder.setParams(TestConnectParams());
    holder.setDatabaseName(db->name());
    holder.open();
    fb::FbTransaction holdTr(holder);
    fb::FbStatement hold(holder, holdTr);
    hold.setSql("SELECT ID FROM BL_MUKA_SORT WHERE ID = 11 WITH LOCK");
    hold.execute();

    constexpr int rounds = 15;
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    QStringList errors[2];
    auto workstation = [&](int meter, int index) {
        Tdm dm;
        if (!dm.ConnectDatabase(db->name())) {
            ++failures;
            ++ready;
            return;
        }
        ++ready;
        for (int i = 0; i < rounds; ++i) {
            QString error;
            if (!dm.ReplaceShiftAverage(2, QDateTime::currentDateTime(), 11, 1, 1, meter, 55 + i % 5, "",
                                        202403051, error)) {
                ++failures;
                errors[index] << error;
            }
        }
    };
    std::thread a(workstation, 11, 0), b(workstation, 12, 1);
    while (ready < 2)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hold.close();
    holdTr.commit();
    a.join();
    b.join();

    EXPECT_EQ(failures.load(), 0) << errors[0].join("; ").toStdString() << " | "
                                  << errors[1].join("; ").toStdString();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM BL_DATA WHERE DT_DELETE IS NULL").toInt(), 1);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM BL_DATA").toInt(), 2 * rounds);
}
