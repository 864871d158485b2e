/*
 * Drives the administration form's lists of roles, privileges, users and access types, then reads
 * the outcome back from the tables with SQL. The fixtures build on CoreFixture: one opens the
 * lists, one adds a working district and ready-made user rows, and one connects as the demo
 * administrator and works through the form's actions. ScriptedMessages collects the boxes shown
 * while it is in scope, and the form's pick callback is replaced so that no picker waits for a
 * person. The session must be connected before the lists open, and the lists are closed before it
 * disconnects.
 */
#include "CoreFixture.h"
#include "core/Access.h"
#include "core/Login.h"
#include "core_forms/Uni_AdminRole.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/crypto/PasswordHash.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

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
        // The lists read through the session's connection, so they are closed while it still
        // exists.
        form_->closeLists();
        CoreFixture::TearDown();
    }
    // The picker answers with the row of that name.
    void pickByName(const QString& name)
    {
        // The name is captured by value because the form calls this after pickByName() has
        // returned. The callback stays in place until it is replaced, so each pick needs its own
        // name set first. An unknown name returns false and leaves the id as it was.
        form_->pick = [name](double& id, ui::DataSource& list, const QString&) {
            db::DataSet& ds = *list.dataSet();
            if (!ds.locate("NAME", name)) return false;
            id = ds.field("ID").asDouble();
            return true;
        };
    }
    // Puts the role list on the row that new privileges and users will belong to. A failed ASSERT
    // in a helper leaves just the helper; the test itself runs on.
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
    EXPECT_THROW(roles.post(), db::Abort); // said once, by the check itself
    EXPECT_EQ(said.texts(), QStringList{"Такой роли нет в БД!"});
    EXPECT_EQ(roles.state(), db::DataSetState::Insert); // kept for a correction
    // The check accepts the role despite the blanks and the lower case. The save then drops the
    // blanks but keeps the letters as typed, so the table holds db_analyst.
    roles.field("DB_ROLE").setValue("  db_analyst ");
    roles.post();
    EXPECT_EQ(roles.field("NAME").asString(), "Проверяющий");
    EXPECT_EQ(scalar("select count(*) from T_ROLE").toInt(), 5);
    // Stored as the server names it, so the rights check finds it.
    EXPECT_EQ(scalar("select DB_ROLE from T_ROLE where NAME = 'Проверяющий'").toString(), "db_analyst");
}

TEST_F(AdminRoleTest, ARoleColumnWithBlanksStillGrantsItsPrivileges)
{
    actAs("DEMO_ANALYST", "DB_ANALYST");
    // Access is confirmed before the role column is altered, so a failure after the update can be
    // put down to the blanks.
    ASSERT_TRUE(CheckAccess("T_PERSON", Select));
    db_->exec("update T_ROLE set DB_ROLE = '  DB_ANALYST ' where DB_ROLE = 'DB_ANALYST';");
    EXPECT_TRUE(CheckAccess("T_PERSON", Select));
    // The counter-check: ignoring blanks must not turn into a match for an object that does not
    // exist.
    EXPECT_FALSE(CheckAccess("NO_SUCH_OBJECT", Select));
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
    // The access-type picker titles its column correctly.
    QString typeColumn;
    // This picker also notes the label of the NAME column, which can be read just while the form
    // is handing over its list.
    form_->pick = [&typeColumn](double& id, ui::DataSource& list, const QString&) {
        db::DataSet& ds = *list.dataSet();
        typeColumn = ds.fieldInfo("NAME").label;
        if (!ds.locate("NAME", "INSERT")) return false;
        id = ds.field("ID").asDouble();
        return true;
    };
    form_->pickAccessType();
    EXPECT_EQ(typeColumn, "Наименование");
    EXPECT_EQ(privileges.field("OBJECT_NAME").asString(), "T_ROLE");
    EXPECT_THROW(privileges.post(), db::Abort); // the operator's server role may not insert roles
    EXPECT_EQ(said.texts(), QStringList{"Недопустимая привелегия для заданной роли БД"});
    // The refused row is still open for insertion, so these picks replace its object and type
    // instead of starting a second row. That is why the count below grows by one.
    pickByName("G_PERSON");
    form_->pickAccessObject();
    pickByName("EXECUTE");
    form_->pickAccessType();
    privileges.post(); // backed by the insert grant on T_PERSON
    EXPECT_EQ(privileges.recordCount(), before + 1);
    // The id is read now because the deletion takes the row out of the list, and the current row
    // is then another one.
    const qint64 id = privileges.field("ID").asInt64();

    // Deleting closes the privilege instead of removing it: with a working date of 10 May, the end
    // date becomes 9 May. The row leaves the list but stays in the table.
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
    // SetUp() has already opened the lists. Closing them first lets the last check prove that the
    // refused form did not leave them open.
    form_->closeLists();
    actAs("DEMO_OPERATOR", "DB_OPERATOR"); // reads the security tables but not all of them
    // Takes away a single right, the select on T_ACCESS_TYPE for the operator role. One unreadable
    // list is enough to refuse the whole form.
    db::Query q(session().transaction(),
                "delete from T_ACCESS_PRIVILEGE where ROLE_ID = 1 and ACCESS_TYPE_ID = 1 and ACCESS_OBJECT_ID = "
                "(select ID from T_ACCESS_OBJECT where NAME = 'T_ACCESS_TYPE')");
    q.execute();
    EXPECT_FALSE(ShowAdminRole(0, 0));
    EXPECT_FALSE(form_->dstRole().active());
}

