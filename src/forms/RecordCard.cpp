#include "RecordCard.h"

#include "CardEntries.h"
#include "GatedOpen.h"
#include "ListSortSearch.h"
#include "SavePrompt.h"
#include "UnsavedRow.h"
#include "core/Access.h"
#include "core/PendingEdits.h"
#include "core/PrefixedId.h"
#include "core/Session.h"
#include "core/StatusMenu.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "core/Uni_Status.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace land::forms {
namespace {

const QString kId = QStringLiteral("ID");
const QString kStatus = QStringLiteral("STATUS");
const QString kIdentify = QStringLiteral("IDENTIFY");
const QString kLocalPrefix = QStringLiteral("LOCAL_PREFIX");
// The log's words for an action the card's rules stopped.
const QString kHasDependants = QStringLiteral("Удаление невозможно: есть связанные записи");
const QString kNotAllowed = QStringLiteral("Действие не разрешено для этой записи");
const QString kCancelled = QStringLiteral("Действие отменено");

core::Session& s() { return core::session(); }

// The prefix goes before each name: columns A and B with ":" give ":A, :B", so the column list and
// the value list of an insert keep the same order.
QString columnList(const QStringList& columns, const QString& prefix)
{
    QStringList out;
    for (const QString& c : columns) out << prefix + c;
    return out.join(QStringLiteral(", "));
}

core::LogSender::Kind logKind(ui::DataSetAction a)
{
    switch (a) {
    case ui::DataSetAction::Insert: return core::LogSender::Kind::InsertAction;
    case ui::DataSetAction::Edit: return core::LogSender::Kind::EditAction;
    case ui::DataSetAction::Delete: return core::LogSender::Kind::DeleteAction;
    case ui::DataSetAction::Post: return core::LogSender::Kind::SaveAction;
    }
    return core::LogSender::Kind::DataSet;
}

// Confirmed and archived rows are closed to change. The update statement repeats the rule on the
// server as STATUS in (0, 1).
bool openStatus(int status) { return status == core::StatusNew || status == core::StatusActive; }

// A row typed into a list that hangs, at any depth, on this one.
bool pendingBelow(const CardList& list)
{
    for (CardList* child : list.children())
        if (child->dataSet().editing() || pendingBelow(*child)) return true;
    return false;
}

// The log row keeps the technical text; the user is told the reason in the system's words.
QString logTextOf(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const db::DbError*>(&e)) return d->text();
    return QString::fromUtf8(e.what());
}

} // namespace

// Table T with columns ID and NAME gives "insert into T (ID, NAME) values (:ID, :NAME)", each
// parameter named after its column. The three texts go into one arg call, so a percent sign inside
// one of them is not taken for a marker.
QString cardInsertSql(const CardListSpec& spec)
{
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(spec.table, columnList(spec.insertColumns, {}), columnList(spec.insertColumns, QStringLiteral(":")));
}

// For one editable column A the condition reads "ID = :OLD_ID and STATUS in (0, 1) and IDENTIFY <>
// 3 and A is not distinct from :OLD_A". A row that was confirmed, marked deleted or changed
// elsewhere since it was read therefore matches nothing.
QString cardModifySql(const CardListSpec& spec)
{
    QStringList sets;
    for (const QString& c : spec.editableColumns) sets << QStringLiteral("%1 = :%1").arg(c);
    // A synchronised row (1) becomes a changed one (2) with its first save. A new row keeps 0, so
    // cardDeleteSql can still remove it outright.
    sets << QStringLiteral("IDENTIFY = case when IDENTIFY = 1 then 2 else IDENTIFY end");
    // No lost update: the row is written only while every column the save writes still holds
    // what this workstation read (NULL equal to NULL). The registry tables keep no text blobs
    // among the columns a user edits; a blob would need its length or hash compared here,
    // since Firebird 3 compares no blobs with '='.
    QStringList unchanged;
    for (const QString& c : spec.editableColumns) unchanged << QStringLiteral(" and %1 is not distinct from :OLD_%1").arg(c);
    return QStringLiteral("update %1 set %2 where ID = :OLD_ID and STATUS in (0, 1) and IDENTIFY <> 3%3")
        .arg(spec.table, sets.join(QStringLiteral(", ")), unchanged.join(QString()));
}

// The condition on IDENTIFY limits real deletion to new rows; deleteRow marks rows in state 1 or 2
// with 3 instead.
QString cardDeleteSql(const CardListSpec& spec)
{
    return QStringLiteral("delete from %1 where ID = :ID and IDENTIFY = 0").arg(spec.table);
}

// ---- CardList and Picker ------------------------------------------------------------------

CardList::CardList(RecordCard& card, CardListSpec spec, CardList* parent)
    : spec_(std::move(spec)),
      parent_(parent),
      dataSet_(std::make_unique<db::DataSet>(s().transaction(), spec_.dataSetName)),
      source_(std::make_unique<ui::DataSource>(dataSet_.get()))
{
    source_->setParent(&card);
    dataSet_->setProperty("accessObject", spec_.logObjectName());
    // The parent keeps this address, so a list must stay where it was made; addList gives each one
    // its own allocation.
    if (parent_) parent_->children_.push_back(this);
}

// 0 stands for no current row, and the callers that locate a row afterwards take it as nothing to
// find.
qint64 CardList::currentId() { return hasRow() ? dataSet_->field(kId).asInt64() : 0; }

// An empty value means there is no parent or the parent has no row, and loadList then leaves the
// detail list closed. The key is the parent's parentColumn, which need not be its ID.
QVariant CardList::parentKey()
{
    if (!parent_ || !parent_->hasRow()) return {};
    return parent_->dataSet().field(spec_.parentColumn).value();
}

void CardList::showMarker(bool on)
{
    if (marker && spec_.showMarker) marker->setVisible(on);
}

// An empty result means the field cannot be cleared. Without a list of its own the name and the
// key go together, so neither is left behind without the other.
QStringList Picker::clearFields() const
{
    if (!spec_.clearable) return {};
    if (!spec_.clearFields.isEmpty()) return spec_.clearFields;
    return {spec_.displayField, spec_.keyField};
}

// A picker with resolve counts as available at once, because its entry is known only for a given
// row; runPicker checks the resolved entry when it is used.
bool Picker::available() const { return spec_.resolve || cardEntries().has(spec_.entry); }

// ---- RecordCard ---------------------------------------------------------------------------

