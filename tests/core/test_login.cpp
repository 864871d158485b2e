#include "CoreFixture.h"
#include "core/Access.h"
#include "core/Login.h"
#include "core/ReportProcedures.h"
#include "core/Session.h"
#include "Schema.h"
#include "platform/crypto/PasswordHash.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace land;
using namespace land::core;
using land::test::TestDatabase;
using land::test::TestServer;

namespace {

// A demo database made through the private server, with its accounts and the login account,
// and the session's installation pointing at it. The installation holds no administrator
// password: a login needs none. The throttle's waits are recorded instead of slept.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LAND_REQUIRE_SERVER();
        db_ = std::make_unique<TestDatabase>();
        schema::populate(db_->tx(), true, true);
        schema::seedAdministrator(db_->tx(), "SYSDBA", TestServer::fromEnvironment().password);
        db_->tx().commit();
        schema::setUpLoginAccount(db_->tx(), {"LAND_LOGIN", TestServer::fromEnvironment().loginPassword}, true);
        Installation& in = session().installation;
        in.adminAccountName = "SYSDBA";
        in.loginAccountName = "LAND_LOGIN";
        in.loginAccountPassword = TestServer::fromEnvironment().loginPassword;
        in.regionLocalPrefix = 1;
        in.allowedLocalPrefixes = {1, 2, 3};
        session().loginThrottle = LoginThrottle{};
        session().loginThrottle.setClock(land::test::clockPastEveryHold());
    }
    void TearDown() override
    {
        if (session().database().connected()) session().database().disconnect();
        session().loginThrottle = LoginThrottle{};
    }
    Login::Outcome logIn(const QString& login, const QString& password, const QString& role,
                         LoginTarget target = LoginTarget::MainDatabase)
    {
        Login l(session());
        l.connectLoginAccount(server());
        return l.logIn(server(), target, login, password, role);
    }
    QString currentUserAndRole()
    {
        db::Query q(session().transaction(), "select trim(current_user) || '/' || trim(current_role) from rdb$database");
        q.execute();
        return q.value(0).toString();
    }
    QString server() const { return db_->connectString(); }
    // The key derivations one step-2 attempt costs.
    quint64 derivationsOf(const QString& login, const QString& password, const QString& role)
    {
        Login l(session());
        l.connectLoginAccount(server());
        const quint64 before = crypto::derivationCount();
        l.logIn(server(), LoginTarget::MainDatabase, login, password, role);
        const quint64 cost = crypto::derivationCount() - before;
        if (session().database().connected()) session().database().disconnect();
        return cost;
    }
    std::unique_ptr<TestDatabase> db_;
};

} // namespace

TEST_F(LoginTest, FirstStepListsRoles)
{
    Login login(session());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto roles = login.connectLoginAccount(server());
        EXPECT_EQ(currentUserAndRole(), "LAND_LOGIN/NONE");
        ASSERT_EQ(roles.size(), 4u);
        EXPECT_EQ(roles[0].name, "Администратор");
        EXPECT_EQ(roles[3].name, "Оператор");
        EXPECT_EQ(roles[3].dbRole, "DB_OPERATOR");
        session().database().disconnect();
    }
}

TEST_F(LoginTest, FindsTheUserByLoginPasswordAndRole)
{
    const QString admin = TestServer::fromEnvironment().password;
    struct Case { const char* login; QString password; const char* role; Login::Outcome outcome; const char* who; };
    const Case cases[] = {
        {"operator", "operator-1", "Оператор", Login::Outcome::LoggedIn, "DEMO_OPERATOR/DB_OPERATOR"},
        {"OPERATOR", "OPERATOR-1", "оператор", Login::Outcome::LoggedIn, "DEMO_OPERATOR/DB_OPERATOR"}, // case is ignored
        {"operator", "operator-2", "Оператор", Login::Outcome::NotFound, ""},
        {"operator", "operator-1", "Аналитик", Login::Outcome::NotFound, ""}, // another role's row
        {"operator", "operator-1", "", Login::Outcome::NotFound, ""},         // only the administrator goes role-less
        {"oper%", "operator-1", "Оператор", Login::Outcome::NotFound, ""},    // no pattern matching
        {"controller", "controller-1", "Контролер", Login::Outcome::LoggedIn, "DEMO_CONTROLLER/RDB$CONTROLLER"},
        {"sysdba", admin, "", Login::Outcome::LoggedIn, "SYSDBA/NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        EXPECT_EQ(logIn(c.login, c.password, c.role), c.outcome);
        if (c.outcome == Login::Outcome::LoggedIn) {
            EXPECT_EQ(currentUserAndRole(), c.who);
        }
        session().database().disconnect();
    }
}

TEST_F(LoginTest, DistrictRules)
{
    // The operator belongs to district 2, the analyst to the region (1).
    EXPECT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::LoggedIn);
    EXPECT_EQ(session().state.UserLocalPrefix, 2);
    EXPECT_EQ(session().state.InstallLocalPrefix, 1); // the installation's own code is the region's
    session().database().disconnect();

    session().installation.allowedLocalPrefixes = {3};
    EXPECT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::DistrictNotAllowed);
    EXPECT_EQ(session().state.InstallLocalPrefix, 0);
    session().database().disconnect();

    session().installation.allowedLocalPrefixes = {1, 2};
    EXPECT_EQ(logIn("analyst", "analyst-1", "Аналитик", LoginTarget::DistrictDatabase),
              Login::Outcome::RegionUserOnDistrictDb);
    EXPECT_FALSE(session().database().connected());
}

