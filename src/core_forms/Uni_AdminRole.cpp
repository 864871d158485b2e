/*
 * Runs the modal administration form, in which the privileges and users follow the row current in
 * the role grid. The constructor wires data sets, grids and event handlers but opens no list;
 * ShowAdminRole opens the lists by rights, moves to the requested rows, shows the form and closes
 * the lists. Role and privilege edits pass through data set events: before a post the row is
 * checked against the server, after it the session transaction is committed with retaining and the
 * list is reopened on the saved row. A refused check shows one box and throws Abort, which ends
 * the action.
 */
#include "Uni_AdminRole.h"

#include "AdminRefuse.h"

#include "core/Access.h"
#include "core/AdminChecks.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "forms/CardEntries.h"
#include "forms/GatedOpen.h"
#include "forms/UnsavedRow.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace land::core {
namespace {

const QString kRoleSelect = QStringLiteral("select ID, NAME, DB_ROLE, NOTES from T_ROLE order by NAME");
// The role and the date are parameters that reopenPrivileges sets at each opening, so the text
// stays the same whichever role is current.
const QString kPrivilegeSelect = QStringLiteral(
    "select p.ID, p.ROLE_ID, p.ACCESS_OBJECT_ID, p.ACCESS_TYPE_ID, p.BEGIN_DATE, p.END_DATE "
    "from T_ACCESS_PRIVILEGE p where p.ROLE_ID = :pRole_ID and ") + ValidityWindow(QStringLiteral("p"));

// Adding content to the layout reparents it to the box, so from here on the box owns the widget,
// whatever parent it was created with.
QGroupBox* boxed(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* l = new QVBoxLayout(box);
    l->addWidget(content);
    return box;
}

} // namespace

