/*
 * Shows a classifier of territorial units one level at a time, in a flat tree beside a grid and a
 * card that share dstOKATO, and returns the unit chosen. Level changes go through showLevel, which
 * opens the children of a parent, moves the tree to a row and sets the button that leads up.
 * levelParent_ and levelName_ describe the level on screen and also supply the parent of new
 * units. A second list, dstOKATOF, holds the search hits between presses of the find button.
 * Reopening a level would lose an edit in progress, so handlers settle it first or do nothing
 * while one is open.
 */
#include "Uni_OKATO.h"

#include "GuideSearch.h"
#include "TreePopupMenu.h"
#include "core/Access.h"
#include "forms/GatedOpen.h"
#include "forms/SavePrompt.h"
#include "forms/UnsavedRow.h"
#include "core/PendingEdits.h"
#include "core/Session.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/DbTree.h"
#include "platform/ui/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace land::reference {
namespace {

TForm_OKato* g_form = nullptr;

const QString kTable = QStringLiteral("T_OKATO");
const QString kId = QStringLiteral("ID");
const QString kParentId = QStringLiteral("PARENT_ID");
const QString kFullName = QStringLiteral("FULL_NAME");
// More than a caption: bFindClick compares the button's text with this to tell a new search from
// the next hit.
const QString kFind = QStringLiteral("Найти");
const QString kFindNext = QStringLiteral("Найти следующее");
const QString kFinished = QStringLiteral("Поиск завершен");
const QString kNoHits = QStringLiteral("ОКАТО с такими данными не найдено");
const QString kSaveFailed = QStringLiteral("Невозможно сохранить запись!");
const QString kInsertFailed = QStringLiteral("Невозможно вставить запись!");

constexpr int kCodeLength = 10; // T_OKATO.CODE

bool fullMode() { return core::session().work.guideMode == core::GuideMode::Full; }
// The parameter :p of the selects: 0 lists all units, 1 only those with IS_VISIBLE = 1.
int modeParam() { return fullMode() ? 0 : 1; }

// The columns carry the alias t, so a statement built from this list has to name T_OKATO as t.
const QString kColumns = QStringLiteral("t.ID, t.CODE, t.IS_VISIBLE, t.KCH, t.NAME, t.NOTES, t.ORIGIN, t.PARENT_ID");
// The length is 10 for the code, 1 for the blank and 200 for the name, together 211. The coalesce
// calls keep the other part when the code or the name is null.
const QString kFullNameExpr = QStringLiteral("cast(coalesce(t.CODE, '') || ' ' || coalesce(t.NAME, '') as varchar(211))");

// The children of :pParent_ID (0: the units without a parent). A unit stored as its own parent
// is a top-level unit, so it is not listed among its own children.
QString levelSelect()
{
    // With 0 this matches units whose parent is null. With 7 it matches the units whose parent is
    // 7, but not unit 7 itself if it is stored as its own parent.
    const QString level = QStringLiteral(
        "((cast(:pParent_ID as bigint) = 0 and t.PARENT_ID is null) or "
        "(cast(:pParent_ID as bigint) <> 0 and t.PARENT_ID = cast(:pParent_ID as bigint) and t.ID <> t.PARENT_ID))");
    const QString child = QStringLiteral("select 1 from T_OKATO c where c.PARENT_ID = t.ID and c.ID <> t.ID");
    // With :p = 1 only visible children count, so a unit whose children are all hidden is shown as
    // having none.
    const QString visibleChild = child + QStringLiteral(" and c.IS_VISIBLE = 1");
    // Units stored as their own parent fail the condition above at the top level, where it asks
    // for a null parent, so two branches of their own add them.
    const QString top = QStringLiteral("cast(:pParent_ID as bigint) = 0 and t.PARENT_ID = t.ID");
    auto branch = [&](int image, const QString& where) {
        // The last two texts go in through one arg call, so a percent sign followed by a digit
        // inside either of them isn't taken for another place marker.
        return QStringLiteral("select %1, cast(%2 as integer) as IMAGE_INDEX, %3 as FULL_NAME from T_OKATO t where %4")
            .arg(kColumns).arg(image).arg(kFullNameExpr, where);
    };
    // The branches exclude one another by mode, by having children and by kind of parent, so a
    // unit comes out of one branch at most. IMAGE_INDEX 1 means the unit has children to open, 2
    // that it is shown as a leaf.
    return QStringList{
        branch(1, QStringLiteral("%1 and :p = 1 and t.IS_VISIBLE = 1 and exists (%2)").arg(level, visibleChild)),
        branch(2, QStringLiteral("%1 and :p = 1 and t.IS_VISIBLE = 1 and not exists (%2)").arg(level, visibleChild)),
        branch(1, QStringLiteral("%1 and :p = 0 and exists (%2)").arg(level, child)),
        branch(2, QStringLiteral("%1 and :p = 0 and not exists (%2)").arg(level, child)),
        branch(2, QStringLiteral("%1 and :p = 0").arg(top)),
        branch(2, QStringLiteral("%1 and :p = 1 and t.IS_VISIBLE = 1").arg(top)),
    }.join(QStringLiteral(" union "));
}

// One unit as the level shows it, for the row just saved.
QString refreshSelect()
{
    // The case has to give the same IMAGE_INDEX as levelSelect, or a saved row would change its
    // icon. A unit with hidden children only gets 2 when :p is 1 and 1 when :p is 0. The row is
    // found by ID alone, whatever level is open.
    return QStringLiteral(
               "select %1, cast(case when t.PARENT_ID = t.ID then 2 "
               "when exists (select 1 from T_OKATO c where c.PARENT_ID = t.ID and c.ID <> t.ID "
               "and (c.IS_VISIBLE = 1 or :p = 0)) then 1 else 2 end as integer) as IMAGE_INDEX, %2 as FULL_NAME "
               "from T_OKATO t where t.ID = :ID")
        .arg(kColumns, kFullNameExpr);
}

// FULL_NAME and IMAGE_INDEX are worked out by the selects, so neither the insert nor the update
// writes them.
const QString kInsert = QStringLiteral(
    "insert into T_OKATO (ID, CODE, IS_VISIBLE, KCH, NAME, NOTES, ORIGIN, PARENT_ID) "
    "values (:ID, :CODE, :IS_VISIBLE, :KCH, :NAME, :NOTES, :ORIGIN, :PARENT_ID)");
const QString kUpdate = QStringLiteral(
    "update T_OKATO set CODE = :CODE, IS_VISIBLE = :IS_VISIBLE, KCH = :KCH, NAME = :NAME, NOTES = :NOTES, "
    "ORIGIN = :ORIGIN, PARENT_ID = :PARENT_ID where ID = :OLD_ID");

// The whole classifier's visible units (:p 1) and all its units (:p 0).
const QString kSearchSelect = QStringLiteral(
    "select t.ID, t.PARENT_ID, t.CODE from T_OKATO t where :p = 1 and t.IS_VISIBLE = 1 "
    "union select t.ID, t.PARENT_ID, t.CODE from T_OKATO t where :p = 0 order by 3, 1");

// The combo box shows the caption and keeps the column as the item's data. startSearch puts that
// column into the statement after the alias t, so it must be a real column of T_OKATO.
struct SearchFieldDef {
    const char* caption;
    const char* column;
};
constexpr SearchFieldDef kSearchFields[] = {
    {"Краткое наименование", "NAME"},
    {"Код", "CODE"},
    {"Дополнительные данные", "NOTES"},
};

// IDs reach the form as doubles. Zero and negative values, such as the -1 that stands for an empty
// list, become 0, meaning no unit; 17.0 becomes 17.
qint64 toId(double id) { return id > 0 ? std::llround(id) : 0; }

// The escape character of the patterns, taken literally in the typed text.
QString escaped(const QString& text)
{
    // A typed 5_% becomes 5\_\%, so both signs are matched as plain characters. The backslash must
    // be doubled too, and it has to stay the character named in the escape clause of startSearch.
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

// Turns the typed text into a LIKE pattern for the chosen column. No value means that no code can
// match, and startSearch then reports the end of the search without running a query.
std::optional<QString> okatoSearchPattern(const QString& field, const QString& typed)
{
    const QString text = typed.trimmed();
    // A name or a note is found wherever the text stands in it, whatever its length.
    if (field.compare(QLatin1String("CODE"), Qt::CaseInsensitive) != 0) return containsPattern(text);
    // A code has at most ten characters: ten are a whole code, nine its beginning.
    if (text.size() > kCodeLength) return std::nullopt;
    // For a code, 1234567890 is matched whole and 123456789 becomes 123456789%, while a shorter
    // text such as 1234 may stand anywhere in the code. The length is that of the trimmed text,
    // counted before escaping.
    if (text.size() == kCodeLength) return escaped(text);
    if (text.size() == kCodeLength - 1) return escaped(text) + QLatin1Char('%');
    return containsPattern(text);
}

// Sets up the two lists, the save prompt, the controls and the action hooks, in that order because
// the later parts use the earlier ones. No list is opened here; showOkato does that.
TForm_OKato::TForm_OKato(ui::HelpProvider* help, QWidget* parent) : ui::ModalForm(parent)
{
    setObjectName(QStringLiteral("Form_OKato"));
    setWindowTitle(QStringLiteral("Единица административно-территориального деления (ОКАТО)"));
    db::Transaction& tx = core::session().transaction();

    dstOKATO = std::make_unique<db::DataSet>(tx, QStringLiteral("dstOKATO"));
    dstOKATO->setProperty("accessObject", kTable);
    dstOKATO->setSelectSql(levelSelect());
    dstOKATO->setRefreshSql(refreshSelect());
    for (const char* hidden : {"ID", "PARENT_ID", "IS_VISIBLE", "ORIGIN", "KCH", "IMAGE_INDEX"})
        dstOKATO->fieldInfo(QString::fromLatin1(hidden)).visible = false;
    dstOKATO->fieldInfo(kFullName).label = QStringLiteral("Полное наименование");
    // Made of the code and the short name: nothing typed into it would be saved.
    dstOKATO->fieldInfo(kFullName).readOnly = true;
    dstOKATO->fieldInfo(QStringLiteral("NAME")).label = QStringLiteral("Краткое наименование");
    dstOKATO->fieldInfo(QStringLiteral("CODE")).label = QStringLiteral("Код");
    dstOKATO->fieldInfo(QStringLiteral("NOTES")).label = QStringLiteral("Дополнительные данные");
    dstOKATO->events.onNewRecord = [this](db::DataSet& d) {
        d.field(kId).setValue(db::generatorValue(*d.transaction(), QStringLiteral("G_OKATO")));
        // The limited mode lists only units with 1 here, so a new unit has to start visible to
        // show up in it.
        d.field(QStringLiteral("IS_VISIBLE")).setValue(1);
        d.field(QStringLiteral("ORIGIN")).setValue(1);
        // 0 picks the first of the three tree icons, which marks a unit still being entered. The
        // selects give only 1 or 2.
        d.field(QStringLiteral("IMAGE_INDEX")).setValue(0);
        // A new unit belongs to the level it is entered in.
        if (levelParent_ != 0) d.field(kParentId).setValue(levelParent_);
    };
    dstOKATO->events.afterInsert = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
    // Keeps the visibility from before the edit, so that afterPost can tell whether it has
    // changed.
    dstOKATO->events.beforeEdit = [this](db::DataSet& d) {
        rememberedVisible_ = d.field(QStringLiteral("IS_VISIBLE")).asInt();
    };
    dstOKATO->events.afterPost = [this](db::DataSet& d) { afterPost(d); };
    dsOKATO = std::make_unique<ui::DataSource>(dstOKATO.get());
    dsOKATO->setObjectName(QStringLiteral("dsOKATO"));

    dstOKATOF = std::make_unique<db::DataSet>(tx, QStringLiteral("dstOKATOF"));

    prompt_ = std::make_unique<forms::SavePrompt>();
    prompt_->add(*dstOKATO, dsOKATO.get());
    // A silent cancellation has been answered where it arose; the edit stays either way.
    prompt_->saveFailed = [](db::DataSet&, const std::exception& e) {
        if (!dynamic_cast<const db::Abort*>(&e)) ui::ShowError(kSaveFailed);
    };

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    DBNavigator = new ui::DbNavigator(this, ui::kMoveButtons);
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
    DBNavigator->bind(dsOKATO.get());
    top->addWidget(DBNavigator);
    top->addWidget(new QLabel(QStringLiteral("Поиск по полю"), this));
    cbFind = new QComboBox(this);
    cbFind->setObjectName(QStringLiteral("cbFind"));
    for (const SearchFieldDef& f : kSearchFields)
        cbFind->addItem(QString::fromUtf8(f.caption), QString::fromLatin1(f.column));
    cbFind->setCurrentIndex(-1);
    cbFind->setMinimumWidth(180);
    top->addWidget(cbFind);
    top->addWidget(new QLabel(QStringLiteral("Значение"), this));
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    top->addWidget(edFind, 1);
    bFind = new QPushButton(kFind, this);
    bFind->setObjectName(QStringLiteral("bFind"));
    bFind->setAutoDefault(false);
    top->addWidget(bFind);
    main->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    bLevel = new QPushButton(QStringLiteral("<<"), this);
    bLevel->setObjectName(QStringLiteral("bLevel"));
    bLevel->setAutoDefault(false);
    bLevel->setEnabled(false);
    left->addWidget(bLevel);
    dxDBTreeView = new ui::DbTreeView(this);
    dxDBTreeView->setObjectName(QStringLiteral("dxDBTreeView"));
    ui::TreeConfig config;
    config.keyField = kId;
    config.parentField = kParentId;
    config.textField = kFullName;
    config.hintField = kFullName;
    config.imageField = QStringLiteral("IMAGE_INDEX");
    // The list holds a single level without the parent row, so there is no nesting to build from
    // it.
    config.mode = ui::TreeConfig::Mode::Flat;
    // The unions give no order of their own. The full name begins with the code, so sorting by
    // text sorts by code.
    config.sortByText = true;
    dxDBTreeView->bind(dsOKATO.get(), config);
    // The order must match IMAGE_INDEX: 0 for a unit being entered, 1 for one with children, 2 for
    // a leaf.
    dxDBTreeView->treeModel().setImages({style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                                         style()->standardIcon(QStyle::SP_DirIcon),
                                         style()->standardIcon(QStyle::SP_FileIcon)});
    left->addWidget(dxDBTreeView, 1);
    middle->addLayout(left, 2);

    const TreePopupMenu popup = createTreePopupMenu(
        this, dxDBTreeView, [this] { PopupMenuPopup(); }, [this] { itAddChildClick(); }, [this] { itAddClick(); },
        [this] { itDelClick(); });
    PopupMenu = popup.menu;
    itAddChild = popup.addChild;
    itAdd = popup.add;
    itDel = popup.del;
    connect(dxDBTreeView, &QAbstractItemView::doubleClicked, this,
            [this] { ui::guarded([this] { dxDBTreeViewDblClick(); }); });

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    gr = new ui::DbGrid(pc);
    gr->setObjectName(QStringLiteral("gr"));
    gr->bind(dsOKATO.get());
    pc->addTab(gr, QStringLiteral("Список"));
    tsCard = new QWidget(pc);
    tsCard->setObjectName(QStringLiteral("tsCard"));
    auto* card = new QVBoxLayout(tsCard);
    auto labelled = [&](const QString& label, QWidget* control) {
        card->addWidget(new QLabel(label, tsCard));
        card->addWidget(control);
    };
    edCode = new ui::DbEdit(tsCard);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setMaxLength(kCodeLength);
    labelled(QStringLiteral("Код"), edCode);
    edFullName = new ui::DbEdit(tsCard);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    labelled(QStringLiteral("Полное наименование"), edFullName);
    edName = new ui::DbEdit(tsCard);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(200);
    labelled(QStringLiteral("Краткое наименование"), edName);
    mmNotes = new ui::DbMemo(tsCard);
    mmNotes->setObjectName(QStringLiteral("mmNotes"));
    labelled(QStringLiteral("Дополнительные данные"), mmNotes);
    // Holds both lookups with their labels, so applyMode can show or hide them in one call.
    pVisible = new QWidget(tsCard);
    pVisible->setObjectName(QStringLiteral("pVisible"));
    auto* flags = new QVBoxLayout(pVisible);
    flags->setContentsMargins(0, 0, 0, 0);
    lcVisible = new ui::DbLookupComboBox(pVisible);
    lcVisible->setObjectName(QStringLiteral("lcVisible"));
    lcOrigin = new ui::DbLookupComboBox(pVisible);
    lcOrigin->setObjectName(QStringLiteral("lcOrigin"));
    flags->addWidget(new QLabel(QStringLiteral("Видимость"), pVisible));
    flags->addWidget(lcVisible);
    flags->addWidget(new QLabel(QStringLiteral("Источник"), pVisible));
    flags->addWidget(lcOrigin);
    card->addWidget(pVisible);
    card->addStretch();
    pc->addTab(tsCard, QStringLiteral("Карточка"));
    middle->addWidget(pc, 3);
    main->addLayout(middle, 1);
    edCode->bind(dsOKATO.get(), QStringLiteral("CODE"));
    edFullName->bind(dsOKATO.get(), kFullName);
    edName->bind(dsOKATO.get(), QStringLiteral("NAME"));
    mmNotes->bind(dsOKATO.get(), QStringLiteral("NOTES"));
    // The full name of a unit being entered is its parent's until it is saved.
    connect(dsOKATO.get(), &ui::DataSource::stateChanged, this,
            [this](db::DataSetState s) { edFullName->setEnabled(s != db::DataSetState::Insert); });

    auto* buttons = new QHBoxLayout;
    bRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    bRefresh->setObjectName(QStringLiteral("bRefresh"));
    bRefresh->setAutoDefault(false);
    buttons->addWidget(bRefresh);
    buttons->addStretch();
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    main->addLayout(buttons);

    connect(bLevel, &QPushButton::clicked, this, [this] { ui::guarded([this] { bLevelClick(); }); });
    connect(bRefresh, &QPushButton::clicked, this, [this] { ui::guarded([this] { bRefreshClick(); }); });
    connect(bFind, &QPushButton::clicked, this, [this] { ui::guarded([this] { bFindClick(); }); });
    connect(cbFind, &QComboBox::currentIndexChanged, this, [this] { ui::guarded([this] { fieldChanged(); }); });
    connect(edFind, &QLineEdit::textChanged, this, [this] { valueChanged(); });
    connect(bOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The result code is ignored, so Cancel asks about an unsaved edit just as OK does. Rows
    // already saved are committed on either way out.
    closeQuery = [this](int) {
        if (!resolvePendingEdit()) return false;
        dstOKATO->transaction()->commitRetaining();
        return true;
    };

    // Insert, edit and delete go to the action log when they fail (a delete always); a saved
    // row leaves none.
    actions_ = new ui::DataSetActions(this);
    using A = ui::DataSetAction;
    // The log gets 0 when there is no current row to name.
    auto id = [this] { return dstOKATO->active() && !dstOKATO->isEmpty() ? dstOKATO->field(kId).asDouble() : 0.0; };
    auto& ins = actions_->hooks(A::Insert);
    ins.after = [this, id](ui::DataSource&) { logAction(2, {}, id()); };
    ins.failed = [this, id](ui::DataSource&, const QString& e) { logAction(2, e, id()); return true; };
    auto& ed = actions_->hooks(A::Edit);
    ed.after = [this, id](ui::DataSource&) { logAction(3, {}, id()); };
    ed.failed = [this, id](ui::DataSource&, const QString& e) { logAction(3, e, id()); return true; };
    auto& del = actions_->hooks(A::Delete);
    del.before = [this, id](ui::DataSource&) {
        // A new unit was never written: it is only dropped, and nothing is logged.
        if (forms::dropUnsavedRow(*dstOKATO)) throw db::Abort();
        // Remembered before the delete, because afterwards the current row may be another one.
        deletedId_ = id();
    };
    del.after = [this](ui::DataSource&) { logAction(4, {}, deletedId_); };
    del.failed = [this](ui::DataSource&, const QString& e) { logAction(4, e, deletedId_); return true; };

    (void)help; // the help file has no topic for this form, so it has no F1
    resize(1000, 600);
}

TForm_OKato::~TForm_OKato() = default;

// Kind 2 is an insert and 3 an edit; anything else is logged as a delete, for which the callers
// pass 4.
void TForm_OKato::logAction(int kind, const QString& errorText, double recordId)
{
    using K = core::LogSender::Kind;
    const K k = kind == 2 ? K::InsertAction : kind == 3 ? K::EditAction : K::DeleteAction;
    core::LogAction({k, dstOKATO.get()}, windowTitle(), errorText, recordId);
}

// Reads one unit from the table rather than from the open list, since the parent of a level isn't
// among its rows. No value means that the ID isn't positive or the row doesn't exist; callers then
// fall back to the top level.
std::optional<TForm_OKato::Unit> TForm_OKato::readUnit(qint64 id)
{
    if (id <= 0) return std::nullopt;
    db::Query oqPred_Okato(*dstOKATO->transaction(),
                           QStringLiteral("select t.PARENT_ID, t.NAME, %1 as FULL_NAME from T_OKATO t where t.ID = :pID")
                               .arg(kFullNameExpr));
    oqPred_Okato.setParam(QStringLiteral("pID"), id);
    oqPred_Okato.execute();
    if (oqPred_Okato.eof()) return std::nullopt;
    Unit u;
    const QVariant parent = oqPred_Okato.value(0);
    // A unit stored as its own parent stands at the top.
    u.parent = parent.isNull() || parent.toLongLong() == id ? 0 : parent.toLongLong();
    u.name = oqPred_Okato.value(1).toString();
    u.fullName = oqPred_Okato.value(2).toString();
    return u;
}

// Adds the two lookup fields once and on later showings only points them at the current lists. It
// has to run before a level opens, because applyMode asks for the labels of these fields.
void TForm_OKato::attachLookups()
{
    db::DataSet* visible = core::DM().dataSet(QStringLiteral("dstVisible"));
    db::DataSet* origin = core::DM().dataSet(QStringLiteral("dstOrigin"));
    if (!lookupsAdded_) {
        dstOKATO->addLookupField(QStringLiteral("lpVisible"), QStringLiteral("IS_VISIBLE"), *visible, kId, QStringLiteral("NAME"));
        dstOKATO->addLookupField(QStringLiteral("lpOrigin"), QStringLiteral("ORIGIN"), *origin, kId, QStringLiteral("NAME"));
        dstOKATO->fieldInfo(QStringLiteral("lpVisible")).label = QStringLiteral("Видимость");
        dstOKATO->fieldInfo(QStringLiteral("lpOrigin")).label = QStringLiteral("Источник");
        lookupsAdded_ = true;
        return;
    }
    // The lists of the data module as it stands now (it is made anew with every login).
    dstOKATO->fieldInfo(QStringLiteral("lpVisible")).lookupDataSet = visible;
    dstOKATO->fieldInfo(QStringLiteral("lpOrigin")).lookupDataSet = origin;
}

// Opens the children of one unit, or the top level for 0, with the statements allowed by the
// user's rights. The callback reads levelParent_, so that is set before the call.
void TForm_OKato::OpenOKATOLevel(double ParentID)
{
    db::DataSet& ds = *dstOKATO;
    levelParent_ = toId(ParentID);
    // Cleared first, so the name of the former level can't remain when the new parent isn't found.
    levelName_.clear();
    // Units are hidden, never deleted: no delete statement.
    const bool opened = forms::openByRights(ds, {{kTable}, kTable, kInsert, kUpdate, {}}, {}, [this](db::DataSet& d) {
        if (levelParent_ != 0) {
            if (const std::optional<Unit> u = readUnit(levelParent_)) levelName_ = u->name;
        }
        core::DM().dataSet(QStringLiteral("dstVisible"))->open();
        core::DM().dataSet(QStringLiteral("dstOrigin"))->open();
        d.setParam(QStringLiteral("pParent_ID"), levelParent_);
        d.setParam(QStringLiteral("p"), modeParam());
    });
    if (!opened) {
        // A level that couldn't be opened counts as the top one, which leaves the button that
        // leads up disabled.
        levelParent_ = 0;
        return;
    }
    for (const char* name : {"lpVisible", "lpOrigin"})
        if (auto f = ds.findField(QString::fromLatin1(name))) f->info().visible = false;
    dxDBTreeView->treeModel().rebuild();
    applyMode();
}

// Runs at each opening of a level, so a change of the guide mode takes effect with the next one.
// Outside the full mode the visibility and origin columns are left out and their combo boxes are
// detached.
void TForm_OKato::applyMode()
{
    const bool full = fullMode();
    std::vector<ui::GridColumn> columns;
    auto column = [this](const QString& field) {
        ui::GridColumn c;
        c.field = field;
        // Twelve units of width per character of the label: "Код" has three characters and gets
        // 36.
        c.width = 12 * static_cast<int>(dstOKATO->fieldInfo(field).displayLabel().size());
        return c;
    };
    for (const QString& f : {kFullName, QStringLiteral("NAME"), QStringLiteral("CODE"), QStringLiteral("NOTES")})
        columns.push_back(column(f));
    if (full) {
        columns.push_back(column(QStringLiteral("lpVisible")));
        columns.push_back(column(QStringLiteral("lpOrigin")));
        lcVisible->bind(dsOKATO.get(), QStringLiteral("IS_VISIBLE"));
        lcVisible->setList(core::DM().dataSource(QStringLiteral("dsVisible")), kId, QStringLiteral("NAME"));
        lcOrigin->bind(dsOKATO.get(), QStringLiteral("ORIGIN"));
        lcOrigin->setList(core::DM().dataSource(QStringLiteral("dsOrigin")), kId, QStringLiteral("NAME"));
    } else {
        lcVisible->bind(nullptr, {});
        lcOrigin->bind(nullptr, {});
    }
    pVisible->setVisible(full);
    gr->setColumns(std::move(columns));
}

void TForm_OKato::setLevelButton()
{
    if (levelParent_ != 0) {
        bLevel->setText(levelName_ + QStringLiteral(" <<"));
        bLevel->setEnabled(true);
    } else {
        bLevel->setText(QStringLiteral("<<"));
        bLevel->setEnabled(false);
    }
}

// An invalid positionOn means that no row is asked for. The button comes last, because it reads
// the parent and name that OpenOKATOLevel has just set.
void TForm_OKato::showLevel(qint64 parent, const QVariant& positionOn)
{
    OpenOKATOLevel(static_cast<double>(parent));
    if (positionOn.isValid() && dstOKATO->active()) dxDBTreeView->positionOn(positionOn);
    setLevelButton();
}

// The menu and double-click handlers act on the current record of the list, while the user sees
// the selection in the tree. This confirms that both are the same row; after the selection is
// cleared it gives false until a node is selected again.
bool TForm_OKato::currentIsSelectedNode() const
{
    if (!dstOKATO->active() || dstOKATO->isEmpty()) return false;
    const QModelIndex i = dxDBTreeView->currentIndex();
    return i.isValid() && dxDBTreeView->selectionModel()->isSelected(i)
        && dxDBTreeView->treeModel().dataSetRow(i) == dstOKATO->recNo();
}

bool TForm_OKato::resolvePendingEdit()
{
    return prompt_->ask();
}

// Spreads a changed visibility to the units that PR_REC_OKATO returns for the saved one, then
// shows the saved unit's level again. Other saves only reach the commit at the end.
void TForm_OKato::afterPost(db::DataSet& ds)
{
    const int now = ds.field(QStringLiteral("IS_VISIBLE")).asInt();
    if (now != rememberedVisible_ && (now == 0 || now == 1)) {
        // Taken from the row now, because the full commit closes the list it is read from.
        const qint64 id = ds.field(kId).asInt64();
        db::Transaction& tx = *ds.transaction();
        {
            ui::WaitCursor wait;
            // The full commit below closes every list of every form: what is typed elsewhere first.
            core::offerPendingEdits();
            db::Query oqChange_Visible(tx, QStringLiteral(
                "update T_OKATO set IS_VISIBLE = :pVisible where ID in (select ID from PR_REC_OKATO(:pID))"));
            oqChange_Visible.setParam(QStringLiteral("pVisible"), now);
            oqChange_Visible.setParam(QStringLiteral("pID"), id);
            oqChange_Visible.execute();
            tx.commit();
            const std::optional<Unit> u = readUnit(id);
            // The list was closed by the commit, so the level is opened anew and the tree put back
            // on the unit.
            showLevel(u ? u->parent : 0, QVariant::fromValue(id));
        }
        dxDBTreeView->setFocus();
    }
    // A retaining commit leaves the open lists open, unlike the full one above.
    ds.transaction()->commitRetaining();
}

void TForm_OKato::dxDBTreeViewDblClick()
{
    if (!currentIsSelectedNode()) return;
    db::DataSet& ds = *dstOKATO;
    if (ds.field(QStringLiteral("IMAGE_INDEX")).asInt() == 2 || ds.field(QStringLiteral("NAME")).isNull()) return;
    if (ds.editing()) return; // a unit being entered has no children yet
    // Read before showLevel, which replaces the rows.
    const qint64 id = ds.field(kId).asInt64();
    showLevel(id);
}

void TForm_OKato::bLevelClick()
{
    if (levelParent_ == 0 || !resolvePendingEdit()) return;
    // Kept apart because showLevel overwrites levelParent_. Going up from the children of unit 12,
    // whose parent is 5, opens the children of 5 with the tree on 12.
    const qint64 was = levelParent_;
    const std::optional<Unit> u = readUnit(was);
    showLevel(u ? u->parent : 0, QVariant::fromValue(was));
}

void TForm_OKato::bRefreshClick()
{
    if (!resolvePendingEdit()) return;
    ui::WaitCursor wait;
    // Goes back to the top level rather than reloading the one on screen.
    showLevel(0);
}

// Rights are checked at each opening of the menu, not once when the form is made.
void TForm_OKato::PopupMenuPopup()
{
    const bool open = dstOKATO->active();
    const bool mayInsert = open && core::CheckAccess(kTable, core::Insert);
    itAddChild->setEnabled(mayInsert);
    itAdd->setEnabled(mayInsert);
    itDel->setEnabled(open && core::CheckAccess(kTable, core::Delete));
}

// Starts a new row and opens the card for it. A null text leaves its field alone, while an invalid
// parentId clears the parent, which makes the unit a top-level one.
void TForm_OKato::insertUnit(const QVariant& parentId, const QString& name, const QString& shownFullName)
{
    db::DataSet& ds = *dstOKATO;
    try {
        // This runs onNewRecord, which fills in the ID and the level's parent. The parent set
        // below must come later, as it replaces that one.
        ds.append();
        if (parentId.isValid()) ds.field(kParentId).setValue(parentId);
        else ds.field(kParentId).clear();
        if (!name.isNull()) ds.field(QStringLiteral("NAME")).setValue(name);
        if (!shownFullName.isNull()) {
            // Shown, never written: the form alone puts the parent's name there.
            db::FieldInfo& full = ds.fieldInfo(kFullName);
            full.readOnly = false;
            // Puts the lock back even if setting the value throws.
            auto relock = qScopeGuard([&full] { full.readOnly = true; });
            ds.field(kFullName).setValue(shownFullName);
        }
    } catch (const db::Abort&) {
        // The action was cancelled on purpose, so nothing is logged or shown.
        return;
    } catch (const std::exception& e) {
        const QString text = dynamic_cast<const db::DbError*>(&e) ? static_cast<const db::DbError&>(e).text()
                                                                   : QString::fromUtf8(e.what());
        // Drops the half-made row, so the list doesn't stay in insert state and block the next
        // attempt.
        if (ds.active() && ds.state() == db::DataSetState::Insert) ds.cancel();
        logAction(2, text, 0);
        ui::ShowError(kInsertFailed);
        return;
    }
    pc->setCurrentWidget(tsCard);
}

void TForm_OKato::itAddChildClick()
{
    db::DataSet& ds = *dstOKATO;
    if (!ds.active() || ds.editing()) return;
    // An empty level has no unit to serve as parent, so the new one goes into the level itself.
    if (ds.isEmpty()) {
        itAddClick();
        return;
    }
    if (!currentIsSelectedNode()) return;
    const QString fullName = ds.field(kFullName).asString();
    if (!ui::Confirm(QStringLiteral("Добавить потомка для \"%1\"?").arg(fullName))) return;
    // The parent is the selected unit, not the parent of the level on screen. Its full name is
    // shown on the card until the child is saved.
    insertUnit(ds.field(kId).value(), QString(), fullName);
}

void TForm_OKato::itAddClick()
{
    db::DataSet& ds = *dstOKATO;
    if (!ds.active() || ds.editing()) return;
    if (!ui::Confirm(QStringLiteral("Добавить в корень?"))) return;
    // The root here is the level on screen. At the top the unit gets no parent; under unit 5 it
    // becomes a child of 5, with the name of 5 filled in as a start.
    if (levelParent_ == 0) insertUnit(QVariant(), QString(), QString());
    else insertUnit(QVariant::fromValue(levelParent_), levelName_, QString());
}

void TForm_OKato::itDelClick()
{
    if (forms::dropUnsavedRow(*dstOKATO)) return;
    if (!currentIsSelectedNode()) return;
    const double id = dstOKATO->field(kId).asDouble();
    if (!ui::Confirm(QStringLiteral("Удалить?"))) return;
    // Units are hidden, never deleted: the attempt is refused and goes to the log.
    const QString refused = QStringLiteral("Невозможно удалить объект!");
    logAction(4, refused, id);
    ui::ShowError(refused);
}

// ---- search ----------------------------------------------------------------------------

void TForm_OKato::endSearch(bool tellFinished)
{
    // Resetting the caption matters as much as closing the hits: the next press then starts a new
    // search. Callers that merely reset the search pass false, so no message appears.
    bFind->setText(kFind);
    dstOKATOF->close();
    if (tellFinished) ui::ShowInfo(kFinished);
}

void TForm_OKato::fieldChanged()
{
    // showOkato clears the search controls itself, and the signals this raises must not reopen a
    // level.
    if (settingUp_) return;
    endSearch(false);
    dxDBTreeView->selectionModel()->clear();
    if (isVisible() && resolvePendingEdit()) showLevel(0);
}

void TForm_OKato::valueChanged()
{
    if (settingUp_) return;
    // Hits found for the former text must not be stepped through under the new one.
    endSearch(false);
}

// Opens the level of the current hit, selects it and moves on to the following hit. With two hits,
// the first press shows one and the second the other, which leaves the list at its end; the third
// press finds it there and reports that the search is over.
void TForm_OKato::showHit()
{
    const QVariant hit = dstOKATOF->field(kId).value();
    const QVariant parent = dstOKATOF->field(kParentId).value();
    const qint64 id = hit.toLongLong();
    dxDBTreeView->selectionModel()->clear();
    showLevel(parent.isNull() || parent.toLongLong() == id ? 0 : parent.toLongLong(), hit);
    bFind->setText(kFindNext);
    dstOKATOF->next();
}

void TForm_OKato::startSearch()
{
    const QString column = cbFind->currentData().toString();
    const std::optional<QString> pattern = okatoSearchPattern(column, edFind->text());
    if (!pattern) {
        endSearch(true);
        return;
    }
    // Only the column name enters the statement text; the typed text is bound as a parameter.
    // Using upper on both sides makes the search ignore case, and the hits come sorted by code and
    // then by ID.
    dstOKATOF->close();
    // The column comes from the form's own list of fields.
    dstOKATOF->setSelectSql(selectWithCondition(
        kSearchSelect, QStringLiteral("upper(t.%1) like upper(cast(:ppp1 as varchar(4100))) escape '\\'").arg(column)));
    dstOKATOF->setParam(QStringLiteral("p"), modeParam());
    dstOKATOF->setParam(QStringLiteral("ppp1"), *pattern);
    dstOKATOF->open();
    if (dstOKATOF->isEmpty()) {
        // The button still reads as for a new search, because only showHit changes it.
        dstOKATOF->close();
        ui::ShowInfo(kNoHits);
        return;
    }
    dstOKATOF->first();
    showHit();
}

void TForm_OKato::bFindClick()
{
    if (cbFind->currentIndex() < 0 || edFind->text().trimmed().isEmpty()) return;
    // Showing a hit reopens the level, which would drop the edit.
    if (!resolvePendingEdit()) return;
    {
        ui::BusyScope busy(this);
        try {
            if (bFind->text() == kFind) {
                startSearch();
            } else if (!dstOKATOF->active() || dstOKATOF->eof()) {
                endSearch(true);
            } else {
                showHit();
            }
        } catch (const std::exception&) {
            endSearch(true);
        }
    }
    dxDBTreeView->setFocus();
}

// ---- entry -----------------------------------------------------------------------------

bool TForm_OKato::showOkato(double& ID, bool showOK)
{
    // There is one shared form, so a call made while it is on screen is refused and ID stays as it
    // was.
    if (isVisible()) return false;
    attachLookups();
    {
        // A showing starts afresh: no search running.
        settingUp_ = true;
        cbFind->setCurrentIndex(-1);
        edFind->clear();
        settingUp_ = false;
        // The change handlers were held back while the fields were cleared, so the former search
        // is ended here.
        endSearch(false);
    }
    const qint64 wanted = toId(ID);
    bool accepted = false;
    try {
        std::optional<Unit> unit;
        // The unit is read only if the role may select from the table. Without the right, or for
        // an unknown ID, the form goes to the top level with no row asked for.
        if (wanted > 0 && core::CheckAccess(kTable, core::Select)) unit = readUnit(wanted);
        showLevel(unit ? unit->parent : 0, unit ? QVariant::fromValue(wanted) : QVariant());
        bOK->setVisible(showOK);
        pc->setCurrentWidget(gr);
        accepted = showModalOnce() && result() == QDialog::Accepted;
    } catch (...) {
        // The form lives on after an error, so its lists are closed before the exception is passed
        // on.
        dstOKATO->close();
        dstOKATOF->close();
        throw;
    }
    // ID is read while the list is still open. Any close other than OK leaves the caller's value
    // untouched.
    if (accepted) ID = dstOKATO->active() && !dstOKATO->isEmpty() ? dstOKATO->field(kId).asDouble() : -1;
    dxDBTreeView->selectionModel()->clear();
    dstOKATO->close();
    dstOKATOF->close();
    // The combo boxes let go of the data module's lists, because a later login replaces that
    // module while this form remains.
    lcVisible->bind(nullptr, {});
    lcOrigin->bind(nullptr, {});
    lcVisible->setList(nullptr, {}, {});
    lcOrigin->setList(nullptr, {}, {});
    if (fullMode()) {
        core::DM().dataSet(QStringLiteral("dstVisible"))->close();
        core::DM().dataSet(QStringLiteral("dstOrigin"))->close();
    }
    return accepted;
}

// Makes the form on first use and returns the same one from then on. Nothing here deletes it, so
// references to it stay usable between calls.
TForm_OKato& Form_OKato()
{
    if (!g_form) g_form = new TForm_OKato;
    return *g_form;
}

void createFormOKato(ui::HelpProvider& help)
{
    if (!g_form) g_form = new TForm_OKato(&help);
}

bool ShowOKATO(double& ID, bool ShowOK)
{
    return Form_OKato().showOkato(ID, ShowOK);
}

} // namespace land::reference
