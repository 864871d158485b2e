/*
 * Switches the acting user with actAs, puts privilege rows straight into T_ACCESS_PRIVILEGE and
 * reads the answers of CheckAccess. The cases cover the begin date, the exact object name and the
 * administrator account, which passes without rows.
 */
#include "CoreFixture.h"
#include "core/Access.h"

using namespace land;
using namespace land::core;

namespace {

class AccessTest : public test::CoreFixture {
protected:
    // Role and object IDs are looked up by name, so an unknown object inserts nothing; the row
    // count check reports that here.
    void grant(const QString& object, int type, const QDate& begin)
    {
        db::Query q(session().transaction(),
                    "insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
                    "select gen_id(G_ACCESS_PRIVILEGE, 1), r.ID, o.ID, :T, :B from T_ROLE r, T_ACCESS_OBJECT o "
                    "where r.DB_ROLE = 'DB_ANALYST' and o.NAME = :O");
        q.setParam("T", type);
        q.setParam("B", begin);
        q.setParam("O", object);
        q.execute();
        ASSERT_EQ(q.rowsAffected(), 1);
    }
};

} // namespace

TEST_F(AccessTest, PrivilegeCountsFromItsBeginningByTheSystemDate)
{
    actAs("DEMO_ANALYST", "DB_ANALYST");
    EXPECT_FALSE(CheckAccess("T_PERSON", Insert));
    // By the system date this begins tomorrow; by the working date set next, five days ahead, it
    // would already count.
    grant("T_PERSON", Insert, QDate::currentDate().addDays(1));
    session().work.WorkingDate = QDate::currentDate().addDays(5); // the working date does not count
    EXPECT_FALSE(CheckAccess("T_PERSON", Insert));
    grant("T_PERSON", Delete, QDate::currentDate());
    EXPECT_TRUE(CheckAccess("t_person", Delete));
    EXPECT_FALSE(CheckAccess("T_PERSO_", Delete)); // no pattern matching
    EXPECT_FALSE(CheckAccess("T_PERS%", Delete));
}

TEST_F(AccessTest, AdministratorPassesWithEmptySecurityTables)
{
    db::Query wipe(session().transaction(), "delete from T_ACCESS_PRIVILEGE");
    wipe.execute();
    // No role is given, so only the account name can let this through.
    actAs("sysdba", ""); // the account name in any case
    EXPECT_TRUE(CheckAccess("T_LAND", Delete));
    actAs("DEMO_ANALYST", "DB_ANALYST");
    EXPECT_FALSE(CheckAccess("T_LAND", Select));
}