TEST_F(LoginTest, RoleTheServerDoesNotGrantIsRefused)
{
    {
        db::Query q(db_->tx(), "update T_ROLE set DB_ROLE = 'RDB$CONTROLLER' where NAME = 'Оператор'");
        q.execute();
        db_->tx().commit();
    }
    try {
        logIn("operator", "operator-1", "Оператор");
        FAIL() << "logged in under a role the account lacks";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.text(), "Ошибка в параметрах соединения!");
    }
    EXPECT_FALSE(session().database().connected());
}

TEST_F(LoginTest, CheckAccessFollowsThePrivilegesOfTheRole)
{
    ASSERT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::LoggedIn);
    EXPECT_TRUE(CheckAccess("T_PERSON", Select));
    EXPECT_TRUE(CheckAccess("t_person", Insert)); // names without regard to case
    EXPECT_FALSE(CheckAccess("T_PERS%", Select));
    EXPECT_FALSE(CheckAccess("PR_CHANGE_STATUS_PERSON", Execute));
    EXPECT_FALSE(CheckAccess("T_ROLE", Insert));
    session().database().disconnect();

    ASSERT_EQ(logIn("sysdba", TestServer::fromEnvironment().password, ""), Login::Outcome::LoggedIn);
    EXPECT_TRUE(CheckAccess("ANY_OBJECT_AT_ALL", Delete)); // the administrator account holds every right
}

// The report procedures are the database owner's: a body altered behind the program's back, or
// a procedure gone, stays so through a user's login (whose account may not touch them) and is
// put back, with its grants, by the administrator's. An attachment that made or ran a procedure
// keeps it in use for the others, so each step here has an attachment of its own.
class ReportProceduresAtLogin : public LoginTest {
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        if (IsSkipped()) return;
        db_->tx().commit();
        db_->db().disconnect();
    }
    void TearDown() override
    {
        LoginTest::TearDown();
        if (db_ && !db_->db().connected()) db_->db().connect(db_->params("SYSDBA", TestServer::fromEnvironment().password));
    }
    void exec(const char* sql)
    {
        db::Database own;
        own.connect(db_->params("SYSDBA", TestServer::fromEnvironment().password));
        db::Transaction tx(own);
        db::Query q(tx, sql);
        q.setParamCheck(false);
        q.execute();
        q.close();
        tx.commit();
    }
    QStringList differing()
    {
        db::Database own;
        own.connect(db_->params("SYSDBA", TestServer::fromEnvironment().password));
        db::Transaction tx(own);
        return differingReportProcedures(tx);
    }
    int reportGrants(const char* procedure)
    {
        db::Database own;
        own.connect(db_->params("SYSDBA", TestServer::fromEnvironment().password));
        db::Transaction tx(own);
        db::Query q(tx, "select count(*) from RDB$USER_PRIVILEGES where RDB$RELATION_NAME = :P and RDB$PRIVILEGE = 'X' "
                        "and RDB$USER in ('DB_OPERATOR', 'DB_ANALYST', 'DB_CONTROLLER')");
        q.setParam("P", procedure);
        q.execute();
        return q.value(0).toInt();
    }
};

TEST_F(ReportProceduresAtLogin, TheAdministratorsLoginPutsBackThoseThatDiffer)
{
    ASSERT_EQ(differing(), QStringList{});
    exec("drop procedure PR_REPORT2");
    exec("create or alter procedure PR_REPORT1 returns (X integer) as begin X = 1; suspend; end");
    const QStringList changed{"PR_REPORT1", "PR_REPORT2"};
    ASSERT_EQ(differing(), changed);

    ASSERT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::LoggedIn);
    session().database().disconnect();
    EXPECT_EQ(differing(), changed);

    Login admin(session());
    admin.connectLoginAccount(server());
    ASSERT_EQ(admin.logIn(server(), LoginTarget::MainDatabase, "sysdba", TestServer::fromEnvironment().password, ""),
              Login::Outcome::LoggedIn);
    EXPECT_EQ(admin.reportProceduresNotice(), "");
    session().database().disconnect();
    EXPECT_EQ(differing(), QStringList{});
    EXPECT_EQ(reportGrants("PR_REPORT2"), 3);
}