RecordCard::RecordCard(CardOptions options, QWidget* parent)
    : ui::ModalForm(parent),
      bOK(new QPushButton(QStringLiteral("OK"), this)),
      bCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      bAll(new QPushButton(QStringLiteral("Показать все записи"), this)),
      Button1(new QPushButton(QStringLiteral("Расширенный поиск"), this)),
      navigator(new ui::DbNavigator(this, ui::kMoveButtons)),
      dbtStatus(new ui::DbStatusLabel(this)),
      PopupMenuStatus(new core::StatusMenu(this)),
      options_(std::move(options)),
      dstStatus_(std::make_unique<db::DataSet>(s().transaction(), QStringLiteral("dstStatus"))),
      prompt_(std::make_unique<SavePrompt>()),
      actions_(new ui::DataSetActions(this)),
      panel_(new ListSortSearch(options_.prefix, s().transaction(), this))
{
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bAll->setObjectName(QStringLiteral("bAll"));
    Button1->setObjectName(QStringLiteral("Button1"));
    dbtStatus->setObjectName(QStringLiteral("dbtStatus"));
    // The enabled state of this button doubles as a flag: finishSetUp and findRowAgain read it to
    // tell whether the main list is restricted.
    bAll->setEnabled(false);
    bAll->setVisible(options_.showAllButton);
    // In a dialog an auto-default button answers the Enter key, so Enter pressed in a field could
    // close the card.
    for (QPushButton* b : {bOK, bCancel, bAll, Button1}) b->setAutoDefault(false);
    // The status names, constant: a union of four constant selects.
    dstStatus_->setSelectSql(QStringLiteral(
        "select 0 as ID, cast('Новый' as varchar(14)) as NAME from RDB$DATABASE union all "
        "select 1, 'Активный' from RDB$DATABASE union all "
        "select 2, 'Подтвержденный' from RDB$DATABASE union all "
        "select 3, 'Архивный' from RDB$DATABASE"));

    // Every action but the save ignores a lookup box.
    const ui::ControlKinds noLookup = ui::DataSetActions::kDefaultKinds & ~ui::ControlKinds(ui::ControlKind::LookupComboBox);
    actions_->setAccepted(ui::DataSetAction::Insert, noLookup);
    actions_->setAccepted(ui::DataSetAction::Edit, noLookup);
    actions_->setAccepted(ui::DataSetAction::Delete, noLookup);
    using A = ui::DataSetAction;
    // targetList throws for a source that is none of the card's lists, so runAction is reached
    // with a known list.
    for (A a : {A::Insert, A::Edit, A::Delete, A::Post})
        actions_->hooks(a).perform = [this, a](ui::DataSource& src) { runAction(a, targetList(src)); };

    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bAll, &QPushButton::clicked, this, [this] { ui::guarded([this] { showAll(); }); });
    closeQuery = [this](int) { return closeQueryImpl(); };
    keyPreview = [this](QKeyEvent* e) {
        // Ctrl alone with F.
        if (e->key() == Qt::Key_F && e->modifiers() == Qt::ControlModifier) {
            // Ctrl+F counts as handled even while the button is hidden or disabled.
            if (Button1->isVisible() && Button1->isEnabled()) Button1->click();
            return true;
        }
        return false;
    };
    // Nothing typed is lost when another form ends the transaction with a full commit.
    core::registerPendingEdits(this, [this] { return saveQuery(nullptr); });
    // A picker whose entry arrives later comes alive then.
    connect(&cardEntries(), &CardEntries::changed, this, [this] { emit pickersChanged(); });
}

RecordCard::~RecordCard() = default;

// The first list becomes the main one and loses any parent given for it; a later list without a
// parent hangs under the main list. The returned reference stays good while more lists are added.
CardList& RecordCard::addList(CardListSpec spec, CardList* parent)
{
    if (!lists_.empty() && !parent) parent = lists_.front().get();
    if (lists_.empty()) parent = nullptr;
    lists_.push_back(std::make_unique<CardList>(*this, std::move(spec), parent));
    CardList& l = *lists_.back();
    wire(l);
    prompt_->add(l.dataSet(), &l.source());
    return l;
}

void RecordCard::addToSavePrompt(db::DataSet& dataSet, ui::DataSource* source) { prompt_->add(dataSet, source); }

void RecordCard::finishSetUp(const ListSearchSpec* search)
{
    CardList& main = mainList();
    navigator->bind(&main.source());
    navigator->beforeAction = [this](ui::NavButton) { return saveQuery(nullptr); };
    dbtStatus->bind(&main.source(), QStringLiteral("lpStatus"));

    // A save the prompt could not make keeps what was typed, to be mended or dropped.
    prompt_->saveFailed = [](db::DataSet&, const std::exception& e) {
        const auto* refusal = dynamic_cast<const Refusal*>(&e);
        ui::ShowError(failureMessage(QStringLiteral("Невозможно сохранить запись!"), refusal ? refusal->reason() : reasonOf(e)));
    };
    prompt_->answered = [this](ui::Answer) { commit(); };

    const bool searches = options_.searchPanel && search;
    panel_->setVisible(searches);
    if (searches) panel_->setSpec(*search);
    panel_->setList(&main.dataSet());
    panel_->hooks.saveQuery = [this] { return saveQuery(&panel_->findDataSet()); };
    panel_->hooks.bindParams = [this](db::DataSet& target) { bindList(mainList(), target, 0.0); };
    // A sort lists every row of the scope the district button chose.
    panel_->hooks.afterSort = [this] {
        single_ = false;
        showScope();
    };
    // A list of one record is widened to its scope before a search; a district is searched as
    // it is. The widening keeps the search being made.
    panel_->hooks.restricted = [this] { return single_; };
    panel_->hooks.widen = [this] { loadList(mainList(), 0); };

    PopupMenuStatus->beforePopup = [this](db::DataSet&) { return saveQuery(nullptr); };
    QStringList procedures;
    for (const auto& l : lists_) {
        const CardListSpec& spec = l->spec();
        if (spec.statusProcedure.isEmpty()) continue;
        procedures << spec.statusProcedure;
        if (!spec.statusMenu) continue;
        core::StatusList sl;
        sl.dataSet = &l->dataSet();
        sl.table = spec.historyTableName();
        sl.requestTable = spec.requestTableName();
        sl.statusProcedure = spec.statusProcedure;
        sl.outputColumn = spec.statusResult;
        sl.requestQuestion = spec.requestQuestion;
        sl.archiveQuestion = spec.archiveQuestion;
        CardList* list = l.get();
        sl.reopen = [this, list](qint64 id) {
            ui::BusyScope busy(this);
            reloadList(*list, id);
        };
        PopupMenuStatus->addList(std::move(sl));
    }
    PopupMenuStatus->setControllerProcedures(procedures);

    Button1->setVisible(!options_.extendedSearchSuffix.isEmpty());
    auto searchAvailable = [this] { Button1->setEnabled(cardEntries().hasSearch()); };
    searchAvailable();
    connect(this, &RecordCard::pickersChanged, this, searchAvailable);
    connect(Button1, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            cardEntries().showSearch(mainList().dataSet(), options_.extendedSearchSuffix,
                                     [this](double id) { showFound(id); });
        });
    });
    if (!options_.ownershipMessage.isEmpty()) setUpDistrictScope();
}

