/*
 * Checks two pieces of SQL text handling that need no server: toPositional(), which turns :NAME
 * parameters into ? and lists their names in upper case, and splitScript(), which cuts a script
 * into statements. Both have to tell code from quoted text and comments, and toPositional() also
 * has to spare the bodies of stored code.
 */
#include "platform/db/SqlParams.h"
#include "platform/db/SqlScript.h"

#include <gtest/gtest.h>

using namespace land::db;

TEST(NamedParameters, BecomePositional)
{
    struct Case { QString sql; QString positional; QStringList names; };
    // Names come out once per placeholder, repeats included: :a, :OLD_ID, :a gives A, OLD_ID, A,
    // so position i in the list belongs to the i-th question mark.
    const Case cases[] = {
        {"select * from T where ID = :ID", "select * from T where ID = ?", {"ID"}},
        {"update T set A = :a where ID = :OLD_ID and :a > 0", "update T set A = ? where ID = ? and ? > 0", {"A", "OLD_ID", "A"}},
        {"select ':x', \":y\" from T where N = :pDate -- :c\n", "select ':x', \":y\" from T where N = ? -- :c\n", {"PDATE"}},
        {"select 'it''s :x' from T /* :c */ where A=:p1", "select 'it''s :x' from T /* :c */ where A=?", {"P1"}},
        {"select 1 from rdb$database", "select 1 from rdb$database", {}},
    };
    for (const Case& c : cases) {
        const PositionalSql p = toPositional(c.sql);
        EXPECT_EQ(p.sql, c.positional) << c.sql.toStdString();
        EXPECT_EQ(p.names, c.names) << c.sql.toStdString();
    }
}

TEST(NamedParameters, ProcedureBodiesAreLeftAlone)
{
    const QString body = "create or alter procedure P (A integer) returns (B integer) as begin b = :a; suspend; end";
    EXPECT_TRUE(definesPsqlObject(body));
    EXPECT_EQ(toPositional(body).sql, body);
    EXPECT_TRUE(toPositional("ALTER PROCEDURE PR_REPORT as begin x = :y; end").names.isEmpty());
    EXPECT_TRUE(toPositional("recreate trigger T for X as begin new.a = :b; end").names.isEmpty());
    // In EXECUTE BLOCK only the header takes parameters: (x integer = :x) yields X, while :x in
    // the body is a local variable.
    const PositionalSql block = toPositional("execute block (x integer = :x) returns (y integer) as begin y = :x; suspend; end");
    EXPECT_EQ(block.names, QStringList{"X"});
    EXPECT_TRUE(block.sql.endsWith("as begin y = :x; suspend; end"));
}

TEST(Scripts, SplitOnTheCurrentTerminator)
{
    const QString script = QStringLiteral(
        "create table A (ID integer); -- first; still a comment\n"
        "insert into A values (';');\n"
        "SET TERM ^ ;\n"
        "create procedure P returns (x integer) as begin x = 1; suspend; end^\n"
        "SET TERM ; ^\n"
        "/* a; comment */ commit;");
    // SET TERM lines change the terminator and are not returned, and comments between statements
    // are dropped, so six lines yield four statements.
    const QStringList s = splitScript(script);
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0], "create table A (ID integer)");
    EXPECT_EQ(s[1], "insert into A values (';')");
    EXPECT_EQ(s[2], "create procedure P returns (x integer) as begin x = 1; suspend; end");
    EXPECT_EQ(s[3], "commit");
}