// An administrator login whose account does not own the schema cannot put them back: the login
// goes on, and says which procedures differ.
TEST_F(ReportProceduresAtLogin, AnAdministratorWhoMayNotPutThemBackIsToldWhich)
{
    exec("create or alter procedure PR_REPORT2 returns (X integer) as begin X = 1; suspend; end");
    session().installation.adminAccountName = "admin";
    Login admin(session());
    admin.connectLoginAccount(server());
    ASSERT_EQ(admin.logIn(server(), LoginTarget::MainDatabase, "admin", "admin-1", ""), Login::Outcome::LoggedIn);
    EXPECT_EQ(currentUserAndRole(), "DEMO_ADMIN/NONE");
    EXPECT_TRUE(admin.reportProceduresNotice().contains("PR_REPORT2")) << admin.reportProceduresNotice().toStdString();
    EXPECT_FALSE(admin.reportProceduresNotice().contains("PR_REPORT1"));
    session().database().disconnect();
    EXPECT_EQ(differing(), QStringList{"PR_REPORT2"});
}

// A refusal costs one key derivation whether or not the login exists, so its time tells
// nothing; a success on a row made by one derivation costs one too.
TEST_F(LoginTest, EveryRefusalCostsTheSameDerivations)
{
    struct Case { const char* login; const char* password; const char* role; quint64 cost; };
    const Case cases[] = {
        {"nobody-here", "whatever-1", "Оператор", 1},  // no such login
        {"operator", "operator-2", "Оператор", 1},     // a wrong password
        {"operator", "operator-1", "Аналитик", 1},     // a row of another role: none found
        {"operator", "operator-1", "Оператор", 1},     // the right one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        EXPECT_EQ(derivationsOf(c.login, c.password, c.role), c.cost);
    }
}

// Rows stored in the separate form of earlier versions still log in, their wrong password costs
// one derivation as well, and the first login rewrites them in the one-derivation form.
TEST_F(LoginTest, RowsOfTheSeparateFormLogInAndAreRewrittenInTheCurrentForm)
{
    const QString oldHash = crypto::hashPassword("operator-1", crypto::kMinIterations);
    db::Query q(db_->tx(), "update T_USER set USER_PASSWORD = :H, DB_PASSWORD = :S where LOGIN = 'operator'");
    q.setParam("H", oldHash);
    q.setParam("S", crypto::encryptSecret("demo-operator-1", "operator-1", crypto::kMinIterations));
    q.execute();
    db_->tx().commit();
    auto stored = [this] {
        db::Query r(db_->tx(), "select USER_PASSWORD || '|' || DB_PASSWORD from T_USER where LOGIN = 'operator'");
        r.execute();
        const QString text = r.value(0).toString();
        db_->tx().commit();
        return text.split('|');
    };
    EXPECT_EQ(derivationsOf("operator", "operator-9", "Оператор"), 1u);
    EXPECT_EQ(stored().first(), oldHash);
    // Check, open the old secret, seal the pair anew.
    EXPECT_EQ(derivationsOf("operator", "operator-1", "Оператор"), 3u);
    const QStringList renewed = stored();
    EXPECT_TRUE(renewed[0].startsWith(QString("pbkdf2-sha256-kdf$%1$").arg(crypto::kMinIterations))) << renewed[0].toStdString();
    EXPECT_TRUE(renewed[1].startsWith(QString("aes256gcm-kdf$%1$").arg(crypto::kMinIterations))) << renewed[1].toStdString();
    EXPECT_EQ(crypto::openCredentials("OPERATOR-1", renewed[0], renewed[1]), std::optional<QString>("demo-operator-1"));
    EXPECT_EQ(derivationsOf("operator", "operator-1", "Оператор"), 1u);
    EXPECT_EQ(stored(), renewed); // nothing more to rewrite
    EXPECT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::LoggedIn);
    EXPECT_EQ(currentUserAndRole(), "DEMO_OPERATOR/DB_OPERATOR");
}