QHBoxLayout* RecordCard::topRow()
{
    auto* row = new QHBoxLayout;
    row->addWidget(navigator);
    row->addWidget(panel_, 1);
    // A hidden panel takes no room in a layout, so the stretch keeps the search button at the
    // right edge.
    if (!options_.searchPanel) row->addStretch(1);
    row->addWidget(Button1);
    return row;
}

QHBoxLayout* RecordCard::bottomRow()
{
    auto* row = new QHBoxLayout;
    row->addWidget(bAll);
    // The district button is made by finishSetUp, so this row has to be laid out after that call
    // to include it.
    if (bLocal_Prefix) row->addWidget(bLocal_Prefix);
    row->addStretch(1);
    row->addWidget(bOK);
    row->addWidget(bCancel);
    return row;
}

// Matches by address; null means the data set belongs to none of the card's lists, as with the one
// holding the search hits.
CardList* RecordCard::listOf(const db::DataSet* dataSet) const
{
    for (const auto& l : lists_)
        if (&l->dataSet() == dataSet) return l.get();
    return nullptr;
}

CardList* RecordCard::listOf(const ui::DataSource* source) const
{
    for (const auto& l : lists_)
        if (&l->source() == source) return l.get();
    return nullptr;
}

CardList& RecordCard::targetList(ui::DataSource& source)
{
    CardList* l = listOf(&source);
    if (!l) throw db::Abort();
    return *l;
}

void RecordCard::commit()
{
    commitPending_ = false;
    // A retaining commit leaves the open lists open. A full commit would close them, which is the
    // case findRowAgain deals with.
    s().transaction().commitRetaining();
}

void RecordCard::commitSoon()
{
    // Inside an action the action's own single commit follows.
    if (inAction_) commitPending_ = true;
    else commit();
}

// 0 asks for every district. Without an ownership message the result is the user's own district;
// with one it is that district while narrowed_ is set and 0 otherwise.
int RecordCard::mainDistrict() const
{
    if (options_.ownershipMessage.isEmpty()) return s().state.UserLocalPrefix;
    return narrowed_ ? s().state.UserLocalPrefix : 0;
}

void RecordCard::bindList(CardList& list, db::DataSet& target, const QVariant& key)
{
    const CardListSpec& spec = list.spec();
    target.setParam(QStringLiteral("pDate"), s().work.WorkingDate);
    // Identifiers travel to the record filter as the entry functions hand them over.
    if (!spec.recordParam.isEmpty()) target.setParam(spec.recordParam, key.toDouble());
    if (!spec.parentParam.isEmpty()) target.setParam(spec.parentParam, key);
    if (spec.district != DistrictFilter::None) {
        const bool scoped = &list == &mainList() && spec.district == DistrictFilter::ZeroMeansAll;
        // One record is found in whichever district it belongs to.
        const bool oneRecord = !spec.recordParam.isEmpty() && key.toDouble() > 0;
        const int district = !scoped ? s().state.UserLocalPrefix : oneRecord ? 0 : mainDistrict();
        target.setParam(QStringLiteral("pLocal_Prefix"), district);
        target.setParam(QStringLiteral("pRegion"), s().installation.regionLocalPrefix);
    }
    bindExtra(list, target);
}

bool RecordCard::confirmDelete(CardList& list)
{
    return !list.spec().askDelete || ui::Confirm(QStringLiteral("Удалить запись?"));
}

// runAction has already logged the failure and told the user, so the Abort becomes a plain false
// for the caller.
bool RecordCard::insertInto(CardList& list)
{
    try {
        runAction(ui::DataSetAction::Insert, list);
        return true;
    } catch (const db::Abort&) {
        return false;
    }
}

// The text replaces the standard heading of the error message for this one delete. finish reads it
// while runAction is still running, and the guard clears it however the call ends.
bool RecordCard::deleteFrom(CardList& list, const QString& failureText)
{
    failureText_ = failureText;
    auto reset = qScopeGuard([this] { failureText_.clear(); });
    try {
        runAction(ui::DataSetAction::Delete, list);
        return true;
    } catch (const db::Abort&) {
        return false;
    }
}

// An empty text means no objection. Regional users, cards without a message and lists that allow
// no action pass unchecked. Otherwise the main record must carry the user's district: with user
// district 5, a record of district 7 or one with a null prefix gets the message.
QString RecordCard::ownershipRefusal(CardList& list)
{
    if (options_.ownershipMessage.isEmpty() || !list.spec().allows.any()) return {};
    if (s().isRegionalUser()) return {};
    db::DataSet& main = mainList().dataSet();
    // A subject being entered is the user's own.
    if (!main.active() || main.isEmpty() || main.state() == db::DataSetState::Insert) return {};
    const QVariant prefix = main.field(kLocalPrefix).value();
    if (!prefix.isNull() && prefix.toInt() == s().state.UserLocalPrefix) return {};
    return options_.ownershipMessage;
}

// ---- lists and their handlers -------------------------------------------------------------

