#include "support/db/DbFixture.h"
#include "common/globals.h"
#include "db/DataHelpers.h"
#include "platform/fb/FbError.h"

namespace {
class Helpers : public DbFixture {};
}

TEST_F(Helpers, GenerateId)
{
    connect();
    EXPECT_EQ(GenerateId("GEN_BL_MUKA_SORT_ID", tdm->db), 11);
    EXPECT_EQ(GenerateId("GEN_BL_MUKA_SORT_ID", tdm->db), 12);
    EXPECT_EQ(db->scalar("SELECT GEN_ID(GEN_BL_MUKA_SORT_ID, 0) FROM RDB$DATABASE").toInt(), 12);
    EXPECT_THROW(GenerateId("GEN_NO_SUCH", tdm->db), fb::FbError);

    // Keys are 32-bit: the last one is given, the next is refused rather than wrapped.
    db->exec("SET GENERATOR GEN_BL_MUKA_SORT_ID TO 2147483646");
    EXPECT_EQ(GenerateId("GEN_BL_MUKA_SORT_ID", tdm->db), 2147483647);
    EXPECT_THROW(GenerateId("GEN_BL_MUKA_SORT_ID", tdm->db), fb::FbError);
}

TEST_F(Helpers, LoadPrivileges)
{
    connect();
    db->exec("INSERT INTO PRIVILEGS (IDPRIV, NAME) VALUES (30, 'reports')"); // letter case counts
    db->exec("INSERT INTO USERPRIV (IDUSER, IDPRIV) VALUES (11, 7)");
    db->exec("INSERT INTO USERPRIV (IDUSER, IDPRIV) VALUES (12, 30)");
    db->exec("INSERT INTO USERPRIV (IDUSER, IDPRIV) VALUES (14, 6)");
    db->exec("INSERT INTO USERPRIV (IDUSER, IDPRIV) VALUES (14, 20)");
    db->exec("INSERT INTO USERPRIV (IDUSER, IDPRIV) VALUES (14, 21)");
    db->exec("INSERT INTO USERPRIV (IDUSER, IDPRIV) VALUES (14, 22)");
    struct Case { int user; bool users, reports, recipient, muka, bel; };
    const Case cases[] = {
        {1, true, true, true, true, true},     // the supervisor holds everything, rows or not
        {11, false, true, false, false, false},
        {12, false, false, false, false, false},
        {13, false, false, false, false, false},
        {14, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SessionState = TSessionState{};
        SessionState.PrivReports = !c.reports; // stale flags must be overwritten
        SessionState.UserId = c.user;
        LoadPrivileges(*tdm);
        EXPECT_EQ(SessionState.PrivUsers, c.users) << c.user;
        EXPECT_EQ(SessionState.PrivReports, c.reports) << c.user;
        EXPECT_EQ(SessionState.PrivRecipient, c.recipient) << c.user;
        EXPECT_EQ(SessionState.PrivMukaSort, c.muka) << c.user;
        EXPECT_EQ(SessionState.PrivBelEdit, c.bel) << c.user;
        EXPECT_FALSE(tdm->dsUserPriv.isOpen());
    }

    // The supervisor's flags must not outlive a failed read for the next user.
    SessionState.UserId = 1;
    LoadPrivileges(*tdm);
    tdm->db.close();   // an attachment that has read a table keeps others from dropping it
    db->exec("DROP TABLE USERPRIV");
    ASSERT_TRUE(tdm->ConnectDatabase(db->name()));
    SessionState.UserId = 42;
    EXPECT_ANY_THROW(LoadPrivileges(*tdm));
    EXPECT_FALSE(SessionState.PrivUsers || SessionState.PrivReports || SessionState.PrivRecipient ||
                 SessionState.PrivMukaSort || SessionState.PrivBelEdit);
}

