/*
 * Lists status-change requests from T_CALLS, executes the ticked ones and opens the record behind
 * a request in its card. kTables ties a request's table name to its caption, status procedure and
 * card, and the list captions, changeStatus() and openRecord() all look it up through
 * findCallTable(). ShowCalls() fills the list with reload() before the form appears and closes it
 * afterwards. The form and its search panel share one DataSet in the session's transaction, so
 * changeStatus() and clearTable() commit with commitRetaining() and then call reload() to show the
 * stored state.
 */
#include "Uni_Calls.h"

#include "Uni_AdminRole.h"
#include "core/Access.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/Uni_Status.h"
#include "forms/CardEntries.h"
#include "forms/ListSortSearch.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace land::core {
namespace {

namespace entry = forms::entry;

// One row per table name a request may carry; a name not listed here can be neither executed nor
// opened. The table name is a lookup key and need not be the table the owner statement reads: both
// address rows read T_SUBJECT_ADDRESS and share one status procedure. In the details string the
// character's position picks the card's detail, so "--O" passes 0, 0, OBJECT_ID. T_USER has no
// entry because openRecord() handles it separately.
const std::array<CallTable, 21> kTables = {{
    {"T_ENTERPRISE", "Юридическое лицо", "PR_CHANGE_STATUS_ENTERPRISE", "VENTERPRISE_ID", &entry::Enterprise},
    {"T_ENTERPRISE_CHARACTERISTIC", "Характеристика юр. лица", "PR_CHANGE_STATUS_ENTER_CHAR", "VID", &entry::Enterprise,
     "select ENTERPRISE_ID from T_ENTERPRISE_CHARACTERISTIC where ID = :ID", "O"},
    {"T_ENTERPRISE_DOC", "Документ юр. лица", "PR_CHANGE_STATUS_ENTERPRISE_DOC", "VENTERPRISE_DOC_ID", &entry::Enterprise,
     "select ENTERPRISE_ID from T_ENTERPRISE_DOC where ID = :ID", "-O", &entry::DocResolution},
    {"T_ENTERPRISE_ADDRESS", "Адрес юр. лица", "PR_CHANGE_STATUS_SUB_ADDRESS", "VID", &entry::Enterprise,
     "select ENTERPRISE_ID from T_SUBJECT_ADDRESS where ID = :ID", "--O"},
    {"T_LAND", "Земельный участок", "PR_CHANGE_STATUS_LAND", "VLAND_ID", &entry::Land},
    {"T_LAND_LOCATION", "Расположение земельного участка", "PR_CHANGE_STATUS_LAND_LOCATION", "VLAND_LOCATION_ID", &entry::Land,
     "select LAND_ID from T_LAND_LOCATION where ID = :ID", "-O"},
    {"T_LAND_LOCATION_OKATO", "ОКАТО расположения зем.участка", "PR_CHANGE_STATUS_LAND_LOC_OKATO", "VID", &entry::Land,
     "select l.LAND_ID, o.LAND_LOCATION_ID from T_LAND_LOCATION_OKATO o "
     "join T_LAND_LOCATION l on l.ID = o.LAND_LOCATION_ID where o.ID = :ID", "-1O"},
    {"T_LAND_CHARACTERISTIC", "Характеристика земельного участка", "PR_CHANGE_STATUS_LAND_CHAR", "VID", &entry::Land,
     "select LAND_ID from T_LAND_CHARACTERISTIC where ID = :ID", "---O"},
    {"T_LAND_RIGHT", "Право на участок", "PR_CHANGE_STATUS_LAND_RIGHT", "VLAND_RIGHT_ID", &entry::Land,
     "select LAND_ID from T_LAND_RIGHT where ID = :ID", "----O"},
    {"T_LAND_USE", "Использование земельного участка", "PR_CHANGE_STATUS_LAND_USE", "VID", &entry::Land,
     "select LAND_ID from T_LAND_USE where ID = :ID", "-----O"},
    {"T_LAND_LAND_TYPE", "", "PR_CHANGE_STATUS_LAND_LAND_TYPE", "VLAND_LAND_TYPE_ID", &entry::Land,
     "select LAND_ID from T_LAND_LAND_TYPE where ID = :ID", "O"},
    {"T_OBJECT", "Объект", "PR_CHANGE_STATUS_OBJECT", "VOBJECT_ID", &entry::Objects},
    {"T_LAND_OBJECT", "Земельный участок под объект", "PR_CHANGE_STATUS_LAND_OBJECT", "VID", &entry::Objects,
     "select OBJECT_ID from T_LAND_OBJECT where ID = :ID", "O"},
    {"T_PERSON", "Физическое лицо", "PR_CHANGE_STATUS_PERSON", "VPERSON_ID", &entry::Person},
    {"T_PERSON_DOC", "Документ физ.лица", "PR_CHANGE_STATUS_PERSON_DOC", "VID", &entry::Person,
     "select PERSON_ID from T_PERSON_DOC where ID = :ID", "O", &entry::Doc},
    {"T_PERSON_ADDRESS", "Адрес физ.лица", "PR_CHANGE_STATUS_SUB_ADDRESS", "VID", &entry::Person,
     "select PERSON_ID from T_SUBJECT_ADDRESS where ID = :ID", "-O"},
    {"T_RIGHT", "Право", "PR_CHANGE_STATUS_RIGHT", "VRIGHT_ID", &entry::Right},
    {"T_RIGHT_OWNER", "Правообладатель", "PR_CHANGE_STATUS_RIGHT_OWNER", "VID", &entry::Right,
     "select r.RIGHT_ID from T_RIGHT_OWNER o join T_LAND_RIGHT r on r.ID = o.LAND_RIGHT_ID where o.ID = :ID", "O"},
    {"T_RIGHT_REGISTRATION_TYPE", "Типы регистрации права", "PR_CHANGE_STATUS_RIGHT_REG_TYPE", "VID", &entry::Right,
     "select RIGHT_ID from T_RIGHT_REGISTRATION_TYPE where ID = :ID", "-O"},
    {"T_ENTERPRISE_DOC_RIGHT", "Документ права", "PR_CHANGE_STATUS_DOC_RIGHT", "VID", &entry::Right,
     "select RIGHT_ID from T_ENTERPRISE_DOC_RIGHT where ID = :ID", "--O"},
    {"T_USER", "Пользователь", "PR_CHANGE_STATUS_USER", "VID"},
}};

// Column order is part of the contract: order by clauses and sort items count from 1, so USER_NAME
// is 5, BEGIN_DATE 6 and IS_PREPARED 9, while the caption lookup reads TABLE_NAME by its
// zero-based index 1. A column inserted in the middle shifts them all. The argument becomes the
// IS_PREPARED constant of one half of the union. The coalesce calls keep a user name readable when
// one of its parts is null.
QString columns(const char* prepared)
{
    return QStringLiteral("c.ID, c.TABLE_NAME, c.OBJECT_ID, c.USER_ID, "
                          "cast(trim(coalesce(u.FAMILY, '') || ' ' || coalesce(u.NAME, '')) as varchar(401)) as USER_NAME, "
                          "c.BEGIN_DATE, c.END_DATE, c.NOTES, %1 as IS_PREPARED, c.LOCAL_PREFIX, c.IDENTIFY")
        .arg(QString::fromLatin1(prepared));
}

// Builds the list as a union of open requests, which get IS_PREPARED 1 and so start ticked, and
// executed ones, which get 0. END_DATE alone decides the half, so a request falls into exactly one
// of them. The left join keeps requests whose user is no longer found. The same filter goes into
// both halves, and a row with a null IDENTIFY fails the <> 3 test and is not listed.
QString baseSelect()
{
    const QString from = QStringLiteral(" from T_CALLS c left join V_USER u on u.ID = c.USER_ID where c.IDENTIFY <> 3 and ")
        + DistrictVisibility(QStringLiteral("c"));
    return QStringLiteral("select ") + columns("1") + from + QStringLiteral(" and c.END_DATE is null union all select ")
        + columns("0") + from + QStringLiteral(" and c.END_DATE is not null");
}

// Runs a savepoint command as plain text inside the given transaction; these statements carry no
// parameters, so parameter parsing is switched off.
void savepoint(db::Transaction& tx, const char* statement)
{
    db::Query q(tx, QString::fromLatin1(statement));
    q.setParamCheck(false);
    q.execute();
}

// Open requests first, then the executed ones; a union alone promises no order.
QString defaultOrder() { return QStringLiteral(" order by 9 desc, 6, 1"); }

} // namespace

