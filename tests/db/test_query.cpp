/*
 * Runs SQL through Query against a live server and checks what goes in as parameters and what
 * comes back as columns. Before each test the fixture makes a TestDatabase and creates table T and
 * generator G_T in it, so tests share no rows. A test sets parameters by name, calls execute() and
 * reads columns by index or name; the first row is current right after execute(), and next() moves
 * to the one after it. Refused values and server errors arrive as DbError.
 */
#include "platform/db/DbError.h"
#include "platform/db/Numeric.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace land::db;
using land::test::TestDatabase;

namespace {

const char* kSchema = R"(
create table T (
  ID bigint not null primary key,
  NAME varchar(60),
  CODE char(5),
  AREA numeric(15,3),
  KOEF double precision,
  N smallint,
  BEGIN_DATE date,
  STAMP timestamp,
  NOTES blob sub_type text);
create generator G_T;
)";

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LAND_REQUIRE_SERVER();
        db_ = std::make_unique<TestDatabase>();
        db_->exec(QString::fromUtf8(kSchema));
    }
    Transaction& tx() { return db_->tx(); }
    // Owns the database for one test, as GoogleTest builds a fresh fixture each time. The
    // reference from tx() must not outlive it.
    std::unique_ptr<TestDatabase> db_;
};

} // namespace

TEST_F(QueryTest, SixtyFourBitIdentifierThroughParametersAsIntegerAndDouble)
{
    Query ins(tx(), "insert into T (ID, NAME) values (:ID, :NAME)");
    // 51000000007 is above the 32-bit limit of 4294967295, so a narrowing anywhere on the way
    // would change it, and below 2^53, so the double bound further down holds it exactly.
    ins.setParam("ID", qint64(51000000007));
    ins.setParam("NAME", "a");
    ins.execute();
    EXPECT_EQ(ins.rowsAffected(), 1);

    Query sel(tx(), "select ID, NAME from T where ID = :ID");
    sel.setParam("id", 51000000007.0); // identifiers travel between forms as doubles
    sel.execute();
    ASSERT_FALSE(sel.eof());
    EXPECT_EQ(sel.value(0).toLongLong(), 51000000007LL);
    EXPECT_EQ(sel.value(0).typeId(), QMetaType::LongLong);
}

TEST_F(QueryTest, ExactNumericsNullDatesAndTypes)
{
    Query ins(tx(), "insert into T (ID, AREA, KOEF, N, BEGIN_DATE, STAMP, CODE) "
                    "values (:ID, :AREA, :KOEF, :N, :BEGIN_DATE, :STAMP, :CODE)");
    ins.setParam("ID", 1);
    ins.setParam("AREA", QVariant::fromValue(Numeric::parse("123456789012.345", 3)));
    ins.setParam("KOEF", 0.0001);
    ins.setParam("N", "05"); // text into a number, as day/month searches bind it
    ins.setParam("BEGIN_DATE", QVariant());
    ins.setParam("STAMP", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 160)));
    ins.setParam("CODE", "ab");
    ins.execute();
    // KOEF, N, STAMP and CODE are not set again: parameters keep their values from one execute()
    // to the next.
    ins.setParam("ID", 2);
    ins.setParam("AREA", 0.1 + 0.2); // a double is rounded to the column's scale, not truncated
    ins.setParam("BEGIN_DATE", "31.12.1999");
    ins.execute();

    Query sel(tx(), "select AREA, KOEF, N, BEGIN_DATE, STAMP, CODE, AREA * 2 as TWICE from T order by ID");
    sel.execute();
    EXPECT_EQ(sel.field("AREA").value<Numeric>().toString(), "123456789012.345");
    // The product keeps three decimals, trailing zero included.
    EXPECT_EQ(sel.field("TWICE").value<Numeric>().toString(), "246913578024.690");
    EXPECT_DOUBLE_EQ(sel.field("KOEF").toDouble(), 0.0001);
    EXPECT_EQ(sel.field("N").toInt(), 5);
    EXPECT_TRUE(sel.field("BEGIN_DATE").isNull());
    EXPECT_EQ(sel.field("STAMP").toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 160)));
    EXPECT_EQ(sel.field("CODE").toString(), "ab   "); // CHAR keeps the server's blanks
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.field("AREA").value<Numeric>().toString(), "0.300");
    EXPECT_EQ(sel.field("BEGIN_DATE").toDate(), QDate(1999, 12, 31));
    EXPECT_FALSE(sel.next());
    EXPECT_TRUE(sel.eof());
}

