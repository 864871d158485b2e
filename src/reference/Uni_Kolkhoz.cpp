/*
 * Lists the collective farms with the settlement each belongs to and lets the user edit them or
 * pick one. Most behaviour comes from LocalGuideForm, which is fed a specification with the SQL,
 * rights and captions; this code adds the card controls, the settlement picker and the district
 * filter. The filter lives in district_: bindList hands it to the query, and switchDistrict
 * changes it and reopens the list, with 0 standing for no filter. The free functions at the end
 * share a single form that is made once and kept.
 */
#include "Uni_Kolkhoz.h"

#include "Uni_Settle.h"
#include "core/Access.h"
#include "core/Session.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"
#include "forms/ListSortSearch.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <cmath>

namespace land::reference {
namespace {

TfKolkhoz* g_form = nullptr;

// The left joins keep a farm that has no settlement, and the coalesce calls keep SETTLE_NAME from
// turning null when either part is missing. Such a farm shows a single blank as its settlement.
const QString kColumns = QStringLiteral(
    "select cast(coalesce(s.NAME, '') || ' ' || coalesce(nlp.NAME, '') as varchar(401)) as SETTLE_NAME, "
    "k.NAME, k.ID, k.SETTLE_ID, nlp.LOCAL_PREFIX "
    "from T_KOLKHOZ k left join T_SETTLE s on s.ID = k.SETTLE_ID "
    "left join T_NAME_LOCAL_PREFIX nlp on nlp.ID = s.NAME_LOCAL_PREFIX_ID");
// Passing 0 makes the first half true for all rows. With 5, only farms whose settlement has
// LOCAL_PREFIX 5 remain, so a farm without a settlement appears only under 0. The outer
// parentheses let a further condition be joined with "and" without binding to the second half
// alone.
const QString kSelect = kColumns + QStringLiteral(" where ((:pLocal_Prefix = 0) or (nlp.LOCAL_PREFIX = :pLocal_Prefix))");

LocalGuideSpec kolkhozSpec()
{
    LocalGuideSpec s;
    s.prefix = QStringLiteral("Kolkhoz");
    s.listName = QStringLiteral("dstKolkhoz");
    s.formName = QStringLiteral("fKolkhoz");
    s.caption = QStringLiteral("Колхозы");
    s.cardTab = QStringLiteral("Карточка колхоза");
    s.listTab = QStringLiteral("Список колхозов");
    s.gridName = QStringLiteral("grKolkhoz_List");
    s.table = QStringLiteral("T_KOLKHOZ");
    s.selectRights = {QStringLiteral("T_KOLKHOZ"), QStringLiteral("T_SETTLE"), QStringLiteral("T_NAME_LOCAL_PREFIX")};
    s.generator = QStringLiteral("G_KOLKHOZ");
    s.select = kSelect;
    // Looks the farm up by ID without the district condition, so a farm just moved to a settlement
    // of another district can still be re-read.
    s.refresh = kColumns + QStringLiteral(" where k.ID = :ID");
    // SETTLE_NAME and LOCAL_PREFIX come from the joined tables, so neither this statement nor the
    // update writes them.
    s.insertSql = QStringLiteral("insert into T_KOLKHOZ (ID, NAME, SETTLE_ID) values (:ID, :NAME, :SETTLE_ID)");
    s.modifySql = QStringLiteral("update T_KOLKHOZ set NAME = :NAME, SETTLE_ID = :SETTLE_ID where ID = :OLD_ID");
    return s;
}

const QString kPrefixSeparator = QStringLiteral("    "); // between a district entry's code and name

} // namespace

TfKolkhoz::TfKolkhoz(ui::HelpProvider* help, QWidget* parent) : LocalGuideForm(kolkhozSpec(), parent)
{
    edSettle = new ui::DbPickEdit(cardPage);
    edSettle->setObjectName(QStringLiteral("edSettle"));
    addCardRow(QStringLiteral("Сельское поселение"), edSettle);
    edKolkhoz_Name = new ui::DbEdit(cardPage);
    edKolkhoz_Name->setObjectName(QStringLiteral("edKolkhoz_Name"));
    edKolkhoz_Name->setMaxLength(200);
    edKolkhoz_Name->bind(&source(), QStringLiteral("NAME"));
    addCardRow(QStringLiteral("Наименование колхоза"), edKolkhoz_Name);
    addPicker(edSettle, QStringLiteral("SETTLE_NAME"), {QStringLiteral("SETTLE_NAME"), QStringLiteral("SETTLE_ID")},
              [this] { pickSettle(); });

    bLocal_Prefix = new QPushButton(QStringLiteral("Показать записи "), this);
    bLocal_Prefix->setObjectName(QStringLiteral("bLocal_Prefix"));
    bAll = new QPushButton(QStringLiteral("Показать все записи"), this);
    bAll->setObjectName(QStringLiteral("bAll"));
    // The list starts with all districts, so there is nothing to widen yet.
    bAll->setEnabled(false);
    // A row of their own under the search panel: beside it the form would not fit a 1280-pixel screen.
    auto* districtRow = new QHBoxLayout;
    for (QPushButton* b : {bLocal_Prefix, bAll}) {
        b->setAutoDefault(false);
        districtRow->addWidget(b);
    }
    districtRow->addStretch(1);
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertLayout(1, districtRow);
    connect(bLocal_Prefix, &QPushButton::clicked, this, [this] { ui::guarded([this] { bLocal_PrefixClick(); }); });
    connect(bAll, &QPushButton::clicked, this, [this] { ui::guarded([this] { bAllClick(); }); });

    ui::GridColumn settle;
    settle.field = QStringLiteral("SETTLE_NAME");
    settle.title = QStringLiteral("Сельское поселение");
    settle.width = 320;
    // The name is put together by the select, so it can't be typed; the edit button is the way to
    // change it in the grid.
    settle.readOnly = true;
    settle.editButton = true;
    ui::GridColumn name;
    name.field = QStringLiteral("NAME");
    name.title = QStringLiteral("Наименование колхоза");
    name.width = 280;
    ui::GridColumn id;
    id.field = QStringLiteral("ID");
    id.readOnly = true;
    ui::GridColumn settleId;
    settleId.field = QStringLiteral("SETTLE_ID");
    settleId.readOnly = true; // a settlement is chosen through the picker only
    ui::GridColumn localPrefix;
    localPrefix.field = QStringLiteral("LOCAL_PREFIX");
    localPrefix.visible = false;
    grid->setColumns({settle, name, id, settleId, localPrefix});

    forms::ListSearchSpec search;
    search.baseSelect = kSelect;
    // The numbers match the places of SETTLE_NAME and NAME in kColumns. Keep them in step when the
    // select list changes.
    search.sortItems = {{QStringLiteral("Сельское поселение"), 1}, {QStringLiteral("Наименование колхоза"), 2}};
    // A where clause can't refer to the alias SETTLE_NAME, so the expression behind it is repeated
    // here.
    search.fields = {{QStringLiteral("Сельское поселение"), QStringLiteral("coalesce(s.NAME, '') || ' ' || coalesce(nlp.NAME, '')"),
                      forms::SearchKind::TextAnywhere, {}},
                     {QStringLiteral("Наименование колхоза"), QStringLiteral("k.NAME"), forms::SearchKind::TextAnywhere, {}}};
    search.notFoundMessage = QStringLiteral("Таких объектов не найдено");
    // The search keeps the form where it is; the sort raises it (below).
    search.keepOnTop = false;
    searchPanel().setSpec(std::move(search));
    // The district is bound again between closing and opening, so a search or sort stays within
    // the district in force.
    searchPanel().hooks.reopen = [this](const QString& sql) {
        ui::BusyScope busy(this);
        list().setSelectSql(sql);
        list().close();
        bindList(list());
        list().open();
    };

    if (help) setHelp(help, QStringLiteral("Kolkhoz"));
}

void TfKolkhoz::bindList(db::DataSet& ds)
{
    ds.setParam(QStringLiteral("pLocal_Prefix"), district_);
}

int TfKolkhoz::run(double& ID, bool showOK)
{
    return showList(ID, showOK) == QDialog::Accepted ? 1 : 0;
}

// Builds the button's text from a district entry made of a code, the separator and a name. The
// settings' own text serves when the working district is the user's; otherwise the name is read
// from the table, taking the lowest ID if several rows share the code.
QString TfKolkhoz::districtCaption() const
{
    const core::Session& s = core::session();
    QString entry = s.work.WorkDistrictText;
    if (s.work.WorkLocalPrefix() != s.state.UserLocalPrefix) {
        // The button narrows the list to the user's district: it names that one, even while the
        // working district of the settings differs.
        db::Query q(core::session().transaction(),
                    QStringLiteral("select first 1 NAME from T_NAME_LOCAL_PREFIX where LOCAL_PREFIX = :pLocal_Prefix order by ID"));
        q.setParam(QStringLiteral("pLocal_Prefix"), s.state.UserLocalPrefix);
        q.execute();
        // Given the same shape as the settings' text, so that the one cut below serves both.
        if (!q.eof()) entry = QString::number(s.state.UserLocalPrefix) + kPrefixSeparator + q.value(0).toString();
    }
    const qsizetype blanks = entry.indexOf(kPrefixSeparator);
    return QStringLiteral("Показать записи ") + (blanks >= 0 ? entry.mid(blanks + 1) : entry);
}

// The form is kept between showings, so the caption is worked out anew and the buttons return to
// the unfiltered state that beforeOpen sets.
void TfKolkhoz::beforeShow()
{
    bLocal_Prefix->setText(districtCaption());
    bLocal_Prefix->setEnabled(true);
    bAll->setEnabled(false);
}

// Reopens the list for another district and tries to stay on the same farm. Only the button that
// would change something is left enabled.
void TfKolkhoz::switchDistrict(int district)
{
    // Reopening the list would drop an edit in progress.
    if (!savePending()) return;
    // Taken before the reopening, which loses the position. A farm outside the new district isn't
    // in the new list, so the locate at the end has nothing to find.
    QVariant current;
    if (hasRow()) current = list().field(QStringLiteral("ID")).value();
    // Must be set before openList, because bindList reads it.
    district_ = district;
    if (!openList()) return;
    const bool narrowed = district != 0;
    bLocal_Prefix->setEnabled(!narrowed);
    bAll->setEnabled(narrowed);
    if (!current.isNull()) list().locate(QStringLiteral("ID"), current);
}

void TfKolkhoz::bLocal_PrefixClick()
{
    switchDistrict(core::session().state.UserLocalPrefix);
}

void TfKolkhoz::bAllClick()
{
    switchDistrict(0);
}

// Lets the user choose a settlement and writes its ID and display name into the current farm. The
// early returns all come before ensureEditing, so an abandoned pick doesn't put the row into edit
// mode.
void TfKolkhoz::pickSettle()
{
    if (!hasRow()) return;
    db::DataSet& ds = list();
    double id = ds.field(QStringLiteral("SETTLE_ID")).asDouble();
    // An empty list hands back -1: nothing was picked.
    if (ShowSettle(id, true) != 1 || id <= 0) return;
    if (!core::CheckAccess(QStringLiteral("T_NAME_LOCAL_PREFIX"), core::Select)
        || !core::CheckAccess(QStringLiteral("T_SETTLE"), core::Select))
        return;
    // IDs travel between the forms as doubles; the key is rounded back to a whole number for the
    // lookup and the field.
    const auto key = QVariant::fromValue<qint64>(std::llround(id));
    db::DataSet& settles = *core::DM().dataSet(QStringLiteral("dstSettle"));
    // Closing and opening reads the settlements again, so one added in the picker a moment ago is
    // found.
    settles.close();
    settles.open();
    const bool found = settles.locate(QStringLiteral("ID"), key);
    // Joined like SETTLE_NAME in kColumns, so the card shows the same text before and after the
    // row is re-read.
    const QString name = found ? settles.field(QStringLiteral("NAME")).asString() + QLatin1Char(' ')
            + settles.field(QStringLiteral("NAME_LOCAL_PREFIX")).asString()
                               : QString();
    settles.close();
    if (!found) return;
    source().ensureEditing();
    ds.field(QStringLiteral("SETTLE_ID")).setValue(key);
    ds.field(QStringLiteral("SETTLE_NAME")).setValue(name);
}

// Makes the form without help if none exists. createKolkhozForm doesn't replace an existing form,
// so it has to run before the first call here for F1 to work.
TfKolkhoz& fKolkhoz()
{
    if (!g_form) g_form = new TfKolkhoz;
    return *g_form;
}

void createKolkhozForm(ui::HelpProvider& help)
{
    if (!g_form) g_form = new TfKolkhoz(&help);
}

int ShowKolkhoz(double& ID, bool ShowOK)
{
    return fKolkhoz().run(ID, ShowOK);
}

} // namespace land::reference
