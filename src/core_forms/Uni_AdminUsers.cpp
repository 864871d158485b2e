// The lower half of the administration form: the users of the current role, their
// positions and the occupation groups.

#include "AdminRefuse.h"
#include "Uni_AdminRole.h"
#include "core/Access.h"
#include "core/AdminChecks.h"
#include "core/PrefixedId.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "core/Uni_Status.h"
#include "forms/GatedOpen.h"
#include "platform/crypto/PasswordHash.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"

#include <QPushButton>

namespace land::core {
namespace {

// The stored passwords are a hash and a ciphertext: the list shows a mask in their place and
// never reads them.
const QString kMask = QStringLiteral("********");

// A null password stays null and any other value becomes the mask, so the list shows whether a
// password is set without reading it. The position text joins code and name: 12 and "Clerk" give
// "12 Clerk", and with a null code the trim removes the leading blank and leaves "Clerk". The mask
// is put in before the validity and district conditions are appended, so arg does not touch their
// text. Rows marked deleted are left out.
QString userSelect()
{
    return QStringLiteral(
        "select u.ID, u.ROLE_ID, u.POSITION_ID, u.LOGIN, "
        "cast(case when u.USER_PASSWORD is null then null else '%1' end as varchar(200)) as USER_PASSWORD, "
        "u.FAMILY, u.NAME, u.LAST_NAME, u.DB_USER, "
        "cast(case when u.DB_PASSWORD is null then null else '%1' end as varchar(200)) as DB_PASSWORD, "
        "cast(trim(coalesce(cast(p.CODE as varchar(20)), '') || ' ' || coalesce(p.NAME, '')) as varchar(10030)) as POSITION_NAME, "
        "u.BEGIN_DATE, u.END_DATE, u.STATUS, u.IDENTIFY, u.LOCAL_PREFIX, u.INTERNAL_ID "
        "from T_USER u left join T_POSITION p on p.ID = u.POSITION_ID "
        "where u.ROLE_ID = :pRole_ID and ").arg(kMask)
        + ValidityWindow(QStringLiteral("u")) + QStringLiteral(" and ") + DistrictVisibility(QStringLiteral("u"))
        + QStringLiteral(" and u.IDENTIFY <> 3 order by u.LOGIN");
}

// Both password columns are filled from NEW_HASH and NEW_SECRET, never from the list's columns of
// the same name, so neither the mask nor a typed password can reach the table as it stands.
const QString kUserInsert = QStringLiteral(
    "insert into T_USER (ID, ROLE_ID, POSITION_ID, LOGIN, USER_PASSWORD, FAMILY, NAME, LAST_NAME, DB_USER, DB_PASSWORD, "
    "LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY) values (:ID, :ROLE_ID, :POSITION_ID, :LOGIN, :NEW_HASH, "
    ":FAMILY, :NAME, :LAST_NAME, :DB_USER, :NEW_SECRET, :LOCAL_PREFIX, :BEGIN_DATE, :END_DATE, :STATUS, :IDENTIFY)");
// What the administrator may change, in any status but archived or deleted (the user list is
// the exception to the confirmed row's lock); STATUS is never written.
const QString kUserUpdate = QStringLiteral(
    "update T_USER set POSITION_ID = :POSITION_ID, LOGIN = :LOGIN, USER_PASSWORD = coalesce(:NEW_HASH, USER_PASSWORD), "
    "FAMILY = :FAMILY, NAME = :NAME, LAST_NAME = :LAST_NAME, DB_USER = :DB_USER, "
    "DB_PASSWORD = coalesce(:NEW_SECRET, DB_PASSWORD), BEGIN_DATE = :BEGIN_DATE, "
    "IDENTIFY = case when IDENTIFY = 1 then 2 else IDENTIFY end where ID = :OLD_ID and STATUS <> 3 and IDENTIFY <> 3");
const QString kUserDelete = QStringLiteral("delete from T_USER where ID = :OLD_ID");
// A synchronised row is marked in place, so the other database learns of the delete.
const QString kUserTombstone = QStringLiteral("update T_USER set IDENTIFY = 3 where ID = :OLD_ID");

// A typed password: anything in the column but the mask it was read with.
QString typed(db::DataSet& d, const char* field)
{
    // An untouched mask and a cleared cell both come back empty, so to the caller an empty result
    // means that no new password was given.
    const QString v = d.field(QString::fromLatin1(field)).asString();
    return v == kMask ? QString() : v;
}

// STATUS and IDENTIFY as the server has them; -1 and -1 for a row that is gone.
std::pair<int, int> serverState(db::Transaction& tx, const QVariant& id)
{
    // The list's copy of the row dates from its last opening, and the status may have changed
    // since, so the decision is taken on a fresh read.
    db::Query q(tx, QStringLiteral("select STATUS, IDENTIFY from T_USER where ID = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
    return q.eof() ? std::pair{-1, -1} : std::pair{q.value(0).toInt(), q.value(1).toInt()};
}

} // namespace

void TfAdminRole::setUpUsers()
{
    // Four constant rows, each selected from a system table that holds a single row, serve as the
    // lookup list for STATUS. Their numbers must match RecordStatus, 0 to 3.
    status_->setSelectSql(QStringLiteral(
        "select 0 as ID, cast('Новый' as varchar(20)) as NAME from rdb$database union all "
        "select 1, cast('Активный' as varchar(20)) from rdb$database union all "
        "select 2, cast('Подтвержденный' as varchar(20)) from rdb$database union all "
        "select 3, cast('Архивный' as varchar(20)) from rdb$database"));
    db::DataSet& u = *user_;
    u.setSelectSql(userSelect());
    u.addLookupField(QStringLiteral("lpStatus"), QStringLiteral("STATUS"), *status_, QStringLiteral("ID"), QStringLiteral("NAME"));
    u.fieldInfo(QStringLiteral("USER_PASSWORD")).passwordMask = true;
    u.fieldInfo(QStringLiteral("DB_PASSWORD")).passwordMask = true;
    grUsr->bind(userSource_.get());
    grUsr->setColumns({ui::gridColumn("LOGIN", "Логин"), ui::gridColumn("USER_PASSWORD", "Пароль"), ui::gridColumn("FAMILY", "Фамилия"),
                       ui::gridColumn("NAME", "Имя"), ui::gridColumn("LAST_NAME", "Отчество"), ui::gridColumn("DB_USER", "Пользователь в БД"),
                       ui::gridColumn("DB_PASSWORD", "Пароль в БД"), ui::gridColumn("POSITION_NAME", "Профессия/Должность", true),
                       ui::gridColumn("BEGIN_DATE", "Дата начала"), ui::gridColumn("END_DATE", "Дата окончания", true),
                       ui::gridColumn("lpStatus", "Статус", true)});
    u.events.onNewRecord = [this](db::DataSet& d) { newUser(d); };
    u.events.afterInsert = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
    u.events.beforePost = [this](db::DataSet& d) { checkUserSave(d); };
    // Reopening does more than refresh the list: it replaces the typed passwords in the row by the
    // mask and sets the NEW_ parameters back to null. The ID is taken first because the current
    // row does not survive it.
    u.events.afterPost = [this](db::DataSet& d) {
        const qint64 id = d.field(QStringLiteral("ID")).asInt64();
        d.transaction()->commitRetaining();
        reopenUsers();
        user_->locate(QStringLiteral("ID"), id);
    };
    // Runs before the delete statement is executed, so deleteUser can still choose that statement
    // for the row or stop the delete altogether.
    u.events.beforeDelete = [this](db::DataSet& d) { deleteUser(d); };
    u.events.afterDelete = [](db::DataSet& d) { d.transaction()->commitRetaining(); };

    PopupMenuStatus = new StatusMenu(this);
    PopupMenuStatus->setControllerProcedures({QStringLiteral("PR_CHANGE_STATUS_USER")});
    PopupMenuStatus->setBusyWhileChanging(false);
    StatusList list;
    list.dataSet = user_.get();
    list.table = QStringLiteral("T_USER");
    list.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_USER");
    list.outputColumn = QStringLiteral("VID");
    // The identifier handed in is that of the row resulting from the change, so the user is looked
    // up by it and not by the row that was current before.
    list.reopen = [this](qint64 id) {
        reopenUsers();
        user_->locate(QStringLiteral("ID"), id);
    };
    // Archiving takes a login out of use just as a delete does, so it passes the same check as
    // deleteUser. Other status changes go through without it.
    list.beforeChange = [this](db::DataSet& d, int status) {
        if (status == StatusArchived) refuseOwnRow(d);
    };
    PopupMenuStatus->addList(list);
    PopupMenuStatus->attach(grUsr, *user_);

    connect(bAdd_Position, &QPushButton::clicked, this, [this] { ui::guarded([this] { assignPosition(true); }); });
    connect(bDel_Position, &QPushButton::clicked, this, [this] { ui::guarded([this] { assignPosition(false); }); });
}

void TfAdminRole::setUpPositions()
{
    group_->setSelectSql(QStringLiteral(
        "select ID, PARENT_ID, CODE, NAME, cast(trim(coalesce(cast(CODE as varchar(20)), '') || ' ' || coalesce(NAME, '')) "
        "as varchar(230)) as FULL_NAME from T_OCCUPATION_GROUP"));
    group_->fieldInfo(QStringLiteral("FULL_NAME")).label = QStringLiteral("Полное наименование");
    group_->fieldInfo(QStringLiteral("CODE")).label = QStringLiteral("Код");
    group_->fieldInfo(QStringLiteral("NAME")).label = QStringLiteral("Краткое наименование");
    group_->events.onNewRecord = [](db::DataSet& d) {
        d.field(QStringLiteral("ID")).setValue(db::generatorValue(*d.transaction(), QStringLiteral("G_OCUPATION_GROUP")));
    };
    // The left join keeps positions without a group in the list, with an empty group name.
    // FULL_NAME is not a grid column: assignPosition copies it into the user's row.
    position_->setSelectSql(QStringLiteral(
        "select p.ID, p.CODE, p.NAME, p.RANGE_TARIFF_RANK, p.CODE_ISSUE, p.CODE_CATEGORY, p.OCCUPATION_GROUP_ID, "
        "g.NAME as GROUP_NAME, cast(trim(coalesce(cast(p.CODE as varchar(20)), '') || ' ' || coalesce(p.NAME, '')) "
        "as varchar(10030)) as FULL_NAME from T_POSITION p left join T_OCCUPATION_GROUP g on g.ID = p.OCCUPATION_GROUP_ID "
        "order by p.NAME"));
    grUser_Position->bind(positionSource_.get());
    ui::GridColumn group = ui::gridColumn("GROUP_NAME", "Группа занятий", true);
    group.editButton = true;
    group.clearFields = {QStringLiteral("OCCUPATION_GROUP_ID")};
    grUser_Position->setColumns({ui::gridColumn("CODE", "Код"), ui::gridColumn("NAME", "Наименование"),
                                 ui::gridColumn("RANGE_TARIFF_RANK", "Диапазон тарифных разрядов"),
                                 ui::gridColumn("CODE_ISSUE", "Код выпуска ЕКТС"), ui::gridColumn("CODE_CATEGORY", "Код категории"), group});
    // Just one column of this grid has an edit button, so the slot leaves out the field name.
    connect(grUser_Position, &ui::DbGrid::editButtonClicked, this, [this] { ui::guarded([this] { pickOccupationGroup(); }); });
    position_->events.onNewRecord = [](db::DataSet& d) {
        d.field(QStringLiteral("ID")).setValue(db::generatorValue(*d.transaction(), QStringLiteral("G_POSITION")));
    };
    position_->events.afterInsert = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
    position_->events.afterPost = [this](db::DataSet& d) {
        const qint64 id = d.field(QStringLiteral("ID")).asInt64();
        d.transaction()->commitRetaining();
        reopenPositions();
        position_->locate(QStringLiteral("ID"), id);
    };
}

bool TfAdminRole::reopenUsers()
{
    // The plain delete passed here mostly serves as a marker: if it is set, the user has the
    // delete right. deleteUser tests it for that and then puts the statement that fits the row in
    // its place.
    return forms::openByRights(
        *user_, {{QStringLiteral("T_USER"), QStringLiteral("T_POSITION")}, QStringLiteral("T_USER"), kUserInsert, kUserUpdate, kUserDelete},
        {}, [this](db::DataSet& u) {
            const Session& s = session();
            // Without a current role the filter is 0, as for the privileges, so the query still
            // has a value to run with.
            u.setParam(QStringLiteral("pRole_ID"),
                       role_->active() && !role_->isEmpty() ? role_->field(QStringLiteral("ID")).value() : QVariant(0));
            // This parameter and the next two do not appear in the select's own text: they belong
            // to the validity and district conditions appended to it.
            u.setParam(QStringLiteral("pDate"), s.work.WorkingDate);
            u.setParam(QStringLiteral("pLocal_Prefix"), s.state.UserLocalPrefix);
            u.setParam(QStringLiteral("pRegion"), s.installation.regionLocalPrefix);
            // No column has these names, so they need a value of their own. Null makes the
            // coalesce in kUserUpdate keep the stored hash and ciphertext, so changing a surname
            // leaves the passwords alone.
            u.setParam(QStringLiteral("NEW_HASH"), QVariant());
            u.setParam(QStringLiteral("NEW_SECRET"), QVariant());
        });
}

bool TfAdminRole::reopenPositions()
{
    // GROUP_NAME comes from the join and is in neither statement; what is saved is
    // OCCUPATION_GROUP_ID. There is no delete statement, so positions can be added and changed but
    // not removed here.
    return forms::openByRights(
        *position_,
        {{QStringLiteral("T_POSITION"), QStringLiteral("T_OCCUPATION_GROUP")}, QStringLiteral("T_POSITION"),
         QStringLiteral("insert into T_POSITION (ID, CODE, NAME, RANGE_TARIFF_RANK, CODE_ISSUE, CODE_CATEGORY, "
                        "OCCUPATION_GROUP_ID) values (:ID, :CODE, :NAME, :RANGE_TARIFF_RANK, :CODE_ISSUE, "
                        ":CODE_CATEGORY, :OCCUPATION_GROUP_ID)"),
         QStringLiteral("update T_POSITION set CODE = :CODE, NAME = :NAME, RANGE_TARIFF_RANK = :RANGE_TARIFF_RANK, "
                        "CODE_ISSUE = :CODE_ISSUE, CODE_CATEGORY = :CODE_CATEGORY, "
                        "OCCUPATION_GROUP_ID = :OCCUPATION_GROUP_ID where ID = :OLD_ID"),
         {}});
}

bool TfAdminRole::reopenGroups()
{
    return forms::openByRights(
        *group_,
        {{QStringLiteral("T_OCCUPATION_GROUP")}, QStringLiteral("T_OCCUPATION_GROUP"),
         QStringLiteral("insert into T_OCCUPATION_GROUP (ID, PARENT_ID, CODE, NAME) values (:ID, :PARENT_ID, :CODE, :NAME)"),
         QStringLiteral("update T_OCCUPATION_GROUP set PARENT_ID = :PARENT_ID, CODE = :CODE, NAME = :NAME where ID = :OLD_ID"),
         {}});
}

void TfAdminRole::newUser(db::DataSet& d)
{
    // Both refusals come before the first field is set and before an identifier is drawn from the
    // generator.
    if (!CheckAccess(QStringLiteral("G_USER"), Execute)) refuse(QStringLiteral("Невозможно вставить запись!"));
    Session& s = session();
    // A user's district is the working one: without it the row could not be seen again.
    if (s.work.WorkLocalPrefix() == 0) refuse(QStringLiteral("Задайте муниципальный район в настройках системы!"));
    d.field(QStringLiteral("ID")).setValue(PrefixedID(*d.transaction(), QStringLiteral("G_USER")));
    d.field(QStringLiteral("LOCAL_PREFIX")).setValue(s.work.WorkLocalPrefix());
    d.field(QStringLiteral("STATUS")).setValue(StatusNew);
    d.field(QStringLiteral("BEGIN_DATE")).setValue(s.work.WorkingDate);
    // Set once, at insertion: kUserUpdate does not write ROLE_ID, so saving an existing user
    // cannot move it to another role.
    d.field(QStringLiteral("ROLE_ID")).setValue(role_->field(QStringLiteral("ID")).value());
    d.field(QStringLiteral("IDENTIFY")).setValue(IdentifyNew);
}

// Runs before each post of a user. The checks go from cheap to costly: the row's state, the form
// of the account name, whether the account changed at all, and only then a connection with the new
// credentials. Each refusal throws, so the row is not written and stays in edit.
void TfAdminRole::checkUserSave(db::DataSet& d)
{
    db::Transaction& tx = *d.transaction();
    const bool inserting = d.state() == db::DataSetState::Insert;
    if (!inserting) {
        // A confirmed user is still edited; only an archived or deleted row is final.
        const auto [status, identify] = serverState(tx, d.field(QStringLiteral("ID")).value());
        // A negative status means the row is gone. kUserUpdate repeats the archived and deleted
        // conditions, but there they would merely match no row; here the user is told why nothing
        // is saved.
        if (status < 0 || status == StatusArchived || identify == IdentifyDeleted)
            refuse(QStringLiteral("Архивная или удалённая запись не изменяется!"));
    }
    const QString dbUser = d.field(QStringLiteral("DB_USER")).asString().trimmed();
    // The account's name later names a report's table: only a plain server name is accepted.
    if (!db::isPlainIdentifier(dbUser)) refuse(QStringLiteral("Недопустимое имя пользователя в БД!"));
    const QString loginPassword = typed(d, "USER_PASSWORD");
    const QString dbPassword = typed(d, "DB_PASSWORD");
    // The names are compared without regard to case: "clerk" changed to "CLERK" is the same
    // account, while "clerk2" is another and calls for both passwords. An edit of the surname or
    // position alone gives false and ends the method a few lines below.
    const bool accountChanged = inserting || !loginPassword.isEmpty() || !dbPassword.isEmpty()
        || dbUser.compare(d.field(QStringLiteral("DB_USER")).oldValue().toString().trimmed(), Qt::CaseInsensitive) != 0;
    // Parameters stay in the data set between posts. Without this reset, values sealed for a save
    // that then failed could be written with a later edit that touches no password.
    d.setParam(QStringLiteral("NEW_HASH"), QVariant());
    d.setParam(QStringLiteral("NEW_SECRET"), QVariant());
    if (!accountChanged) return;
    // The server password is kept only encrypted under the login password: a change of either
    // needs both.
    if (loginPassword.isEmpty() || dbPassword.isEmpty()) refuse(QStringLiteral("Задайте пароль и пароль в БД!"));
    const QString dbRole = role_->field(QStringLiteral("DB_ROLE")).asString().trimmed();
    // refuse does not return, so the two failing cases need no break and cannot run into each
    // other.
    switch (checkAccount(session().database().databaseName(), dbUser, dbPassword, dbRole)) {
    case AccountCheck::Connects: break;
    case AccountCheck::NoAccount: refuse(QStringLiteral("Такого пользователя и пароля нет в БД!"));
    case AccountCheck::NotInRole:
        refuse(QStringLiteral("Пользователь в БД %1 не входит в роль в БД %2!").arg(dbUser, dbRole));
    }
    // One derivation makes both, so the login checks and opens them at the cost of one.
    const crypto::StoredCredentials sealed = crypto::sealCredentials(loginPassword, dbPassword.trimmed());
    // Reached only after the server has accepted the account and its role. The statement that
    // follows stores these two values, and the reopening after the post sets them back to null.
    d.setParam(QStringLiteral("NEW_HASH"), sealed.hash);
    d.setParam(QStringLiteral("NEW_SECRET"), sealed.secret);
}

void TfAdminRole::refuseOwnRow(db::DataSet& d)
{
    const Session& s = session();
    const qint64 id = d.field(QStringLiteral("ID")).asInt64();
    // The session keeps its user's identifier as a double, so the row's 64-bit one is converted
    // for the comparison; the conversion is exact up to 2 to the power of 53.
    if (static_cast<double>(id) == s.state.UserID) refuse(QStringLiteral("Нельзя удалить или архивировать свою учётную запись!"));
    // For any login other than the administrator's the check ends here; the comparison ignores
    // case and surrounding blanks.
    if (d.field(QStringLiteral("LOGIN")).asString().trimmed().compare(s.installation.adminAccountName, Qt::CaseInsensitive) != 0)
        return;
    // The role-less administrator login must keep one row to log in with.
    db::Query others(*d.transaction(), QStringLiteral("select count(*) from T_USER where upper(LOGIN) = upper(:LOGIN) "
                                                      "and ID <> :ID and STATUS <> 3 and IDENTIFY <> 3"));
    // The row itself, archived rows and deleted rows are not counted. With two live administrator
    // rows the first archiving finds 1 other and passes; the second finds 0 and is refused.
    others.setParam(QStringLiteral("LOGIN"), s.installation.adminAccountName);
    others.setParam(QStringLiteral("ID"), id);
    others.execute();
    if (others.value(0).toInt() == 0) refuse(QStringLiteral("Нельзя удалить последнюю учётную запись администратора!"));
}

// What a delete means depends on the row: a new or active one is erased if it was never
// synchronised and marked otherwise, a confirmed one is archived, and an archived one is refused.
void TfAdminRole::deleteUser(db::DataSet& d)
{
    if (d.deleteSql().isEmpty()) return; // no right: the statement is missing and the delete fails
    refuseOwnRow(d);
    const int status = d.field(QStringLiteral("STATUS")).asInt();
    if (status == StatusConfirmed) {
        // A confirmed user is archived instead: that is the status procedure's work and needs
        // its execute right, as the status menu asks it.
        if (!CheckAccess(QStringLiteral("PR_CHANGE_STATUS_USER"), Execute)) refuse(QStringLiteral("Невозможно удалить запись!"));
        const qint64 id = d.field(QStringLiteral("ID")).asInt64();
        changeStatus(*d.transaction(), QStringLiteral("PR_CHANGE_STATUS_USER"), QStringLiteral("VID"), static_cast<double>(id),
                     StatusArchived, 1);
        // The archiving replaces the delete, so Abort has to stop the data set's own statement.
        // The afterDelete handler then does not run, which is why the commit and the reopening are
        // done here.
        d.transaction()->commitRetaining();
        reopenUsers();
        throw db::Abort();
    }
    if (status != StatusNew && status != StatusActive) throw db::DbError(QStringLiteral("Архивная запись не удаляется"));
    // Chosen again for each row, so the choice made for the previous one cannot carry over:
    // IDENTIFY 0 erases the row, while 1 or 2 turns it into a mark.
    d.setDeleteSql(d.field(QStringLiteral("IDENTIFY")).asInt() == IdentifyNew ? kUserDelete : kUserTombstone);
}

void TfAdminRole::assignPosition(bool assign)
{
    db::DataSet& u = *user_;
    if (!u.active() || u.isEmpty()) return;
    if (assign && (!position_->active() || position_->isEmpty())) return;
    // The post below saves whatever else is being edited in this row along with the position. It
    // also runs checkUserSave, which asks for no passwords as long as the account fields are
    // unchanged.
    if (!u.editing()) u.edit();
    u.field(QStringLiteral("POSITION_ID")).setValue(assign ? position_->field(QStringLiteral("ID")).value() : QVariant());
    // Not written to the table: the name is set beside the key so that the row shows the new
    // position at once. Removing the position sets both to null.
    u.field(QStringLiteral("POSITION_NAME")).setValue(assign ? position_->field(QStringLiteral("FULL_NAME")).value() : QVariant());
    u.post();
}

void TfAdminRole::pickOccupationGroup()
{
    if (!pickTree || !position_->active() || position_->isEmpty()) return;
    // Loads the groups afresh for the guide and, without the select right, ends the action before
    // the guide appears.
    if (!reopenGroups()) return;
    double id = position_->field(QStringLiteral("OCCUPATION_GROUP_ID")).asDouble();
    if (!pickTree(id, *groupSource_, QStringLiteral("Группа занятий (ОКЗ)"), QStringLiteral("T_OCCUPATION_GROUP")) || id <= 0)
        return;
    if (!position_->editing()) position_->edit();
    position_->field(QStringLiteral("OCCUPATION_GROUP_ID")).setValue(id);
    // The guide may have added or renamed groups, so the list is read again before the name is
    // taken from it. GROUP_NAME is for display; without setting it the cell would show the old
    // group until the next opening. The row is left in edit for the user to save.
    reopenGroups();
    if (group_->locate(QStringLiteral("ID"), id))
        position_->field(QStringLiteral("GROUP_NAME")).setValue(group_->field(QStringLiteral("NAME")).value());
}

} // namespace land::core
