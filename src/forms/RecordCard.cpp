#include "RecordCard.h"

#include "ListSortSearch.h"
#include "core/Access.h"
#include "core/PendingEdits.h"
#include "core/PrefixedId.h"
#include "core/Session.h"
#include "core/StatusMenu.h"
#include "core/Uni_IN_LOG.h"
#include "core/Uni_Status.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <stdexcept>

namespace land::forms {
namespace {

const QString kId = QStringLiteral("ID");
const QString kStatus = QStringLiteral("STATUS");
const QString kIdentify = QStringLiteral("IDENTIFY");
const QString kSaveQuestion = QStringLiteral("Данные были изменены! Сохранить?");
const QString kSaveFailed = QStringLiteral("Невозможно сохранить запись!");

// A refusal by the card's own handlers: the action reports its failure and logs it.
class Refused : public std::runtime_error {
public:
    Refused() : std::runtime_error(db::Abort().what()) {}
};

core::Session& s() { return core::session(); }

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

} // namespace

QString cardInsertSql(const CardListSpec& spec)
{
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(spec.table, columnList(spec.insertColumns, {}), columnList(spec.insertColumns, QStringLiteral(":")));
}

QString cardModifySql(const CardListSpec& spec)
{
    QStringList sets;
    for (const QString& c : spec.editableColumns) sets << QStringLiteral("%1 = :%1").arg(c);
    sets << QStringLiteral("IDENTIFY = case when IDENTIFY = 1 then 2 else IDENTIFY end");
    return QStringLiteral("update %1 set %2 where ID = :OLD_ID and STATUS in (0, 1) and IDENTIFY <> 3")
        .arg(spec.table, sets.join(QStringLiteral(", ")));
}

QString cardDeleteSql(const CardListSpec& spec)
{
    return QStringLiteral("delete from %1 where ID = :ID and IDENTIFY = 0").arg(spec.table);
}

// ---- CardList -----------------------------------------------------------------------------

CardList::CardList(RecordCard& card, CardListSpec spec, CardList* parent)
    : spec_(std::move(spec)),
      parent_(parent),
      dataSet_(std::make_unique<db::DataSet>(s().transaction(), spec_.dataSetName)),
      source_(std::make_unique<ui::DataSource>(dataSet_.get()))
{
    source_->setParent(&card);
    dataSet_->setProperty("accessObject", spec_.logObjectName());
}

void CardList::showMarker(bool on)
{
    if (marker && spec_.showMarker) marker->setVisible(on);
}

// ---- RecordCard ---------------------------------------------------------------------------

RecordCard::RecordCard(const QString& prefix, QWidget* parent)
    : ui::ModalForm(parent),
      bOK(new QPushButton(QStringLiteral("OK"), this)),
      bCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      bAll(new QPushButton(QStringLiteral("Показать все записи"), this)),
      Button1(new QPushButton(QStringLiteral("Расширенный поиск"), this)),
      navigator(new ui::DbNavigator(this, ui::kMoveButtons)),
      dbtStatus(new ui::DbStatusLabel(this)),
      PopupMenuStatus(new core::StatusMenu(this)),
      prefix_(prefix),
      dstStatus_(std::make_unique<db::DataSet>(s().transaction(), QStringLiteral("dstStatus"))),
      actions_(new ui::DataSetActions(this)),
      panel_(new ListSortSearch(prefix, s().transaction(), this))
{
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bAll->setObjectName(QStringLiteral("bAll"));
    Button1->setObjectName(QStringLiteral("Button1"));
    dbtStatus->setObjectName(QStringLiteral("dbtStatus"));
    bAll->setEnabled(false);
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
    actions_->hooks(A::Insert).perform = [this](ui::DataSource& src) { insertRow(targetList(src)); };
    actions_->hooks(A::Edit).perform = [this](ui::DataSource& src) { editRow(targetList(src)); };
    actions_->hooks(A::Delete).perform = [this](ui::DataSource& src) { deleteRow(targetList(src)); };
    actions_->hooks(A::Post).perform = [this](ui::DataSource& src) { postRow(targetList(src)); };
    for (A a : {A::Insert, A::Edit, A::Delete, A::Post}) {
        actions_->hooks(a).failed = [this, a](ui::DataSource& src, const QString& error) {
            CardList* l = listOf(&src);
            db::DataSet* ds = src.dataSet();
            // A refused save drops the edit it could not write.
            if (a == A::Post && ds && ds->editing()) {
                ui::guarded([&] { ds->cancel(); });
                if (l) l->showMarker(false);
            }
            core::LogAction({logKind(a), ds}, windowTitle(), error, core::CurLogData().RecordID);
            commit();
            return true;
        };
    }

    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bAll, &QPushButton::clicked, this, [this] { ui::guarded([this] { showAll(); }); });
    closeQuery = [this](int) { return closeQueryImpl(); };
    keyPreview = [this](QKeyEvent* e) {
        // Ctrl alone with F.
        if (e->key() == Qt::Key_F && e->modifiers() == Qt::ControlModifier) {
            if (Button1->isEnabled()) Button1->click();
            return true;
        }
        return false;
    };
    // Nothing typed is lost when another form ends the transaction with a full commit.
    core::registerPendingEdits(this, [this] { saveQuery(nullptr); });
}