void RecordCard::wire(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    const CardListSpec& spec = list.spec();
    ds.addLookupField(QStringLiteral("lpStatus"), kStatus, *dstStatus_, kId, QStringLiteral("NAME"));
    ds.fieldInfo(QStringLiteral("lpStatus")).label = QStringLiteral("Статус");
    for (const char* hidden : {"ID", "STATUS", "IDENTIFY", "INTERNAL_ID", "LOCAL_PREFIX"})
        ds.fieldInfo(QString::fromLatin1(hidden)).visible = false;
    for (const QString& hidden : spec.hiddenFields) ds.fieldInfo(hidden).visible = false;
    for (const FieldCaption& c : spec.captions) ds.fieldInfo(c.field).label = c.caption;

    CardList* l = &list;
    ds.events.onNewRecord = [this, l](db::DataSet&) { onNewRecord(*l); };
    ds.events.afterInsert = [this](db::DataSet&) { commitSoon(); };
    // Without the update right nothing typed could ever be saved: the row does not enter edit
    // (typing into a cell or an edit included).
    // Nothing typed below is closed away unasked: a move of this list reopens its details.
    ds.events.beforeScroll = [this, l](db::DataSet&) {
        if (pendingBelow(*l) && !saveQuery(nullptr)) throw db::Abort();
    };
    ds.events.beforeEdit = [](db::DataSet& d) {
        if (d.modifySql().trimmed().isEmpty()) throw db::Abort();
    };
    ds.events.afterEdit = [l](db::DataSet&) { l->showMarker(true); };
    ds.events.beforeCancel = [l](db::DataSet& d) { l->inserting_ = d.state() == db::DataSetState::Insert; };
    ds.events.afterCancel = [this, l](db::DataSet&) {
        l->showMarker(false);
        // A dropped new row leaves the details of the row it stood before.
        if (l->inserting_) reopenChildren(*l);
        l->inserting_ = false;
    };
    ds.events.beforePost = [this, l](db::DataSet&) { beforePost(*l); };
    ds.events.afterPost = [this, l](db::DataSet&) { afterPost(*l); };
    ds.events.afterScroll = [this, l](db::DataSet& d) {
        if (d.controlsDisabled()) return;
        reopenChildren(*l);
        afterScroll(*l);
    };
    ds.events.afterClose = [l](db::DataSet&) {
        for (CardList* child : l->children()) child->dataSet().close();
    };
}

// The panel is reset first, since hits found earlier belong to the list about to be replaced. An
// id of 0 opens the list without the restriction to one record.
bool RecordCard::openMain(double id)
{
    panel_->reset();
    return loadList(mainList(), id);
}

bool RecordCard::loadList(CardList& list, double id)
{
    const CardListSpec& spec = list.spec();
    db::DataSet& ds = list.dataSet();
    const bool main = &list == &mainList();
    // A reopen drops what is typed in the list and below it: offered for saving first, and
    // Cancel keeps the list as it is.
    if (!deferReloads_ && (ds.editing() || pendingBelow(list)) && !saveQuery(nullptr)) return false;
    ds.close();
    list.showMarker(false);
    const QVariant key = main ? QVariant(id) : list.parentKey();
    if (!main && key.isNull()) return false;
    for (const QString& procedure : spec.executeRights)
        if (!core::CheckAccess(procedure, core::Execute)) return false;
    ListRights rights;
    rights.selectTables = spec.selectRights;
    rights.writeTable = spec.table;
    if (spec.allows.insert) rights.insertSql = cardInsertSql(spec);
    if (spec.allows.edit) rights.modifySql = cardModifySql(spec);
    if (spec.allows.remove && spec.deletePolicy != DeletePolicy::ArchiveOnly) rights.deleteSql = cardDeleteSql(spec);
    ds.setRefreshSql(spec.refreshSelect);
    const bool opened = openByRights(ds, rights, spec.select, [&](db::DataSet& d) { bindList(list, d, key); });
    if (opened && main) {
        single_ = id > 0;
        showScope();
    }
    if (opened) afterLoad(list);
    return opened;
}

void RecordCard::reopenChildren(CardList& list)
{
    for (CardList* child : list.children()) {
        // Each list on its own: a list the user may not read stays closed, never showing the
        // rows of the previous parent.
        if (!list.hasRow()) child->dataSet().close();
        else loadList(*child);
    }
}

// A locateId of 0 leaves the cursor where the reopening put it. The main list takes its own path
// because its buttons and scope must change with it.
void RecordCard::reloadList(CardList& list, qint64 locateId)
{
    if (&list == &mainList()) {
        reloadMain(locateId);
        return;
    }
    loadList(list);
    if (locateId != 0 && list.dataSet().active()) list.dataSet().locate(kId, locateId);
}

void RecordCard::reloadMain(qint64 locateId)
{
    narrowed_ = false;
    openMain(0);
    if (locateId != 0 && mainList().dataSet().active()) mainList().dataSet().locate(kId, locateId);
}

void RecordCard::reloadAfterDelete(CardList& list) { reloadList(list, 0); }

void RecordCard::showFound(double id)
{
    openMain(id);
    // Takes one override cursor off Qt's stack, and does nothing when none is set.
    QApplication::restoreOverrideCursor();
}

// A list without a parent passes. With mainStatusGates the main record's status decides for a
// deeper list in place of its direct parent's. A gating list with no current row refuses the
// change.
bool RecordCard::parentAllowsChanges(CardList& list)
{
    CardList* p = list.spec().mainStatusGates ? &mainList() : list.parent();
    if (!p || p == &list) return true;
    if (!p->hasRow()) return false;
    return openStatus(p->dataSet().field(kStatus).asInt());
}

// Gives the new row its ID, district, status, start date and parent key before the user types. The
// ID comes from the list's generator, so without the execute right on it no row can be started.
void RecordCard::onNewRecord(CardList& list)
{
    const CardListSpec& spec = list.spec();
    if (!core::CheckAccess(spec.generator, core::Execute)) throw db::Abort();
    qint64 id = 0;
    try {
        id = core::PrefixedID(s().transaction(), spec.generator);
    } catch (const db::DbError& e) {
        // No working district: said here; the action then reports its own failure.
        if (s().work.WorkDistrictText.trimmed().isEmpty() || s().work.WorkLocalPrefix() == 0) {
            ui::ShowError(e.text());
            throw db::Abort();
        }
        throw;
    }
    db::DataSet& ds = list.dataSet();
    ds.field(kId).setValue(id);
    ds.field(kLocalPrefix).setValue(s().work.WorkLocalPrefix());
    ds.field(kStatus).setValue(core::StatusNew);
    ds.field(QStringLiteral("BEGIN_DATE")).setValue(s().work.WorkingDate);
    ds.field(kIdentify).setValue(core::IdentifyNew);
    if (!spec.parentKeyColumn.isEmpty()) ds.field(spec.parentKeyColumn).setValue(list.parentKey());
    // The list's own values come after the fixed ones and newRow comes last, so a later step can
    // replace what an earlier one set.
    for (const auto& [field, value] : spec.newRowValues) ds.field(field).setValue(value);
    newRow(list);
    core::PendingAction() = 2;
    list.showMarker(true);
}

RecordCard::ServerState RecordCard::lockRow(CardList& list, qint64 id)
{
    // The decision rests on the row as the server has it now, held until the next commit.
    db::Query q(s().transaction(),
                QStringLiteral("select STATUS, IDENTIFY from %1 where ID = :ID with lock").arg(list.spec().table));
    q.setParam(kId, id);
    q.execute();
    // A row that is gone from the server is reported as status -1 and deleted, which both
    // beforePost and deleteRow refuse.
    if (q.eof()) return {-1, core::IdentifyDeleted};
    return {q.value(0).toInt(), q.value(1).toInt()};
}