TEST_F(QueryTest, CyrillicRoundTripsThroughVarcharAndTextBlob)
{
    const QString text = QStringLiteral("ёЁ№ Щукина");
    const QString longText = QString(40000, QChar(0x0416)); // longer than one blob segment
    Query ins(tx(), "insert into T (ID, NAME, NOTES) values (:ID, :NAME, :NOTES)");
    ins.setParam("ID", 1);
    ins.setParam("NAME", text);
    ins.setParam("NOTES", text);
    ins.execute();
    // NAME stays bound from the first run, which is why the select by NAME below finds both rows.
    ins.setParam("ID", 2);
    ins.setParam("NOTES", longText);
    ins.execute();

    Query sel(tx(), "select NAME, NOTES, char_length(NAME) from T where NAME = :NAME order by ID");
    sel.setParam("NAME", text);
    sel.execute();
    EXPECT_EQ(sel.value(0).toString(), text);
    EXPECT_EQ(sel.value(1).toString(), text);
    EXPECT_EQ(sel.value(2).toInt(), text.size()); // one byte a character on the server
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.value(1).toString(), longText);

    Query bad(tx(), "insert into T (ID, NAME) values (3, :NAME)");
    bad.setParam("NAME", QStringLiteral("Ли \u4E2D"));
    EXPECT_THROW(bad.execute(), DbError);
}

TEST_F(QueryTest, RepeatedNamesBindOneValue)
{
    Query ins(tx(), "insert into T (ID, N) values (:ID, :N)");
    for (int i = 1; i <= 5; ++i) {
        ins.setParam("ID", i);
        ins.setParam("N", i * 10);
        ins.execute();
    }
    // One name stands in four places, each compared with something of a different type. With p = 0
    // both brackets are true for every row, which gives 5; with p = 3 only ID 3 is left, and its N
    // of 30 is greater than 3, which gives 1.
    Query sel(tx(), "select count(*) from T where (cast(:p as bigint) = 0 or ID = :p) and (:p = 0.0 or N > :p)");
    sel.setParam("p", 0);
    sel.execute();
    EXPECT_EQ(sel.value(0).toInt(), 5);
    sel.setParam("p", 3);
    sel.execute();
    EXPECT_EQ(sel.value(0).toInt(), 1);

    // Any case names the same parameter, and a value set back to NULL binds NULL on the next run.
    ins.setParam("id", 6);
    ins.setParam("N", 60);
    ins.execute();
    ins.setParam("Id", 7);
    ins.setParam("n", QVariant());
    ins.execute();
    Query n(tx(), "select N from T where ID = :ID");
    // NULL has to come back equal to an empty QVariant, not as 0.
    for (auto [id, expected] : {std::pair{6, QVariant(60)}, std::pair{7, QVariant()}}) {
        n.setParam("ID", id);
        n.execute();
        EXPECT_EQ(n.value(0), expected) << id;
    }
}

TEST_F(QueryTest, TooLargeValueForItsParameterIsRefusedNotTruncated)
{
    Query ins(tx(), "insert into T (ID, N) values (1, :N)");
    // SMALLINT ends at 32767; cut to 16 bits, 70000 would be stored as 4464.
    ins.setParam("N", 70000);
    EXPECT_THROW(ins.execute(), DbError);
}

TEST_F(QueryTest, StatementKindsProceduresAndGenerators)
{
    // The procedure body holds semicolons of its own, so ^ ends the statement while it is created.
    db_->exec(R"(
SET TERM ^ ;
create procedure P_ADD (A integer, B integer) returns (S integer) as begin s = a + b; suspend; end^
SET TERM ; ^)");
    Query exec(tx(), "execute procedure P_ADD(:A, :B)");
    exec.setParam("A", 2);
    exec.setParam("B", 40);
    exec.execute();
    EXPECT_EQ(exec.kind(), StatementKind::ExecProcedure);
    // The output values of EXECUTE PROCEDURE are read like the columns of a current row, with no
    // next().
    EXPECT_EQ(exec.field("S").toInt(), 42);

    Query sel(tx(), "select S from P_ADD(:A, :A)");
    sel.setParam("A", 5);
    sel.execute();
    EXPECT_EQ(sel.kind(), StatementKind::Select);
    EXPECT_EQ(sel.value(0).toInt(), 10);

    Query ddl(tx(), "create table T2 (ID integer)");
    // kind() answers before any execute(), so T2 is not created here.
    EXPECT_EQ(ddl.kind(), StatementKind::Ddl);

    EXPECT_EQ(generatorValue(tx(), "G_T"), 1);
    EXPECT_EQ(generatorValue(tx(), "G_T"), 2);
    EXPECT_THROW(generatorValue(tx(), "G_T; drop table T"), DbError);
}

TEST_F(QueryTest, ServerErrorsCarryTheirFullText)
{
    Query q(tx(), "select * from NO_SUCH_TABLE");
    try {
        // The Query is built outside the try, so an unknown table has to surface in execute(), not
        // in the constructor.
        q.execute();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_EQ(e.sqlState(), "42S02");
        EXPECT_TRUE(e.text().contains("Table unknown")) << e.what();
        EXPECT_TRUE(e.text().contains("NO_SUCH_TABLE")) << e.what();
    }
}