RecordCard::~RecordCard() = default;

CardList& RecordCard::addList(CardListSpec spec, CardList* parent)
{
    lists_.push_back(std::make_unique<CardList>(*this, std::move(spec), parent));
    CardList& l = *lists_.back();
    wire(l);
    return l;
}

void RecordCard::finishSetUp()
{
    CardList& main = mainList();
    navigator->bind(&main.source());
    navigator->beforeAction = [this](ui::NavButton) { return saveQuery(nullptr); };
    dbtStatus->bind(&main.source(), QStringLiteral("lpStatus"));

    panel_->setList(&main.dataSet());
    panel_->hooks.saveQuery = [this] { return saveQuery(&panel_->findDataSet()); };
    panel_->hooks.bindParams = [this](db::DataSet& target) { bindList(mainList(), target, 0); };
    panel_->hooks.afterSort = [this] {
        bAll->setEnabled(false);
        afterReloadAll();
    };
    panel_->hooks.restricted = [this] { return bAll->isEnabled(); };
    panel_->hooks.widen = [this] { reloadAll(); };

    PopupMenuStatus->beforePopup = [this](db::DataSet&) { return saveQuery(nullptr); };
    for (const auto& l : lists_) {
        if (l->spec().statusProcedure.isEmpty()) continue;
        core::StatusList sl;
        sl.dataSet = &l->dataSet();
        sl.table = l->spec().historyTableName();
        sl.requestTable = l->spec().requestTableName();
        sl.statusProcedure = l->spec().statusProcedure;
        sl.outputColumn = l->spec().statusResult;
        if (!l->spec().archiveQuestion.isEmpty()) sl.archiveQuestion = l->spec().archiveQuestion;
        if (l.get() == &main) sl.reopen = [this](qint64 id) {
            ui::BusyScope busy(this);
            reloadAll(id);
        };
        PopupMenuStatus->addList(std::move(sl));
    }
    QStringList procedures;
    for (const auto& l : lists_)
        if (!l->spec().statusProcedure.isEmpty()) procedures << l->spec().statusProcedure;
    PopupMenuStatus->setControllerProcedures(procedures);
}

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

void RecordCard::commit() { s().transaction().commitRetaining(); }

int RecordCard::listDistrict(CardList&) { return s().state.UserLocalPrefix; }

QString RecordCard::ownershipRefusal(CardList&) { return {}; }

void RecordCard::bindList(CardList& list, db::DataSet& target, double id)
{
    target.setParam(QStringLiteral("pDate"), s().work.WorkingDate);
    if (!list.spec().recordParam.isEmpty()) target.setParam(list.spec().recordParam, id);
    if (!list.spec().parentParam.isEmpty()) target.setParam(list.spec().parentParam, id);
    if (list.spec().district != DistrictFilter::None) {
        target.setParam(QStringLiteral("pLocal_Prefix"), listDistrict(list));
        target.setParam(QStringLiteral("pRegion"), s().installation.regionLocalPrefix);
    }
}

// ---- lists and their handlers -------------------------------------------------------------

void RecordCard::wire(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    ds.addLookupField(QStringLiteral("lpStatus"), kStatus, *dstStatus_, kId, QStringLiteral("NAME"));
    ds.fieldInfo(QStringLiteral("lpStatus")).label = QStringLiteral("Статус");
    for (const char* hidden : {"ID", "STATUS", "IDENTIFY", "INTERNAL_ID", "LOCAL_PREFIX"})
        ds.fieldInfo(QString::fromLatin1(hidden)).visible = false;

    CardList* l = &list;
    ds.events.onNewRecord = [this, l](db::DataSet&) { onNewRecord(*l); };
    ds.events.afterInsert = [this](db::DataSet&) { commit(); };
    ds.events.afterEdit = [l](db::DataSet&) { l->showMarker(true); };
    ds.events.afterCancel = [l](db::DataSet&) { l->showMarker(false); };
    ds.events.beforePost = [this, l](db::DataSet&) { beforePost(*l); };
    ds.events.afterPost = [this, l](db::DataSet&) {
        l->showMarker(false);
        commit();
    };
    if (&list == lists_.front().get())
        ds.events.afterScroll = [this](db::DataSet&) { afterMainScroll(); };
}