namespace {

class AdminUsersTest : public AdminRoleTest {
protected:
    void SetUp() override
    {
        AdminRoleTest::SetUp();
        // The number at the start of this text is the district's: a user begun under it gets
        // LOCAL_PREFIX 2.
        session().work.WorkDistrictText = "2    Северный район";
        session().state.UserLocalPrefix = 1; // the region's user sees every district
        onRole("DB_OPERATOR");
    }
    // A user row of the operator role in the given state, written behind the form's back.
    qint64 addUser(const char* login, int status, int identify)
    {
        // The billions of an id carry the prefix of its origin, here 2, and the generator supplies
        // the rest: a generator value of 57 gives 2000000057.
        const qint64 id = scalar("select 2000000000 + gen_id(G_USER, 1) from rdb$database").toLongLong();
        // Written directly because the form would refuse some of these states; an archived user,
        // for one, could not be entered through it.
        db::Query q(session().transaction(),
                    "insert into T_USER (ID, ROLE_ID, LOGIN, DB_USER, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                    "values (:ID, (select ID from T_ROLE where DB_ROLE = 'DB_OPERATOR'), :LOGIN, 'DEMO_OPERATOR', 2, "
                    "date '2020-01-01', :S, :I)");
        q.setParam("ID", id);
        q.setParam("LOGIN", login);
        q.setParam("S", status);
        q.setParam("I", identify);
        q.execute();
        // The open list does not know of a row inserted by SQL. After reopening, the new row is
        // made current, so callers can edit or delete it straight away.
        form_->reopenUsers();
        EXPECT_TRUE(form_->dstUser().locate("ID", id));
        return id;
    }
};

} // namespace

TEST_F(AdminUsersTest, NewUserNeedsAPlainAccountAndBothPasswords)
{
    ScriptedMessages said;
    session().state.InstallLocalPrefix = 1;
    db::DataSet& users = form_->dstUser();
    users.append();
    // Whole-number division leaves the prefix: 1000000057 / 1000000000 is 1. The id follows the
    // installation, while LOCAL_PREFIX follows the working district, so the two differ here.
    EXPECT_EQ(users.field("ID").asInt64() / 1000000000, 1); // the region's prefix on the regional installation
    EXPECT_EQ(users.field("LOCAL_PREFIX").asInt(), 2);
    users.field("LOGIN").setValue("newcomer");
    users.field("DB_USER").setValue("DEMO_OPERATOR'; drop table T_USER; --");
    users.field("USER_PASSWORD").setValue("login-pw");
    users.field("DB_PASSWORD").setValue("db-pw");
    EXPECT_THROW(users.post(), db::Abort);
    users.field("DB_USER").setValue("DEMO_OPERATOR");
    // The account name is valid by now, so the second refusal can come from the missing password
    // alone.
    users.field("DB_PASSWORD").setValue(QVariant());
    EXPECT_THROW(users.post(), db::Abort);
    EXPECT_EQ(said.texts(), (QStringList{"Недопустимое имя пользователя в БД!", "Задайте пароль и пароль в БД!"}));
    EXPECT_EQ(users.state(), db::DataSetState::Insert);

    users.field("DB_PASSWORD").setValue("db-pw");
    users.post(); // embedded: the account connects without a password check, and holds the role
    ASSERT_TRUE(users.locate("LOGIN", "newcomer"));
    // The list shows a mask in place of the stored value, so the real contents are read from the
    // table below.
    EXPECT_EQ(users.field("USER_PASSWORD").asString(), "********");
    db::Query stored(session().transaction(), "select USER_PASSWORD, DB_PASSWORD from T_USER where LOGIN = 'newcomer'");
    stored.execute();
    // The two passwords are stored differently. The login password is kept as a hash that can be
    // verified but not read back; the database password is encrypted under the login password and
    // can be recovered with it.
    EXPECT_TRUE(crypto::verifyPassword("login-pw", stored.value(0).toString()));
    EXPECT_EQ(crypto::decryptSecret(stored.value(1).toString(), "login-pw"), "db-pw");
}

TEST_F(AdminUsersTest, AUserIsSavedInAnyStatusButArchivedOrDeleted)
{
    const qint64 position = scalar("select first 1 ID from T_POSITION order by ID").toLongLong();
    struct Case { const char* login; int status, identify; bool saved; int identifyAfter; };
    // Saving turns IDENTIFY 1 into 2, so a synchronised row counts as changed, while 0 stays 0 for
    // a row the other side has not seen. The value for the archived row is not compared, as that
    // case ends early.
    const Case cases[] = {
        {"fresh", 0, 0, true, 0},
        {"active", 1, 1, true, 2},
        {"confirmed", 2, 1, true, 2},  // every demo user and the seeded administrator
        {"confirmedlocal", 2, 0, true, 0},
        {"archived", 3, 1, false, 1},
    };
    db::DataSet& users = form_->dstUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        ScriptedMessages said;
        const qint64 id = addUser(c.login, c.status, c.identify);
        users.edit();
        users.field("FAMILY").setValue("Другая");
        // FAMILY stands first on purpose: scalar() reads the first column alone, so the refused
        // case can use the same query as the full comparison.
        const QString row = QStringLiteral("select FAMILY, STATUS, IDENTIFY, ROLE_ID, LOCAL_PREFIX, END_DATE, POSITION_ID "
                                           "from T_USER where ID = %1").arg(id);
        if (!c.saved) {
            EXPECT_THROW(users.post(), db::Abort);
            EXPECT_EQ(said.texts(), QStringList{"Архивная или удалённая запись не изменяется!"});
            EXPECT_EQ(users.state(), db::DataSetState::Edit); // the typed row stays
            users.cancel();
            // addUser() sets no FAMILY, so null here means the typed name did not reach the table.
            EXPECT_TRUE(scalar(row).isNull()); // FAMILY untouched
            continue;
        }
        users.post();
        EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
        // The position buttons save the row too.
        ASSERT_TRUE(users.locate("ID", id));
        ASSERT_TRUE(form_->dstPosition().locate("ID", position));
        // This links the current user with the current position, so both lists must stand on the
        // right rows beforehand; false clears the link again.
        form_->assignPosition(true);
        EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
        db::Query q(session().transaction(), row);
        q.execute();
        EXPECT_EQ(q.value(0).toString(), "Другая");
        EXPECT_EQ(q.value(1).toInt(), c.status); // the status is never written
        EXPECT_EQ(q.value(2).toInt(), c.identifyAfter);
        EXPECT_EQ(q.value(3).toLongLong(), 1); // the role, the district and the end stay
        EXPECT_EQ(q.value(4).toInt(), 2);
        EXPECT_TRUE(q.value(5).isNull());
        EXPECT_EQ(q.value(6).toLongLong(), position);
        q.close();
        // Saving may leave the list on another row, so the user is looked up again before the
        // position is taken away.
        ASSERT_TRUE(users.locate("ID", id));
        form_->assignPosition(false);
        EXPECT_TRUE(scalar(QStringLiteral("select POSITION_ID from T_USER where ID = %1").arg(id)).isNull());
    }
}

