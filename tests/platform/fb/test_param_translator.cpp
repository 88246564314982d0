/*
 * Checks fb::translateNamedParams against a table of SQL texts. Each case gives the input, the
 * text expected for the server and the parameter names expected in order. Names come back
 * upper-cased, and a repeated name appears once per use, as with :X and :x. Colons inside quotes,
 * quoted identifiers, comments and q'{...}' literals are kept. So are colons in trigger, procedure
 * and execute block bodies, where only the EXECUTE BLOCK parameter list before AS is translated.
 */
#include "platform/fb/ParamTranslator.h"

#include <gtest/gtest.h>

namespace {

// One translation case: the input SQL, the expected output and the expected names.
struct Case {
    const char* sql;
    const char* expected;
    // Expected names in order of use, upper-cased; empty when nothing is translated. They are
    // compared as a QStringList, so order and duplicates both matter.
    QStringList names;
};

// Named parameters become "?" only where the server would see a parameter of ours.
const Case kCases[] = {
    {"SELECT * FROM T WHERE ID = :ID", "SELECT * FROM T WHERE ID = ?", {"ID"}},
    {"UPDATE T SET NAME=:name WHERE ID=:old_id", "UPDATE T SET NAME=? WHERE ID=?", {"NAME", "OLD_ID"}},
    {"WHERE A = :X OR B = :x", "WHERE A = ? OR B = ?", {"X", "X"}},
    {"VALUES (:A1,:B_2,:C$3)", "VALUES (?,?,?)", {"A1", "B_2", "C$3"}},
    {"WHERE N = 'it''s :NOT' AND M = :YES", "WHERE N = 'it''s :NOT' AND M = ?", {"YES"}},
    {"WHERE N = 'host:path' AND M = :P", "WHERE N = 'host:path' AND M = ?", {"P"}},
    {"SELECT \"A:B\", \"x\"\":Y\" FROM T WHERE Z=:Z", "SELECT \"A:B\", \"x\"\":Y\" FROM T WHERE Z=?", {"Z"}},
    {"SELECT 1 -- :COMMENT\nFROM T WHERE A=:A", "SELECT 1 -- :COMMENT\nFROM T WHERE A=?", {"A"}},
    {"SELECT /* :X \n :Y */ :Z FROM T", "SELECT /* :X \n :Y */ ? FROM T", {"Z"}},
    {"SELECT q'{:NOT 'quoted'}' FROM T WHERE A=:A", "SELECT q'{:NOT 'quoted'}' FROM T WHERE A=?", {"A"}},
    {"SELECT a::b, : c FROM T", "SELECT a::b, : c FROM T", {}},
    {"SELECT 'unterminated :X", "SELECT 'unterminated :X", {}},
    {"WHERE NAME = :ИМЯ", "WHERE NAME = ?", {"ИМЯ"}},
    {"CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = :X; END",
     "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = :X; END", {}},
    {"create or alter procedure P (A INT) returns (B INT) as declare v int; begin select :A into :v from rdb$database; end",
     "create or alter procedure P (A INT) returns (B INT) as declare v int; begin select :A into :v from rdb$database; end", {}},
    {"RECREATE TRIGGER X FOR T AS BEGIN :NEW.A = 1; END", "RECREATE TRIGGER X FOR T AS BEGIN :NEW.A = 1; END", {}},
    {"ALTER PROCEDURE P AS BEGIN SUSPEND; :V = 1; END", "ALTER PROCEDURE P AS BEGIN SUSPEND; :V = 1; END", {}},
    {"EXECUTE BLOCK (P INT = :P) AS DECLARE X INT; BEGIN X = :P; END",
     "EXECUTE BLOCK (P INT = ?) AS DECLARE X INT; BEGIN X = :P; END", {"P"}},
    {"/* lead */ execute block as begin :x = 1; end", "/* lead */ execute block as begin :x = 1; end", {}},
    // Not PSQL: a column named BEGIN_DATE or a text "BEGIN" ends nothing.
    {"SELECT BEGIN_DATE FROM T WHERE A = :A AND B = 'BEGIN' AND C = :C",
     "SELECT BEGIN_DATE FROM T WHERE A = ? AND B = 'BEGIN' AND C = ?", {"A", "C"}},
    // A name begins with a letter or "_": array slices and "$" after a colon are left alone.
    {"SELECT ARR[1:2], ARR[:N:3] FROM T", "SELECT ARR[1:2], ARR[?:3] FROM T", {"N"}},
    {"WHERE A = :_A AND B = :$B AND C = :9", "WHERE A = ? AND B = :$B AND C = :9", {"_A"}},
    {"SELECT * FROM T WHERE X = :X\n/*Filter*/ and Y = :Y", "SELECT * FROM T WHERE X = ?\n/*Filter*/ and Y = ?", {"X", "Y"}},
};

} // namespace

TEST(ParamTranslator, TranslatesOnlyParametersOfOurs)
{
    for (const Case& c : kCases) {
        // Prints the input SQL with any failed expectation, so a failure names its own case.
        SCOPED_TRACE(c.sql);
        // Converts from UTF-8 so that the Cyrillic parameter name reaches the translator intact.
        const fb::TranslatedSql t = fb::translateNamedParams(QString::fromUtf8(c.sql));
        // Compared as std::string so that gtest prints both texts when they differ.
        EXPECT_EQ(t.sql.toStdString(), c.expected);
        EXPECT_EQ(t.names, c.names);
    }
}