bool RecordCard::loadList(CardList& list, double id)
{
    const bool main = &list == &mainList();
    if (main) panel_->reset();
    db::DataSet& ds = list.dataSet();
    ds.close();
    ds.setInsertSql({});
    ds.setModifySql({});
    ds.setDeleteSql({});
    for (const QString& table : list.spec().selectRights)
        if (!core::CheckAccess(table, core::Select)) return false;
    const CardListSpec& spec = list.spec();
    if (core::CheckAccess(spec.table, core::Insert)) ds.setInsertSql(cardInsertSql(spec));
    if (core::CheckAccess(spec.table, core::Update)) ds.setModifySql(cardModifySql(spec));
    if (core::CheckAccess(spec.table, core::Delete)) ds.setDeleteSql(cardDeleteSql(spec));
    ds.setSelectSql(spec.select);
    ds.setRefreshSql(spec.refreshSelect);
    bindList(list, ds, id);
    ds.open();
    return true;
}

void RecordCard::reloadAll(qint64 locateId)
{
    loadList(mainList(), 0);
    bAll->setEnabled(false);
    if (locateId != 0) mainList().dataSet().locate(kId, locateId);
    afterReloadAll();
}

void RecordCard::showFound(double id)
{
    loadList(mainList(), id);
    QApplication::restoreOverrideCursor();
}

bool RecordCard::parentAllowsChanges(CardList& list)
{
    CardList* p = list.parent();
    if (!p) return true;
    db::DataSet& pds = p->dataSet();
    if (!pds.active() || pds.isEmpty()) return false;
    const int status = pds.field(kStatus).asInt();
    return status == core::StatusNew || status == core::StatusActive;
}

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
    ds.field(QStringLiteral("LOCAL_PREFIX")).setValue(s().work.WorkLocalPrefix());
    ds.field(kStatus).setValue(core::StatusNew);
    ds.field(QStringLiteral("BEGIN_DATE")).setValue(s().work.WorkingDate);
    ds.field(kIdentify).setValue(0);
    if (!spec.parentKeyColumn.isEmpty() && list.parent())
        ds.field(spec.parentKeyColumn).setValue(list.parent()->dataSet().field(kId).value());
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
    if (q.eof()) return {-1, 3};
    return {q.value(0).toInt(), q.value(1).toInt()};
}

void RecordCard::refuse(CardList& list)
{
    list.showMarker(false);
    commit();
    throw db::Abort();
}

void RecordCard::beforePost(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    const QString owner = ownershipRefusal(list);
    if (!owner.isEmpty()) {
        ui::ShowError(owner);
        refuse(list);
    }
    const int status = ds.field(kStatus).asInt();
    if ((status != core::StatusNew && status != core::StatusActive) || !parentAllowsChanges(list)) refuse(list);
    if (ds.state() == db::DataSetState::Edit) {
        const ServerState now = lockRow(list, ds.field(kId).asInt64());
        if ((now.status != core::StatusNew && now.status != core::StatusActive) || now.identify == 3) refuse(list);
    }
    // The statement moves IDENTIFY on the server; the list shows it at once.
    if (ds.field(kIdentify).asInt() == 1) ds.field(kIdentify).setValue(2);
}

// ---- the four actions ---------------------------------------------------------------------

void RecordCard::insertRow(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    core::CurLogData().RecordID = 0;
    if (!parentAllowsChanges(list) || !ownershipRefusal(list).isEmpty()) {
        const QString owner = ownershipRefusal(list);
        if (!owner.isEmpty()) ui::ShowError(owner);
        throw Refused();
    }
    try {
        ds.insert();
    } catch (const db::Abort&) {
        throw Refused();
    }
    core::CurLogData().RecordID = ds.field(kId).asDouble();
    core::LogAction({core::LogSender::Kind::InsertAction, &ds}, windowTitle(), {}, core::CurLogData().RecordID);
}

void RecordCard::editRow(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    core::CurLogData().RecordID = 0;
    try {
        ds.edit();
    } catch (const db::Abort&) {
        throw Refused();
    }
    core::CurLogData().RecordID = ds.field(kId).asDouble();
    core::LogAction({core::LogSender::Kind::EditAction, &ds}, windowTitle(), {}, core::CurLogData().RecordID);
}

void RecordCard::postRow(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    core::CurLogData().RecordID = 0;
    list.source().updateRecord();
    try {
        ds.post();
    } catch (const db::Abort&) {
        throw Refused();
    }
    core::CurLogData().RecordID = ds.field(kId).asDouble();
    core::LogAction({core::LogSender::Kind::SaveAction, &ds}, windowTitle(), {}, core::CurLogData().RecordID);
    commit();
}