TEST_F(AdminUsersTest, AConfirmedUsersNewPasswordLogsIn)
{
    db::DataSet& users = form_->dstUser();
    const qint64 id = addUser("confirmed", 2, 1);
    users.edit();
    // Both passwords are typed anew because the stored database password is encrypted under the
    // login password. The second one must be the demo account's real password for the login to
    // connect with it.
    users.field("USER_PASSWORD").setValue("new-login-pw");
    users.field("DB_PASSWORD").setValue("demo-operator-1");
    users.post();
    form_->closeLists();
    const QString server = session().database().databaseName();
    Login login(session());
    // The failed try comes first. The fixture's throttle clock jumps ahead at each reading, so
    // this refusal does not hold off the correct login that follows.
    EXPECT_EQ(login.logIn(server, LoginTarget::MainDatabase, "confirmed", "old-or-wrong", "Оператор"), Login::Outcome::NotFound);
    // The login name is matched without regard to case, since the row holds it in small letters.
    EXPECT_EQ(login.logIn(server, LoginTarget::MainDatabase, "CONFIRMED", "new-login-pw", "Оператор"), Login::Outcome::LoggedIn);
    EXPECT_EQ(static_cast<qint64>(session().state.UserID), id);
    EXPECT_EQ(session().state.CurDBUser.trimmed(), "DEMO_OPERATOR");
}

