/*
 * Tries the checks that compare a role, a privilege and an account with what the database server
 * really holds. The role and privilege checks run on the embedded demo database through the
 * session's transaction. The account check opens connections of its own from a connect string and
 * needs a real server, because an embedded connection does not test the password.
 */
#include "CoreFixture.h"
#include "core/AdminChecks.h"

using namespace land;
using namespace land::core;

namespace {
class AdminChecksTest : public test::CoreFixture {};
}

TEST_F(AdminChecksTest, RolesAreFoundWithoutRegardToCaseAndBlanks)
{
    db::Transaction& tx = session().transaction();
    EXPECT_TRUE(serverRoleExists(tx, "DB_OPERATOR"));
    EXPECT_TRUE(serverRoleExists(tx, "  db_operator "));
    EXPECT_TRUE(serverRoleExists(tx, "rdb$controller"));
    EXPECT_FALSE(serverRoleExists(tx, "DB_OPERATO"));
    // The percent sign must count as a plain character: as a LIKE pattern, DB_% would match
    // DB_OPERATOR.
    EXPECT_FALSE(serverRoleExists(tx, "DB_%"));
}

TEST_F(AdminChecksTest, PrivilegesNeedTheServerGrantBehindThem)
{
    // The demo's operator may change persons but not run their status procedure; the
    // controller may.
    struct Case { const char* role; const char* object; const char* type; bool ok; };
    // The refusals differ in kind: a missing grant, a privilege that does not fit a procedure, an
    // unknown object and an unknown role all give plain false.
    const Case cases[] = {
        {"DB_OPERATOR", "T_PERSON", "SELECT", true},
        {"db_operator ", "t_person", "Insert", true},
        {"DB_ANALYST", "T_PERSON", "INSERT", false},
        {"DB_OPERATOR", "G_PERSON", "EXECUTE", true},   // backed by insert on T_PERSON
        {"DB_ANALYST", "G_PERSON", "EXECUTE", false},
        {"DB_OPERATOR", "PR_CHANGE_STATUS_PERSON", "EXECUTE", false},
        {"RDB$CONTROLLER", "PR_CHANGE_STATUS_PERSON", "EXECUTE", true},
        {"RDB$CONTROLLER", "pr_REC_PERSON_HISTORY", "EXECUTE", true}, // a lower-case kind letter
        {"RDB$CONTROLLER", "PR_CHANGE_STATUS_PERSON", "SELECT", false},
        {"DB_OPERATOR", "X_SOMETHING", "SELECT", false},
        {"NO_SUCH_ROLE", "T_PERSON", "SELECT", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverGrantsPrivilege(session().transaction(), c.role, c.object, c.type), c.ok)
            << c.role << " " << c.object << " " << c.type;
}

TEST_F(AdminChecksTest, AccountTestConnectsAndChecksTheRole)
{
    LAND_REQUIRE_SERVER();
    test::TestDatabase server;
    server.exec("create or alter user T_ACCOUNT password 'acc-pw-1'; create role R_ACC; grant R_ACC to T_ACCOUNT;");
    EXPECT_EQ(checkAccount(server.connectString(), " T_ACCOUNT ", "acc-pw-1 "), AccountCheck::Connects);
    EXPECT_EQ(checkAccount(server.connectString(), "T_ACCOUNT", "acc-pw-1", "r_acc"), AccountCheck::Connects);
    EXPECT_EQ(checkAccount(server.connectString(), "T_ACCOUNT", "wrong"), AccountCheck::NoAccount);
    // A wrong password outranks the role: the answer stays NoAccount although the account does
    // hold R_ACC.
    EXPECT_EQ(checkAccount(server.connectString(), "T_ACCOUNT", "wrong", "r_acc"), AccountCheck::NoAccount);
    EXPECT_EQ(checkAccount(server.connectString(), "T_ACCOUNT", "acc-pw-1", "DB_OPERATOR"), AccountCheck::NotInRole);
    // Accounts belong to the server, not to the test's database, so this one would outlive it.
    server.exec("drop user T_ACCOUNT;");
}