// Checks run from the cheapest to the dearest: district, the card's own rules, the status on
// screen, then the status on the server. The lock is taken last, so a save refused earlier holds
// no row against other workstations.
void RecordCard::beforePost(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    const QString owner = ownershipRefusal(list);
    if (!owner.isEmpty()) {
        ui::ShowError(owner);
        // The reason stays empty because it has just been shown; the second argument makes
        // runAction cancel the edit.
        throw Refusal({}, true);
    }
    checkSave(list);
    // A confirmed or archived row, or one under such a parent, can never be saved: its edit goes.
    if (!openStatus(ds.field(kStatus).asInt()) || !parentAllowsChanges(list)) throw Refusal({}, true);
    // A new row is not on the server yet, so there is nothing to lock or read again.
    if (ds.state() == db::DataSetState::Edit) {
        const ServerState now = lockRow(list, ds.field(kId).asInt64());
        if (!openStatus(now.status) || now.identify == core::IdentifyDeleted) throw Refusal({}, true);
    }
    // The statement moves IDENTIFY on the server; the list shows it at once.
    if (ds.field(kIdentify).asInt() == core::IdentifySynchronised) ds.field(kIdentify).setValue(core::IdentifyChanged);
}

void RecordCard::afterPost(CardList& list)
{
    list.showMarker(false);
    const AfterSave step = list.spec().afterSave;
    if (step == AfterSave::Commit) {
        commitSoon();
        return;
    }
    // Taken before the list is reopened, since reopening loses the current row.
    const qint64 id = list.currentId();
    // The ID is captured by value, because a deferred reload runs when the cursor may already
    // stand elsewhere.
    auto reload = [this, &list, id] { reloadList(list, id); };
    // While the save prompt saves several lists, a reopen waits until all are saved: a parent's
    // reopen would drop the typed rows of its children.
    if (deferReloads_) deferred_.push_back(reload);
    else reload();
    if (step == AfterSave::ReopenAndLocate) commitSoon();
}

// ---- the four actions ---------------------------------------------------------------------

void RecordCard::runAction(ui::DataSetAction action, CardList& list)
{
    // While this is set, commitSoon leaves the commit to finish, so an action and its log row go
    // out together.
    inAction_ = true;
    commitPending_ = false;
    auto leave = qScopeGuard([this] { inAction_ = false; });
    Result r;
    db::DataSet& ds = list.dataSet();
    try {
        switch (action) {
        case ui::DataSetAction::Insert: insertRow(list, r); break;
        case ui::DataSetAction::Edit: editRow(list, r); break;
        case ui::DataSetAction::Delete: deleteRow(list, r); break;
        case ui::DataSetAction::Post: postRow(list, r); break;
        }
    } catch (const Refusal& e) {
        // Caught ahead of the wider types below, so the card's own reason and its wish to drop the
        // edit are kept.
        r.outcome = Outcome::Refused;
        r.reason = e.reason();
        // An empty reason is replaced because finish logs an empty text for an action that
        // succeeded.
        r.logText = e.reason().isEmpty() ? kNotAllowed : e.reason();
        if (e.dropEdit() && ds.editing()) ui::guarded([&] { ds.cancel(); });
    } catch (const db::Abort&) {
        r.outcome = Outcome::Refused;
        r.logText = kCancelled;
    } catch (const std::exception& e) {
        r.outcome = Outcome::Failed;
        r.reason = reasonOf(e);
        r.logText = logTextOf(e);
    }
    leave.dismiss();
    // Cleared before finish, so a commitSoon raised by the reloads there commits at once.
    inAction_ = false;
    finish(action, list, r);
    if (r.outcome != Outcome::Done) throw db::Abort(); // said and logged already
}

// The order matters: log row, commit, reload, message. The commit comes before the message so that
// no row locked by the action stays held while the user reads the box.
void RecordCard::finish(ui::DataSetAction action, CardList& list, Result& r)
{
    // A silent outcome writes no log row and, unless the commit fails, shows no message, but it is
    // committed like the others.
    if (r.outcome != Outcome::Silent)
        core::LogAction({logKind(action), &list.dataSet()}, windowTitle(),
                        r.outcome == Outcome::Done ? QString() : r.logText, static_cast<double>(r.recordId), false);
    // One commit for the action and its log row: what is reported as done is on record.
    try {
        commit();
    } catch (const std::exception& e) {
        // A failed commit turns a success into a failure. An action that had already been refused
        // or had failed keeps its first reason.
        if (r.outcome == Outcome::Done || r.outcome == Outcome::Silent) {
            r.outcome = Outcome::Failed;
            r.reason = reasonOf(e);
        }
    }
    if (r.afterCommit) ui::guarded(r.afterCommit);
    if (r.outcome == Outcome::Refused || r.outcome == Outcome::Failed)
        ui::ShowError(failureMessage(failureText_.isEmpty() ? ui::DataSetActions::failureText(action) : failureText_,
                                     r.reason));
    // After a refused or cancelled insert the details are those of the current row again.
    if (action == ui::DataSetAction::Insert && r.outcome != Outcome::Done && list.dataSet().active()
        && !list.dataSet().editing())
        ui::guarded([&] { reopenChildren(list); });
}

void RecordCard::insertRow(CardList& list, Result& r)
{
    db::DataSet& ds = list.dataSet();
    if (!list.spec().allows.insert) throw Refusal();
    // A new main record is the user's own, so the district matters only for rows added under an
    // existing record.
    if (&list != &mainList()) {
        const QString owner = ownershipRefusal(list);
        if (!owner.isEmpty()) {
            ui::ShowError(owner);
            throw Refusal();
        }
    }
    if (!parentAllowsChanges(list)) throw Refusal();
    checkInsert(list);
    ds.insert();
    // The insert has fired onNewRecord, so the row already has the ID that goes into the log.
    r.recordId = list.currentId();
}

// beforeEdit tests the same statement but aborts without a word; the test here gives the user a
// reason.
void RecordCard::editRow(CardList& list, Result& r)
{
    if (!list.spec().allows.edit || list.dataSet().modifySql().trimmed().isEmpty())
        throw Refusal(QStringLiteral("Недостаточно прав для изменения записи."));
    list.dataSet().edit();
    r.recordId = list.currentId();
}

void RecordCard::postRow(CardList& list, Result& r)
{
    db::DataSet& ds = list.dataSet();
    list.source().updateRecord();
    // The post fires beforePost and afterPost, so the checks, the row lock and any reload happen
    // within this call, and a refusal leaves it as an exception.
    ds.post();
    r.recordId = list.currentId();
}

