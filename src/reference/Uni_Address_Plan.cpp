/*
 * Shows the address plan as five linked lists, region down to house, each holding the children of
 * the row current above it. A scroll runs follow, which opens or closes the next level through
 * openList, and that calls follow again, so one move cascades downwards. To reach a given row,
 * addressPathOf finds its ancestors, and target_ carries them to openList, which locates one per
 * level. The quiet_ counter silences the scroll hooks while the form moves lists itself. Row
 * changes go through methods that also log them, and unsaved edits are offered for saving before a
 * scroll, search, post or close drops them.
 */
#include "Uni_Address_Plan.h"

#include "Uni_Find_Address_Plan.h"
#include "core/Session.h"
#include "core/Uni_IN_LOG.h"
#include "forms/GatedOpen.h"
#include "forms/SavePrompt.h"
#include "forms/UnsavedRow.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace land::reference {
namespace {

// The single instance behind the free functions at the end, created on first use or by
// createAddressPlanForm.
TfAddress_Plan* g_form = nullptr;

const QString kTable = QStringLiteral("T_ADDRESS_PLAN");
const QString kId = QStringLiteral("ID");
const QString kCaption = QStringLiteral("Адресный план");

// The columns carry the alias a, so each select built from them has to name the table a. Both
// halves of a union share this text, which keeps their columns in step.
constexpr const char* kColumns = "a.ID, a.LEVEL, a.PARENT_ID, a.NAME, a.CODE, a.ADDRESS_TYPE, a.OKATO, a.POST_INDEX";

QString listSelect(int level)
{
    const QString columns = QString::fromLatin1(kColumns);
    const QString from = QStringLiteral("select %1 from T_ADDRESS_PLAN a where a.LEVEL = %2 and ").arg(columns).arg(level);
    switch (level) {
    case LevelRegion: return from + QStringLiteral("a.PARENT_ID is null");
    case LevelRaion: return from + QStringLiteral("a.PARENT_ID = :pRegion");
    case LevelSettle:
        return from + QStringLiteral("a.PARENT_ID = :pRaion union ") + from + QStringLiteral("a.PARENT_ID = :pRegion");
    case LevelStreet: {
        // The self-join adds the parent's name, which tells apart streets of the settlement and
        // streets directly under the region. The left join keeps a street even if no parent row
        // matches. The literal 4 has to stay equal to LevelStreet.
        const QString street = QStringLiteral("select %1, p.NAME as PARENT_NAME from T_ADDRESS_PLAN a "
                                              "left join T_ADDRESS_PLAN p on p.ID = a.PARENT_ID where a.LEVEL = 4 and ")
                                   .arg(columns);
        return street + QStringLiteral("a.PARENT_ID = :pSettle union ") + street + QStringLiteral("a.PARENT_ID = :pRegion");
    }
    default: return from + QStringLiteral("a.PARENT_ID = :pStreet");
    }
}

// PARENT_NAME of the street list is missing from both statements because it is joined from another
// row and is not a column to write.
const QString kInsertSql = QStringLiteral(
    "insert into T_ADDRESS_PLAN (ID, LEVEL, PARENT_ID, NAME, CODE, ADDRESS_TYPE, OKATO, POST_INDEX) "
    "values (:ID, :LEVEL, :PARENT_ID, :NAME, :CODE, :ADDRESS_TYPE, :OKATO, :POST_INDEX)");
const QString kModifySql = QStringLiteral(
    "update T_ADDRESS_PLAN set LEVEL = :LEVEL, PARENT_ID = :PARENT_ID, NAME = :NAME, CODE = :CODE, "
    "ADDRESS_TYPE = :ADDRESS_TYPE, OKATO = :OKATO, POST_INDEX = :POST_INDEX where ID = :OLD_ID");

// These arrays are indexed by level, which starts at 1, so slot 0 is an empty filler.
const char* const kDataSetNames[6] = {"", "dstRegion", "dstRaion", "dstSettle", "dstStreet", "dstHouse"};
const char* const kGroupTitles[6] = {"", "Регион", "Район ", "Населенный пункт", "Улица", "Дом"};
const char* const kGridNames[6] = {"", "grRegion", "grRaion", "grSettle", "grStreet", "grHouse"};

// The form's own moves of a list: its hooks leave them to the form.
struct Quiet {
    // A counter rather than a flag lets guards nest. While resolvePendingEdits holds one, a save
    // can reach openList, which takes another: the count goes 1, 2 and back to 1, and the hooks
    // stay silent until the outer guard ends.
    explicit Quiet(int& counter) : c(counter) { ++c; }
    ~Quiet() { --c; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    int& c;
};

// A parent of 0 stands for a null PARENT_ID, so a row at the top can be told from one that was not
// found only by the found flag.
struct PlanRow {
    bool found = false;
    int level = 0;
    qint64 parent = 0;
};

// Reads one row's place in the tree. An id of 0 means "no row" and is answered without a query.
PlanRow readRow(qint64 id)
{
    PlanRow row;
    if (id == 0) return row;
    db::Query q(core::session().transaction(), QStringLiteral("select LEVEL, PARENT_ID from T_ADDRESS_PLAN where ID = :ID"));
    q.setParam(kId, id);
    q.execute();
    if (q.eof()) return row;
    row.found = true;
    row.level = q.value(0).toInt();
    row.parent = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
    return row;
}

// Tells a district from a region when walking upwards: a district has a parent, a region has none.
bool hasParent(qint64 id)
{
    const PlanRow r = readRow(id);
    return r.found && r.parent != 0;
}

// The settlement, district and region above a street whose parent is `parent`.
void classifyStreetParent(qint64 parent, AddressPath& path)
{
    // Works out the levels by counting steps to the top. With settlement 30 under district 20
    // under region 10, parent 30 gives settlement 30, district 20, region 10. With 30 directly
    // under 10, the district stays 0. A street whose parent is region 10 itself fills only the
    // region.
    const PlanRow p = readRow(parent);
    if (!(p.found && p.parent != 0)) {
        path.ids[LevelRegion] = parent;
        return;
    }
    path.ids[LevelSettle] = parent;
    if (hasParent(p.parent)) {
        path.ids[LevelRaion] = p.parent;
        path.ids[LevelRegion] = readRow(p.parent).parent;
    } else {
        path.ids[LevelRegion] = p.parent;
    }
}

} // namespace

// The match is exact and case-sensitive against the NAME of the region row, so a region stored
// under a longer or differently written name is not recognised.
bool isRegionWithoutDistricts(const QString& regionName)
{
    static const QStringList names = {QStringLiteral("Москва"), QStringLiteral("Санкт-Петербург"),
                                      QStringLiteral("Ленинград"), QStringLiteral("Байконур"), QStringLiteral("Ненецкий")};
    return names.contains(regionName);
}

// Returns the row's level and the ids of its ancestors, indexed by level, with 0 where a level is
// skipped. A missing row or a level outside the plan gives the default path, which locate
// recognises by its level of 0.
AddressPath addressPathOf(qint64 id)
{
    AddressPath path;
    const PlanRow row = readRow(id);
    if (!row.found || row.level < LevelRegion || row.level > LevelHouse) return path;
    path.level = row.level;
    path.ids[static_cast<size_t>(row.level)] = id;
    switch (row.level) {
    case LevelRaion: path.ids[LevelRegion] = row.parent; break;
    case LevelSettle: {
        // The parent's own parent decides: if there is one, the settlement lies in a district,
        // otherwise it lies directly under the region.
        const PlanRow p = readRow(row.parent);
        if (p.found && p.parent != 0) {
            path.ids[LevelRaion] = row.parent;
            path.ids[LevelRegion] = p.parent;
        } else {
            path.ids[LevelRegion] = row.parent;
        }
        break;
    }
    case LevelStreet: classifyStreetParent(row.parent, path); break;
    case LevelHouse: {
        path.ids[LevelStreet] = row.parent;
        // One extra step up reaches the street's parent, after which a house is classified just
        // like a street.
        const PlanRow street = readRow(row.parent);
        if (street.found) classifyStreetParent(street.parent, path);
        break;
    }
    default: break;
    }
    return path;
}

TfAddress_Plan::TfAddress_Plan(ui::HelpProvider* help, QWidget* parent) : ui::ModalForm(parent)
{
    setObjectName(QStringLiteral("fAddress_Plan"));
    setWindowTitle(kCaption);
    // Lists and sources come first, layoutForm then creates the grids, and setUpList binds the two
    // together, so these three steps cannot be reordered.
    for (int level = LevelRegion; level <= LevelHouse; ++level) {
        lists_[static_cast<size_t>(level)] = std::make_unique<db::DataSet>(
            core::session().transaction(), QString::fromLatin1(kDataSetNames[level]));
        sources_[static_cast<size_t>(level)] = new ui::DataSource(lists_[static_cast<size_t>(level)].get(), this);
    }
    layoutForm();
    for (int level = LevelRegion; level <= LevelHouse; ++level) setUpList(level);
    if (help) setHelp(help, QStringLiteral("Address_Plan"));

    using A = ui::DataSetAction;
    actions_ = new ui::DataSetActions(this);
    // Lookup combo boxes are taken out of the control kinds accepted for insert, edit and delete;
    // the post action keeps its default set.
    const ui::ControlKinds noLookup = ui::DataSetActions::kDefaultKinds & ~ui::ControlKinds(ui::ControlKind::LookupComboBox);
    for (A a : {A::Insert, A::Edit, A::Delete}) actions_->setAccepted(a, noLookup);
    // The form's own methods replace the standard actions, so a shortcut and a navigator button
    // end in the same code, including its logging and the refresh of the lists below.
    actions_->hooks(A::Insert).perform = [this](ui::DataSource& s) { insertRow(levelOf(s)); };
    actions_->hooks(A::Edit).perform = [this](ui::DataSource& s) { editRow(levelOf(s)); };
    actions_->hooks(A::Delete).perform = [this](ui::DataSource& s) { deleteRow(levelOf(s)); };
    actions_->hooks(A::Post).perform = [this](ui::DataSource& s) { postRow(levelOf(s)); };
    for (A a : {A::Insert, A::Edit, A::Delete, A::Post}) {
        actions_->hooks(a).failed = [this, a](ui::DataSource& s, const QString& error) {
            logFailure(a, s, error);
            return true;
        };
    }

    // The navigator's writing buttons are the four actions on its list.
    DBNavigator->setConfirmDelete(false);
    // For the four writing buttons the work is done here and false keeps the navigator from doing
    // it again. True leaves the other buttons, and any button on an inactive list, to the
    // navigator itself.
    DBNavigator->beforeAction = [this](ui::NavButton b) {
        ui::DataSource* s = DBNavigator->dataSource();
        if (!s || !s->active()) return true;
        switch (b) {
        case ui::NavButton::Insert: runAction(A::Insert, *s); return false;
        case ui::NavButton::Edit: runAction(A::Edit, *s); return false;
        case ui::NavButton::Delete: runAction(A::Delete, *s); return false;
        case ui::NavButton::Post: runAction(A::Post, *s); return false;
        default: return true;
        }
    };
    DBNavigator->bind(sources_[LevelRegion]);

    connect(bFind, &QPushButton::clicked, this, [this] { ui::guarded([this] { bFindClick(); }); });
    connect(bOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    closeQuery = [this](int) { return FormCloseQuery(); };
    // Ctrl+F works wherever the focus is in the form, and true marks the key as used.
    keyPreview = [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_F && e->modifiers() == Qt::ControlModifier) {
            bFindClick();
            return true;
        }
        return false;
    };
}

TfAddress_Plan::~TfAddress_Plan() = default;

void TfAddress_Plan::layoutForm()
{
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    DBNavigator = new ui::DbNavigator(this, ui::kAllButtons & ~ui::NavButtons(ui::NavButton::Refresh));
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
    top->addWidget(DBNavigator);
    bFind = new QPushButton(QStringLiteral("Поиск по адресному плану"), this);
    bFind->setObjectName(QStringLiteral("bFind"));
    bFind->setAutoDefault(false);
    top->addWidget(bFind);
    top->addStretch();
    main->addLayout(top);

    std::array<QGroupBox*, 6> boxes{};
    // The named members set after this loop point to the same widgets as the level-indexed arrays;
    // the loops in this class use the arrays.
    for (int level = LevelRegion; level <= LevelHouse; ++level) {
        const auto i = static_cast<size_t>(level);
        boxes[i] = new QGroupBox(QString::fromUtf8(kGroupTitles[level]), this);
        auto* box = new QVBoxLayout(boxes[i]);
        grids_[i] = new ui::DbGrid(boxes[i]);
        grids_[i]->setObjectName(QString::fromLatin1(kGridNames[level]));
        box->addWidget(grids_[i]);
    }
    gbRegion = boxes[LevelRegion];
    gbRaion = boxes[LevelRaion];
    gbSettle = boxes[LevelSettle];
    gbStreet = boxes[LevelStreet];
    gbHouse = boxes[LevelHouse];
    grRegion = grids_[LevelRegion];
    grRaion = grids_[LevelRaion];
    grSettle = grids_[LevelSettle];
    grStreet = grids_[LevelStreet];
    grHouse = grids_[LevelHouse];
    auto* upper = new QHBoxLayout;
    upper->addWidget(gbRegion);
    upper->addWidget(gbRaion);
    auto* middle = new QHBoxLayout;
    middle->addWidget(gbSettle);
    middle->addWidget(gbStreet);
    main->addLayout(upper, 1);
    main->addLayout(middle, 1);
    main->addWidget(gbHouse, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setAutoDefault(false);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    main->addLayout(buttons);
    resize(900, 680);
}

void TfAddress_Plan::setUpList(int level)
{
    db::DataSet& ds = list(level);
    ds.setSelectSql(listSelect(level));
    // Only moves that are not the form's own make the lists below follow. Without the check,
    // opening and locating in openList would cascade once for the first row and again for the
    // wanted one.
    ds.events.afterScroll = [this, level](db::DataSet&) {
        if (quiet_ == 0) follow(level);
    };
    // Cancelling a new row makes an older row current again, so the lists below have to be filled
    // for that row.
    ds.events.afterCancel = [this, level](db::DataSet&) {
        if (quiet_ == 0) follow(level);
    };
    // Moving here reopens the lists below: what is typed there is offered for saving first.
    ds.events.beforeScroll = [this, level](db::DataSet&) {
        // The check starts one level lower because only those lists are about to be replaced. A
        // refused or failed save throws Abort, which stops the move and leaves the edit in place.
        if (quiet_ == 0 && !resolvePendingEdits(level + 1)) throw db::Abort();
    };
    ds.events.onNewRecord = [this, level](db::DataSet& d) {
        qint64 parentId = 0;
        switch (level) {
        case LevelRegion: break;
        case LevelRaion: parentId = currentId(LevelRegion); break;
        // Without a district (or a settlement) the new row hangs directly under the region,
        // as the regions without districts keep theirs; never under a row that does not exist.
        case LevelSettle: parentId = currentId(LevelRaion) != 0 ? currentId(LevelRaion) : currentId(LevelRegion); break;
        case LevelStreet: parentId = currentId(LevelSettle) != 0 ? currentId(LevelSettle) : currentId(LevelRegion); break;
        default: parentId = currentId(LevelStreet); break;
        }
        // The refusal comes before the generator is called, so a row with no possible parent uses
        // up no ID.
        if (level != LevelRegion && parentId == 0)
            throw db::DbError(QStringLiteral("Нет строки адресного плана, к которой отнести новую запись"));
        d.field(kId).setValue(db::generatorValue(*d.transaction(), QStringLiteral("G_ADDRESS_PLAN")));
        d.field(QStringLiteral("LEVEL")).setValue(level);
        // A region keeps PARENT_ID unset, which is what the region select's "is null" looks for.
        if (parentId != 0) d.field(QStringLiteral("PARENT_ID")).setValue(parentId);
    };

    std::vector<ui::GridColumn> columns;
    auto add = [&columns](const char* field, const char* title, int width, bool readOnly = false) {
        ui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.readOnly = readOnly;
        columns.push_back(std::move(c));
    };
    add("NAME", "Наименование", 180);
    add("CODE", "Код", 100);
    add("ADDRESS_TYPE", "Тип адреса", 70);
    add("OKATO", "Код OKATO", 90);
    add("POST_INDEX", "Почтовый индекс", 100);
    // Only the street select delivers PARENT_NAME, and the column is read-only because no
    // statement writes it.
    if (level == LevelStreet) add("PARENT_NAME", "Город", 150, true);
    ui::DbGrid* g = grid(level);
    g->bind(&source(level));
    g->setColumns(std::move(columns));
    // The filter lets eventFilter see when a grid gets the focus and so which list the user is
    // working in.
    g->installEventFilter(this);
}

db::DataSet& TfAddress_Plan::list(int level) { return *lists_[static_cast<size_t>(level)]; }

ui::DataSource& TfAddress_Plan::source(int level) { return *sources_[static_cast<size_t>(level)]; }

// Finds the level by comparing addresses. A source from elsewhere throws instead of falling back
// to some level, so an action cannot write to the wrong list.
int TfAddress_Plan::levelOf(const ui::DataSource& s) const
{
    for (int level = LevelRegion; level <= LevelHouse; ++level)
        if (sources_[static_cast<size_t>(level)] == &s) return level;
    throw db::DbError(QStringLiteral("Список не принадлежит адресному плану"));
}

int TfAddress_Plan::levelOf(const db::DataSet& l) const
{
    for (int level = LevelRegion; level <= LevelHouse; ++level)
        if (lists_[static_cast<size_t>(level)].get() == &l) return level;
    throw db::DbError(QStringLiteral("Список не принадлежит адресному плану"));
}

// Returns 0 for a closed or empty list and also for a row being inserted: that row already has an
// ID, but nothing can hang under it until it is saved. A row being edited still counts.
qint64 TfAddress_Plan::currentId(int level)
{
    db::DataSet& ds = list(level);
    if (!ds.active() || ds.isEmpty() || ds.state() == db::DataSetState::Insert) return 0;
    return ds.field(kId).asInt64();
}

// These three move together so that the buttons, the shortcuts and the ID returned on OK refer to
// the same list.
void TfAddress_Plan::enterGrid(int level)
{
    lastEntered_ = level;
    DBNavigator->bind(&source(level));
    actions_->setTarget(&source(level));
}

// Reopens one level for the rows current above it, then lets follow deal with the next. The levels
// must therefore be opened from the top down.
void TfAddress_Plan::openList(int level)
{
    db::DataSet& ds = list(level);
    bool readable = false;
    {
        // The guard covers only this inner block. It has to end before the explicit follow below,
        // which then runs once, for the final row.
        Quiet q(quiet_);
        // Address-plan rows are never deleted: no delete statement.
        readable = forms::openByRights(ds, {{kTable}, kTable, kInsertSql, kModifySql, {}}, {}, [this, level](db::DataSet& d) {
            // A level above without a current row binds 0, so that half of a union contributes no
            // rows while the region half can still deliver some.
            switch (level) {
            case LevelRaion: d.setParam(QStringLiteral("pRegion"), currentId(LevelRegion)); break;
            case LevelSettle:
                d.setParam(QStringLiteral("pRaion"), currentId(LevelRaion));
                d.setParam(QStringLiteral("pRegion"), currentId(LevelRegion));
                break;
            case LevelStreet:
                d.setParam(QStringLiteral("pSettle"), currentId(LevelSettle));
                d.setParam(QStringLiteral("pRegion"), currentId(LevelRegion));
                break;
            case LevelHouse: d.setParam(QStringLiteral("pStreet"), currentId(LevelStreet)); break;
            default: break;
            }
        });
        // The wanted id is 0 when no target is set or the target's path skips this level; the list
        // then stays where it opened.
        const qint64 wanted = target_.ids[static_cast<size_t>(level)];
        if (readable && wanted != 0) ds.locate(kId, wanted);
    }
    // When the role may not read the table, the lower lists are closed so they do not keep rows of
    // an earlier parent.
    if (!readable) {
        closeBelow(level);
        return;
    }
    follow(level);
}

// Decides whether the next level has anything to show. Houses are the last level, which ends the
// recursion between follow and openList.
void TfAddress_Plan::follow(int level)
{
    if (level >= LevelHouse) return;
    db::DataSet& ds = list(level);
    const bool hasRow = currentId(level) != 0;
    // The regions without districts keep their settlements and streets directly: their
    // lists open even when the district (or settlement) list above is empty.
    const bool direct = ds.active() && (level == LevelRaion || level == LevelSettle) && dstRegion().active()
        && !dstRegion().isEmpty() && isRegionWithoutDistricts(dstRegion().field(QStringLiteral("NAME")).asString());
    // Keeps the cascade going across a skipped level. For settlement 30 directly under region 10,
    // an empty district list has no current row, yet the target level 3 is above 2, so the
    // settlements are opened and 30 can be located.
    const bool towardsTarget = target_.level > level && ds.active();
    if (hasRow || direct || towardsTarget) openList(level + 1);
    else closeBelow(level);
}

// Closing is the form's own move, so the hooks are silenced. Passing 0, as closeAll does, closes
// the lists from the regions down.
void TfAddress_Plan::closeBelow(int level)
{
    Quiet q(quiet_);
    for (int l = level + 1; l <= LevelHouse; ++l) list(l).close();
}

void TfAddress_Plan::closeAll() { closeBelow(0); }

void TfAddress_Plan::positionOn(qint64 id)
{
    // The path must be in target_ before the lists open, because openList reads it level by level.
    // The guard object clears it on leaving, also after an exception, so later moves by the user
    // are not pulled towards an old target.
    target_ = addressPathOf(id);
    struct Reset {
        AddressPath& t;
        ~Reset() { t = AddressPath{}; }
    } reset{target_};
    OpenAddressRegions();
}

bool TfAddress_Plan::showPlan(double& ID, bool showOK)
{
    // A form already on the screen is not run a second time; the caller gets false and its ID
    // stays unchanged.
    if (isVisible()) return false;
    bOK->setVisible(showOK);
    int result = QDialog::Rejected;
    try {
        const qint64 id = std::llround(ID);
        if (id != 0) positionOn(id);
        else OpenAddressRegions();
        DBNavigator->bind(&source(lastEntered_ != 0 ? lastEntered_ : static_cast<int>(LevelRegion)));
        result = exec();
    } catch (...) {
        closeAll();
        throw;
    }
    // ID is written only on OK and only if a grid was entered; otherwise the caller keeps the
    // value it passed in, although the result is still true. An entered list without rows gives
    // -1. This has to happen before closeAll.
    if (result == QDialog::Accepted && lastEntered_ != 0) {
        db::DataSet& ds = list(lastEntered_);
        ID = ds.active() && !ds.isEmpty() ? ds.field(kId).asDouble() : -1;
    }
    closeAll();
    return result == QDialog::Accepted;
}

bool TfAddress_Plan::eventFilter(QObject* watched, QEvent* event)
{
    // Only the user's choice of a grid enters its list: not the focus that showing the form
    // or coming back to its window puts there.
    if (event->type() == QEvent::FocusIn) {
        // The focus reason separates a click or Tab from the focus Qt restores when the window is
        // activated. For the latter, a grid other than the last entered one passes the focus to
        // the search button; in an active window this waits for the next turn of the event loop,
        // so it does not interfere with the focus change in progress.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        for (int level = LevelRegion; level <= LevelHouse; ++level) {
            if (watched != grid(level)) continue;
            if (reason != Qt::ActiveWindowFocusReason && isActiveWindow()) {
                enterGrid(level);
            } else if (level != lastEntered_) {
                // A grid focused that way would never be entered by a click on it: the focus
                // waits on the search button instead.
                if (!isActiveWindow()) bFind->setFocus();
                else QTimer::singleShot(0, bFind, [b = bFind] { b->setFocus(); });
            }
        }
    }
    return ui::ModalForm::eventFilter(watched, event);
}

void TfAddress_Plan::locate(double& ID)
{
    if (!isVisible()) return;
    const qint64 id = std::llround(ID);
    // The level is worked out separately because positionOn clears target_ before it returns. For
    // an unknown id the level is 0: the lists are reopened, but no grid is entered.
    const int level = addressPathOf(id).level;
    positionOn(id);
    if (level == 0) return;
    grid(level)->setFocus();
    // Entered explicitly, because eventFilter ignores a focus change while another window, such as
    // the search, is active.
    enterGrid(level);
}

void TfAddress_Plan::bFindClick()
{
    // The search repositions every list: nothing typed may be lost by it.
    if (!resolvePendingEdits(LevelRegion)) return;
    fFindAddressPlan().showSearch();
}

// ---- the four actions -----------------------------------------------------------------------

namespace {

// Unlike currentId, this also reports the ID of a row still being inserted, which the log needs. A
// null ID gives 0.
double rowId(db::DataSet& ds)
{
    if (!ds.active() || ds.isEmpty()) return 0;
    const QVariant v = ds.field(kId).value();
    return v.isNull() ? 0 : v.toDouble();
}

// Post leaves the switch and takes the save kind at the end, so the function returns a value on
// every path.
core::LogSender::Kind logKind(ui::DataSetAction a)
{
    switch (a) {
    case ui::DataSetAction::Insert: return core::LogSender::Kind::InsertAction;
    case ui::DataSetAction::Edit: return core::LogSender::Kind::EditAction;
    case ui::DataSetAction::Delete: return core::LogSender::Kind::DeleteAction;
    case ui::DataSetAction::Post: break;
    }
    return core::LogSender::Kind::SaveAction;
}

} // namespace

void TfAddress_Plan::insertRow(int level)
{
    db::DataSet& ds = list(level);
    // Cleared first, so that an insert failing before it has an ID is logged with 0 and not with
    // the previous row's number.
    core::CurLogData().RecordID = 0;
    // Without the right the statement is not there: the row is refused before it is begun.
    if (ds.insertSql().isEmpty()) throw db::DbError(QStringLiteral("%1: не задан оператор insert").arg(ds.name()));
    ds.insert();
    // The ID exists as soon as insert returns, since the list's onNewRecord hook has assigned it.
    core::CurLogData().RecordID = rowId(ds);
    core::LogAction({core::LogSender::Kind::InsertAction, &ds}, windowTitle(), {}, core::CurLogData().RecordID);
    ds.transaction()->commitRetaining();
}

void TfAddress_Plan::editRow(int level)
{
    db::DataSet& ds = list(level);
    // Set before the rights check, so a refusal is logged against the row the user tried to
    // change.
    core::CurLogData().RecordID = rowId(ds);
    if (ds.modifySql().isEmpty()) throw db::DbError(QStringLiteral("%1: не задан оператор update").arg(ds.name()));
    ds.edit();
    core::LogAction({core::LogSender::Kind::EditAction, &ds}, windowTitle(), {}, core::CurLogData().RecordID);
}

void TfAddress_Plan::postRow(int level)
{
    db::DataSet& ds = list(level);
    core::CurLogData().RecordID = rowId(ds);
    source(level).updateRecord();
    // Without a pending edit there is nothing to save: no log entry is written and the lists are
    // not reopened.
    if (!ds.editing()) return;
    // The save reopens the lists below: what is typed there is offered for saving first.
    if (!resolvePendingEdits(level + 1)) throw db::Abort();
    ds.post();
    // The ID is taken before openList replaces the rows it is read from.
    const double saved = rowId(ds);
    core::LogAction({core::LogSender::Kind::SaveAction, &ds}, windowTitle(), {}, saved);
    // The list again for the rows above, on the saved row, and the lists below it.
    target_ = AddressPath{};
    // Only this level's id is set and the target's level stays unset. The list returns to the
    // saved row, while the lists below open on their own first rows and are not forced open by
    // follow.
    target_.ids[static_cast<size_t>(level)] = std::llround(saved);
    struct Reset {
        AddressPath& t;
        ~Reset() { t = AddressPath{}; }
    } reset{target_};
    openList(level);
    ds.transaction()->commitRetaining();
}

void TfAddress_Plan::deleteRow(int level)
{
    db::DataSet& ds = list(level);
    core::CurLogData().RecordID = rowId(ds);
    // A new row was never written: it is only dropped, and the lists below follow the row
    // current again.
    if (forms::dropUnsavedRow(ds)) throw db::Abort();
    // A refusal also ends in Abort, which runAction swallows, so a declined delete is neither
    // logged nor shown as an error.
    if (!ui::Confirm(QStringLiteral("Удалить запись?"))) throw db::Abort();
    // No delete statement is ever installed: the dataset refuses, and the refusal is logged.
    ds.deleteRecord();
    core::LogAction({core::LogSender::Kind::DeleteAction, &ds}, windowTitle(), {}, core::CurLogData().RecordID);
}

// Uses the record number the row methods stored at their start, because after a failure the list
// may no longer stand on that row.
void TfAddress_Plan::logFailure(ui::DataSetAction a, ui::DataSource& s, const QString& error)
{
    db::DataSet* ds = s.dataSet();
    core::LogAction({logKind(a), ds}, windowTitle(), error, core::CurLogData().RecordID);
}

// Entry point for the navigator's buttons, which do not pass through the action hooks, so failures
// are caught, logged and shown here. Abort means the matter is already settled and stays silent.
void TfAddress_Plan::runAction(ui::DataSetAction a, ui::DataSource& s)
{
    try {
        switch (a) {
        case ui::DataSetAction::Insert: insertRow(levelOf(s)); break;
        case ui::DataSetAction::Edit: editRow(levelOf(s)); break;
        case ui::DataSetAction::Delete: deleteRow(levelOf(s)); break;
        case ui::DataSetAction::Post: postRow(levelOf(s)); break;
        }
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        // A database error is logged with its own text; other exceptions give only what().
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        logFailure(a, s, dbError ? dbError->text() : QString::fromUtf8(e.what()));
        ui::ShowError(ui::DataSetActions::failureText(a));
    }
}

// False means the user cancelled or a save failed, and callers then give up what they were about
// to do. Each save runs postRow, which calls this method again for the levels below; those have
// been saved by then, so the inner call finds nothing more to ask.
bool TfAddress_Plan::resolvePendingEdits(int fromLevel)
{
    // One question for every list at and below the level. Saving a list reopens the lists
    // below it, which would drop their edits: the lowest level is saved first.
    forms::SavePrompt prompt;
    // The lower bound is clamped to the region level. Called for the level below houses, the loop
    // adds no list at all.
    for (int level = LevelHouse; level >= std::max(fromLevel, static_cast<int>(LevelRegion)); --level)
        prompt.add(list(level), &source(level), [this, level] { postRow(level); });
    prompt.saveFailed = [this](db::DataSet& ds, const std::exception& e) {
        if (dynamic_cast<const db::Abort*>(&e)) return; // said already
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        // The error is logged and shown here because a save started from the prompt does not pass
        // through runAction.
        logFailure(ui::DataSetAction::Post, source(levelOf(ds)), dbError ? dbError->text() : QString::fromUtf8(e.what()));
        ui::ShowError(ui::DataSetActions::failureText(ui::DataSetAction::Post));
    };
    // The form follows what the answer does to its lists on its own.
    Quiet q(quiet_);
    return prompt.ask();
}

bool TfAddress_Plan::FormCloseQuery()
{
    // What is typed is offered for saving rather than dropped with the lists.
    if (!resolvePendingEdits(LevelRegion)) return false;
    // The commit follows whichever button closed the form, so rows saved earlier stay saved after
    // Cancel.
    core::session().transaction().commitRetaining();
    return true;
}

TfAddress_Plan& fAddress_Plan()
{
    if (!g_form) g_form = new TfAddress_Plan;
    return *g_form;
}

void createAddressPlanForm(ui::HelpProvider& help)
{
    // Help is attached only when the form is created here. If fAddress_Plan was called earlier,
    // the existing form is kept without it, so this call has to come first.
    if (!g_form) g_form = new TfAddress_Plan(&help);
}

bool ShowAddressPlan(double& ID, bool ShowOK)
{
    return fAddress_Plan().showPlan(ID, ShowOK);
}

void LocateAddressPlan(double& ID)
{
    fAddress_Plan().locate(ID);
}

} // namespace land::reference
