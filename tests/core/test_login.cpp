#include "core/Access.h"
#include "core/Login.h"
#include "core/Session.h"
#include "Schema.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace land;
using namespace land::core;
using land::test::TestDatabase;
using land::test::TestServer;

namespace {

// A demo database made through the private server, with its accounts, and the session's
// installation pointing at it.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LAND_REQUIRE_SERVER();
        db_ = std::make_unique<TestDatabase>();
        schema::populate(db_->tx(), true, true);
        schema::seedAdministrator(db_->tx(), "SYSDBA", TestServer::fromEnvironment().password);
        db_->tx().commit();
        Installation& in = session().installation;
        in.adminAccountName = "SYSDBA";
        in.adminAccountPassword = TestServer::fromEnvironment().password;
        in.regionLocalPrefix = 1;
        in.allowedLocalPrefixes = {1, 2, 3};
    }
    void TearDown() override
    {
        if (session().database().connected()) session().database().disconnect();
    }
    Login::Outcome logIn(const QString& login, const QString& password, const QString& role,
                         LoginTarget target = LoginTarget::MainDatabase)
    {
        Login l(session());
        l.connectAdministrator(server());
        return l.logIn(server(), target, login, password, role);
    }
    QString currentUserAndRole()
    {
        db::Query q(session().transaction(), "select trim(current_user) || '/' || trim(current_role) from rdb$database");
        q.execute();
        return q.value(0).toString();
    }
    QString server() const { return db_->connectString(); }
    std::unique_ptr<TestDatabase> db_;
};

} // namespace

TEST_F(LoginTest, AdministratorStepListsRolesAndInstallsTheReportProcedures)
{
    Login login(session());
    for (int attempt = 0; attempt < 2; ++attempt) { // the second run finds the procedures there
        const auto roles = login.connectAdministrator(server());
        ASSERT_EQ(roles.size(), 4u);
        EXPECT_EQ(roles[0].name, "Администратор");
        EXPECT_EQ(roles[3].name, "Оператор");
        EXPECT_EQ(roles[3].dbRole, "DB_OPERATOR");
        db::Query q(session().transaction(),
                    "select count(*) from rdb$procedures where rdb$procedure_name in "
                    "('PR_REPORT', 'PR_REPORT1', 'PR_REPORT2', 'PR_FIND_TEMPTABLE_GUID')");
        q.execute();
        EXPECT_EQ(q.value(0).toInt(), 4);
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
