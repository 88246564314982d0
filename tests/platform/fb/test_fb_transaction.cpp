/*
 * Tests transactions against a live database through the fixture's connection db and transaction
 * tr. It covers starting twice, commit and rollback, which rows a second connection can see,
 * read-only parameters and lock conflicts. The helpers insertRow and conflictMessage each run one
 * statement in a transaction the caller passes, so each test decides which connection and
 * transaction a write belongs to. The lock test depends on order: a row is committed, then held by
 * an uncommitted update in tr, and only then does a second connection try to update the same row.
 */
#include "support/fb/FbFixture.h"

#include <QElapsedTimer>

using namespace fb;

namespace {

// Inserts one row with the given ID inside t; other connections cannot see it until t commits.
void insertRow(FbConnection& c, FbTransaction& t, int id)
{
    FbStatement s(c, t);
    s.setSql("INSERT INTO T (ID) VALUES (:ID)");
    s.setInt("ID", id);
    s.execute();
}

// Updates row 1 in t, expecting a lock error; gives its message.
QString conflictMessage(FbConnection& c, FbTransaction& t)
{
    FbStatement s(c, t);
    s.setSql("UPDATE T SET SI = 2 WHERE ID = 1");
    try {
        s.execute();
    } catch (const FbError& e) {
        // Ends the failed transaction before returning, so each call leaves its transaction
        // inactive; the lock test then reuses the same other connection for a second transaction.
        t.rollbackQuietly();
        return e.message();
    }
    // Reached only when the update went through, meaning the row was not locked; the test is
    // marked failed but carries on with an empty message.
    ADD_FAILURE() << "no lock conflict";
    return {};
}

} // namespace

TEST_F(FbFixture, StartIsIdempotentAndEndsWithCommitOrRollback)
{
    EXPECT_FALSE(tr->active());
    tr->start();
    auto* handle = tr->handle();
    // A second start on an active transaction must keep the same handle rather than open a new
    // one.
    tr->start();
    EXPECT_EQ(tr->handle(), handle);
    tr->commit();
    EXPECT_FALSE(tr->active());
    tr->start();
    tr->rollback();
    EXPECT_FALSE(tr->active());
    // An unknown parameter is rejected and leaves the parameters unchanged, still the defaults.
    EXPECT_THROW(tr->setParams({"write", "bogus"}), FbError);
    EXPECT_EQ(tr->params(), FbTransaction::defaultParams());
}

TEST_F(FbFixture, OtherConnectionSeesOnlyCommittedRows)
{
    auto other = connectAgain();
    insertRow(*db, *tr, 1);
    // The insert in tr is not yet committed, so the second connection counts 0 rows.
    EXPECT_EQ(scalar(*other, "SELECT COUNT(*) FROM T").toLongLong(), 0);
    tr->commit();
    EXPECT_EQ(scalar(*other, "SELECT COUNT(*) FROM T").toLongLong(), 1);

    insertRow(*db, *tr, 2);
    // The rolled-back insert of ID 2 leaves the other connection's count at 1.
    tr->rollback();
    EXPECT_EQ(scalar(*other, "SELECT COUNT(*) FROM T").toLongLong(), 1);

    {
        FbTransaction scoped(*db);
        insertRow(*db, scoped, 3);
    } // rolled back by its destructor
    EXPECT_EQ(scalar(*other, "SELECT COUNT(*) FROM T").toLongLong(), 1);
}

TEST_F(FbFixture, ReadOnlyTransactionRejectsWrites)
{
    // With read the transaction is read-only, so the insert must fail with a message that mentions
    // read-only.
    FbTransaction ro(*db, {"read", "isc_tpb_nowait", "read_committed", "rec_version"});
    try {
        insertRow(*db, ro, 1);
        FAIL() << "wrote in a read-only transaction";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains("read-only")) << qPrintable(e.message());
    }
}

TEST_F(FbFixture, LockConflictFailsAtOnceOrAfterTheTimeout)
{
    insertRow(*db, *tr, 1);
    tr->commit();
    // The update runs in tr and stays uncommitted until the final commit, so row 1 stays locked
    // against the other connection for the whole test.
    FbStatement holder(*db, *tr);
    holder.setSql("UPDATE T SET SI = 1 WHERE ID = 1");
    holder.execute(); // keeps the row locked

    auto other = connectAgain();
    // Uses the default parameters, which this test expects to report the conflict at once rather
    // than wait.
    FbTransaction nowait(*other);
    const QString msg = conflictMessage(*other, nowait);
    EXPECT_TRUE(msg.contains("lock conflict") || msg.contains("deadlock")) << qPrintable(msg);

    // Waits out the lock time-out, then reports the conflict.
    FbTransaction waiting(*other, {"write", "read_committed", "rec_version", "lock_timeout=2"});
    // With lock_timeout=2 the update should block for about two seconds, checked loosely as at
    // least 1000 ms.
    QElapsedTimer waited;
    waited.start();
    const QString afterWait = conflictMessage(*other, waiting);
    EXPECT_GE(waited.elapsed(), 1000); // the engine counts the time-out in whole seconds
    EXPECT_TRUE(afterWait.contains("update conflicts")) << qPrintable(afterWait);
    // Commits the holder's update, which releases the row lock.
    tr->commit();
}