const CallTable* findCallTable(const QString& tableName)
{
    // The request's name is trimmed and compared without regard to case, so " t_land " finds
    // T_LAND. The returned pointer refers to the constant table and stays valid for the whole run;
    // null means an unknown table, which callers must check.
    for (const CallTable& t : kTables)
        if (tableName.trimmed().compare(QString::fromLatin1(t.table), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

TfCalls::TfCalls(QWidget* parent)
    : ui::ModalForm(parent),
      list_(std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstCalls"))),
      source_(std::make_unique<ui::DataSource>(list_.get()))
{
    setObjectName(QStringLiteral("fCalls"));
    setWindowTitle(QStringLiteral("Подтверждение запроса на изменение статуса"));
    list_->setSelectSql(baseSelect() + defaultOrder());
    // IS_PREPARED and USER_NAME are computed by the select and so are missing here: changing a
    // tick alters the list but stores nothing. After a reload the tick is derived from END_DATE
    // again.
    list_->setModifySql(QStringLiteral(
        "update T_CALLS set TABLE_NAME = :TABLE_NAME, OBJECT_ID = :OBJECT_ID, USER_ID = :USER_ID, BEGIN_DATE = :BEGIN_DATE, "
        "END_DATE = :END_DATE, NOTES = :NOTES, LOCAL_PREFIX = :LOCAL_PREFIX, IDENTIFY = :IDENTIFY where ID = :OLD_ID"));
    // Index 1 is TABLE_NAME in the order columns() lays down. An unknown table gives a null
    // caption, while T_LAND_LAND_TYPE gives an empty one.
    list_->addCalculatedField(QStringLiteral("TABLE_CAPTION"), db::FieldType::String, [](const db::DataSet& d, int row) {
        const CallTable* t = findCallTable(d.value(row, 1).toString());
        return t ? QVariant(QString::fromUtf8(t->caption)) : QVariant();
    });

    grCalls = new ui::DbGrid(this);
    grCalls->setObjectName(QStringLiteral("grCalls"));
    grCalls->bind(source_.get());
    // A blank title: an empty one would show the field's internal name.
    ui::GridColumn tick = ui::gridColumn("IS_PREPARED", " ", false);
    tick.checkBox = true;
    ui::GridColumn object = ui::gridColumn("OBJECT_ID", "Идентификатор объекта", true);
    object.editButton = true;
    grCalls->setColumns({tick, ui::gridColumn("TABLE_CAPTION", "Наименование объекта", true), object,
                         ui::gridColumn("USER_NAME", "Имя Пользователя", true), ui::gridColumn("BEGIN_DATE", "Дата запроса на обработку", true),
                         ui::gridColumn("END_DATE", "Дата обработки", true), ui::gridColumn("NOTES", "Примечание", false)});
    connect(grCalls, &ui::DbGrid::editButtonClicked, this, [this] { ui::guarded([this] { openRecord(); }); });

    panel = new forms::ListSortSearch(QStringLiteral("Calls"), session().transaction(), this);
    forms::ListSearchSpec spec;
    // Passed without an order by, unlike the statement set on the list above; the sort items below
    // name their columns by position in columns(), counted from 1.
    spec.baseSelect = baseSelect();
    // "Обработанные записи" orders by the open/executed mark, the ninth column.
    const std::pair<const char*, int> sorts[] = {{"Наименование таблицы", 2}, {"Идентификатор объекта", 3},
                                                 {"Имя Пользователя", 5}, {"Дата запроса на обработку", 6},
                                                 {"Дата обработки", 7}, {"Обработанные записи", 9}};
    for (const auto& [caption, position] : sorts) spec.sortItems.push_back({QString::fromUtf8(caption), position});
    panel->setSpec(spec);
    panel->setList(list_.get());
    // The panel's statement rests on the same select, so it needs the same two values that
    // reload() binds.
    panel->hooks.bindParams = [](db::DataSet& d) {
        d.setParam(QStringLiteral("pLocal_Prefix"), session().state.UserLocalPrefix);
        d.setParam(QStringLiteral("pRegion"), session().installation.regionLocalPrefix);
    };

    bChange_Status = new QPushButton(QStringLiteral("Изменить статус"), this);
    bClear = new QPushButton(QStringLiteral("Очистить таблицу"), this);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(bChange_Status, &QPushButton::clicked, this, [this] { ui::guarded([this] { changeStatus(); }); });
    connect(bClear, &QPushButton::clicked, this, [this] { ui::guarded([this] { clearTable(); }); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bChange_Status);
    buttons->addWidget(bClear);
    buttons->addStretch();
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(grCalls, 1);
    layout->addLayout(buttons);
    resize(1000, 560);
}

// Defined here, where DataSet and DataSource are complete types; the header only declares them,
// and unique_ptr needs the full type to delete its object.
TfCalls::~TfCalls() = default;

// Closes the list before checking the right, so a refused user is left with no rows from an
// earlier load. Setting the select again drops whatever search or sorting had replaced it, and the
// parameters are bound after the new statement and before open().
bool TfCalls::reload()
{
    panel->reset();
    list_->close();
    if (!CheckAccess(QStringLiteral("T_CALLS"), Select)) return false;
    list_->setSelectSql(baseSelect() + defaultOrder());
    list_->setParam(QStringLiteral("pLocal_Prefix"), session().state.UserLocalPrefix);
    list_->setParam(QStringLiteral("pRegion"), session().installation.regionLocalPrefix);
    list_->open();
    return true;
}

// Walks the list and runs each ticked request under its own savepoint, stopping at the first
// failure. With three ticked requests of which the second fails, the first is committed, the
// second is rolled back and stays ticked, the third is not tried, and the result is 1. A failure
// returns without reload(), because reloading would tick the open requests afresh.
int TfCalls::changeStatus()
{
    ui::WaitCursor wait;
    db::DataSet& d = *list_;
    const Session& s = session();
    int executed = 0, skipped = 0;
    for (d.first(); !d.eof(); d.next()) {
        if (d.field(QStringLiteral("IS_PREPARED")).asInt() != 1) continue;
        const CallTable* t = findCallTable(d.field(QStringLiteral("TABLE_NAME")).asString());
        // A request nobody may execute here stays open: marking it done would report a
        // change that did not happen.
        if (!t || !CheckAccess(QString::fromLatin1(t->statusProcedure), Execute)) {
            ++skipped;
            continue;
        }
        // The archiving and the request's closing stand or fall together: a failure leaves the
        // request open and unchanged, and nothing of it written.
        db::Transaction& tx = *d.transaction();
        savepoint(tx, "savepoint CALL_EXECUTION");
        try {
            // The core:: qualifier is needed: inside this class the plain name means the method
            // itself.
            core::changeStatus(tx, QString::fromLatin1(t->statusProcedure), QString::fromLatin1(t->outputColumn),
                               d.field(QStringLiteral("OBJECT_ID")).asDouble(), StatusArchived, 0);
            d.edit();
            // Executed: shown unticked, so a retry after a later failure runs it not again.
            d.field(QStringLiteral("IS_PREPARED")).setValue(0);
            // The closing date is the session's working date, not the computer's clock.
            d.field(QStringLiteral("END_DATE")).setValue(s.work.WorkingDate);
            // A row marked as synchronised becomes changed again by this edit; other marks are
            // left as they are.
            if (d.field(QStringLiteral("IDENTIFY")).asInt() == IdentifySynchronised)
                d.field(QStringLiteral("IDENTIFY")).setValue(IdentifyChanged);
            d.post();
            savepoint(tx, "release savepoint CALL_EXECUTION only");
        } catch (const std::exception& e) {
            // An edit still pending in the list is dropped first, so the row shows its old
            // END_DATE and its tick again; the savepoint rollback then undoes what reached the
            // database.
            if (d.editing()) d.cancel();
            try { savepoint(tx, "rollback to savepoint CALL_EXECUTION"); } catch (const db::DbError&) {}
            // The requests executed before this one are on record; this one stays open, and
            // the list keeps the controller's ticks for the retry.
            tx.commitRetaining();
            ui::ShowError(QStringLiteral("Запрос не выполнен: %1").arg(db::userReason(e)));
            return executed;
        }
        ++executed;
    }
    // What is reported as done is on record.
    d.transaction()->commitRetaining();
    // Executed requests now have an END_DATE, so they come back unticked and below the open ones.
    reload();
    if (skipped > 0)
        ui::ShowNotice(QStringLiteral("Не выполнено запросов: %1 (нет прав или неизвестная таблица)").arg(skipped));
    return executed;
}

// The right is checked before the question is asked. The procedure receives the working district's
// prefix, not the user's own, and its effect is committed before the list is read again.
void TfCalls::clearTable()
{
    if (!CheckAccess(QStringLiteral("PR_DELETE_FROM_T_CALLS"), Execute)) return;
    if (!ui::Confirm(QStringLiteral("Удалить запись?"))) return;
    db::Query q(session().transaction(), QStringLiteral("execute procedure PR_DELETE_FROM_T_CALLS(:ANLOCAL_PREFIX)"));
    q.setParam(QStringLiteral("ANLOCAL_PREFIX"), session().work.WorkLocalPrefix());
    q.execute();
    session().transaction().commitRetaining();
    reload();
}

void TfCalls::openRecord()
{
    db::DataSet& d = *list_;
    if (!d.active() || d.isEmpty()) return;
    const QString table = d.field(QStringLiteral("TABLE_NAME")).asString().trimmed().toUpper();
    const double objectId = d.field(QStringLiteral("OBJECT_ID")).asDouble();
    // A user record opens in the role form, which needs the role as well as the user, so the role
    // is read first; if the user is gone, nothing opens. The comparison is exact, hence the
    // trimming and upper-casing above.
    if (table == QLatin1String("T_USER")) {
        db::Query q(session().transaction(), QStringLiteral("select ROLE_ID from V_USER where ID = :ID"));
        q.setParam(QStringLiteral("ID"), objectId);
        q.execute();
        if (!q.eof()) ShowAdminRole(q.value(0).toDouble(), objectId);
        return;
    }
    const CallTable* t = findCallTable(table);
    if (!t || !t->entry) return;
    const forms::CardEntries& cards = forms::cardEntries();
    const bool ownerCard = cards.has(*t->entry);
    const bool ownCard = t->ownCard && cards.has(*t->ownCard);
    if (!ownerCard && !ownCard) return;
    double id = objectId;
    double second = 0;
    bool owned = true;
    // Finds the record whose card must be opened. For T_LAND_LOCATION_OKATO with OBJECT_ID 57,
    // belonging to location 12 of land 5, the query gives id 5 and second 12. A null or
    // non-positive owner marks the record as unowned, and id keeps the OBJECT_ID.
    if (t->owner) {
        db::Query q(session().transaction(), QString::fromLatin1(t->owner));
        q.setParam(QStringLiteral("ID"), objectId);
        q.execute();
        if (q.eof()) return; // the record is gone
        owned = !q.value(0).isNull() && q.value(0).toDouble() > 0;
        if (owned) id = q.value(0).toDouble();
        if (q.columnCount() > 1) second = q.value(1).toDouble();
    }
    if (ownerCard && owned) {
        // Turns the pattern into identifiers: "-1O" from the example above becomes 0, 12, 57, so
        // the card of land 5 can go down to location 12 and its row 57. An empty pattern gives an
        // empty list.
        QList<double> details;
        for (const char* c = t->details; *c; ++c) details << (*c == 'O' ? objectId : *c == '1' ? second : 0.0);
        cards.showCard(*t->entry, id, false, details);
        return;
    }
    // Reached when the owner's card is not registered or the record has no owner, such as a
    // T_PERSON_DOC row without a person. The record's own card takes OBJECT_ID directly and no
    // details.
    if (!ownCard) return;
    double own = objectId;
    cards.showCard(*t->ownCard, own, false);
}

// Created on first use and kept until the program ends, so every caller gets the same form.
TfCalls& fCalls()
{
    static TfCalls* form = new TfCalls;
    return *form;
}

// Does nothing if the form is already on screen or the select right is missing. Closing the list
// and resetting the panel afterwards means the next showing starts from fresh data. The result is
// false on every path, so it tells the caller nothing about what was done.
bool ShowCalls()
{
    TfCalls& form = fCalls();
    if (form.isVisible()) return false;
    if (!form.reload()) return false;
    form.showModalOnce();
    form.dstCalls().close();
    form.panel->reset();
    return false;
}

} // namespace land::core
