/*
 * Opens a context menu on one of a card's lists and carries out the chosen item on that list's
 * current row. A list is registered first; a right click then leads through the card's guard and
 * the row's status to the enabled items, and the list's index is kept for the item clicked later.
 * Confirm and archive share one path that asks, changes, commits and reopens, while request and
 * history only pass the row's identifiers on. Menu clicks go through a wrapper that turns
 * exceptions into messages; direct calls to the actions let them through.
 */
#include "StatusMenu.h"

#include "Session.h"
#include "Uni_History.h"
#include "Uni_Message.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Messages.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <optional>
#include <stdexcept>

namespace land::core {

namespace {

const QString kId = QStringLiteral("ID");

// The field's value, or null when the list has no such field.
QVariant valueOf(db::DataSet& ds, const QString& field)
{
    const std::optional<db::Field> f = ds.findField(field);
    return f ? f->value() : QVariant();
}

} // namespace

// Items appear in the order they are added, so the fourth stays null until the separator is in
// place.
StatusMenu::StatusMenu(QWidget* parent)
    : QMenu(parent),
      itStatus1(addAction(QStringLiteral("Статус \"Подтвержденный\""))),
      itStatus2(addAction(QStringLiteral("Статус \"Архивный\""))),
      itStatus3(addAction(QStringLiteral("Запрос на изменение статуса"))),
      itStatus4(nullptr)
{
    setObjectName(QStringLiteral("PopupMenuStatus"));
    addSeparator();
    itStatus4 = addAction(QStringLiteral("История записи"));
    itStatus1->setObjectName(QStringLiteral("itStatus1"));
    itStatus2->setObjectName(QStringLiteral("itStatus2"));
    itStatus3->setObjectName(QStringLiteral("itStatus3"));
    itStatus4->setObjectName(QStringLiteral("itStatus4"));
    connect(itStatus1, &QAction::triggered, this, [this] { run(&StatusMenu::confirmRow); });
    connect(itStatus2, &QAction::triggered, this, [this] { run(&StatusMenu::archiveRow); });
    connect(itStatus3, &QAction::triggered, this, [this] { run(&StatusMenu::requestRow); });
    connect(itStatus4, &QAction::triggered, this, [this] { run(&StatusMenu::historyRow); });
}

void StatusMenu::addList(StatusList list)
{
    if (!list.dataSet) throw std::invalid_argument("StatusMenu::addList: no dataset");
    // A dataset added again replaces its entry in place, so the index kept in current_ still
    // points at the same list.
    for (StatusList& l : lists_)
        if (l.dataSet == list.dataSet) {
            l = std::move(list);
            return;
        }
    lists_.push_back(std::move(list));
}

// The pointer leads into the vector: a later addList that grows it can leave the pointer dangling.
const StatusList* StatusMenu::list(const db::DataSet* dataSet) const
{
    for (const StatusList& l : lists_)
        if (l.dataSet == dataSet) return &l;
    return nullptr;
}

StatusMenuState StatusMenu::state() const
{
    return {itStatus1->isEnabled(), itStatus2->isEnabled(), itStatus3->isEnabled(), itStatus4->isEnabled()};
}

bool StatusMenu::prepare(db::DataSet& dataSet)
{
    int index = -1;
    for (size_t i = 0; i < lists_.size(); ++i)
        if (lists_[i].dataSet == &dataSet) index = static_cast<int>(i);
    if (index < 0) throw std::invalid_argument("StatusMenu: the list was not added");
    try {
        if (beforePopup && !beforePopup(dataSet)) return false;
    } catch (const db::Abort&) {
        return false;
    }
    // Checked after the guard, because its save prompt may close or empty the list. On every
    // refusal current_ keeps its former value.
    if (!dataSet.active() || dataSet.isEmpty()) return false;
    current_ = index;

    // A missing STATUS field and a null status both go on as -1.
    const QVariant status = valueOf(dataSet, QStringLiteral("STATUS"));
    const StatusMenuState s =
        statusMenuState(isController(controllerProcedures_), status.isNull() ? -1 : status.toInt(), state());
    itStatus1->setEnabled(s.confirm);
    itStatus2->setEnabled(s.archive);
    itStatus3->setEnabled(s.request);
    itStatus4->setEnabled(true);
    return true;
}

bool StatusMenu::popupFor(db::DataSet& list, const QPoint& globalPos)
{
    if (!prepare(list)) return false;
    popup(globalPos);
    return true;
}

void StatusMenu::attach(QWidget* widget, db::DataSet& list)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    db::DataSet* ds = &list;
    // The dataset is captured as a bare pointer, so it must live as long as both the widget and
    // the menu do.
    connect(widget, &QWidget::customContextMenuRequested, this, [this, widget, ds](const QPoint& pos) {
        // A scroll area reports the position in its viewport.
        auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        const QPoint global = area ? area->viewport()->mapToGlobal(pos) : widget->mapToGlobal(pos);
        ui::guarded([&] { popupFor(*ds, global); });
    });
}

