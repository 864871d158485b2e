/*
 * Checks how connections behave against each other and against the server's rights: lock
 * conflicts, refused logins, grants through roles, and what a disconnect does to open work. Each
 * test gets its own TestDatabase and attaches one or more further Database objects with its
 * parameters. Some tests need a server, while others run embedded. Server errors are checked by
 * their text, which has to reach the caller through DbError.
 */
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace land::db;
using land::test::TestDatabase;

namespace {

// The role may only read T1, so a reader can select but not insert.
const char* kUsers = R"(
create table T1 (ID integer not null primary key, NAME varchar(20));
insert into T1 values (1, 'a');
create role R_READER;
grant select on T1 to role R_READER;
)";

} // namespace

TEST(Connections, NoWaitConflictFailsAtOnceWhileTheFirstHoldsTheRow)
{
    LAND_REQUIRE_SERVER();
    TestDatabase t;
    t.exec(kUsers);
    Query first(t.tx(), "update T1 set NAME = 'first' where ID = 1");
    first.execute(); // holds the row until its transaction ends

    Database other;
    other.connect(t.params());
    Transaction otherTx(other);
    Query second(otherTx, "update T1 set NAME = 'second' where ID = 1");
    QElapsedTimer timer;
    timer.start();
    // The error itself is examined, so a catch block is used instead of EXPECT_THROW; FAIL reports
    // an update that wrongly succeeds.
    try {
        second.execute();
        FAIL() << "the second update went through";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
        EXPECT_TRUE(e.text().contains("update conflicts with concurrent update")) << e.what();
    }
    // Both transactions belong to this one thread, so an update that waited for the row would wait
    // on a lock that only this test could release.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(Connections, WrongPasswordGivesTheServersText)
{
    LAND_REQUIRE_SERVER();
    TestDatabase t;
    Database other;
    try {
        other.connect(t.params("SYSDBA", "wrong-password"));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains("user name and password are not defined")) << e.what();
        // The password tried must not leak into the message.
        EXPECT_FALSE(e.text().contains("wrong-password"));
    }
    EXPECT_FALSE(other.connected());
}

TEST(Connections, MissingGrantGivesTheServersTextAndTheRoleGrantsIt)
{
    LAND_REQUIRE_SERVER();
    TestDatabase t;
    t.exec(kUsers);
    // The user belongs to the server, not to the test database. "create or alter" therefore
    // accepts an account left by a run that stopped before the drop at the end.
    t.exec("create or alter user T_READER password 'reader1'; grant R_READER to T_READER;");

    // The same user and query run twice, so only the role explains the different outcome.
    for (const QString& role : {QString(), QStringLiteral("R_READER")}) {
        Database reader;
        reader.connect(t.params("T_READER", "reader1", role));
        Transaction tx(reader);
        Query q(tx, "select NAME from T1");
        if (role.isEmpty()) {
            try {
                q.execute();
                FAIL() << "read without the role";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.text().contains("no permission for SELECT access to TABLE T1")) << e.what();
            }
        } else {
            q.execute();
            EXPECT_EQ(q.value(0).toString(), "a");
        }
    }
    t.exec("drop user T_READER;");
}

TEST(Connections, EmbeddedAppliesGrantsToTheUserName)
{
    TestDatabase t(TestDatabase::Mode::Embedded);
    t.exec(kUsers);
    t.exec("grant R_READER to SOMEONE;");
    // The other connections see the table and the grant only once they are committed.
    t.tx().commit();

    // No password is checked embedded, but the grants of the name given still decide.
    struct Case { const char* user; bool reads; };
    for (const Case c : {Case{"SOMEONE", true}, Case{"STRANGER", false}}) {
        Database reader;
        reader.connect(t.params(c.user, "any password", "R_READER"));
        Transaction tx(reader);
        Query q(tx, "select count(*) from T1");
        if (c.reads) {
            q.execute();
            EXPECT_EQ(q.value(0).toInt(), 1);
        } else {
            EXPECT_THROW(q.execute(), DbError) << c.user;
        }
        // Refused for both users: SOMEONE holds only the select right, and STRANGER was never
        // granted the role it names.
        Query w(tx, "insert into T1 values (2, 'b')");
        EXPECT_THROW(w.execute(), DbError) << c.user;
    }
}

TEST(Connections, DisconnectCommitsAndClosesDataSets)
{
    TestDatabase t(TestDatabase::Mode::Embedded);
    t.exec(kUsers);
    Database second;
    second.connect(t.params());
    Transaction tx(second);
    DataSet ds(tx, "dst");
    ds.setSelectSql("select ID from T1");
    ds.open();
    Query ins(tx, "insert into T1 values (5, 'e')");
    ins.execute();
    // The insert is still uncommitted and the dataset still open here, so the disconnect has to
    // deal with both.
    second.disconnect();
    EXPECT_FALSE(ds.active());

    // Read through the first connection, where a count of 1 shows that the row was committed and
    // not rolled back.
    Query check(t.tx(), "select count(*) from T1 where ID = 5");
    check.execute();
    EXPECT_EQ(check.value(0).toInt(), 1);
}
