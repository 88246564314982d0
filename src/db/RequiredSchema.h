#pragma once
// The tables the workstation reads and writes but never creates itself: users, privileges and
// the link between them, with the generator of user keys. A new database gets them from the
// administration tool (and the tests from their fixtures) before the workstation first connects.
namespace fb { class FbConnection; }

// Creates USERS, PRIVILEGS, USERPRIV and GEN_USERS_ID on an open connection, each statement
// committed on its own. Throws fb::FbError when one fails (for instance when it exists).
void CreateRequiredTables(fb::FbConnection& db);