void RecordCard::deleteRow(CardList& list, Result& r)
{
    db::DataSet& ds = list.dataSet();
    const CardListSpec& spec = list.spec();
    if (dropUnsavedRow(ds)) {
        r.outcome = Outcome::Silent;
        return;
    }
    if (!list.hasRow() || !spec.allows.remove) throw Refusal();
    if (ds.editing()) ds.cancel();
    const qint64 id = list.currentId();
    r.recordId = id;

    const QString owner = ownershipRefusal(list);
    if (!owner.isEmpty()) {
        ui::ShowError(owner);
        r.outcome = Outcome::Silent;
        return;
    }
    // Nothing is asked about a delete that cannot be made. A confirmed row passes: it is
    // archived, which its dependants survive.
    if (ds.field(kStatus).asInt() != core::StatusConfirmed
        && hasLiveDependant(spec, id, ds.field(kIdentify).asInt() == core::IdentifyNew))
        throw Refusal(kHasDependants);
    checkDelete(list);
    if (!confirmDelete(list)) {
        r.outcome = Outcome::Silent;
        return;
    }
    const ServerState now = lockRow(list, id);
    if (!spec.deletableStatuses.contains(now.status) || now.identify == core::IdentifyDeleted) throw Refusal();
    if (!parentAllowsChanges(list)) throw Refusal();

    CardList* l = &list;
    if (now.status == core::StatusConfirmed) {
        // A confirmed row is archived through its status procedure: that needs its execute
        // right, not the delete statement.
        if (spec.statusProcedure.isEmpty() || !core::CheckAccess(spec.statusProcedure, core::Execute)) throw Refusal();
        core::changeStatus(s().transaction(), spec.statusProcedure, spec.statusResult, static_cast<double>(id),
                           core::StatusArchived, 1);
        r.outcome = Outcome::Silent;
        r.afterCommit = [this, l] { reloadAfterDelete(*l); };
        return;
    }
    // Every other way of deleting needs the delete right.
    if (ds.deleteSql().isEmpty()) throw Refusal();
    // A delete never orphans, whatever the row's synchronisation state: a row that live rows
    // still name stays (asked again of the row as the server holds it now). A new row's own
    // parts (removedWith) go with it instead.
    const bool isNew = now.identify == core::IdentifyNew;
    if (hasLiveDependant(spec, id, isNew)) throw Refusal(kHasDependants);
    if (isNew) {
        removeDependants(spec, id);
        ds.deleteRecord();
        return;
    }
    // A synchronised row stays, marked deleted, so the synchronisation deletes it on the other side.
    db::Query mark(s().transaction(),
                   QStringLiteral("update %1 set IDENTIFY = 3 where ID = :ID and IDENTIFY in (1, 2)").arg(spec.table));
    mark.setParam(kId, id);
    mark.execute();
    if (mark.rowsAffected() != 1) throw Refusal();
    r.afterCommit = [this, l] { reloadAfterDelete(*l); };
    // A list that checks its dependants (none is live by now) marks silently; otherwise the
    // mark stands for a delete and is logged as one.
    if (spec.deletePolicy == DeletePolicy::CheckDependants) r.outcome = Outcome::Silent;
}

bool RecordCard::hasLiveDependant(const CardListSpec& spec, qint64 id, bool exceptRemovedWith)
{
    for (const Dependant& d : spec.dependants) {
        const bool goesWith = std::any_of(spec.removedWith.begin(), spec.removedWith.end(), [&](const Dependant& w) {
            return w.table == d.table && w.keyColumn == d.keyColumn;
        });
        if (exceptRemovedWith && goesWith) continue;
        // Live: a row a user can still see or act on. Archived history copies (status 3) and
        // rows marked deleted never hold a row back.
        db::Query q(s().transaction(), QStringLiteral("select first 1 1 from %1 where %2 = :ID and IDENTIFY <> 3 "
                                                      "and STATUS is distinct from 3")
                                           .arg(d.table, d.keyColumn));
        q.setParam(kId, id);
        q.execute();
        if (!q.eof()) return true;
    }
    return false;
}

void RecordCard::removeDependants(const CardListSpec& spec, qint64 id)
{
    for (const Dependant& d : spec.removedWith) {
        db::Query held(s().transaction(), QStringLiteral("select first 1 1 from %1 where %2 = :ID and IDENTIFY <> 3 "
                                                         "and STATUS = 2").arg(d.table, d.keyColumn));
        held.setParam(kId, id);
        held.execute();
        if (!held.eof()) throw Refusal(kHasDependants);
        // Locked first, so a row another workstation holds stops the delete before anything goes.
        db::Query lock(s().transaction(), QStringLiteral("select ID from %1 where %2 = :ID and IDENTIFY <> 3 "
                                                         "and STATUS in (0, 1) with lock")
                                              .arg(d.table, d.keyColumn));
        lock.setParam(kId, id);
        for (lock.execute(); !lock.eof(); lock.next()) {}
        lock.close();
        db::Query gone(s().transaction(), QStringLiteral("delete from %1 where %2 = :ID and IDENTIFY = 0 "
                                                        "and STATUS in (0, 1)").arg(d.table, d.keyColumn));
        gone.setParam(kId, id);
        gone.execute();
        db::Query mark(s().transaction(), QStringLiteral("update %1 set IDENTIFY = 3 where %2 = :ID "
                                                        "and IDENTIFY in (1, 2) and STATUS in (0, 1)")
                                              .arg(d.table, d.keyColumn));
        mark.setParam(kId, id);
        mark.execute();
    }
}

// ---- save prompt, close, show all, districts, entry ---------------------------------------

bool RecordCard::saveQuery(const db::DataSet* except)
{
    // From here until the prompt returns, afterPost queues its reloads in deferred_ instead of
    // running them.
    deferReloads_ = true;
    auto done = qScopeGuard([this] {
        deferReloads_ = false;
        // The queue is emptied and the flag lowered before the calls run, so a save made during
        // one of them reloads at once and does not add to the queue being walked.
        const auto reloads = std::move(deferred_);
        deferred_.clear();
        for (const auto& reload : reloads) ui::guarded(reload);
    });
    // The answer is settled before the guard runs, so the reloads cannot change it.
    return prompt_->ask(except);
}

