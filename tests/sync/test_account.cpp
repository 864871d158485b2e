/*
 * Checks the synchronisation account from three sides: its list of granted tables against the list
 * a run carries, single statements tried under its own login, and a whole run made with its
 * password. The last two go through the server, because an embedded connection does not check the
 * password. They fill databases of their own through SyncFixture's static members instead of
 * deriving from it.
 */
#include "SyncFixture.h"

#include <QSet>

using namespace land;
using namespace land::test;

// The account is granted exactly the tables the run carries.
TEST(SyncAccount, IsGrantedTheReplicatedTablesOnly)
{
    // Compared as sets, so order does not matter and a table missing from either list fails the
    // test.
    QSet<QString> granted;
    for (const char* t : schema::kReplicatedTables) granted << QString::fromLatin1(t);
    QSet<QString> carried;
    for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables()) carried << d.Name;
    EXPECT_EQ(granted, carried);
}

// Through the server, with the synchronisation account's own password: what a run needs runs,
// anything else is refused by the server.
TEST(SyncAccount, HoldsOnlyTheRunsRights)
{
    LAND_REQUIRE_SERVER();
    TestDatabase t;
    SyncFixture::populate(t);
    db::Database own;
    own.connect(t.params(QStringLiteral("LAND_SYNC"), TestServer::fromEnvironment().syncPassword));
    struct Case { const char* statement; bool allowed; };
    // The update and delete on ID -1 are there to test the right, not to change a row. The same
    // T_OBJECT insert stands twice, allowed after the mark and refused without it, so there the
    // mark decides and not a grant.
    const Case cases[] = {
        {"select count(*) from T_USER", true},
        {"select count(*) from T_LAND_LAND_TYPE", true},
        // A run marks its transaction first, as the workflow triggers (a district's rows among them) ask.
        {"execute block as begin insert into T_WORKFLOW_MARK (MARK) values ('SYNC'); "
         "insert into T_OBJECT (ID, OBJECT_TYPE_ID, NAME, LOCAL_PREFIX, STATUS, IDENTIFY) values (9770001, 1, 'x', 2, 1, 1); end", true},
        {"insert into T_OBJECT (ID, OBJECT_TYPE_ID, NAME, LOCAL_PREFIX, STATUS, IDENTIFY) values (9770001, 1, 'x', 2, 1, 1)", false},
        {"update T_PERSON set IDENTIFY = 1 where ID = -1", true},
        {"delete from T_CALLS where ID = -1", true},
        {"insert into T_WORKFLOW_MARK (MARK) values ('SYNC')", true},
        {"select count(*) from RDB$TRANSACTIONS", true},
        {"select MON$DATABASE_NAME from MON$DATABASE", true},
        {"select count(*) from T_ROLE", false},
        {"select count(*) from T_ACCESS_PRIVILEGE", false},
        {"select count(*) from T_LOG_L", false},
        {"insert into T_LOG_L (ID, MODE) values (-1, 'x')", false},
        {"select count(*) from T_UNIT_TYPE", false},
        {"update T_NAME_LOCAL_PREFIX set NAME = 'x'", false},
        {"delete from T_WORKFLOW_MARK", false},
        {"select gen_id(G_PERSON, 1) from RDB$DATABASE", false},
        {"execute procedure PR_DELETE_FROM_T_CALLS(1)", false},
        {"create table T_NOT_OURS (A integer)", false},
        {"grant select on T_PERSON to role DB_OPERATOR", false},
        {"drop trigger WF_T_PERSON", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // One transaction for each statement, rolled back either way. Otherwise the mark and row
        // 9770001 from the block would still be there when the bare insert is tried.
        db::Transaction tx(own);
        // The query is also built inside the try, so a refusal counts whether it comes then or on
        // execute. Any DbError passes for a refusal, so a statement listed as refused must be
        // valid in all other respects.
        try {
            db::Query q(tx, QString::fromLatin1(c.statement));
            q.setParamCheck(false);
            q.execute();
            tx.rollback();
            EXPECT_TRUE(c.allowed) << "the synchronisation account may do this";
        } catch (const db::DbError& e) {
            tx.rollback();
            EXPECT_FALSE(c.allowed) << "refused: " << e.text().toStdString();
        }
    }
}

// A run through the server with the account converges; a wrong password reaches neither database.
TEST(SyncAccount, RunsThroughTheServerWithItsOwnPasswordOnly)
{
    LAND_REQUIRE_SERVER();
    TestDatabase m;
    TestDatabase d;
    SyncFixture::populate(m);
    SyncFixture::populate(d);
    SyncFixture::putObject(d, 9770002, 0, QStringLiteral("new in the district"));
    sync::SyncSettings s = SyncFixture::settingsFor(m.connectString(), d.connectString(), false);
    {
        sync::SyncSettings wrong = s;
        // One character longer than the right password, so it is wrong whatever the environment
        // supplies.
        wrong.password += QStringLiteral("x");
        sync::SyncRun run;
        EXPECT_EQ(run.run(wrong), sync::SyncOutcome::MainUnreachable);
        EXPECT_FALSE(run.lastError().contains(wrong.password));
    }
    sync::SyncRun run;
    ASSERT_EQ(run.run(s), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    // The row was put only in the district, with IDENTIFY 0. A 1 in main shows that it arrived,
    // and a 1 in the district that its source row was marked synchronised.
    EXPECT_EQ(identifyOf(m, QStringLiteral("T_OBJECT"), 9770002), 1);
    EXPECT_EQ(identifyOf(d, QStringLiteral("T_OBJECT"), 9770002), 1);
}