// All eight data sets work in the one session transaction, so a commit made by a handler of one
// list also makes permanent whatever is pending in the others. The header declares the sources
// after the data sets, and members are destroyed in reverse, so a source goes before the data set
// it points at.
TfAdminRole::TfAdminRole(QWidget* parent)
    : ui::ModalForm(parent),
      role_(std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstRole"))),
      privilege_(std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstAccess_Privilege"))),
      object_(std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstAccess_Object"))),
      type_(std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstAccess_Type"))),
      roleSource_(std::make_unique<ui::DataSource>(role_.get())),
      privilegeSource_(std::make_unique<ui::DataSource>(privilege_.get())),
      objectSource_(std::make_unique<ui::DataSource>(object_.get())),
      typeSource_(std::make_unique<ui::DataSource>(type_.get()))
{
    user_ = std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstUser"));
    position_ = std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstPosition"));
    group_ = std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstOccupation_Group"));
    status_ = std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstStatus"));
    userSource_ = std::make_unique<ui::DataSource>(user_.get());
    positionSource_ = std::make_unique<ui::DataSource>(position_.get());
    groupSource_ = std::make_unique<ui::DataSource>(group_.get());
    setObjectName(QStringLiteral("fAdminRole"));
    setWindowTitle(QStringLiteral("Администрирование ролей и пользователей"));
    object_->setSelectSql(QStringLiteral("select ID, OBJECT_ACCESS_TYPE, NAME, SYS_NAME from T_ACCESS_OBJECT"));
    type_->setSelectSql(QStringLiteral("select ID, NAME from T_ACCESS_TYPE"));
    object_->fieldInfo(QStringLiteral("OBJECT_ACCESS_TYPE")).label = QStringLiteral("Тип объекта доступа");
    object_->fieldInfo(QStringLiteral("NAME")).label = QStringLiteral("Наименование");
    object_->fieldInfo(QStringLiteral("SYS_NAME")).label = QStringLiteral("Системное имя");
    object_->fieldInfo(QStringLiteral("ID")).visible = false;
    type_->fieldInfo(QStringLiteral("NAME")).label = QStringLiteral("Наименование");
    type_->fieldInfo(QStringLiteral("ID")).visible = false;
    // New access objects take their identifier from their own generator.
    object_->events.onNewRecord = [](db::DataSet& d) {
        d.field(QStringLiteral("ID")).setValue(db::generatorValue(*d.transaction(), QStringLiteral("G_ACCESS_OBJECT")));
    };
    // The access types' identifiers are the access codes (1 select ... 5 execute): a new type
    // takes the next code after the largest, so none of them ever moves.
    type_->events.onNewRecord = [](db::DataSet& d) {
        // On an empty table coalesce turns the null maximum into 0 and the first type gets 1; with
        // codes 1 to 5 present the next one gets 6.
        db::Query next(*d.transaction(), QStringLiteral("select coalesce(max(ID), 0) + 1 from T_ACCESS_TYPE"));
        next.execute();
        d.field(QStringLiteral("ID")).setValue(next.value(0));
    };
    // These two lists are edited while a guide shows them over the form. Commit retaining makes
    // each change permanent but keeps the transaction context, so the open lists can go on being
    // read.
    for (db::DataSet* d : {object_.get(), type_.get()}) {
        d->events.afterInsert = [](db::DataSet& list) { list.transaction()->commitRetaining(); };
        d->events.afterPost = [](db::DataSet& list) { list.transaction()->commitRetaining(); };
    }

    // The guides belong to the reference books: reached through the entry registry.
    pick = [](double& id, ui::DataSource& list, const QString& caption) {
        // Only a result of exactly 1 counts as a pick. Anything else becomes false, and the
        // calling picker then leaves its row untouched.
        return forms::cardEntries().showGuide(forms::entry::SimpleGuide, id, &list, caption, true) == 1;
    };
    pickTree = [](double& id, ui::DataSource& list, const QString& caption, const QString& table) {
        return forms::cardEntries().showGuide(forms::entry::TreeGuide, id, &list, caption, true, table) == 1;
    };
    grRole = new ui::DbGrid(this);
    grRole->setObjectName(QStringLiteral("grRole"));
    grObject_Role_Priv = new ui::DbGrid(this);
    grObject_Role_Priv->setObjectName(QStringLiteral("grObject_Role_Priv"));
    grUsr = new ui::DbGrid(this);
    grUsr->setObjectName(QStringLiteral("grUsr"));
    grUser_Position = new ui::DbGrid(this);
    grUser_Position->setObjectName(QStringLiteral("grUser_Position"));
    bAdd_Position = new QPushButton(QStringLiteral("Присвоить квалификацию"), this);
    bDel_Position = new QPushButton(QStringLiteral("Удалить квалификацию"), this);
    // The set-up methods bind the grids and connect the buttons made just above. Those members are
    // plain pointers without an initial value, so these calls must stay below the lines that
    // create the widgets.
    setUpRoles();
    setUpPrivileges();
    setUpUsers();
    setUpPositions();

    actions = new ui::DataSetActions(this, ui::ControlKind::Grid);
    // A row that was never saved is dropped first, without a question, and Abort keeps the action
    // from going on to a delete on the server. For a saved row the answer No ends the action in
    // the same way.
    actions->hooks(ui::DataSetAction::Delete).before = [](ui::DataSource& s) {
        if (forms::dropUnsavedRow(*s.dataSet())) throw db::Abort();
        if (!ui::Confirm(QStringLiteral("Удалить запись?"))) throw db::Abort();
    };

    // The form has no OK: its button is there, never shown (a button box would show it again).
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->hide();
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bCancel);
    auto* top = new QHBoxLayout;
    top->addWidget(boxed(QStringLiteral(" Роли "), grRole, this), 1);
    top->addWidget(boxed(QStringLiteral(" Привилегии роли на объекты"), grObject_Role_Priv, this), 1);
    auto* users = new QWidget(this);
    auto* usersLayout = new QVBoxLayout(users);
    usersLayout->setContentsMargins(0, 0, 0, 0);
    usersLayout->addWidget(grUsr, 1);
    auto* qualification = new QHBoxLayout;
    qualification->addWidget(bAdd_Position);
    qualification->addWidget(bDel_Position);
    qualification->addStretch();
    usersLayout->addLayout(qualification);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(boxed(QStringLiteral(" Пользователи "), users, this), 1);
    bottom->addWidget(boxed(QStringLiteral("Профессия/Должность (ОКПДТР)"), grUser_Position, this), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom, 1);
    layout->addLayout(buttons);
    resize(1100, 700);
}

// Defined here and not in the header, because the unique_ptr members need the full DataSet and
// DataSource types to delete them, and the header only declares those names.
TfAdminRole::~TfAdminRole() = default;

void TfAdminRole::setUpRoles()
{
    db::DataSet& r = *role_;
    r.setSelectSql(kRoleSelect);
    r.fieldInfo(QStringLiteral("ID")).visible = false;
    grRole->bind(roleSource_.get());
    grRole->setColumns({ui::gridColumn("NAME", "Наименование роли"), ui::gridColumn("DB_ROLE", "Роль в БД"), ui::gridColumn("NOTES", "Примечание")});
    r.events.onNewRecord = [](db::DataSet& d) {
        d.field(QStringLiteral("ID")).setValue(db::generatorValue(*d.transaction(), QStringLiteral("G_ROLE")));
    };
    r.events.afterInsert = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
    // Users and privileges are selected by the current role's ID, so both are queried again on
    // each move. Moves made while the controls are disabled are skipped, which spares two queries
    // per row. The results are ignored here; openLists is where a missing right is acted on.
    r.events.afterScroll = [this](db::DataSet& d) {
        if (d.controlsDisabled()) return;
        reopenUsers();
        reopenPrivileges();
    };
    r.events.beforePost = [](db::DataSet& d) {
        // Stored as the server knows it: the rights check compares the column as it stands.
        const db::Field dbRole = d.field(QStringLiteral("DB_ROLE"));
        // A typed "CLERK " is stored as "CLERK". The value is written back only when trimming
        // changes it, and a null stays null instead of turning into an empty string.
        if (!dbRole.isNull() && dbRole.asString() != dbRole.asString().trimmed()) dbRole.setValue(dbRole.asString().trimmed());
        if (!serverRoleExists(*d.transaction(), dbRole.asString()))
            refuse(QStringLiteral("Такой роли нет в БД!"));
    };
    r.events.afterPost = [this](db::DataSet& d) {
        // The identifier is read before the reopening, which replaces the current row. The list is
        // sorted by NAME, so a renamed role may stand elsewhere afterwards and has to be found
        // again by ID.
        const qint64 id = d.field(QStringLiteral("ID")).asInt64();
        d.transaction()->commitRetaining();
        reopenRoles();
        role_->locate(QStringLiteral("ID"), id);
    };
    r.events.beforeDelete = [](db::DataSet& d) {
        // A role in use stays: its users could no longer log in and its privileges would dangle.
        db::Query used(*d.transaction(), QStringLiteral(
            "select first 1 1 from RDB$DATABASE where exists (select 1 from T_USER where ROLE_ID = :ID and IDENTIFY <> 3) "
            "or exists (select 1 from T_ACCESS_PRIVILEGE where ROLE_ID = :ID)"));
        // Users already marked deleted (IDENTIFY 3) do not hold the role back. Privileges do,
        // whatever their END_DATE: removing one in this form only ends it and keeps the row, so a
        // role whose single privilege has ended still cannot be deleted.
        used.setParam(QStringLiteral("ID"), d.field(QStringLiteral("ID")).value());
        used.execute();
        if (!used.eof()) throw db::DbError(QStringLiteral("У роли есть пользователи или привилегии"));
    };
    r.events.afterDelete = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
}

void TfAdminRole::setUpPrivileges()
{
    db::DataSet& p = *privilege_;
    p.setSelectSql(kPrivilegeSelect);
    // OBJECT_NAME and TYPE_NAME are not in the select: they are looked up by key in object_ and
    // type_, so those two lists have to be open before the privileges are shown or checked.
    p.addLookupField(QStringLiteral("OBJECT_NAME"), QStringLiteral("ACCESS_OBJECT_ID"), *object_, QStringLiteral("ID"), QStringLiteral("NAME"));
    p.addLookupField(QStringLiteral("TYPE_NAME"), QStringLiteral("ACCESS_TYPE_ID"), *type_, QStringLiteral("ID"), QStringLiteral("NAME"));
    grObject_Role_Priv->bind(privilegeSource_.get());
    ui::GridColumn objectColumn = ui::gridColumn("OBJECT_NAME", "Объект доступа", true);
    objectColumn.editButton = true;
    // The cell shows a looked-up name while the row stores a key, so the key column is named here
    // as the one to clear with it.
    objectColumn.clearFields = {QStringLiteral("ACCESS_OBJECT_ID")};
    ui::GridColumn typeColumn = ui::gridColumn("TYPE_NAME", "Тип доступа", true);
    typeColumn.editButton = true;
    typeColumn.clearFields = {QStringLiteral("ACCESS_TYPE_ID")};
    grObject_Role_Priv->setColumns({objectColumn, typeColumn, ui::gridColumn("BEGIN_DATE", "Дата начала", true),
                                    ui::gridColumn("END_DATE", "Дата окончания", true)});
    connect(grObject_Role_Priv, &ui::DbGrid::editButtonClicked, this, [this](const QString& field) {
        // Picking runs queries that can throw, and an exception must not leave a Qt slot, hence
        // the guard. Just two columns have an edit button, so any field other than OBJECT_NAME
        // means the access type.
        ui::guarded([&] { field == QLatin1String("OBJECT_NAME") ? pickAccessObject() : pickAccessType(); });
    });
    p.events.onNewRecord = [this](db::DataSet& d) {
        d.field(QStringLiteral("ID")).setValue(db::generatorValue(*d.transaction(), QStringLiteral("G_ACCESS_PRIVILEGE")));
        d.field(QStringLiteral("BEGIN_DATE")).setValue(session().work.WorkingDate);
        // This is the same value the list is filtered by, so the new privilege belongs to the role
        // on screen.
        d.field(QStringLiteral("ROLE_ID")).setValue(role_->field(QStringLiteral("ID")).value());
    };
    p.events.afterInsert = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
    p.events.beforePost = [this](db::DataSet& d) {
        // The looked-up names are passed, not the keys. A privilege whose object or type is
        // missing from its list therefore reaches this check without a usable name.
        if (!serverGrantsPrivilege(*d.transaction(), role_->field(QStringLiteral("DB_ROLE")).asString(),
                                   d.field(QStringLiteral("OBJECT_NAME")).asString(), d.field(QStringLiteral("TYPE_NAME")).asString()))
            refuse(QStringLiteral("Недопустимая привелегия для заданной роли БД"));
    };
    p.events.afterPost = [this](db::DataSet& d) {
        const qint64 id = d.field(QStringLiteral("ID")).asInt64();
        d.transaction()->commitRetaining();
        reopenPrivileges();
        privilege_->locate(QStringLiteral("ID"), id);
    };
    p.events.afterDelete = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
}

bool TfAdminRole::reopenRoles()
{
    // The braces hold, in order, the tables that must be readable, the table whose rights decide
    // about editing, and the insert, update and delete statements. A statement whose right is
    // missing is not set on the data set, and other code tests for that with an empty-string
    // check.
    return forms::openByRights(
        *role_, {{QStringLiteral("T_ROLE")}, QStringLiteral("T_ROLE"),
                 QStringLiteral("insert into T_ROLE (ID, NAME, DB_ROLE, NOTES) values (:ID, :NAME, :DB_ROLE, :NOTES)"),
                 QStringLiteral("update T_ROLE set NAME = :NAME, DB_ROLE = :DB_ROLE, NOTES = :NOTES where ID = :OLD_ID"),
                 QStringLiteral("delete from T_ROLE where ID = :OLD_ID")});
}

bool TfAdminRole::reopenPrivileges()
{
    const core::ListRights rights{
        {QStringLiteral("T_ACCESS_PRIVILEGE"), QStringLiteral("T_ACCESS_OBJECT"), QStringLiteral("T_ACCESS_TYPE")},
        QStringLiteral("T_ACCESS_PRIVILEGE"),
        QStringLiteral("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE, END_DATE) "
                       "values (:ID, :ROLE_ID, :ACCESS_OBJECT_ID, :ACCESS_TYPE_ID, :BEGIN_DATE, :END_DATE)"),
        QStringLiteral("update T_ACCESS_PRIVILEGE set ROLE_ID = :ROLE_ID, ACCESS_OBJECT_ID = :ACCESS_OBJECT_ID, "
                       "ACCESS_TYPE_ID = :ACCESS_TYPE_ID, BEGIN_DATE = :BEGIN_DATE, END_DATE = :END_DATE where ID = :OLD_ID"),
        {}};
    // The callback relies on the statements having been chosen by rights already: a non-empty
    // update statement is its proof of the update right. The delete entry in the rights above is
    // left empty because this is where it is supplied.
    return forms::openByRights(*privilege_, rights, {}, [this](db::DataSet& p) {
        // A privilege is ended, not deleted: from the day before the working date it grants
        // nothing. Ending it is an update, so the update right allows it.
        if (!p.modifySql().isEmpty())
            p.setDeleteSql(QStringLiteral("update T_ACCESS_PRIVILEGE set END_DATE = :pEnd where ID = :OLD_ID"));
        // With no role open or an empty role list the parameter is 0 and not null, so the query
        // still runs, with 0 standing for no role.
        p.setParam(QStringLiteral("pRole_ID"),
                   role_->active() && !role_->isEmpty() ? role_->field(QStringLiteral("ID")).value() : QVariant(0));
        p.setParam(QStringLiteral("pDate"), session().work.WorkingDate);
        // Used by the delete statement above and not by the select: with a working date of 1 May,
        // a privilege deleted today ends on 30 April.
        p.setParam(QStringLiteral("pEnd"), session().work.WorkingDate.addDays(-1));
    });
}

bool TfAdminRole::openLists()
{
    // Neither this list nor the types below gets a delete statement. Entries can be added and
    // changed, but privileges refer to them by key, so they are not removed from here.
    const core::ListRights objects{
        {QStringLiteral("T_ACCESS_OBJECT")}, QStringLiteral("T_ACCESS_OBJECT"),
        QStringLiteral("insert into T_ACCESS_OBJECT (ID, OBJECT_ACCESS_TYPE, NAME, SYS_NAME) "
                       "values (:ID, :OBJECT_ACCESS_TYPE, :NAME, :SYS_NAME)"),
        QStringLiteral("update T_ACCESS_OBJECT set OBJECT_ACCESS_TYPE = :OBJECT_ACCESS_TYPE, NAME = :NAME, "
                       "SYS_NAME = :SYS_NAME where ID = :OLD_ID"),
        {}};
    const core::ListRights types{
        {QStringLiteral("T_ACCESS_TYPE")}, QStringLiteral("T_ACCESS_TYPE"),
        QStringLiteral("insert into T_ACCESS_TYPE (ID, NAME) values (:ID, :NAME)"),
        QStringLiteral("update T_ACCESS_TYPE set NAME = :NAME where ID = :OLD_ID"),
        {}};
    // The order follows the dependencies: objects and types before the privileges that look names
    // up in them, statuses before the users that show them, roles before the users and privileges
    // filtered by role. The first failure stops the chain and everything is closed. The status
    // list is a constant select on a system table, so it is opened without a rights check; the
    // comma expression only lets the chain continue.
    const bool ok = forms::openByRights(*object_, objects) && forms::openByRights(*type_, types)
        && (status_->open(), true) && reopenGroups() && reopenPositions() && reopenRoles()
        && reopenUsers() && reopenPrivileges();
    if (!ok) closeLists();
    return ok;
}

void TfAdminRole::closeLists()
{
    // Closed against the order of opening: users and privileges go before the role and lookup
    // lists they draw on. Lists that were not opened, as after a failure halfway through
    // openLists, are included too.
    for (db::DataSet* d : {user_.get(), privilege_.get(), role_.get(), position_.get(), group_.get(), status_.get(),
                           type_.get(), object_.get()})
        d->close();
    session().transaction().commitRetaining();
}

void TfAdminRole::pickInto(db::DataSet& list, ui::DataSource& source, const QString& table, const QString& keyField,
                           const QString& caption)
{
    // The picker is a replaceable std::function, and calling an empty one would throw, so it is
    // tested together with the need for a current privilege row.
    if (!pick || !privilege_->active() || privilege_->isEmpty()) return;
    if (!CheckAccess(table, Select)) return;
    // The current key goes in as the guide's starting point and the picked one comes back through
    // the same variable.
    double id = privilege_->field(keyField).asDouble();
    if (!pick(id, source, caption) || id <= 0) return; // -1 from an empty list is no pick
    // A row being inserted is already editing and keeps its other values. Nothing is posted here,
    // so the check against the server's grants still waits for the user to save the row.
    if (!privilege_->editing()) privilege_->edit();
    privilege_->field(keyField).setValue(id);
    // The lookup name is read from this list, so it is opened again if it was closed while the
    // guide was in use.
    if (!list.active()) list.open();
    list.locate(QStringLiteral("ID"), id);
}

void TfAdminRole::pickAccessObject()
{
    pickInto(*object_, *objectSource_, QStringLiteral("T_ACCESS_OBJECT"), QStringLiteral("ACCESS_OBJECT_ID"),
             QStringLiteral("Объекты доступа ИС Kestrel"));
}

void TfAdminRole::pickAccessType()
{
    pickInto(*type_, *typeSource_, QStringLiteral("T_ACCESS_TYPE"), QStringLiteral("ACCESS_TYPE_ID"),
             QStringLiteral("Тип доступа"));
}

TfAdminRole& fAdminRole()
{
    // Built at the first call and not at program start, because the constructor takes the
    // session's transaction. It is never deleted, so later showings reuse the same widgets and
    // handlers.
    static TfAdminRole* form = new TfAdminRole;
    return *form;
}

bool ShowAdminRole(double roleId, double userId)
{
    TfAdminRole& form = fAdminRole();
    // Tested before anything is opened: a nested call would otherwise reopen the lists under the
    // form on screen and close them when it returned.
    if (form.isVisible()) return false;
    if (!form.openLists()) return false;
    // The role must come first. Moving to it reloads the users through afterScroll, and a user can
    // only be found in the list of the role it belongs to. Zero or negative identifiers ask for no
    // positioning.
    if (roleId > 0) form.dstRole().locate(QStringLiteral("ID"), roleId);
    if (userId > 0 && form.dstUser().active()) form.dstUser().locate(QStringLiteral("ID"), userId);
    const bool shown = form.showModalOnce();
    form.closeLists();
    return shown && form.result() == QDialog::Accepted;
}

} // namespace land::core
