#include "SyncFixture.h"

#include <QSet>

using namespace land;
using namespace land::test;

// The former account is stripped of exactly the tables the run carries.
TEST(SyncAccount, FormerAccountListNamesTheReplicatedTables)
{
    QSet<QString> listed;
    for (const char* t : schema::kReplicatedTables) listed << QString::fromLatin1(t);
    QSet<QString> carried;
    for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables()) carried << d.Name;
    EXPECT_EQ(listed, carried);
}

// Every role that holds the run right holds what the run reads and writes (the users through
// the run's view only); the others hold neither that view nor the users.
TEST(SyncAccount, TheRunRightsRolesHoldEveryReplicatedTable)
{
    TestDatabase t(TestDatabase::Mode::Embedded);
    SyncFixture::populate(t);
    const auto granted = [&t](const QString& role) {
        QSet<QString> full;
        db::Query q(t.tx(), QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$USER_PRIVILEGES"
                                           " where RDB$USER = :R and RDB$PRIVILEGE in ('S', 'I', 'U', 'D')"
                                           " group by 1 having count(distinct RDB$PRIVILEGE) = 4"));
        q.setParam(QStringLiteral("R"), role);
        for (q.execute(); !q.eof(); q.next()) full << q.value(0).toString();
        q.close();
        return full;
    };
    for (const char* role : {"RDB$CONTROLLER", "DB_CONTROLLER", "RDB$ANALYST"}) {
        SCOPED_TRACE(role);
        const QSet<QString> full = granted(QString::fromLatin1(role));
        for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables())
            EXPECT_TRUE(full.contains(d.relation())) << d.relation().toStdString();
    }
    for (const char* role : {"DB_OPERATOR", "DB_ANALYST"}) {
        SCOPED_TRACE(role);
        EXPECT_FALSE(granted(QString::fromLatin1(role)).contains(QStringLiteral("T_USER")));
        EXPECT_FALSE(granted(QString::fromLatin1(role)).contains(QStringLiteral("V_SYNC_USER")));
    }
}

namespace {

struct AccountCase {
    const char* what;
    const char* login;  // a demo login, or nullptr for the former synchronisation account
    const char* role;
    bool wrongPassword;
    sync::SyncOutcome outcome;
};

const AccountCase kAccounts[] = {
    {"the controller's own account", "controller", "RDB$CONTROLLER", false, sync::SyncOutcome::Completed},
    {"the operator's own account", "operator", "DB_OPERATOR", false, sync::SyncOutcome::TransferFailed},
    {"the analyst's own account", "analyst", "DB_ANALYST", false, sync::SyncOutcome::TransferFailed},
    {"the former synchronisation account", nullptr, "", false, sync::SyncOutcome::TransferFailed},
    {"the controller with a wrong password", "controller", "RDB$CONTROLLER", true, sync::SyncOutcome::MainUnreachable},
};

} // namespace

// Through the server, with real passwords: a run carries rows only with the account of a user
// whose role holds the run right; any other account changes nothing on either side and is told
// why in Russian.
TEST(SyncAccount, RunsOnlyWithTheAccountOfAUserHoldingTheRunRight)
{
    LAND_REQUIRE_SERVER();
    for (const AccountCase& c : kAccounts) {
        SCOPED_TRACE(c.what);
        TestDatabase m;
        TestDatabase d;
        SyncFixture::populate(m);
        SyncFixture::populate(d);
        SyncFixture::putObject(d, 9770002, 0, QStringLiteral("new in the district"));
        execSql(m, QStringLiteral("UPDATE T_PERSON SET IDENTIFY = 2 WHERE ID = 2000000001")); // a confirmed row changed
        sync::SyncSettings s = SyncFixture::settingsFor(m.connectString(), d.connectString(), false);
        if (c.login) {
            const schema::DemoAccount a = SyncFixture::demoAccount(QString::fromLatin1(c.login));
            s.account = a.dbUser;
            s.password = a.dbPassword;
        } else {
            s.account = QStringLiteral("LAND_SYNC");
            s.password = TestServer::fromEnvironment().syncPassword;
        }
        s.role = QString::fromLatin1(c.role);
        if (c.wrongPassword) s.password += QStringLiteral("x");
        sync::SyncRun run;
        EXPECT_EQ(run.run(s), c.outcome) << run.lastError().toStdString();
        EXPECT_FALSE(run.lastError().contains(s.password));
        const bool carried = c.outcome == sync::SyncOutcome::Completed;
        EXPECT_EQ(identifyOf(m, QStringLiteral("T_OBJECT"), 9770002), carried ? std::optional<int>(1) : std::nullopt);
        EXPECT_EQ(identifyOf(d, QStringLiteral("T_OBJECT"), 9770002), carried ? 1 : 0);
        EXPECT_EQ(identifyOf(m, QStringLiteral("T_PERSON"), 2000000001), carried ? 1 : 2);
        if (c.outcome == sync::SyncOutcome::TransferFailed) {
            EXPECT_TRUE(run.userMessage().contains(QStringLiteral("Недостаточно прав"))) << run.userMessage().toStdString();
        }
    }
}

// The users travel whole, secrets and all, new, changed and deleted, through the run's view
// with the controller's account, which reads no user's secret outside a run.
TEST_F(SyncFixture, TheUsersTravelThroughTheRunsViewWithTheControllersAccount)
{
    execSql(district, QStringLiteral("UPDATE T_USER SET FAMILY = 'Переименован', USER_PASSWORD = 'hash-from-district',"
                                     " IDENTIFY = 2 WHERE ID = 2000000001"));
    execSql(district, QStringLiteral("INSERT INTO T_USER (ID, LOGIN, USER_PASSWORD, STATUS, LOCAL_PREFIX, IDENTIFY)"
                                     " VALUES (9800011, 'new', 'hash-new', 0, 2, 0)"));
    for (TestDatabase* t : {&main, &district})
        execSql(*t, QStringLiteral("INSERT INTO T_USER (ID, LOGIN, STATUS, LOCAL_PREFIX, IDENTIFY) VALUES (9800012, 'gone', 1, 2, 1)"));
    execSql(main, QStringLiteral("UPDATE T_USER SET IDENTIFY = 3 WHERE ID = 9800012"));

    sync::SyncRun run;
    ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.userMessage().toStdString();
    const QString users = QStringLiteral("T_USER");
    EXPECT_EQ(fieldOf(main, users, 2000000001, QStringLiteral("FAMILY"))->toString(), QStringLiteral("Переименован"));
    EXPECT_EQ(fieldOf(main, users, 2000000001, QStringLiteral("USER_PASSWORD"))->toString(), QStringLiteral("hash-from-district"));
    EXPECT_EQ(identifyOf(main, users, 2000000001), 1);
    EXPECT_EQ(fieldOf(main, users, 9800011, QStringLiteral("USER_PASSWORD"))->toString(), QStringLiteral("hash-new"));
    EXPECT_EQ(identifyOf(district, users, 9800011), 1);
    EXPECT_EQ(identifyOf(main, users, 9800012), std::nullopt);
    EXPECT_EQ(identifyOf(district, users, 9800012), std::nullopt);
}