// The rewrite goes through a procedure every account may call; it touches only a row of the
// caller's own account that is still in the separate form and whose stored hash the caller names.
TEST_F(LoginTest, NoCallerRewritesAnotherAccountsSecrets)
{
    const QString oldHash = crypto::hashPassword("operator-1", crypto::kMinIterations);
    {
        db::Query q(db_->tx(), "update T_USER set USER_PASSWORD = :H where LOGIN = 'operator'");
        q.setParam("H", oldHash);
        q.execute();
        db_->tx().commit();
    }
    const crypto::StoredCredentials fresh = crypto::sealCredentials("x", "y", crypto::kMinIterations);
    struct Case { const char* name; const char* account; const char* role; QString oldHash, hash, secret; int renewed; };
    const Case cases[] = {
        {"another account, the right hash", "DEMO_ANALYST", "DB_ANALYST", oldHash, fresh.hash, fresh.secret, 0},
        {"the own account, a wrong hash", "DEMO_OPERATOR", "DB_OPERATOR", oldHash + "x", fresh.hash, fresh.secret, 0},
        {"texts of the separate form", "DEMO_OPERATOR", "DB_OPERATOR", oldHash,
         crypto::hashPassword("x", crypto::kMinIterations), fresh.secret, 0},
        {"the own account, the right hash", "DEMO_OPERATOR", "DB_OPERATOR", oldHash, fresh.hash, fresh.secret, 1},
        {"a row already renewed", "DEMO_OPERATOR", "DB_OPERATOR", fresh.hash, fresh.hash, fresh.secret, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Database conn;
        for (const schema::DemoAccount& a : schema::demoAccounts())
            if (a.dbUser == c.account) conn.connect(db::ConnectParams{server(), a.dbUser, a.dbPassword, c.role});
        db::Transaction tx(conn);
        db::Query call(tx, "select RENEWED from PR_RENEW_CREDENTIALS(2000000001, :O, :H, :S)");
        call.setParam("O", c.oldHash);
        call.setParam("H", c.hash);
        call.setParam("S", c.secret);
        call.execute();
        EXPECT_EQ(call.value(0).toInt(), c.renewed);
        call.close();
        tx.commit();
    }
    db::Query r(db_->tx(), "select USER_PASSWORD from T_USER where LOGIN = 'operator'");
    r.execute();
    EXPECT_EQ(r.value(0).toString(), fresh.hash);
}

TEST_F(LoginTest, RefusalsInARowHoldTheNextLoginOffLongerAndASuccessStartsAgain)
{
    LoginThrottle::TimePoint now = std::chrono::steady_clock::now();
    session().loginThrottle.setClock([&now] { return now; });
    auto holds = [] { return session().loginThrottle.remaining().count(); };
    std::vector<long long> seen;
    for (const char* login : {"nobody-here", "nobody-here", "nobody-here", "operator"}) {
        EXPECT_EQ(logIn(login, "wrong", "Оператор"), Login::Outcome::NotFound);
        seen.push_back(holds());
        // Asked for during the hold, even with the right password: not tried, nothing derived.
        const quint64 before = crypto::derivationCount();
        EXPECT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::HeldOff);
        EXPECT_EQ(crypto::derivationCount(), before);
        EXPECT_FALSE(session().state.UserID > 0);
        now += std::chrono::milliseconds(holds() - 1);
        EXPECT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::HeldOff) << "a millisecond early";
        now += std::chrono::milliseconds(1);
    }
    EXPECT_EQ(seen, (std::vector<long long>{500, 1000, 2000, 4000}));
    EXPECT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::LoggedIn);
    session().database().disconnect();
    EXPECT_EQ(holds(), 0); // a success holds nothing off
    EXPECT_EQ(logIn("operator", "wrong", "Оператор"), Login::Outcome::NotFound);
    EXPECT_EQ(holds(), 500);
}

TEST(LoginThrottleTest, DelayDoublesUpToItsCap)
{
    struct Case { int failures; long long ms; };
    const Case cases[] = {{0, 0}, {1, 500}, {2, 1000}, {3, 2000}, {6, 16000}, {7, 30000}, {50, 30000}, {100000, 30000}};
    for (const Case& c : cases) EXPECT_EQ(LoginThrottle::delayAfter(c.failures).count(), c.ms) << c.failures;
}

// The server password of the user's account is used by the reconnection and kept nowhere in
// the login state.
TEST_F(LoginTest, TheServerPasswordIsNotKeptAfterTheLogin)
{
    ASSERT_EQ(logIn("operator", "operator-1", "Оператор"), Login::Outcome::LoggedIn);
    const LoginState& st = session().state;
    for (const QString& kept : {st.CurLogin, st.CurRoleName, st.CurDBUser, st.CurDBRole})
        EXPECT_FALSE(kept.contains("demo-operator-1", Qt::CaseInsensitive)) << kept.toStdString();
    EXPECT_EQ(currentUserAndRole(), "DEMO_OPERATOR/DB_OPERATOR");
}

// The administrator logs in without a role by typing the account's own password; the
// installation keeps none.
TEST_F(LoginTest, AdministratorLogsInWithTheTypedPasswordOnly)
{
    EXPECT_EQ(logIn("sysdba", "not-it", ""), Login::Outcome::NotFound);
    ASSERT_EQ(logIn("sysdba", TestServer::fromEnvironment().password, ""), Login::Outcome::LoggedIn);
    EXPECT_EQ(currentUserAndRole(), "SYSDBA/NONE");
}