void RecordCard::deleteRow(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    const CardListSpec& spec = list.spec();
    if (ds.isEmpty()) throw db::DbError(QStringLiteral("%1: нет записи для удаления").arg(ds.name()));
    if (ds.editing()) ds.cancel();
    core::CurLogData().RecordID = ds.field(kId).asDouble();
    const qint64 id = ds.field(kId).asInt64();
    struct Always {
        RecordCard* card;
        CardList* list;
        ~Always()
        {
            list->showMarker(false);
            card->commit();
        }
    } always{this, &list};

    const QString owner = ownershipRefusal(list);
    if (!owner.isEmpty()) {
        ui::ShowError(owner);
        throw db::Abort();
    }
    if (!ui::Confirm(QStringLiteral("Удалить запись?"))) throw db::Abort();
    // Every way of deleting needs the delete right, not only the physical one.
    if (ds.deleteSql().isEmpty()) throw db::DbError(QStringLiteral("%1: не задан оператор delete").arg(ds.name()));
    const ServerState now = lockRow(list, id);
    if (now.status < core::StatusNew || now.status > core::StatusConfirmed || now.identify == 3) throw Refused();
    if (!parentAllowsChanges(list)) throw Refused();

    const bool main = &list == &mainList();
    if (now.status == core::StatusConfirmed) {
        core::changeStatus(s().transaction(), spec.statusProcedure, spec.statusResult, static_cast<double>(id),
                           core::StatusArchived, 1);
        commit();
        if (main) reloadAll();
        else loadList(list, list.parent() ? list.parent()->dataSet().field(kId).asDouble() : 0);
        throw db::Abort();
    }
    if (now.identify == 0) {
        ds.deleteRecord();
        core::LogAction({core::LogSender::Kind::DeleteAction, &ds}, windowTitle(), {}, core::CurLogData().RecordID);
        return;
    }
    // A synchronised row stays, marked 3, so the synchronisation deletes it on the other side.
    bool live = false;
    for (const Dependant& d : spec.dependants) {
        db::Query q(s().transaction(), QStringLiteral("select first 1 1 from %1 where %2 = :ID and IDENTIFY <> 3")
                                           .arg(d.table, d.keyColumn));
        q.setParam(kId, id);
        q.execute();
        live = live || !q.eof();
    }
    db::Query mark(s().transaction(),
                   QStringLiteral("update %1 set IDENTIFY = 3 where ID = :ID and IDENTIFY in (1, 2)").arg(spec.table));
    mark.setParam(kId, id);
    mark.execute();
    if (mark.rowsAffected() != 1) throw Refused();
    commit();
    if (main) reloadAll();
    else loadList(list, list.parent() ? list.parent()->dataSet().field(kId).asDouble() : 0);
    // Without dependants to look for, or with live ones, the mark stands for a delete and is logged
    // as one; a list whose dependants are all gone marks silently.
    if (!spec.dependants.empty() && !live) throw db::Abort();
    core::LogAction({core::LogSender::Kind::DeleteAction, &ds}, windowTitle(), {}, core::CurLogData().RecordID);
}

// ---- save prompt, close, show all, entry --------------------------------------------------

bool RecordCard::saveQuery(const db::DataSet* except)
{
    std::vector<CardList*> pending;
    for (const auto& l : lists_)
        if (&l->dataSet() != except && l->dataSet().editing()) pending.push_back(l.get());
    if (pending.empty()) return true;
    switch (ui::ConfirmYesNoCancel(kSaveQuestion)) {
    case ui::Answer::Cancel:
        commit();
        return false;
    case ui::Answer::No:
        for (CardList* l : pending) l->dataSet().cancel();
        break;
    case ui::Answer::Yes:
        for (CardList* l : pending) {
            try {
                l->source().updateRecord();
                l->dataSet().post();
            } catch (...) {
                // The typed row stays in edit for the user to correct or drop; the operation stops.
                ui::ShowError(kSaveFailed);
                return false;
            }
        }
        break;
    }
    commit();
    return true;
}

bool RecordCard::closeQueryImpl()
{
    bool ok = saveQuery(nullptr);
    if (ok) {
        for (const auto& l : lists_) l->showMarker(false);
        commit();
    }
    return ok;
}

void RecordCard::showAll()
{
    db::DataSet& ds = mainList().dataSet();
    const QVariant remembered = ds.active() && !ds.isEmpty() ? ds.field(kId).value() : QVariant();
    if (!saveQuery(&panel_->findDataSet())) return;
    reloadAll();
    if (remembered.isValid()) ds.locate(kId, remembered);
}

void RecordCard::closeAll()
{
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it) (*it)->dataSet().close();
    dstStatus_->close();
    panel_->reset();
}

bool RecordCard::run(double& id, bool showOK)
{
    if (isVisible()) return false;
    dstStatus_->close();
    dstStatus_->open();
    bOK->setVisible(showOK);
    bAll->setEnabled(id > 0);
    if (!loadList(mainList(), id > 0 ? id : 0)) {
        closeAll();
        return false;
    }
    beforeShow();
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

} // namespace land::forms