StatusList& StatusMenu::current()
{
    // Reached when an action is called before any prepare has succeeded.
    if (current_ < 0) throw std::logic_error("StatusMenu: no list chosen");
    return lists_[static_cast<size_t>(current_)];
}

void StatusMenu::run(void (StatusMenu::*action)())
{
    // What the server said goes no further than here: the user reads why in the system's words
    // (a row another user holds, a lost connection, the procedure's own refusal).
    try {
        (this->*action)();
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        ui::ShowError(db::userReason(e));
    }
}

void StatusMenu::confirmRow() { changeTo(StatusConfirmed); }
void StatusMenu::archiveRow() { changeTo(StatusArchived); }

void StatusMenu::changeTo(int status)
{
    StatusList& l = current();
    db::DataSet& ds = *l.dataSet;
    // Runs before the question, so a throw here leaves the row untouched and the user unasked.
    if (l.beforeChange) l.beforeChange(ds, status);
    const QString question = status == StatusArchived ? l.archiveQuestion : QString::fromUtf8(kIrreversibleQuestion);
    if (!ui::Confirm(question)) return;
    // Starts only after the user agreed and lasts to the end of the method, so it covers the
    // reopening too.
    std::optional<ui::BusyScope> busy;
    if (busyWhileChanging_) busy.emplace(parentWidget() ? parentWidget()->window() : nullptr);
    // Read before the list is closed, while the current row is still the chosen one.
    const qint64 id = ds.field(kId).asInt64();
    db::Transaction& tx = session().transaction();
    const qint64 result =
        changeStatus(tx, l.statusProcedure, l.outputColumn, static_cast<double>(id), status, 0);
    tx.commitRetaining();
    // A confirmed row is found again by its own ID, an archived one by what the procedure
    // returned: if archiving row 15 returns 16, the list is positioned on 16.
    const qint64 positionOn = status == StatusConfirmed ? id : result;
    if (l.reopen) {
        l.reopen(positionOn);
        return;
    }
    ds.close();
    ds.open();
    ds.locate(kId, positionOn);
}

void StatusMenu::requestRow()
{
    StatusList& l = current();
    const double id = l.dataSet->field(kId).asDouble();
    fileStatusRequest(l.requestTable.isEmpty() ? l.table : l.requestTable, id, l.requestQuestion);
}

void StatusMenu::historyRow()
{
    StatusList& l = current();
    db::DataSet& ds = *l.dataSet;
    const double id = ds.field(kId).asDouble();
    // A plot's lineage is INTERNAL_ID1 together with the plot itself.
    if (l.table.compare(QStringLiteral("T_LAND"), Qt::CaseInsensitive) == 0) {
        ShowHistory(l.table, valueOf(ds, QStringLiteral("INTERNAL_ID1")).toDouble(), id);
        return;
    }
    // A row not yet re-read since its insert may still show its lineage empty: it is its own.
    const QVariant internalId = valueOf(ds, QStringLiteral("INTERNAL_ID"));
    // For example, row 42 with an empty INTERNAL_ID asks for the history of lineage 42.
    ShowHistory(l.table, internalId.isNull() ? id : internalId.toDouble(), 0);
}

} // namespace land::core