bool RecordCard::closeQueryImpl()
{
    // Once the connection is lost nothing can be saved: the loss was said when it was met and
    // the typed rows stayed on screen for the user to copy; the card now closes.
    if (!s().database().lost() && !saveQuery(nullptr)) return false;
    for (const auto& l : lists_) l->showMarker(false);
    // The connection may have gone while the rows were being saved, and a commit could then only
    // fail.
    if (s().database().lost()) return true;
    try {
        commit();
    } catch (const std::exception& e) {
        // A connection lost at this point still lets the card close after the message. Any other
        // commit error is passed on, and the closing is not approved.
        if (!db::isConnectionLost(e)) throw;
        ui::ShowError(db::connectionLostText());
    }
    return true;
}

void RecordCard::showAll()
{
    if (bLocal_Prefix) {
        showDistrict(false);
        return;
    }
    db::DataSet& ds = mainList().dataSet();
    const qint64 remembered = mainList().currentId();
    if (!saveQuery(&panel_->findDataSet())) return;
    openMain(0);
    if (remembered != 0 && ds.active()) ds.locate(kId, remembered);
}

void RecordCard::setUpDistrictScope()
{
    // The caption is a stem; prepareDistrictButton completes it with the working district at each
    // run.
    bLocal_Prefix = new QPushButton(QStringLiteral("Показать записи "), this);
    bLocal_Prefix->setObjectName(QStringLiteral("bLocal_Prefix"));
    bLocal_Prefix->setAutoDefault(false);
    connect(bLocal_Prefix, &QPushButton::clicked, this, [this] { ui::guarded([this] { showDistrict(true); }); });
}

void RecordCard::prepareDistrictButton()
{
    if (!bLocal_Prefix) return;
    // The working district's entry is "code    name": the name follows the separator's first blank.
    const QString entry = s().work.WorkDistrictText;
    const qsizetype separator = entry.indexOf(QStringLiteral("    "));
    bLocal_Prefix->setText(QStringLiteral("Показать записи ") + (separator >= 0 ? entry.mid(separator + 1) : entry));
    narrowed_ = false;
}

void RecordCard::showDistrict(bool narrow)
{
    ui::BusyScope busy(this);
    // Neither another search nor the extended search starts while the list is being replaced.
    const bool searchOn = Button1->isEnabled(), findOn = panel_->findButton()->isEnabled();
    Button1->setEnabled(false);
    panel_->findButton()->setEnabled(false);
    auto restore = qScopeGuard([&] {
        Button1->setEnabled(searchOn);
        panel_->findButton()->setEnabled(findOn);
    });
    db::DataSet& ds = mainList().dataSet();
    const qint64 remembered = mainList().currentId();
    if (!saveQuery(&panel_->findDataSet())) return;
    const bool was = narrowed_;
    narrowed_ = narrow;
    if (!openMain(0)) {
        narrowed_ = was;
        showScope();
        return;
    }
    if (remembered != 0) ds.locate(kId, remembered);
}

void RecordCard::guardPages(QTabWidget* pages, int& remembered, const db::DataSet* except)
{
    // Qt sends this signal when the page has already changed, so a refused save has to switch
    // back. The lambda holds remembered by reference, so that variable must live as long as the
    // connection.
    connect(pages, &QTabWidget::currentChanged, this, [this, pages, &remembered, except](int index) {
        bool ok = true;
        ui::guarded([&] { ok = saveQuery(except); });
        if (ok) {
            remembered = index;
            return;
        }
        // Without the block the switch back would raise the signal again and repeat the save
        // question.
        const QSignalBlocker block(pages);
        pages->setCurrentIndex(remembered);
    });
}

// Changes the flag alone; the scope takes effect the next time the main list is loaded.
void RecordCard::setDistrictNarrowed(bool narrow) { narrowed_ = narrow; }

void RecordCard::showScope()
{
    // The button of the scope shown is the one disabled; a list of one record leaves both ways
    // open. "Показать все записи" lists every row (under a district scope: of every district).
    bAll->setEnabled(single_ || narrowed_);
    if (bLocal_Prefix) bLocal_Prefix->setEnabled(single_ || !narrowed_);
}

void RecordCard::closeAll()
{
    // A parent exists before its children are added, so walking backwards closes the details
    // first. The status names go after the lists that look them up.
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it) (*it)->dataSet().close();
    dstStatus_->close();
    panel_->reset();
}

