/*
 * Sets up an editor for T_SETTLE on top of LocalGuideForm and lets a settlement's district be
 * picked from a second guide. The spec from settleSpec() gives the base class its SQL and
 * captions, and the constructor then adds the card fields, grid columns and search. ShowSettle
 * passes ID by reference through run to showList, so the chosen key comes back in the same
 * variable. One form instance, held in g_form, serves each call.
 */
#include "Uni_Settle.h"

#include "Uni_Simple_Guide_Form.h"
#include "core/Access.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "forms/ListSortSearch.h"

#include <cmath>

namespace land::reference {
namespace {

TfSettle* g_form = nullptr;

// The left join keeps settlements that have no district. Code further down appends a where clause
// to this text and uses the aliases s and n, so it must end without a condition and keep both
// aliases.
const QString kSelect = QStringLiteral(
    "select n.NAME as NAME_LOCAL_PREFIX, s.NAME, s.ID, s.NAME_LOCAL_PREFIX_ID "
    "from T_SETTLE s left join T_NAME_LOCAL_PREFIX n on n.ID = s.NAME_LOCAL_PREFIX_ID");

LocalGuideSpec settleSpec()
{
    LocalGuideSpec s;
    s.prefix = QStringLiteral("Settle");
    s.listName = QStringLiteral("dstSettle");
    s.formName = QStringLiteral("fSettle");
    s.caption = QStringLiteral("Сельские поселения");
    s.cardTab = QStringLiteral("Карточка сельского поселения");
    s.listTab = QStringLiteral("Список сельских поселений");
    s.gridName = QStringLiteral("grSettle_List");
    s.table = QStringLiteral("T_SETTLE");
    s.selectRights = {QStringLiteral("T_SETTLE"), QStringLiteral("T_NAME_LOCAL_PREFIX")};
    s.generator = QStringLiteral("G_SETTLE");
    s.select = kSelect;
    // ID needs the s. qualifier because both joined tables have an ID column.
    s.refresh = kSelect + QStringLiteral(" where s.ID = :ID");
    // NAME_LOCAL_PREFIX is read through the join and is not a column written here; a district
    // change is stored through NAME_LOCAL_PREFIX_ID alone.
    s.insertSql = QStringLiteral("insert into T_SETTLE (ID, NAME, NAME_LOCAL_PREFIX_ID) "
                                 "values (:ID, :NAME, :NAME_LOCAL_PREFIX_ID)");
    s.modifySql = QStringLiteral("update T_SETTLE set NAME = :NAME, NAME_LOCAL_PREFIX_ID = :NAME_LOCAL_PREFIX_ID "
                                 "where ID = :OLD_ID");
    return s;
}

} // namespace

TfSettle::TfSettle(ui::HelpProvider* help, QWidget* parent) : LocalGuideForm(settleSpec(), parent)
{
    edName_Local_Prefix = new ui::DbPickEdit(cardPage);
    edName_Local_Prefix->setObjectName(QStringLiteral("edName_Local_Prefix"));
    addCardRow(QStringLiteral("Муниципальный район"), edName_Local_Prefix);
    edSettle_Name = new ui::DbEdit(cardPage);
    edSettle_Name->setObjectName(QStringLiteral("edSettle_Name"));
    edSettle_Name->setMaxLength(200);
    edSettle_Name->bind(&source(), QStringLiteral("NAME"));
    addCardRow(QStringLiteral("Наименование поселения"), edSettle_Name);
    addPicker(edName_Local_Prefix, QStringLiteral("NAME_LOCAL_PREFIX"),
              {QStringLiteral("NAME_LOCAL_PREFIX"), QStringLiteral("NAME_LOCAL_PREFIX_ID")}, [this] { pickDistrict(); });

    ui::GridColumn district;
    district.field = QStringLiteral("NAME_LOCAL_PREFIX");
    district.title = QStringLiteral("Муниципальный район");
    district.width = 240;
    // Typing over the joined name would leave NAME_LOCAL_PREFIX_ID pointing at the old district,
    // so the text is read-only here.
    district.readOnly = true;
    district.editButton = true;
    ui::GridColumn name;
    name.field = QStringLiteral("NAME");
    name.title = QStringLiteral("Наименование поселения");
    name.width = 320;
    ui::GridColumn id;
    id.field = QStringLiteral("ID");
    id.readOnly = true;
    ui::GridColumn districtId;
    districtId.field = QStringLiteral("NAME_LOCAL_PREFIX_ID");
    districtId.visible = false;
    grid->setColumns({district, name, id, districtId});

    forms::ListSearchSpec search;
    search.baseSelect = kSelect;
    // kSelect has no where clause, so the first search condition has to bring its own.
    search.conditionPrefix = QStringLiteral(" where ");
    // The numbers 1 and 2 equal the positions of the district name and the settlement name in
    // kSelect's column list.
    search.sortItems = {{QStringLiteral("Муниципальный район"), 1}, {QStringLiteral("Сельское поселение"), 2}};
    search.fields = {{QStringLiteral("Муниципальный район"), QStringLiteral("n.NAME"), forms::SearchKind::TextAnywhere, {}},
                     {QStringLiteral("Сельское поселение"), QStringLiteral("s.NAME"), forms::SearchKind::TextAnywhere, {}}};
    search.notFoundMessage = QStringLiteral("Таких объектов не найдено");
    searchPanel().setSpec(std::move(search));

    if (help) setHelp(help, QStringLiteral("Settle"));
}

int TfSettle::run(double& ID, bool showOK)
{
    return showList(ID, showOK) == QDialog::Accepted ? 1 : 0;
}

// Runs the district guide, then looks the picked ID up again to get its name. Each early return
// comes before the settlement row is touched, so a cancelled pick starts no edit.
void TfSettle::pickDistrict()
{
    if (!hasRow()) return;
    db::DataSet& ds = list();
    double id = ds.field(QStringLiteral("NAME_LOCAL_PREFIX_ID")).asDouble();
    ui::DataSource* districts = core::DM().dataSource(QStringLiteral("dsName_Local_Prefix"));
    // An empty list hands back -1: nothing was picked.
    if (ShowSimpleGuide(id, districts, QStringLiteral("Муниципальные районы"), true) != 1 || id <= 0) return;
    if (!core::CheckAccess(QStringLiteral("T_NAME_LOCAL_PREFIX"), core::Select)) return;
    // The guide works with double IDs while the lookup uses an integer key: 41.0 becomes 41.
    const auto key = QVariant::fromValue<qint64>(std::llround(id));
    db::DataSet& d = *districts->dataSet();
    d.close();
    d.open();
    const bool found = d.locate(QStringLiteral("ID"), key);
    // The name is copied out before the close, while the located row can still be read.
    const QString name = found ? d.field(QStringLiteral("NAME")).asString() : QString();
    d.close();
    if (!found) return; // gone meanwhile: no reference to a district nobody can see
    // The row must be in edit mode before its fields are set.
    source().ensureEditing();
    // Both fields change together: picking district 7 stores 7 as the reference, and the name
    // beside it keeps the display in step before the row is read again.
    ds.field(QStringLiteral("NAME_LOCAL_PREFIX_ID")).setValue(key);
    ds.field(QStringLiteral("NAME_LOCAL_PREFIX")).setValue(name);
}

TfSettle& fSettle()
{
    if (!g_form) g_form = new TfSettle;
    return *g_form;
}

void createSettleForm(ui::HelpProvider& help)
{
    // Does nothing when the form exists already, so this has to run before the first fSettle()
    // call; a form created there gets no help topic.
    if (!g_form) g_form = new TfSettle(&help);
}

int ShowSettle(double& ID, bool ShowOK)
{
    return fSettle().run(ID, ShowOK);
}

} // namespace land::reference
