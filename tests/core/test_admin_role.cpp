#include "CoreFixture.h"
#include "core/Uni_AdminRole.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataSource.h"
#include "support/ScriptedMessages.h"

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;

namespace {

class AdminRoleTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        form_ = &fAdminRole();
        ASSERT_TRUE(form_->openLists());
    }
    void TearDown() override
    {
        form_->closeLists();
        CoreFixture::TearDown();
    }
    // The picker answers with the row of that name.
    void pickByName(const QString& name)
    {
        form_->pick = [name](double& id, ui::DataSource& list, const QString&) {
            db::DataSet& ds = *list.dataSet();
            if (!ds.locate("NAME", name)) return false;
            id = ds.field("ID").asDouble();
            return true;
        };
    }
    void onRole(const char* dbRole) { ASSERT_TRUE(form_->dstRole().locate("DB_ROLE", QString::fromLatin1(dbRole))); }
    TfAdminRole* form_ = nullptr;
};

} // namespace

TEST_F(AdminRoleTest, RoleIsSavedOnlyForAServerRole)
{
    db::DataSet& roles = form_->dstRole();
    EXPECT_EQ(roles.recordCount(), 4);
    EXPECT_EQ(roles.field("NAME").asString(), "Администратор"); // first by name
    ScriptedMessages said;
    roles.append();
    roles.field("NAME").setValue("Проверяющий");
    roles.field("DB_ROLE").setValue("NO_SUCH_ROLE");
    EXPECT_THROW(roles.post(), db::DbError);
    EXPECT_EQ(said.texts(), QStringList{"Такой роли нет в БД!"});
    EXPECT_EQ(roles.state(), db::DataSetState::Insert); // kept for a correction
    roles.field("DB_ROLE").setValue("  db_analyst ");
    roles.post();
    EXPECT_EQ(roles.field("NAME").asString(), "Проверяющий");
    EXPECT_EQ(scalar("select count(*) from T_ROLE").toInt(), 5);
}

TEST_F(AdminRoleTest, PrivilegeNeedsTheServerGrantAndEndsInsteadOfGoing)
{
    ScriptedMessages said;
    onRole("DB_OPERATOR");
    db::DataSet& privileges = form_->dstAccess_Privilege();
    const int before = privileges.recordCount();
    privileges.append();
    EXPECT_EQ(privileges.field("BEGIN_DATE").asDate(), session().work.WorkingDate);
    pickByName("T_ROLE");
    form_->pickAccessObject();
    pickByName("INSERT");
    form_->pickAccessType();
    EXPECT_EQ(privileges.field("OBJECT_NAME").asString(), "T_ROLE");
    EXPECT_THROW(privileges.post(), db::DbError); // the operator's server role may not insert roles
    EXPECT_EQ(said.texts(), QStringList{"Недопустимая привелегия для заданной роли БД"});
    pickByName("G_PERSON");
    form_->pickAccessObject();
    pickByName("EXECUTE");
    form_->pickAccessType();
    privileges.post(); // backed by the insert grant on T_PERSON
    EXPECT_EQ(privileges.recordCount(), before + 1);
    const qint64 id = privileges.field("ID").asInt64();

    privileges.deleteRecord();
    EXPECT_EQ(privileges.recordCount(), before);
    EXPECT_EQ(scalar(QStringLiteral("select END_DATE from T_ACCESS_PRIVILEGE where ID = %1").arg(id)).toDate(),
              session().work.WorkingDate.addDays(-1));
}

TEST_F(AdminRoleTest, RoleInUseIsNotDeleted)
{
    onRole("DB_OPERATOR");
    EXPECT_THROW(form_->dstRole().deleteRecord(), db::DbError);
    EXPECT_EQ(scalar("select count(*) from T_ROLE").toInt(), 4);
}

TEST_F(AdminRoleTest, MissingSelectRightKeepsTheFormClosed)
{
    form_->closeLists();
    actAs("DEMO_OPERATOR", "DB_OPERATOR"); // reads the security tables but not all of them
    db::Query q(session().transaction(),
                "delete from T_ACCESS_PRIVILEGE where ROLE_ID = 1 and ACCESS_TYPE_ID = 1 and ACCESS_OBJECT_ID = "
                "(select ID from T_ACCESS_OBJECT where NAME = 'T_ACCESS_TYPE')");
    q.execute();
    EXPECT_FALSE(ShowAdminRole(0, 0));
    EXPECT_FALSE(form_->dstRole().active());
}