bool RecordCard::run(double& id, bool showOK, const QList<double>& details)
{
    if (isVisible()) return false;
    dstStatus_->close();
    dstStatus_->open();
    prepareDistrictButton();
    bOK->setVisible(showOK);
    if (!openMain(id > 0 ? id : 0)) {
        closeAll();
        return false;
    }
    locateDetails(details);
    bool accepted = false;
    try {
        showModalOnce();
        accepted = result() == QDialog::Accepted;
        if (accepted) {
            db::DataSet& ds = mainList().dataSet();
            id = ds.isEmpty() ? -1 : ds.field(kId).asDouble();
        }
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
    return accepted;
}

// ---- pickers ------------------------------------------------------------------------------

Picker& RecordCard::addPicker(CardList& list, PickerSpec spec)
{
    // Each picker is a separate allocation, so the pointers that bindPicker keeps stay good while
    // more are added.
    pickers_.push_back(std::make_unique<Picker>(list, std::move(spec)));
    return *pickers_.back();
}

// The list is matched by address and the field name without regard to case. The first match wins,
// and null means the field has no picker.
Picker* RecordCard::picker(CardList& list, const QString& displayField) const
{
    for (const auto& p : pickers_)
        if (&p->list() == &list && p->spec().displayField.compare(displayField, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

void RecordCard::pick(CardList& list, const QString& displayField)
{
    if (Picker* p = picker(list, displayField)) runPicker(*p);
}

ui::DbEdit* RecordCard::addEditRow(QFormLayout* form, CardList& list, const char* name, const char* field,
                                   const char* label)
{
    // Made without a parent; Qt gives it one when its layout is installed on a widget.
    auto* e = new ui::DbEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->bind(&list.source(), QString::fromLatin1(field));
    form->addRow(QString::fromUtf8(label), e);
    return e;
}

void RecordCard::bindPicker(ui::DbPickEdit* edit, CardList& list, const QString& displayField)
{
    Picker* p = picker(list, displayField);
    // A mistake in the set-up, not in the data: addPicker has to come before this call.
    // gridColumns, in contrast, takes a field without a picker as a plain column.
    if (!p) throw std::logic_error("RecordCard::bindPicker: no picker on the field");
    edit->bind(&list.source(), displayField);
    edit->setClearFields(p->clearFields());
    auto available = [edit, p] { edit->button()->setEnabled(p->available()); };
    available();
    // The edit is the context object, so the connection ends when the widget is destroyed.
    connect(this, &RecordCard::pickersChanged, edit, available);
    connect(edit, &ui::DbPickEdit::buttonClicked, this, [this, p] { ui::guarded([&] { runPicker(*p); }); });
}

std::vector<ui::GridColumn> RecordCard::gridColumns(CardList& list, const QStringList& fields)
{
    std::vector<ui::GridColumn> columns;
    for (const QString& field : fields) {
        ui::GridColumn c;
        c.field = field;
        // Only what a save writes takes typing (the dates are the status procedures' unless the
        // list lets them be typed); a shown name or a copied value never drops what was typed.
        const db::FieldInfo& info = list.dataSet().fieldInfo(field);
        const QString written = info.kind == db::FieldKind::Lookup ? info.keyField : field;
        c.readOnly = field == QLatin1String("lpStatus")
            || !list.spec().editableColumns.contains(written, Qt::CaseInsensitive);
        if (const Picker* p = picker(list, field)) {
            // The name changes only through its picker or by clearing.
            c.readOnly = true;
            c.editButton = p->available();
            c.clearFields = p->clearFields();
        }
        columns.push_back(c);
    }
    return columns;
}

void RecordCard::bindGrid(ui::DbGrid* grid, CardList& list, const QStringList& fields)
{
    grid->bind(&list.source());
    grid->setColumns(gridColumns(list, fields));
    // A list that allows inserting but not editing keeps a writable grid, so a new row can be
    // typed into it.
    if (!list.spec().allows.edit && !list.spec().allows.insert) grid->setReadOnly(true);
    CardList* l = &list;
    // An ellipsis appears once its picker's entry is registered.
    connect(this, &RecordCard::pickersChanged, grid, [this, grid, l, fields] { grid->setColumns(gridColumns(*l, fields)); });
    connect(grid, &ui::DbGrid::editButtonClicked, this, [this, l](const QString& field) {
        if (Picker* p = picker(*l, field)) ui::guarded([&] { runPicker(*p); });
    });
}

bool RecordCard::findRowAgain(CardList& list, qint64 rowId)
{
    db::DataSet& ds = list.dataSet();
    // A full commit inside the picker closed the list (its typed rows were offered for saving
    // first): reopen it as it was and find the row again.
    if (!ds.active()) {
        if (&list == &mainList()) {
            if (!loadList(list, single_ ? static_cast<double>(rowId) : 0)) return false;
        } else if (!loadList(list)) {
            return false;
        }
    }
    if (ds.isEmpty()) return false;
    return list.currentId() == rowId || ds.locate(kId, rowId);
}

// A lookup replaces the read completely; otherwise the name comes from nameList, or from the
// guide's list when that is empty. An empty map leaves the shown name as it is, while an entry
// with an empty value clears its field.
QVariantMap RecordCard::pickedValues(const PickerSpec& spec, qint64 id)
{
    if (spec.lookup) return spec.lookup(id);
    const QString listName = spec.nameList.isEmpty() ? spec.guideList : spec.nameList;
    QVariantMap values;
    if (listName.isEmpty()) return values;
    for (const QString& table : spec.nameRights)
        if (!core::CheckAccess(table, core::Select)) return values; // the name stays as it was
    db::DataSet* names = core::DM().dataSet(listName);
    if (!names) return values;
    // The list is shared through the data module and may be open for another purpose, so it is
    // closed before its date is set.
    names->close();
    names->setParam(QStringLiteral("pDate"), s().work.WorkingDate);
    names->open();
    const bool found = names->locate(kId, id);
    // A name not found leaves no stale name of the previous pick beside the new key.
    values.insert(spec.displayField, found ? names->field(spec.nameColumn).value() : QVariant());
    for (const auto& [field, column] : spec.copies) values.insert(field, found ? names->field(column).value() : QVariant());
    names->close();
    return values;
}

void RecordCard::runPicker(Picker& picker)
{
    CardList& list = picker.list();
    db::DataSet& ds = list.dataSet();
    if (!picker.available() || !list.hasRow()) return;
    // A copy, because resolve may rewrite the entry, the key and the names for this row while the
    // picker keeps its original description.
    PickerSpec spec = picker.spec();
    // A picker whose entry depends on the row (a holder: a person or a legal entity).
    if (spec.resolve && (!spec.resolve(spec) || !cardEntries().has(spec.entry))) return;
    // The picker's own list is left out of the question, since its row is about to receive the
    // pick.
    if (spec.savePromptFirst && !saveQuery(&ds)) return;
    if (spec.prepare && !spec.prepare()) return;
    // Made only after prepare has agreed, so finish follows on each later return and on an
    // exception too.
    auto finish = qScopeGuard([&spec] {
        if (spec.finish) spec.finish();
    });
    const qint64 rowId = list.currentId();
    const QVariant current = ds.field(spec.keyField).value();
    // A row holding key 42 opens the entry at 42; a null or zero key opens it at startWhenEmpty.
    double id = current.isNull() || current.toLongLong() == 0 ? static_cast<double>(spec.startWhenEmpty) : current.toDouble();
    bool picked = false;
    if (!spec.guideList.isEmpty()) {
        // The guide may add and change entries by the rights held, never delete them.
        if (spec.classifier && !core::DM().prepareClassifier(spec.guideList)) return;
        picked = cardEntries().showGuide(spec.entry, id, core::DM().dataSource(spec.guideList), spec.guideCaption, true,
                                         spec.guideTable) == 1;
    } else {
        picked = cardEntries().showCard(spec.entry, id, true, spec.details);
    }
    // A pick from an empty list (-1) names nothing.
    if (!picked || id <= 0) return;
    // The ID travels as a double, and rounding keeps a value a hair below a whole number from
    // being cut to the number before it.
    const qint64 chosen = std::llround(id);
    // The entry may have closed this list or moved its cursor, so the row must be current again
    // before its key is compared or written.
    if (!findRowAgain(list, rowId)) return;
    // The value it holds picked again changes nothing, so the row stays as it was.
    const QVariant held = ds.field(spec.keyField).value();
    if (!held.isNull() && held.toLongLong() == chosen) return;
    if (spec.exists && !spec.exists(chosen)) return;
    // Asked after exists, so a refusal message is about a row that can really be taken.
    if (spec.check) {
        const QString refusal = spec.check(chosen);
        if (!refusal.isEmpty()) {
            ui::ShowError(refusal);
            return;
        }
    }
    // Read before editing starts, so a failure in the read leaves the row untouched.
    const QVariantMap values = pickedValues(spec, chosen);
    list.source().ensureEditing();
    ds.field(spec.keyField).setValue(chosen);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) ds.field(it.key()).setValue(it.value());
}

} // namespace land::forms