TEST_F(AdminUsersTest, ANewUserIsRefusedWithAReasonWithoutADistrictOrTheGeneratorRight)
{
    db::DataSet& users = form_->dstUser();
    struct Case { const char* name; QString district; bool generatorRight; QString said; };
    const Case cases[] = {
        {"no working district", "", true, "Задайте муниципальный район в настройках системы!"},
        {"no execute right on G_USER", "2    Северный район", false, "Невозможно вставить запись!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session().work.WorkDistrictText = c.district;
        // The district is valid again in this case, which leaves the generator right as the one
        // thing missing. The change of role lasts to the end of the test, so this case has to be
        // the last.
        if (!c.generatorRight) actAs("DEMO_OPERATOR", "DB_OPERATOR");
        ScriptedMessages said;
        const int before = users.recordCount();
        EXPECT_ANY_THROW(users.append());
        // value(0) yields an empty string when no box appeared, so the comparison fails cleanly
        // instead of reading past the end.
        EXPECT_EQ(said.texts().value(0), c.said);
        // A refused append must not leave a half-begun row: the list is back to browsing and its
        // count is unchanged.
        EXPECT_EQ(users.state(), db::DataSetState::Browse);
        EXPECT_EQ(users.recordCount(), before);
    }
}

TEST_F(AdminUsersTest, DeleteMarksSynchronisedRowsAndArchivesConfirmedOnes)
{
    db::DataSet& users = form_->dstUser();
    struct Case { const char* login; int status, identify; const char* after; };
    const Case cases[] = {
        {"fresh", 0, 0, "gone"},      // never synchronised: deleted
        {"synced", 1, 1, "marked"},   // synchronised: marked in place for the other side
        {"confirmed", 2, 1, "archived"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        const qint64 id = addUser(c.login, c.status, c.identify);
        if (QString(c.after) == "archived") {
            // The exception stops the list's own deletion once the status has been set to 3, so
            // the user stays in the table as archived.
            EXPECT_THROW(users.deleteRecord(), db::Abort); // ends silently after archiving
            EXPECT_EQ(scalar(QStringLiteral("select STATUS from T_USER where ID = %1").arg(id)).toInt(), 3);
        } else {
            users.deleteRecord();
            EXPECT_FALSE(users.locate("ID", id));
            // scalar() gives null when no row is found, which is how a real deletion is told from
            // a marked row. The marked one has IDENTIFY 3 and is missing from the list but not
            // from the table.
            const QVariant identify = scalar(QStringLiteral("select IDENTIFY from T_USER where ID = %1").arg(id));
            if (QString(c.after) == "gone") EXPECT_TRUE(identify.isNull());
            else EXPECT_EQ(identify.toInt(), 3);
        }
    }
}

TEST_F(AdminUsersTest, AConfirmedUserIsArchivedOnlyWithTheStatusProceduresRight)
{
    // A role that may read and delete users but not run their status procedure.
    db::Query role(session().transaction(), "insert into T_ROLE (ID, NAME, DB_ROLE) values (973, 'R973', 'TEST_USERS_ROLE')");
    role.execute();
    // Grants types 1 and 4, select and delete, on T_USER. The ids cannot collide: with a highest
    // id of 500 and object 7, the new rows get 571 and 574.
    db::Query rights(session().transaction(),
                     "insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
                     "select (select coalesce(max(ID), 0) from T_ACCESS_PRIVILEGE) + o.ID * 10 + t.ID, 973, o.ID, t.ID, "
                     "date '2000-01-01' from T_ACCESS_OBJECT o, T_ACCESS_TYPE t "
                     "where upper(o.NAME) = 'T_USER' and t.ID in (1, 4)");
    rights.execute();
    // Commits the role and its rights but keeps the transaction going, so the lists opened in
    // SetUp() stay usable.
    session().transaction().commitRetaining();
    // The row is added while the session still acts as the administrator; from the next line on,
    // the limited role applies.
    const qint64 id = addUser("confirmed", 2, 1);
    actAs("TEST_USER", "TEST_USERS_ROLE");
    ScriptedMessages said;
    EXPECT_ANY_THROW(form_->dstUser().deleteRecord());
    // Without the procedure's right, the delete must not fall back to removing or marking the row:
    // the user is still confirmed.
    EXPECT_EQ(scalar(QStringLiteral("select STATUS from T_USER where ID = %1").arg(id)).toInt(), 2);
    EXPECT_EQ(said.texts(ScriptedMessages::Kind::Error), QStringList{"Невозможно удалить запись!"});
}

TEST_F(AdminUsersTest, DeletingANewUnsavedRowOnlyDropsItAndLeavesTheSavedRowAlone)
{
    // A never-synchronised row, which a delete would remove outright: the one most at risk.
    const qint64 saved = addUser("keeper", 0, 0);
    db::DataSet& users = form_->dstUser();
    const int before = users.recordCount();
    // The log is counted as well, so a change to the saved row that was later undone would still
    // show.
    const int logRows = scalar("select count(*) from T_LOG_L").toInt();
    form_->show();
    QApplication::setActiveWindow(form_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    // The actions work on the list whose grid has the focus, and a grid gets the focus just in an
    // active window, hence the wait above.
    form_->grUsr->setFocus();
    QApplication::processEvents();

    ScriptedMessages said;
    said.answerYes(); // in case the delete asks: the answer that would reach the saved row
    ASSERT_TRUE(form_->actions->trigger(ui::DataSetAction::Insert));
    ASSERT_EQ(users.state(), db::DataSetState::Insert);
    QApplication::processEvents(); // the grid follows the new row before the next key
    ASSERT_EQ(users.state(), db::DataSetState::Insert);
    form_->actions->trigger(ui::DataSetAction::Delete);
    QApplication::processEvents();
    form_->hide();

    EXPECT_TRUE(said.empty()) << said.texts().join("|").toStdString();
    EXPECT_EQ(users.state(), db::DataSetState::Browse);
    EXPECT_EQ(users.recordCount(), before);
    // Dropping the new row brings the list back to the saved user, so the next key acts on that
    // one.
    EXPECT_EQ(users.field("ID").asInt64(), saved);
    // IDENTIFY = 0 is part of the condition, so the row must be neither deleted nor marked as
    // changed.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_USER where ID = %1 and IDENTIFY = 0").arg(saved)).toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from T_LOG_L").toInt(), logRows);
}

TEST_F(AdminUsersTest, OwnRowIsNeitherDeletedNorArchived)
{
    ScriptedMessages said;
    // In this state a delete would normally remove the row outright, so the refusal can come just
    // from its being the user's own.
    const qint64 id = addUser("me", 0, 0);
    // The session keeps the id as a double, which holds ids of this size exactly.
    session().state.UserID = static_cast<double>(id);
    EXPECT_THROW(form_->dstUser().deleteRecord(), db::Abort);
    EXPECT_EQ(said.texts(), QStringList{"Нельзя удалить или архивировать свою учётную запись!"});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_USER where ID = %1").arg(id)).toInt(), 1);
}

TEST_F(AdminRoleTest, NewPrivilegeCountsInTheNextAccessCheck)
{
    // The server role and its grant must exist first: saving the role and saving the privilege are
    // both checked against the server.
    db_->exec("create role R_CLERK; grant select on T_PERSON to R_CLERK;");
    form_->closeLists();
    ASSERT_TRUE(form_->openLists());
    db::DataSet& roles = form_->dstRole();
    roles.append();
    roles.field("NAME").setValue("Делопроизводитель");
    roles.field("DB_ROLE").setValue("R_CLERK");
    roles.post();
    // The new role is made current again so that the privilege appended next belongs to it.
    ASSERT_TRUE(roles.locate("DB_ROLE", "R_CLERK"));
    db::DataSet& privileges = form_->dstAccess_Privilege();
    privileges.append();
    pickByName("T_PERSON");
    form_->pickAccessObject();
    pickByName("SELECT");
    form_->pickAccessType();
    privileges.post();

    actAs("SOMEONE", "R_CLERK");
    // The check sees the new privilege without a new login or connection. Insert was neither
    // granted on the server nor entered in the form, so it stays refused.
    EXPECT_TRUE(CheckAccess("T_PERSON", Select));
    EXPECT_FALSE(CheckAccess("T_PERSON", Insert));
}

TEST(AdminAccountTest, UserWhoseAccountFailsIsNotSavedAndStaysInEdit)
{
    LAND_REQUIRE_SERVER();
    // A server database is used instead of the embedded fixture, since the test depends on a wrong
    // account password being noticed.
    test::TestDatabase server;
    schema::populate(server.tx(), true, true);
    server.tx().commit();
    // CoreFixture is not in use here, so the session is prepared by hand; the connection and the
    // lists must likewise be closed at the end of the test.
    Session& s = session();
    s.installation.adminAccountName = "SYSDBA";
    s.installation.regionLocalPrefix = 1;
    s.state = LoginState{};
    s.state.CurDBUser = "SYSDBA";
    s.state.UserLocalPrefix = 1;
    s.work.WorkDistrictText = "2    Северный район";
    s.database().connect(server.params());
    TfAdminRole& form = fAdminRole();
    ASSERT_TRUE(form.openLists());
    ASSERT_TRUE(form.dstRole().locate("DB_ROLE", "DB_OPERATOR"));
    db::DataSet& users = form.dstUser();
    users.append();
    users.field("LOGIN").setValue("second-operator");
    users.field("DB_USER").setValue("DEMO_OPERATOR");
    users.field("USER_PASSWORD").setValue("second-1");
    users.field("DB_PASSWORD").setValue("not-the-account-password");
    {
        // The inner scope limits the collected boxes to the failed save.
        ScriptedMessages said;
        EXPECT_THROW(users.post(), db::Abort);
        EXPECT_EQ(said.texts(), QStringList{"Такого пользователя и пароля нет в БД!"});
    }
    EXPECT_EQ(users.state(), db::DataSetState::Insert);
    // Just the password is corrected; the other fields are still in the open row, so the second
    // save succeeds with them.
    users.field("DB_PASSWORD").setValue("demo-operator-1");
    users.post();
    EXPECT_TRUE(users.locate("LOGIN", "second-operator"));
    form.closeLists();
    s.database().disconnect();
}

namespace {

// The administration as the demo administrator's own account and role, driven through its
// four actions as the keys drive them.
class AdminAsAdministratorTest : public test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The account's role and prefix are looked up through the connection the base set-up made,
        // which is then replaced by the administrator's own. The lists are opened after that, so
        // they run under the new account's grants.
        connectAs("admin");
        session().work.WorkDistrictText = "2    Северный район";
        form_ = &fAdminRole();
        ASSERT_TRUE(form_->openLists());
        form_->show();
        QApplication::setActiveWindow(form_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    }
    void TearDown() override
    {
        form_->hide();
        form_->closeLists();
        CoreFixture::TearDown();
    }
    // What the boxes said while the action ran on the grid's list.
    QStringList said(ui::DbGrid* grid, ui::DataSetAction action)
    {
        // The collector lives for this one call, so the boxes of an earlier action cannot slip
        // into the result.
        ScriptedMessages boxes;
        grid->setFocus();
        // The focus change must have been handled before the action is triggered, because the
        // focus decides which list it acts on.
        QApplication::processEvents();
        form_->actions->trigger(action);
        QApplication::processEvents();
        return boxes.texts();
    }
    TfAdminRole* form_ = nullptr;
};

} // namespace

TEST_F(AdminAsAdministratorTest, EveryRefusalIsOneBoxThatSaysWhy)
{
    ASSERT_TRUE(form_->dstRole().locate("DB_ROLE", "DB_OPERATOR"));
    db::DataSet& users = form_->dstUser();
    struct Case {
        const char* what;
        const char* dbUser;
        QStringList boxes;
    };
    const Case cases[] = {
        {"not a plain account name", "DEMO OPERATOR", {"Недопустимое имя пользователя в БД!"}},
        // The account is there, but the login would be refused with the role: say so.
        {"an account outside the role", "DEMO_ANALYST",
         {"Пользователь в БД DEMO_ANALYST не входит в роль в БД DB_OPERATOR!"}},
        {"the operator's own account", "DEMO_OPERATOR", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one row. The first begins it, a refusal leaves it open, and the next
        // changes just the account name, until the last one saves it.
        if (!users.editing()) {
            EXPECT_EQ(said(form_->grUsr, ui::DataSetAction::Insert), QStringList{});
            ASSERT_EQ(users.state(), db::DataSetState::Insert);
            users.field("LOGIN").setValue("newcomer");
            users.field("USER_PASSWORD").setValue("login-pw");
            users.field("DB_PASSWORD").setValue("db-pw");
        }
        users.field("DB_USER").setValue(QString::fromLatin1(c.dbUser));
        EXPECT_EQ(said(form_->grUsr, ui::DataSetAction::Post), c.boxes);
        EXPECT_EQ(users.editing(), !c.boxes.isEmpty()); // a refused row stays for correction
    }
    // Three saves were tried on the same row, and exactly one user came of them.
    EXPECT_EQ(scalar("select count(*) from T_USER where LOGIN = 'newcomer'").toInt(), 1);

    db::DataSet& roles = form_->dstRole();
    EXPECT_EQ(said(form_->grRole, ui::DataSetAction::Insert), QStringList{});
    roles.field("NAME").setValue("Проверяющий");
    roles.field("DB_ROLE").setValue("NO_SUCH_ROLE");
    EXPECT_EQ(said(form_->grRole, ui::DataSetAction::Post), QStringList{"Такой роли нет в БД!"});
    // The refused role is still open for insertion and is dropped here, so it plays no part in the
    // steps that follow.
    roles.cancel();

    // Without the execute right on the users' generator no user is begun.
    db_->exec("delete from T_ACCESS_PRIVILEGE where ACCESS_OBJECT_ID = (select ID from T_ACCESS_OBJECT where NAME = 'G_USER');");
    const int before = users.recordCount();
    EXPECT_EQ(said(form_->grUsr, ui::DataSetAction::Insert), QStringList{"Невозможно вставить запись!"});
    EXPECT_EQ(users.state(), db::DataSetState::Browse);
    EXPECT_EQ(users.recordCount(), before);
}

TEST_F(AdminAsAdministratorTest, TheOKButtonNeverShows)
{
    EXPECT_FALSE(form_->bOK->isVisible());
    EXPECT_TRUE(form_->bCancel->isVisible());
    form_->hide();
    form_->show(); // as every showing does
    EXPECT_FALSE(form_->bOK->isVisible());
}

TEST_F(AdminRoleTest, AccessTypesAreKeptWhereTheRightsAllowAndNewOnesTakeTheNextCode)
{
    db::DataSet& types = form_->dstAccess_Type();
    // An empty statement is how the list is kept from inserting or changing rows, so its presence
    // shows that the right was recognised.
    ASSERT_FALSE(types.insertSql().isEmpty()); // the server administrator holds every right
    ASSERT_FALSE(types.modifySql().isEmpty());
    types.append();
    EXPECT_EQ(types.field("ID").asInt(), 6); // after the five access codes
    types.field("NAME").setValue("AUDIT");
    types.post();
    ASSERT_TRUE(types.locate("ID", 2));
    types.edit();
    types.field("NAME").setValue("INSERT");
    types.post();
    EXPECT_EQ(scalar("select NAME from T_ACCESS_TYPE where ID = 6").toString(), "AUDIT");
    // Changing type 2 must update it in place: the five access codes are still there, neither
    // doubled nor lost.
    EXPECT_EQ(scalar("select count(*) from T_ACCESS_TYPE where ID <= 5").toInt(), 5);

    // A role that may only read them gets no statements.
    form_->closeLists();
    // The statements are settled when the lists open, so the role is changed between closing and
    // reopening them. Reading stays allowed, and openLists() therefore still succeeds.
    actAs("DEMO_ADMIN", "RDB$ANALYST");
    ASSERT_TRUE(form_->openLists());
    EXPECT_TRUE(form_->dstAccess_Type().insertSql().isEmpty());
    EXPECT_TRUE(form_->dstAccess_Type().modifySql().isEmpty());
}
