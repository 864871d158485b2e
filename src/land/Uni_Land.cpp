/*
 * Builds the land card: a tree showing one level of plots, five tabs of detail lists and editors,
 * and the commands that walk, filter, add and delete plots. The functions at the top describe each
 * list as data, buildLists and buildPickers hand these descriptions to the RecordCard base, and
 * the tab builders bind widgets to them by list name. levelParent_, FKolkhozID and the farm check
 * box together decide which plots are loaded; bindExtra turns them into the parameters of the
 * level select. Walking the tree, filtering and adding ask saveQuery first and stop when it
 * answers false. Construction has an order: lists, then pickers and tabs, then the layout, and the
 * click guards last.
 */
#include "Uni_Land.h"

#include "FindTree.h"
#include "LandOperationsTab.h"
#include "LandMap.h"
#include "LandQueries.h"
#include "Uni_Object.h"
#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "core/Uni_DM.h"
#include "core/Uni_Status.h"
#include "forms/CardEntries.h"
#include "forms/PartRules.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/DbTree.h"
#include "platform/ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace land::plots {
namespace {

using forms::CardList;
using forms::CardListSpec;
using forms::PickerSpec;

// Both the key column to locate rows by and the parameter name readRow sets, so a statement passed
// to readRow has to call its parameter :ID.
const QString kId = QStringLiteral("ID");
// This text and the next are stored in OWNER_TYPE as well as shown. The holder's picker, its
// button and the type box compare against them, so with a new wording the rows already saved would
// match neither type.
const QString kPerson = QStringLiteral("Физическое лицо");
const QString kEnterprise = QStringLiteral("Юридическое лицо");
const QString kUnitCaption = QStringLiteral("Единица измерения (ОКЕИ)");

core::Session& s() { return core::session(); }

// The six columns each satellite select carries, under the table alias: "c" gives "c.LOCAL_PREFIX,
// c.BEGIN_DATE" and so on. withBookkeeping lists the same six for the insert, so the two change
// together.
QString bookkeeping(const QString& a)
{
    return QStringLiteral("%1.LOCAL_PREFIX, %1.BEGIN_DATE, %1.END_DATE, %1.STATUS, %1.IDENTIFY, %1.INTERNAL_ID").arg(a);
}

// The conditions every satellite list keeps: valid on the date, visible to the district, not deleted.
QString live(const QString& a)
{
    // The three conditions are joined by "and" with no outer brackets, so the result goes into a
    // chain of "and"; beside an "or" it would need its own. A row whose IDENTIFY is null is
    // dropped too, since a comparison with null is not true.
    return core::ValidityWindow(a) + QStringLiteral(" and ") + core::DistrictVisibility(a)
        + QStringLiteral(" and (%1.IDENTIFY <> 3)").arg(a);
}

// A satellite list's select and its one-row refresh from one text with %KEY% for the filter.
void setSelects(CardListSpec& l, const QString& text, const QString& keyFilter, const QString& alias)
{
    // replace() changes its string in place, so each statement starts from its own copy of the
    // text. The %KEY% mark outlives the earlier arg() calls because those look for a percent sign
    // followed by a number.
    l.select = QString(text).replace(QStringLiteral("%KEY%"), keyFilter);
    // The refresh differs from the list in its filter alone, so a row read again has the same
    // columns and still passes the date and district conditions. For alias "c" the filter is
    // "(c.ID = :ID)".
    l.refreshSelect = QString(text).replace(QStringLiteral("%KEY%"), QStringLiteral("(%1.ID = :ID)").arg(alias));
}

// Appends the names that bookkeeping() selects to a list's own insert columns. The argument is
// taken by value, so the caller's list stays as it was.
QStringList withBookkeeping(QStringList columns)
{
    columns << QStringLiteral("LOCAL_PREFIX") << QStringLiteral("BEGIN_DATE") << QStringLiteral("END_DATE")
            << QStringLiteral("STATUS") << QStringLiteral("IDENTIFY") << QStringLiteral("INTERNAL_ID");
    return columns;
}

// Describes the plot list, whose two statements come from LandQueries because the search shares
// them. The other lists of the card hang on its current row, directly or through a location or a
// right.
CardListSpec plotList()
{
    CardListSpec l;
    l.dataSetName = QStringLiteral("dstLand");
    l.table = QStringLiteral("T_LAND");
    l.select = landLevelSelect();
    l.refreshSelect = landRefreshSelect();
    l.selectRights = {QStringLiteral("T_LAND"), QStringLiteral("T_UNIT_TYPE")};
    // Written out in full instead of through withBookkeeping: a plot has INTERNAL_ID1 and
    // INTERNAL_ID2 where the satellites have one INTERNAL_ID.
    l.insertColumns = {"ID", "PARENT_ID", "CAD_NUM", "AREA", "UNIT_TYPE_ID", "KOLKHOZ_ID", "GUID", "INTERNAL_ID1",
                       "INTERNAL_ID2", "LOCAL_PREFIX", "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY"};
    // Columns of T_LAND itself. KOLKHOZ_NAME, UNIT_TYPE and PARENT_CAD_NUM are joined in by the
    // select and follow their keys, so they have no place here.
    l.editableColumns = {"PARENT_ID", "CAD_NUM", "AREA", "UNIT_TYPE_ID", "KOLKHOZ_ID"};
    l.generator = QStringLiteral("G_LAND");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_LAND");
    l.statusResult = QStringLiteral("VLAND_ID");
    l.deletePolicy = forms::DeletePolicy::CheckDependants;
    // The first pair points back at T_LAND, so a plot with child plots counts as having dependants
    // just as one with rights or locations does.
    l.dependants = {{"T_LAND", "PARENT_ID"}, {"T_LAND_CHARACTERISTIC", "LAND_ID"}, {"T_LAND_USE", "LAND_ID"},
                    {"T_LAND_LOCATION", "LAND_ID"}, {"T_LAND_LAND_TYPE", "LAND_ID"}, {"T_LAND_OBJECT", "LAND_ID"},
                    {"T_LAND_RIGHT", "LAND_ID"}};
    // The level of the saved plot is read again (a new child shows among its parent's children).
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    // The select computes IMAGE_INDEX, so an unsaved row has none of its own. Zero is the empty
    // icon in the tree's image list, and hasChildrenImage(0) is false, so goDown does not try to
    // open the new row.
    l.newRowValues = {{"IMAGE_INDEX", 0}};
    l.captions = {{"CAD_NUM", "Кадастровый номер"}, {"AREA", "Площадь"}, {"UNIT_TYPE", "Единица измерения"},
                  {"KOLKHOZ_NAME", "Наименование колхоза"}, {"BEGIN_DATE", "Дата начала"},
                  {"END_DATE", "Дата окончания"}, {"PARENT_CAD_NUM", "Кадастровый номер нас.п."}};
    return l;
}

// A satellite of the plot: the rules every such list shares.
CardListSpec satellite(const char* dataSet, const char* table, const char* generator, const char* procedure,
                       const char* result)
{
    // Starts from the common case, a list keyed by LAND_ID to the current plot. A list that hangs
    // on something else overwrites the parent settings after this call.
    CardListSpec l;
    l.dataSetName = QString::fromLatin1(dataSet);
    l.table = QString::fromLatin1(table);
    l.generator = QString::fromLatin1(generator);
    l.statusProcedure = QString::fromLatin1(procedure);
    l.statusResult = QString::fromLatin1(result);
    // Has to be the name used in the list's %KEY% filter. The lists below a location or a right
    // replace the parameter and the key column together.
    l.parentParam = QStringLiteral("pLand_ID");
    l.parentKeyColumn = QStringLiteral("LAND_ID");
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    // Two date captions to begin with. Some lists append to them, while the right and its
    // documents assign a whole new set with other wording.
    l.captions = {{"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    return l;
}

// The group, category, price and unit of a plot. Their names come through left joins, so a
// characteristic with no group or category chosen yet still shows, with those texts empty.
CardListSpec characteristicList()
{
    CardListSpec l = satellite("dstLand_Characteristic", "T_LAND_CHARACTERISTIC", "G_LAND_CHARACTERISTIC",
                               "PR_CHANGE_STATUS_LAND_CHAR", "VID");
    // The two-argument arg() fills %1 and %2 in one pass, so nothing inside the bookkeeping
    // columns can be taken for the second mark. The other satellite texts rely on the same form.
    setSelects(l, QStringLiteral("select c.ID, c.LAND_ID, c.LAND_GROUP_ID, c.LAND_CATEGORY_ID, c.IS_INVESTMENT, c.CAD_PRICE, "
                                 "c.UNIT_TYPE_ID, c.NOTES, %1, g.NAME as LAND_GROUP, k.NAME as LAND_CATEGORY, "
                                 "u.SHORT_NAME as UNIT_TYPE from T_LAND_CHARACTERISTIC c "
                                 "left join T_LAND_GROUP g on g.ID = c.LAND_GROUP_ID "
                                 "left join T_LAND_CATEGORY k on k.ID = c.LAND_CATEGORY_ID "
                                 "left join T_UNIT_TYPE u on u.ID = c.UNIT_TYPE_ID where %KEY% and %2")
                      .arg(bookkeeping("c"), live("c")),
               QStringLiteral("(c.LAND_ID = :pLand_ID)"), QStringLiteral("c"));
    l.selectRights = {"T_LAND_CHARACTERISTIC", "T_LAND_TYPE", "T_LAND_CATEGORY", "T_LAND_GROUP"};
    l.insertColumns = withBookkeeping({"ID", "LAND_ID", "LAND_GROUP_ID", "LAND_CATEGORY_ID", "IS_INVESTMENT", "CAD_PRICE",
                                       "UNIT_TYPE_ID", "NOTES"});
    l.editableColumns = {"LAND_GROUP_ID", "LAND_CATEGORY_ID", "IS_INVESTMENT", "CAD_PRICE", "UNIT_TYPE_ID", "NOTES"};
    // A new characteristic starts as 0, which cbIs_Investment shows as its second choice, so the
    // box is not blank on a fresh row.
    l.newRowValues = {{"IS_INVESTMENT", 0}};
    l.captions.push_back({"CAD_PRICE", "Кадастровая стоимость"});
    l.captions.push_back({"NOTES", "Примечание"});
    return l;
}

// Here the alias "u" is T_LAND_USE, not the unit table it stands for in the neighbouring selects.
// The permitted use is picked by key, the factual use is typed text.
CardListSpec useList()
{
    CardListSpec l = satellite("dstLand_Use", "T_LAND_USE", "G_LAND_USE", "PR_CHANGE_STATUS_LAND_USE", "VID");
    setSelects(l, QStringLiteral("select u.ID, u.LAND_ID, u.PERMITTED_USE_TYPE_ID, u.FACTUAL_USE, %1, "
                                 "p.NAME as PERMITTED_USE_TYPE from T_LAND_USE u "
                                 "left join T_PERMITTED_USE_TYPE p on p.ID = u.PERMITTED_USE_TYPE_ID where %KEY% and %2")
                      .arg(bookkeeping("u"), live("u")),
               QStringLiteral("(u.LAND_ID = :pLand_ID)"), QStringLiteral("u"));
    l.selectRights = {"T_LAND_USE", "T_PERMITTED_USE_TYPE"};
    l.insertColumns = withBookkeeping({"ID", "LAND_ID", "PERMITTED_USE_TYPE_ID", "FACTUAL_USE"});
    l.editableColumns = {"PERMITTED_USE_TYPE_ID", "FACTUAL_USE"};
    l.captions.push_back({"FACTUAL_USE", "Фактическое использование"});
    return l;
}

CardListSpec locationList()
{
    CardListSpec l = satellite("dstLand_Location", "T_LAND_LOCATION", "G_LAND_LOCATION", "PR_CHANGE_STATUS_LAND_LOCATION",
                               "VLAND_LOCATION_ID");
    // The address is not stored with the location: the procedure composes it from ADDRESS_PLAN_ID
    // for each row read. The cast gives the column a fixed type and length.
    setSelects(l, QStringLiteral("select l.ID, l.LAND_ID, l.ADDRESS_PLAN_ID, l.NOTES, %1, "
                                 "cast((select ADDRESS_STRING from PR_ADDRESS_STRING(l.ADDRESS_PLAN_ID)) as varchar(2000)) "
                                 "as ADDRESS from T_LAND_LOCATION l where %KEY% and %2")
                      .arg(bookkeeping("l"), live("l")),
               QStringLiteral("(l.LAND_ID = :pLand_ID)"), QStringLiteral("l"));
    l.selectRights = {"T_LAND_LOCATION"};
    // The select calls the procedure, so reading this list takes the right to execute it besides
    // the select right on the table.
    l.executeRights = {"PR_ADDRESS_STRING"};
    l.insertColumns = withBookkeeping({"ID", "LAND_ID", "ADDRESS_PLAN_ID", "NOTES"});
    // A synchronised location whose OKATO units are all gone is marked silently.
    l.deletePolicy = forms::DeletePolicy::CheckDependants;
    l.dependants = {{"T_LAND_LOCATION_OKATO", "LAND_LOCATION_ID"}};
    l.editableColumns = {"ADDRESS_PLAN_ID", "NOTES"};
    l.captions.push_back({"ADDRESS", "Адрес"});
    l.captions.push_back({"NOTES", "Описание"});
    return l;
}

// The OKATO units belong to a location, not to the plot, so buildLists adds this list under the
// location list and the parent settings of satellite() are replaced below.
CardListSpec okatoList()
{
    CardListSpec l = satellite("dstLand_Location_OKATO", "T_LAND_LOCATION_OKATO", "G_LAND_LOCATION_OKATO",
                               "PR_CHANGE_STATUS_LAND_LOC_OKATO", "VID");
    // NAME and NOTES both come from the classifier T_OKATO. That is why OKATO_ID is the one
    // editable column, and why the picker's lookup fills both texts after a choice.
    setSelects(l, QStringLiteral("select o.ID, o.LAND_LOCATION_ID, o.OKATO_ID, %1, k.NAME as OKATO, k.NOTES as NOTES "
                                 "from T_LAND_LOCATION_OKATO o left join T_OKATO k on k.ID = o.OKATO_ID "
                                 "where %KEY% and %2")
                      .arg(bookkeeping("o"), live("o")),
               QStringLiteral("(o.LAND_LOCATION_ID = :pLand_Location_ID)"), QStringLiteral("o"));
    // The parameter, the key column and the filter in the select all speak of the location.
    // Changing one without the others would leave the filter unbound or a new unit without its
    // location.
    l.parentParam = QStringLiteral("pLand_Location_ID");
    l.parentKeyColumn = QStringLiteral("LAND_LOCATION_ID");
    l.selectRights = {"T_LAND_LOCATION_OKATO", "T_OKATO"};
    l.insertColumns = withBookkeeping({"ID", "LAND_LOCATION_ID", "OKATO_ID"});
    l.editableColumns = {"OKATO_ID"};
    l.showMarker = false;
    l.captions.push_back({"OKATO", "Наименование ОКАТО"});
    l.captions.push_back({"NOTES", "Описание"});
    return l;
}

// The kinds of land within a plot, each with an area or a share. checkSave runs both the area and
// the share check on these rows before they are saved.
CardListSpec landTypeList()
{
    CardListSpec l = satellite("dstLand_Land_Type", "T_LAND_LAND_TYPE", "G_LAND_LAND_TYPE",
                               "PR_CHANGE_STATUS_LAND_LAND_TYPE", "VLAND_LAND_TYPE_ID");
    // TYPE_ID comes from the joined classifier and LAND_TYPE_ID from the row itself. The first is
    // hidden in the grid and is not among the columns written back.
    setSelects(l, QStringLiteral("select t.ID, t.LAND_ID, t.LAND_TYPE_ID, t.AREA, t.UNIT_TYPE_ID, t.SHARE_NUMERATOR, "
                                 "t.SHARE_DENOMINATOR, %1, lt.NAME as TYPE_NAME, lt.ID as TYPE_ID, u.SHORT_NAME as UNIT_TYPE "
                                 "from T_LAND_LAND_TYPE t left join T_LAND_TYPE lt on lt.ID = t.LAND_TYPE_ID "
                                 "left join T_UNIT_TYPE u on u.ID = t.UNIT_TYPE_ID where %KEY% and %2")
                      .arg(bookkeeping("t"), live("t")),
               QStringLiteral("(t.LAND_ID = :pLand_ID)"), QStringLiteral("t"));
    l.selectRights = {"T_LAND_LAND_TYPE", "T_LAND_TYPE"};
    l.insertColumns = withBookkeeping({"ID", "LAND_ID", "LAND_TYPE_ID", "AREA", "UNIT_TYPE_ID", "SHARE_NUMERATOR",
                                       "SHARE_DENOMINATOR"});
    // The kind-of-land grid lets its dates be typed.
    l.editableColumns = {"LAND_TYPE_ID", "AREA", "UNIT_TYPE_ID", "SHARE_NUMERATOR", "SHARE_DENOMINATOR", "BEGIN_DATE",
                         "END_DATE"};
    l.showMarker = false;
    l.hiddenFields = {"TYPE_ID"};
    l.captions.insert(l.captions.end(), {{"TYPE_NAME", "Вид угодия"}, {"AREA", "Площадь"}, {"UNIT_TYPE", "Единица измерения"},
                                         {"SHARE_NUMERATOR", "Доля числитель"},
                                         {"SHARE_DENOMINATOR", "Доля знаменатель"}});
    return l;
}

// The objects standing on the plot, for reading only: no generator, no status procedure, and
// neither insert nor editable columns are given.
CardListSpec objectList()
{
    CardListSpec l = satellite("dstLand_Object", "T_LAND_OBJECT", "", "", "");
    // T_OBJECT is joined with an inner join, so a link without its object gives no row. The
    // object's type is a left join and may be empty.
    setSelects(l, QStringLiteral("select lo.ID, lo.LAND_ID, lo.OBJECT_ID, %1, ob.CAD_NUM, ob.NAME, ot.NAME as OBJECT_TYPE "
                                 "from T_LAND_OBJECT lo join T_OBJECT ob on ob.ID = lo.OBJECT_ID "
                                 "left join T_OBJECT_TYPE ot on ot.ID = ob.OBJECT_TYPE_ID where %KEY% and %2 and %3")
                      // The object itself is live and valid on the date, not only its link.
                      .arg(bookkeeping("lo"), live("lo"),
                           core::ValidityWindow(QStringLiteral("ob")) + QStringLiteral(" and (ob.IDENTIFY <> 3)")),
               QStringLiteral("(lo.LAND_ID = :pLAND_ID)"), QStringLiteral("lo"));
    // Spelled as in this list's own filter, which writes LAND in capitals where the other
    // satellites do not.
    l.parentParam = QStringLiteral("pLAND_ID");
    l.selectRights = {"T_LAND_OBJECT", "T_OBJECT", "T_OBJECT_TYPE"};
    l.allows = forms::ListActions::readOnly();
    l.showMarker = false;
    l.captions.insert(l.captions.end(), {{"CAD_NUM", "Кадастровый/условный номер"}, {"NAME", "Наименование объекта"},
                                         {"OBJECT_TYPE", "Тип объекта"}});
    return l;
}

// A row here links the plot to a right; the types of right, encumbrance and restriction live in
// T_RIGHT. Choosing another RIGHT_ID therefore changes all three at once, and RIGHT_ID is the one
// editable column.
CardListSpec rightList()
{
    CardListSpec l = satellite("dstLand_Right", "T_LAND_RIGHT", "G_LAND_RIGHT", "PR_CHANGE_STATUS_LAND_RIGHT",
                               "VLAND_RIGHT_ID");
    setSelects(l, QStringLiteral("select lr.ID, lr.RIGHT_ID, lr.LAND_ID, %1, r.RIGHT_TYPE_ID, r.CHARGE_TYPE_ID, "
                                 "r.RESTRICTION_TYPE_ID, rt.NAME as RIGHT_TYPE, ct.NAME as CHARGE_TYPE, "
                                 "st.NAME as RESTRICTION_TYPE from T_LAND_RIGHT lr left join T_RIGHT r on r.ID = lr.RIGHT_ID "
                                 "left join T_RIGHT_TYPE rt on rt.ID = r.RIGHT_TYPE_ID "
                                 "left join T_CHARGE_TYPE ct on ct.ID = r.CHARGE_TYPE_ID "
                                 "left join T_RESTRICTION_TYPE st on st.ID = r.RESTRICTION_TYPE_ID where %KEY% and %2")
                      .arg(bookkeeping("lr"), live("lr")),
               QStringLiteral("(lr.LAND_ID = :pLand_ID)"), QStringLiteral("lr"));
    l.selectRights = {"T_LAND_RIGHT", "T_RIGHT", "T_CHARGE_TYPE", "T_RESTRICTION_TYPE", "T_RIGHT_TYPE"};
    l.insertColumns = withBookkeeping({"ID", "RIGHT_ID", "LAND_ID"});
    l.deletePolicy = forms::DeletePolicy::CheckDependants;
    // The holders are tied to the link and not to the right, so a link that still has holders
    // counts as having dependants.
    l.dependants = {{"T_RIGHT_OWNER", "LAND_RIGHT_ID"}};
    l.editableColumns = {"RIGHT_ID"};
    l.hiddenFields = {"RIGHT_ID", "RIGHT_TYPE_ID", "CHARGE_TYPE_ID", "RESTRICTION_TYPE_ID"};
    // An assignment, not an append: it replaces the date captions set by satellite() with the
    // wording used for rights.
    l.captions = {{"RIGHT_TYPE", "Вид права"}, {"CHARGE_TYPE", "Тип обременения"}, {"RESTRICTION_TYPE", "Тип ограничения"},
                  {"BEGIN_DATE", "Дата начала действия"}, {"END_DATE", "Дата окончания действия"}};
    return l;
}

// The documents of the right behind the current link. The list hangs on the rights list but is
// keyed by the right, so two plots linked to one right show the same documents.
CardListSpec rightDocList()
{
    CardListSpec l = satellite("dstLand_Right_Doc", "T_ENTERPRISE_DOC_RIGHT", "G_ENTERPRISE_DOC_RIGHT",
                               "PR_CHANGE_STATUS_DOC_RIGHT", "VID");
    setSelects(l, QStringLiteral("select dr.ID, dr.RIGHT_ID, dr.ENTERPRISE_DOC_ID, %1, d.NUM, d.SERIA, dt.NAME as DOC_TYPE "
                                 "from T_ENTERPRISE_DOC_RIGHT dr left join T_ENTERPRISE_DOC d on d.ID = dr.ENTERPRISE_DOC_ID "
                                 "left join T_DOC_TYPE dt on dt.ID = d.DOC_TYPE_ID where %KEY% and %2")
                      .arg(bookkeeping("dr"), live("dr")),
               QStringLiteral("(dr.RIGHT_ID = :pRight_ID)"), QStringLiteral("dr"));
    // The documents belong to the right, not to the link: every plot of the right shows them.
    l.parentParam = QStringLiteral("pRight_ID");
    // Names the parent row's column to follow, RIGHT_ID, in place of its ID. With link 5 to right
    // 9 the list is filtered by 9; filtering by 5 would show the documents of some other right.
    l.parentColumn = QStringLiteral("RIGHT_ID");
    l.parentKeyColumn = QStringLiteral("RIGHT_ID");
    l.selectRights = {"T_ENTERPRISE_DOC_RIGHT", "T_ENTERPRISE_DOC", "T_DOC_TYPE"};
    l.insertColumns = withBookkeeping({"ID", "RIGHT_ID", "ENTERPRISE_DOC_ID"});
    l.editableColumns = {"ENTERPRISE_DOC_ID", "BEGIN_DATE", "END_DATE"};
    l.showMarker = false;
    l.captions = {{"DOC_TYPE", "Тип документа"}, {"NUM", "Номер документа"}, {"SERIA", "Серия"},
                  {"BEGIN_DATE", "Дата начала действия"}, {"END_DATE", "Дата окончания действия"}};
    return l;
}

// The holders of the current right, persons and enterprises in one list. Their names come from
// different tables, so the select is a union of two branches.
CardListSpec holderList()
{
    CardListSpec l = satellite("dstLand_Right_Owner", "T_RIGHT_OWNER", "G_RIGHT_OWNER", "PR_CHANGE_STATUS_RIGHT_OWNER",
                               "VID");
    // A natural person or a legal entity, never both: the two branches are disjoint.
    const QString columns = QStringLiteral("ro.ID, ro.LAND_RIGHT_ID, ro.OWNER_TYPE, ro.PERSON_ID, ro.ENTERPRISE_ID, ro.AREA, "
                                           "ro.UNIT_TYPE_ID, ro.SHARE_NUMERATOR, ro.SHARE_DENOMINATOR, %1, ")
                                .arg(bookkeeping("ro"));
    // Both branches must yield the same columns in the same order, and the first one names them.
    // Each name part is coalesced because joining text with null gives null: a person without
    // LAST_NAME would otherwise have no name at all. A row with neither key falls in the person
    // branch with a blank name; one with both keys falls in neither.
    const QString text =
        QStringLiteral("select %1cast(coalesce(p.FAMILY, '') || ' ' || coalesce(p.NAME, '') || ' ' || "
                       "coalesce(p.LAST_NAME, '') as varchar(1000)) as FULL_NAME, u.SHORT_NAME as UNIT_TYPE "
                       "from T_RIGHT_OWNER ro left join T_PERSON p on p.ID = ro.PERSON_ID "
                       "left join T_UNIT_TYPE u on u.ID = ro.UNIT_TYPE_ID "
                       "where ro.ENTERPRISE_ID is null and %KEY% and %2 "
                       "union all "
                       "select %1cast(e.FULL_NAME as varchar(1000)), u.SHORT_NAME "
                       "from T_RIGHT_OWNER ro left join T_ENTERPRISE e on e.ID = ro.ENTERPRISE_ID "
                       "left join T_UNIT_TYPE u on u.ID = ro.UNIT_TYPE_ID "
                       "where ro.ENTERPRISE_ID is not null and ro.PERSON_ID is null and %KEY% and %2")
            .arg(columns, live("ro"));
    // %KEY% stands in both branches and replace() changes each occurrence, so the list and the
    // one-row refresh filter persons and enterprises alike.
    setSelects(l, text, QStringLiteral("(ro.LAND_RIGHT_ID = :pLand_Right_ID)"), QStringLiteral("ro"));
    l.parentParam = QStringLiteral("pLand_Right_ID");
    l.parentKeyColumn = QStringLiteral("LAND_RIGHT_ID");
    l.selectRights = {"T_RIGHT_OWNER", "T_PERSON", "T_ENTERPRISE", "T_UNIT_TYPE"};
    l.insertColumns = withBookkeeping({"ID", "LAND_RIGHT_ID", "OWNER_TYPE", "PERSON_ID", "ENTERPRISE_ID", "AREA",
                                       "UNIT_TYPE_ID", "SHARE_NUMERATOR", "SHARE_DENOMINATOR"});
    l.editableColumns = {"OWNER_TYPE", "PERSON_ID", "ENTERPRISE_ID", "AREA", "UNIT_TYPE_ID", "SHARE_NUMERATOR",
                         "SHARE_DENOMINATOR"};
    // The keys have to stay in the select, since the picker and the type change read and write
    // them, but they tell the user nothing.
    l.hiddenFields = {"PERSON_ID", "ENTERPRISE_ID", "UNIT_TYPE_ID", "LAND_RIGHT_ID"};
    l.captions.insert(l.captions.end(), {{"FULL_NAME", "Правообладатель"}, {"OWNER_TYPE", "Тип правообладателя"},
                                         {"AREA", "Площадь"}, {"UNIT_TYPE", "Единица измерения"},
                                         {"SHARE_NUMERATOR", "Доля числитель"},
                                         {"SHARE_DENOMINATOR", "Доля знаменатель"}});
    return l;
}

// The data module's unit list narrowed for one pick, and put back after it.
struct UnitNarrowing {
    QString condition;
    std::shared_ptr<QString> saved = std::make_shared<QString>();
};

// Builds a picker over the shared unit list, cut down to the units that fit the field. The
// condition must name its columns through the alias "narrowed"; start is the unit offered when the
// field is still empty. prepare narrows the list and finish restores it, so the two belong
// together.
PickerSpec unitPicker(const char* key, const char* display, const QString& condition, qint64 start)
{
    PickerSpec p;
    p.keyField = QString::fromLatin1(key);
    p.displayField = QString::fromLatin1(display);
    p.entry = forms::entry::TreeGuide;
    p.guideList = QStringLiteral("dstUnit_Type");
    p.guideCaption = kUnitCaption;
    p.guideTable = QStringLiteral("T_UNIT_TYPE");
    p.startWhenEmpty = start;
    p.nameColumn = QStringLiteral("SHORT_NAME");
    // Both lambdas outlive this function and share this one string: prepare leaves the original
    // statement in it and finish takes it back.
    auto saved = std::make_shared<QString>();
    p.prepare = [saved, condition] {
        db::DataSet* units = core::DM().dataSet(QStringLiteral("dstUnit_Type"));
        if (!units) return false;
        *saved = units->selectSql();
        // The list is closed before its statement is exchanged, and it is left closed: nothing
        // here opens it again.
        units->close();
        // Wraps the original select as a derived table, so the condition works on its result
        // columns whatever joins it has inside. With unitsOfArea the end reads "narrowed where
        // narrowed.PARENT_ID = 15". Both marks are filled in one pass, so a percent sign in the
        // original statement does no harm.
        units->setSelectSql(QStringLiteral("select * from (%1) narrowed where %2").arg(*saved, condition));
        return true;
    };
    p.finish = [saved] {
        db::DataSet* units = core::DM().dataSet(QStringLiteral("dstUnit_Type"));
        // An empty text means prepare never got as far as narrowing, so there is nothing to put
        // back. Writing it would wipe the statement of a list other cards use.
        if (!units || saved->isEmpty()) return;
        units->close();
        units->setSelectSql(*saved);
    };
    return p;
}

// One row's values by a statement of the program's own, with the identifier as its parameter.
QVariantMap readRow(const QString& sql, qint64 id)
{
    // The query runs in the session's own transaction, as the other direct reads of this card do.
    db::Query q(s().transaction(), sql);
    q.setParam(kId, id);
    q.execute();
    return q.rowByName();
}

// The select rights a picked row is read with; without one the pick ends silently.
bool mayRead(std::initializer_list<const char*> tables)
{
    // Stops at the first table the user may not read. One missing right is enough to refuse,
    // because the lookup joins all of these tables.
    for (const char* table : tables)
        if (!core::CheckAccess(QString::fromLatin1(table), core::Select)) return false;
    return true;
}

} // namespace

// ---- construction -------------------------------------------------------------------------

TfLand::TfLand(QWidget* parent) : RecordCard({QStringLiteral("Land"), false, false, {}, {}}, parent)
{
    setObjectName(QStringLiteral("fLand"));
    setWindowTitle(QStringLiteral("Земельные участки"));
    setHelp(&core::programHelp(), QStringLiteral("Land"));
    resize(1240, 740);
    // The lists come first: the pickers and the tab builders find them through list(), which
    // throws on a name that has not been added.
    buildLists();
    buildPickers();

    pc = new QTabWidget;
    pc->setObjectName(QStringLiteral("pc"));
    tshLand_Common = buildCommonTab();
    tshLand_Char = buildCharTab();
    tshLand_Use = buildUseTab();
    tshLand_Right = buildRightTab();
    // Made before the left panel, whose menu actions call it. It gets the card itself and works
    // through the card's lists and save prompts.
    operations = new LandOperationsTab(*this);
    tshLand_Operation = operations;
    pc->addTab(tshLand_Common, QStringLiteral("Общие сведения"));
    pc->addTab(tshLand_Char, QStringLiteral("Характеристики земельного участка"));
    pc->addTab(tshLand_Use, QStringLiteral("Использование земельного участка"));
    pc->addTab(tshLand_Right, QStringLiteral("Права на земельный участок"));
    pc->addTab(tshLand_Operation, QStringLiteral("Операции над объектами"));

    finishSetUp(nullptr);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(buildLeftPanel());
    split->addWidget(pc);
    // Extra width goes to the tabs when the window grows, and the tree keeps its size.
    split->setStretchFactor(1, 1);
    // Every tab's caption shows whole: the tree takes what the tab bar leaves of the card.
    const int tabsWidth = pc->tabBar()->sizeHint().width() + 16;
    // The tree gets what remains but at least 150. In a card 1240 wide, tabsWidth 916 leaves 1240
    // - 24 - 916 = 300 for the tree; tabsWidth 1166 would leave 50, so 150 is asked for and the
    // splitter shares out the difference.
    split->setSizes({std::max(150, width() - 24 - tabsWidth), tabsWidth});
    auto* root = new QVBoxLayout(this);
    root->addWidget(buildFilterPanel());
    root->addWidget(split, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(bOK);
    bottom->addWidget(bCancel);
    root->addLayout(bottom);
    navigator->hide(); // the tree is the plot list's navigator
    // Has to follow the layout. It looks up the pLand box with findChild, which succeeds once the
    // tabs are children of the card, and it uses the tree view made by buildLeftPanel.
    wireGuards();
    // The status menu on the nine displays: six status texts and three grids.
    const std::pair<QWidget*, const char*> displays[] = {
        {dbtStatus, "dstLand"}, {dbtLand_LocationStatus, "dstLand_Location"},
        {grLand_Location_OKATO, "dstLand_Location_OKATO"}, {dbtLand_CharStatus, "dstLand_Characteristic"},
        {grLand_Land_Type, "dstLand_Land_Type"}, {dbtLand_UseStatus, "dstLand_Use"},
        {dbtLand_RightStatus, "dstLand_Right"}, {grLand_Right_Doc, "dstLand_Right_Doc"},
        {dbtLand_Right_OwnerStatus, "dstLand_Right_Owner"}};
    // The names are those of the list descriptions. A misspelt one makes list() throw while the
    // card is being built, not later when the menu is opened.
    for (const auto& [display, name] : displays) statusMenu().attach(display, list(name).dataSet());

    // Ctrl+F opens the cadastral-number search wherever the focus is in the card. The modifiers
    // are compared for equality, so Ctrl+Shift+F is left alone. True marks the key as used, false
    // lets it go on to the focused widget.
    keyPreview = [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_F && e->modifiers() == Qt::ControlModifier) {
            ui::guarded([this] { showCadastralSearch(*this); });
            return true;
        }
        return false;
    };
}

// Defined here, where LandMap is a complete type: destroying the unique_ptr map_ needs to know how
// to delete it.
TfLand::~TfLand() = default;

// Registers the lists with the card. The locations and rights are added before the lists that hang
// on them, because those take their parent as an argument.
void TfLand::buildLists()
{
    CardList& plots = addList(plotList());
    plots.dataSet().setChunkSize(20000); // a level of plots comes in big chunks; the other lists take the default
    CardList& chars = addList(characteristicList());
    // Kept for the two lists below it. The reference stays good while more lists are added, since
    // lists() holds pointers and not the lists themselves.
    CardList& rights = addList(rightList());
    addList(useList());
    CardList& locations = addList(locationList());
    addList(landTypeList());
    // The second argument makes the documents follow the current right: when that row changes they
    // are read again for its RIGHT_ID.
    addList(rightDocList(), &rights);
    addList(okatoList(), &locations);
    addList(objectList());
    addList(holderList(), &rights);
    (void)chars;
}

// Finds a list by the data set name in its description, comparing exact case. The card has ten
// lists, so walking them one by one is enough.
forms::CardList& TfLand::list(const char* name) const
{
    for (const auto& l : lists())
        if (l->spec().dataSetName == QLatin1String(name)) return *l;
    // A wrong name is a mistake in the program, not in the data, so it is thrown and not answered
    // with null; callers use the result without a test.
    throw std::logic_error("TfLand: no such list");
}

// Says for each pick field where the choice comes from, what may be chosen and which texts follow
// the key. prepare readies the source, check returns a refusal text or an empty one, and lookup
// returns the display values by column name.
void TfLand::buildPickers()
{
    // The prefix is the alias unitPicker gives the wrapped list. The same condition serves the
    // areas of plots, kinds of land and holders.
    const QString unitsOfArea = QStringLiteral("narrowed.PARENT_ID = 15");
    addPicker(mainList(), unitPicker("UNIT_TYPE_ID", "UNIT_TYPE", unitsOfArea, 21));
    PickerSpec farm = forms::guidePicker("KOLKHOZ_ID", "KOLKHOZ_NAME", forms::entry::Kolkhoz, "", "");
    farm.guideList.clear();
    farm.nameList = QStringLiteral("dstKolkhoz");
    farm.nameRights = {"T_KOLKHOZ", "T_SETTLE", "T_NAME_LOCAL_PREFIX"};
    addPicker(mainList(), farm);

    // The parent, chosen among the plots in the collective-farm view, of the plot's own district
    // and never the plot itself or one of its descendants.
    PickerSpec parentPick = forms::guidePicker("PARENT_ID", "PARENT_CAD_NUM", forms::entry::SimpleGuide, "dstLand",
                                        "Земельные участки");
    parentPick.classifier = false;
    parentPick.nameColumn = QStringLiteral("CAD_NUM");
    // The plots to choose from are read anew for each pick, so they follow the working date even
    // if it changed since the last one.
    parentPick.prepare = [] {
        if (!core::CheckAccess(QStringLiteral("T_LAND"), core::Select)) return false;
        db::DataSet* plots = core::DM().dataSet(QStringLiteral("dstLand"));
        if (!plots) return false;
        plots->close();
        plots->setParam(QStringLiteral("pDate"), s().work.WorkingDate);
        plots->open();
        return true;
    };
    // Refuses a parent of another district first, then one that would close a loop. An empty text
    // lets the choice through.
    parentPick.check = [this](qint64 id) -> QString {
        const QVariantMap row = readRow(QStringLiteral("select LOCAL_PREFIX from T_LAND where ID = :ID"), id);
        // A chosen plot that can no longer be read is refused with the same message, as there is
        // no prefix to compare.
        if (row.isEmpty() || row.value(QStringLiteral("LOCAL_PREFIX")) != dstLand().field(QStringLiteral("LOCAL_PREFIX")).value())
            return QStringLiteral("Локальные префиксы участков не совпадают!");
        const qint64 self = mainList().currentId();
        // Climbs from the chosen parent to the top and refuses if it meets the plot itself. With 5
        // under 3 under 1, giving plot 1 the parent 5 walks 5, 3, 1 and stops. The limit of 1000
        // steps ends the walk should the stored data already hold a loop.
        for (qint64 up = id, guard = 0; up != 0 && guard < 1000; ++guard) {
            if (up == self) return QStringLiteral("Участок не может быть подчинен самому себе или своему потомку!");
            // One query per step. plotRef answers 0 for a plot without a parent and for one not
            // found, and either ends the climb.
            up = plotRef(up).parent;
        }
        return {};
    };
    addPicker(mainList(), parentPick);

    CardList& location = list("dstLand_Location");
    PickerSpec address;
    address.keyField = QStringLiteral("ADDRESS_PLAN_ID");
    address.displayField = QStringLiteral("ADDRESS");
    address.entry = forms::entry::AddressPlan;
    address.prepare = [] { return core::CheckAccess(QStringLiteral("PR_ADDRESS_STRING"), core::Execute); };
    // Composes the address with the same procedure as the list's select, so the text shown after
    // the pick is the one a later refresh brings.
    address.lookup = [](qint64 id) {
        QVariantMap values;
        values.insert(QStringLiteral("ADDRESS"),
                      readRow(QStringLiteral("select ADDRESS_STRING from PR_ADDRESS_STRING(:ID)"), id).value("ADDRESS_STRING"));
        return values;
    };
    addPicker(location, address);

    PickerSpec okato;
    okato.keyField = QStringLiteral("OKATO_ID");
    okato.displayField = QStringLiteral("OKATO");
    okato.entry = forms::entry::Okato;
    okato.prepare = [] { return core::DM().prepareClassifier(QStringLiteral("dstOKATO")); };
    // Returns NOTES as well as the name: the grid shows the classifier's notes in a column of
    // their own, and they must not stay those of the former unit.
    okato.lookup = [](qint64 id) {
        const QVariantMap row = readRow(QStringLiteral("select NAME, NOTES from T_OKATO where ID = :ID"), id);
        return QVariantMap{{"OKATO", row.value("NAME")}, {"NOTES", row.value("NOTES")}};
    };
    addPicker(list("dstLand_Location_OKATO"), okato);

    CardList& chars = list("dstLand_Characteristic");
    addPicker(chars, forms::guidePicker("LAND_GROUP_ID", "LAND_GROUP", forms::entry::TreeGuide, "dstLand_Group", "Группа земель",
                                 "NAME", "T_LAND_GROUP"));
    addPicker(chars, forms::guidePicker("LAND_CATEGORY_ID", "LAND_CATEGORY", forms::entry::SimpleGuide, "dstLand_Category",
                                 "Категория земель"));
    // Between takes both ends, so the choice is the six units 257 to 262, starting on 258 when
    // none is set.
    addPicker(chars, unitPicker("UNIT_TYPE_ID", "UNIT_TYPE", QStringLiteral("narrowed.ID between 257 and 262"), 258));

    CardList& types = list("dstLand_Land_Type");
    addPicker(types, forms::guidePicker("LAND_TYPE_ID", "TYPE_NAME", forms::entry::SimpleGuide, "dstLand_Type", "Вид угодий"));
    addPicker(types, unitPicker("UNIT_TYPE_ID", "UNIT_TYPE", unitsOfArea, 21));

    addPicker(list("dstLand_Use"), forms::guidePicker("PERMITTED_USE_TYPE_ID", "PERMITTED_USE_TYPE", forms::entry::SimpleGuide,
                                               "dstPermitted_Use_Type", "Вид разрешенного использования"));

    PickerSpec right;
    right.keyField = QStringLiteral("RIGHT_ID");
    right.displayField = QStringLiteral("RIGHT_TYPE");
    right.entry = forms::entry::Right;
    right.clearable = false;
    // The identifier is not looked at. What is tested is whether the user may read the four tables
    // that describe a right.
    right.exists = [](qint64) { return mayRead({"T_RIGHT", "T_RIGHT_TYPE", "T_CHARGE_TYPE", "T_RESTRICTION_TYPE"}); };
    // A plot may be linked to a right of its own district only. The prefixes of the chosen right
    // and the current plot are compared before the key is written.
    right.check = [this](qint64 id) -> QString {
        const QVariantMap row = readRow(QStringLiteral("select LOCAL_PREFIX from T_RIGHT where ID = :ID"), id);
        if (row.value(QStringLiteral("LOCAL_PREFIX")) != dstLand().field(QStringLiteral("LOCAL_PREFIX")).value())
            return QStringLiteral("Локальный префикс участка не совпадает с локальным префиксом права!");
        return {};
    };
    // Brings the encumbrance along with the type of right. edLandCHARGE_TYPE cannot be typed into,
    // so this is how it follows a newly picked right.
    right.lookup = [](qint64 id) {
        const QVariantMap row = readRow(
            QStringLiteral("select rt.NAME as RIGHT_TYPE, ct.NAME as CHARGE_TYPE from T_RIGHT r "
                           "left join T_RIGHT_TYPE rt on rt.ID = r.RIGHT_TYPE_ID "
                           "left join T_CHARGE_TYPE ct on ct.ID = r.CHARGE_TYPE_ID where r.ID = :ID"),
            id);
        return QVariantMap{{"RIGHT_TYPE", row.value("RIGHT_TYPE")}, {"CHARGE_TYPE", row.value("CHARGE_TYPE")}};
    };
    addPicker(list("dstLand_Right"), right);

    PickerSpec doc;
    doc.keyField = QStringLiteral("ENTERPRISE_DOC_ID");
    doc.displayField = QStringLiteral("DOC_TYPE");
    doc.entry = forms::entry::DocResolution;
    doc.clearable = false;
    doc.exists = [](qint64) { return mayRead({"T_ENTERPRISE_DOC", "T_DOC_TYPE"}); };
    // The document is compared with the current right link and not with the plot, since it is the
    // right that gets the document.
    doc.check = [this](qint64 id) -> QString {
        const QVariantMap row = readRow(QStringLiteral("select LOCAL_PREFIX from T_ENTERPRISE_DOC where ID = :ID"), id);
        if (row.value(QStringLiteral("LOCAL_PREFIX"))
            != list("dstLand_Right").dataSet().field(QStringLiteral("LOCAL_PREFIX")).value())
            return QStringLiteral("Локальный префикс права не совпадает с локальным префиксом документа!");
        return {};
    };
    doc.lookup = [](qint64 id) {
        const QVariantMap row = readRow(QStringLiteral("select d.NUM, d.SERIA, t.NAME as DOC_TYPE from T_ENTERPRISE_DOC d "
                                                       "left join T_DOC_TYPE t on t.ID = d.DOC_TYPE_ID where d.ID = :ID"),
                                        id);
        return QVariantMap{{"DOC_TYPE", row.value("DOC_TYPE")}, {"NUM", row.value("NUM")}, {"SERIA", row.value("SERIA")}};
    };
    addPicker(list("dstLand_Right_Doc"), doc);

    CardList& holders = list("dstLand_Right_Owner");
    PickerSpec holder;
    holder.displayField = QStringLiteral("FULL_NAME");
    holder.clearable = false;
    holder.savePromptFirst = false;
    CardList* h = &holders;
    // Run at the time of the pick, because the card to open depends on the holder type of the
    // current row. It fills in the entry, the key column and the lookup; false means there is no
    // card to open.
    holder.resolve = [h](PickerSpec& p) {
        // Trimmed, so a type of blanks counts as none and the comparisons below are not upset by
        // padding.
        const QString type = h->dataSet().field(QStringLiteral("OWNER_TYPE")).asString().trimmed();
        if (type.isEmpty()) {
            ui::ShowNotice(QStringLiteral("Не определен тип правообладателя!"));
            return false;
        }
        if (type == kPerson) {
            p.entry = forms::entry::Person;
            p.keyField = QStringLiteral("PERSON_ID");
            // Joins the name parts exactly as the person branch of the holder list does, so the
            // name does not change its form when the row is read again.
            p.lookup = [](qint64 id) {
                const QVariantMap row = readRow(
                    QStringLiteral("select cast(coalesce(FAMILY, '') || ' ' || coalesce(NAME, '') || ' ' || "
                                   "coalesce(LAST_NAME, '') as varchar(1000)) as FULL_NAME from T_PERSON where ID = :ID"),
                    id);
                return QVariantMap{{"FULL_NAME", row.value("FULL_NAME")}};
            };
            return core::CheckAccess(QStringLiteral("T_PERSON"), core::Select);
        }
        // The other half of the same choice: the key goes to ENTERPRISE_ID and the name is the
        // enterprise's own FULL_NAME.
        if (type == kEnterprise) {
            p.entry = forms::entry::Enterprise;
            p.keyField = QStringLiteral("ENTERPRISE_ID");
            p.lookup = [](qint64 id) {
                const QVariantMap row = readRow(QStringLiteral("select FULL_NAME from T_ENTERPRISE where ID = :ID"), id);
                return QVariantMap{{"FULL_NAME", row.value("FULL_NAME")}};
            };
            return core::CheckAccess(QStringLiteral("T_ENTERPRISE"), core::Select);
        }
        // A type text that is neither of the two known ones ends the pick without a message;
        // updateHolderPicker has the button disabled for it already.
        return false;
    };
    addPicker(holders, holder);
    addPicker(holders, unitPicker("UNIT_TYPE_ID", "UNIT_TYPE", unitsOfArea, 21));
}

// ---- widgets ------------------------------------------------------------------------------

namespace {

// Makes an edit bound to one field of a list and adds it to the form, which takes ownership. The
// label goes through fromUtf8 because it is Cyrillic; object and field names are plain ASCII, for
// which fromLatin1 is enough.
ui::DbEdit* edit(QFormLayout* form, forms::CardList& list, const char* name, const char* field, const char* label)
{
    auto* e = new ui::DbEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->bind(&list.source(), QString::fromLatin1(field));
    form->addRow(QString::fromUtf8(label), e);
    return e;
}

// Like edit(), for longer text. The height is capped because several groups share one tab.
ui::DbMemo* memo(QFormLayout* form, forms::CardList& list, const char* name, const char* field, const char* label)
{
    auto* m = new ui::DbMemo;
    m->setObjectName(QString::fromLatin1(name));
    m->bind(&list.source(), QString::fromLatin1(field));
    m->setMaximumHeight(48);
    form->addRow(QString::fromUtf8(label), m);
    return m;
}

// Adds the status line of a list's current row. The label is returned so that the constructor can
// attach the status menu to it.
ui::DbStatusLabel* status(QFormLayout* form, forms::CardList& list, const char* name)
{
    auto* l = new ui::DbStatusLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->bind(&list.source(), QStringLiteral("lpStatus"));
    form->addRow(QStringLiteral("Статус"), l);
    return l;
}

void dates(QFormLayout* form, forms::CardList& list)
{
    // The caption is chosen by the first letter of the field, which works for these two names. A
    // third date would need its own caption here.
    for (const char* f : {"BEGIN_DATE", "END_DATE"}) {
        auto* d = new ui::DbLabel;
        d->bind(&list.source(), QString::fromLatin1(f));
        form->addRow(QString::fromUtf8(f[0] == 'B' ? "Дата начала" : "Дата окончания"), d);
    }
}

QLabel* marker(QFormLayout* form, forms::CardList& list, const char* name)
{
    QLabel* m = ui::createEditMarker(QString::fromLatin1(name));
    // A list has a single marker slot, so this is called once per list; a second call would take
    // the place of the first.
    list.marker = m;
    // Its place is kept while it is hidden, so no field moves when it shows.
    form->addRow(QString(), ui::editMarkerPlace(m));
    return m;
}

// A list's own navigator: every pending edit of the card is offered before it moves.
ui::DbNavigator* navigatorOf(TfLand& card, forms::CardList& list)
{
    // Move buttons only: inserting and deleting are not offered here. The navigator is made
    // without a parent and belongs to the form it is added to.
    auto* n = new ui::DbNavigator(nullptr, ui::kMoveButtons);
    n->bind(&list.source());
    // Passing nullptr leaves no list out of the question, so an edit pending in a different group
    // is also offered before this list moves. False keeps the current row.
    n->beforeAction = [&card](ui::NavButton) { return card.Fland_Save_ClosQuery(nullptr); };
    return n;
}

} // namespace

QWidget* TfLand::buildFilterPanel()
{
    auto* panel = new QWidget;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Отобрать участки по колхозу")));
    edFilter_Land_Kolkhoz = new QLineEdit;
    edFilter_Land_Kolkhoz->setObjectName(QStringLiteral("edFilter_Land_Kolkhoz"));
    // Read only, because the name has to agree with FKolkhozID. pickFilterFarm writes both, and
    // locateDetails empties both when the card is opened.
    edFilter_Land_Kolkhoz->setReadOnly(true);
    edFilter_Land_Kolkhoz->setMinimumWidth(300);
    bFilter_Land_Kolkhoz = new QToolButton;
    bFilter_Land_Kolkhoz->setText(QStringLiteral("..."));
    chbFilter_Land_Kolkhoz = new QCheckBox;
    chbFilter_Land_Kolkhoz->setObjectName(QStringLiteral("chbFilter_Land_Kolkhoz"));
    row->addWidget(edFilter_Land_Kolkhoz);
    row->addWidget(bFilter_Land_Kolkhoz);
    row->addWidget(chbFilter_Land_Kolkhoz);
    row->addStretch(1);
    connect(bFilter_Land_Kolkhoz, &QToolButton::clicked, this, [this] { ui::guarded([this] { pickFilterFarm(); }); });
    // toggled also fires when the program changes the box. Code that merely resets it blocks the
    // signal; pickFilterFarm leaves it on so that the tree is loaded again.
    connect(chbFilter_Land_Kolkhoz, &QCheckBox::toggled, this, [this] { ui::guarded([this] { applyFarmFilter(); }); });
    return panel;
}

QWidget* TfLand::buildLeftPanel()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    bPred = new QPushButton(QStringLiteral("<<"));
    bPred->setObjectName(QStringLiteral("bPred"));
    QFont bold = bPred->font();
    bold.setBold(true);
    bPred->setFont(bold);
    bPred->setEnabled(false);
    // Keeps Enter from pressing this button as a dialog's default; in the tree Enter means going
    // down, not up.
    bPred->setAutoDefault(false);
    dxDBTreeView = new ui::DbTreeView;
    dxDBTreeView->setObjectName(QStringLiteral("dxDBTreeView"));
    ui::TreeConfig config;
    // One level is loaded at a time, so the nodes stand side by side without nesting. Depth is
    // shown by the "<<" button and by the node's picture.
    config.mode = ui::TreeConfig::Mode::Flat;
    config.textField = QStringLiteral("CAD_NUM");
    config.imageField = QStringLiteral("IMAGE_INDEX");
    dxDBTreeView->bind(&mainList().source(), config);
    QStyle* st = style();
    // The position is the IMAGE_INDEX of a row: 0 none, 1 folder, 2 file, 3 folder with a link, 4
    // file with a link. The order has to follow LandImage, where 3 and 4 are the plots bound to
    // the map.
    dxDBTreeView->treeModel().setImages({QIcon(), st->standardIcon(QStyle::SP_DirClosedIcon), st->standardIcon(QStyle::SP_FileIcon),
                                         st->standardIcon(QStyle::SP_DirLinkIcon), st->standardIcon(QStyle::SP_FileLinkIcon)});
    column->addWidget(bPred);
    column->addWidget(dxDBTreeView, 1);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    itAddChild = PopupMenu->addAction(QStringLiteral("Добавить потомка"));
    itAdd = PopupMenu->addAction(QStringLiteral("Добавить в корень"));
    itDel = PopupMenu->addAction(QStringLiteral("Удалить"));
    itJoint = PopupMenu->addAction(QStringLiteral("Объединить"));
    itMove = PopupMenu->addAction(QStringLiteral("Переместить"));
    itFinrLandGUId = PopupMenu->addMenu(QStringLiteral("Карта"));
    // Gets the submenu to fill, so the menu has to exist before it.
    map_ = std::make_unique<LandMap>(*this, *itFinrLandGUId);
    for (QAction* a : {itAddChild, itAdd, itDel, itJoint, itMove}) a->setObjectName(a->text());
    connect(itAddChild, &QAction::triggered, this, [this] { ui::guarded([this] { addChild(); }); });
    connect(itAdd, &QAction::triggered, this, [this] { ui::guarded([this] { addRoot(); }); });
    connect(itDel, &QAction::triggered, this, [this] { ui::guarded([this] { deletePlot(); }); });
    connect(itJoint, &QAction::triggered, this, [this] { ui::guarded([this] { operations->joint(); }); });
    connect(itMove, &QAction::triggered, this, [this] { ui::guarded([this] { operations->moveClick(); }); });
    dxDBTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dxDBTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Rights and items are worked out each time the menu opens, since both the current plot
        // and a pending move may have changed since the last time.
        itAddChild->setEnabled(core::CheckAccess(QStringLiteral("T_LAND"), core::Insert));
        itAdd->setEnabled(itAddChild->isEnabled());
        itDel->setEnabled(core::CheckAccess(QStringLiteral("T_LAND"), core::Delete));
        // Merge is offered on a plot without children, the move by the update right.
        enableOperationItems();
        // The position comes in viewport coordinates, as scrolling views report it, so it is
        // mapped from the viewport and not from the tree itself.
        PopupMenu->popup(dxDBTreeView->viewport()->mapToGlobal(pos));
    });
    connect(bPred, &QPushButton::clicked, this, [this] { ui::guarded([this] { goUp(); }); });
    connect(dxDBTreeView, &QTreeView::doubleClicked, this, [this] { ui::guarded([this] { goDown(); }); });
    // Enter opens the current plot's children as a double click does, and Backspace goes back up.
    // True keeps the tree from handling the key a second time.
    dxDBTreeView->keyHook = [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            ui::guarded([this] { goDown(); });
            return true;
        }
        if (e->key() == Qt::Key_Backspace) {
            ui::guarded([this] { goUp(); });
            return true;
        }
        return false;
    };
    return panel;
}

// Builds the first tab: the plot's own fields, its location with address, the OKATO units of that
// location and the objects on the plot. The first two are forms over the current row, the last two
// are grids.
QWidget* TfLand::buildCommonTab()
{
    CardList& plots = mainList();
    CardList& location = list("dstLand_Location");
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tshLand_Common"));
    auto* column = new QVBoxLayout(page);

    auto* plot = new QGroupBox;
    // wireGuards finds this box by its name and uses the result without a test, so the two have to
    // be renamed together.
    plot->setObjectName(QStringLiteral("pLand"));
    auto* form = new QFormLayout(plot);
    edLandCAD_NUM = edit(form, plots, "edLandCAD_NUM", "CAD_NUM", "Кадастровый номер");
    edLandAREA = edit(form, plots, "edLandAREA", "AREA", "Площадь");
    edLandUNIT_TYPE = new ui::DbPickEdit;
    edLandUNIT_TYPE->setObjectName(QStringLiteral("edLandUNIT_TYPE"));
    bindPicker(edLandUNIT_TYPE, plots, QStringLiteral("UNIT_TYPE"));
    form->addRow(QStringLiteral("Единица измерения"), edLandUNIT_TYPE);
    edKolkhoz_Name = new ui::DbPickEdit;
    edKolkhoz_Name->setObjectName(QStringLiteral("edKolkhoz_Name"));
    bindPicker(edKolkhoz_Name, plots, QStringLiteral("KOLKHOZ_NAME"));
    form->addRow(QStringLiteral("Наименование колхоза"), edKolkhoz_Name);
    dates(form, plots);
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    edParentCAD_NUM = new ui::DbPickEdit;
    edParentCAD_NUM->setObjectName(QStringLiteral("edParentCAD_NUM"));
    bindPicker(edParentCAD_NUM, plots, QStringLiteral("PARENT_CAD_NUM"));
    lParentCAD_NUM = new QLabel(QStringLiteral("Кадастровый номер нас.п."));
    lParentCAD_NUM->setObjectName(QStringLiteral("lParentCAD_NUM"));
    form->addRow(lParentCAD_NUM, edParentCAD_NUM);
    // Hidden until applyFarmFilter shows it. A farm's plots are listed from any depth, so there
    // the parent has to be named; in the tree the "<<" button names it already.
    lParentCAD_NUM->hide();
    edParentCAD_NUM->hide();
    marker(form, plots, "dstStatusSafeLand");
    column->addWidget(plot);

    auto* address = new QGroupBox(QStringLiteral(" Адрес объекта "));
    auto* aform = new QFormLayout(address);
    aform->addRow(navigatorOf(*this, location));
    edAddress_String = new ui::DbPickEdit;
    edAddress_String->setObjectName(QStringLiteral("edAddress_String"));
    bindPicker(edAddress_String, location, QStringLiteral("ADDRESS"));
    aform->addRow(QStringLiteral("Адрес"), edAddress_String);
    edAddress_Notes = memo(aform, location, "edAddress_Notes", "NOTES", "Описание");
    dates(aform, location);
    dbtLand_LocationStatus = status(aform, location, "dbtLand_LocationStatus");
    marker(aform, location, "dstStatusSafeLand_Address");
    column->addWidget(address);

    auto* okato = new QGroupBox(QStringLiteral("Единица административно-территориального деления (ОКАТО)"));
    auto* oLayout = new QVBoxLayout(okato);
    grLand_Location_OKATO = new ui::DbGrid;
    grLand_Location_OKATO->setObjectName(QStringLiteral("grLand_Location_OKATO"));
    bindGrid(grLand_Location_OKATO, list("dstLand_Location_OKATO"), {"OKATO", "NOTES", "BEGIN_DATE", "END_DATE", "lpStatus"});
    // The common tab holds four groups: its grids give up height before the card outgrows a screen.
    grLand_Location_OKATO->setMinimumHeight(48);
    oLayout->addWidget(grLand_Location_OKATO);
    column->addWidget(okato, 1);

    auto* objects = new QGroupBox(QStringLiteral("Список объектов"));
    auto* obLayout = new QVBoxLayout(objects);
    grObject = new ui::DbGrid;
    grObject->setObjectName(QStringLiteral("grObject"));
    bindGrid(grObject, list("dstLand_Object"), {"CAD_NUM", "NAME", "OBJECT_TYPE", "BEGIN_DATE", "END_DATE", "lpStatus"});
    grObject->setMinimumHeight(48);
    obLayout->addWidget(grObject);
    column->addWidget(objects, 1);
    // The cadastral number is never blanked by deleting its text.
    connect(edLandCAD_NUM, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Puts back the number the row held before the edit as soon as the last character is
        // deleted. textEdited reports typing and not setText, so restoring the text does not call
        // this again.
        if (text.trimmed().isEmpty() && dstLand().active() && !dstLand().isEmpty())
            edLandCAD_NUM->setText(dstLand().field(QStringLiteral("CAD_NUM")).oldValue().toString());
    });
    return page;
}

// Builds the characteristics tab: a form over one characteristic at a time, with the kinds of land
// in a grid beneath it. The two are separate lists of the same plot.
QWidget* TfLand::buildCharTab()
{
    CardList& chars = list("dstLand_Characteristic");
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tshLand_Char"));
    auto* column = new QVBoxLayout(page);
    auto* group = new QGroupBox;
    auto* form = new QFormLayout(group);
    form->addRow(navigatorOf(*this, chars));
    // Takes the member pointer by reference, because the new edit has to land in the card's own
    // field; wireGuards reads it from there later. The lambda captures locals by reference and is
    // used within this function only.
    auto picked = [&](ui::DbPickEdit*& e, const char* name, const char* field, const char* label) {
        e = new ui::DbPickEdit;
        e->setObjectName(QString::fromLatin1(name));
        bindPicker(e, chars, QString::fromLatin1(field));
        form->addRow(QString::fromUtf8(label), e);
    };
    picked(edLandCharGROUP, "edLandCharGROUP", "LAND_GROUP", "Группа земель");
    picked(edLandCharCATEGORY, "edLandCharCATEGORY", "LAND_CATEGORY", "Категория земель");
    dates(form, chars);
    dbtLand_CharStatus = status(form, chars, "dbtLand_CharStatus");
    cbIs_Investment = new ui::DbComboBox;
    cbIs_Investment->setObjectName(QStringLiteral("cbIs_Investment"));
    cbIs_Investment->bind(&chars.source(), QStringLiteral("IS_INVESTMENT"));
    // Texts and stored values pair up by position: the first text is saved as 1, the second as 0.
    cbIs_Investment->setItems({QStringLiteral("Инвестиционно привлекательный"),
                               QStringLiteral("Инвестиционно непривлекательный")},
                              {1, 0});
    form->addRow(QStringLiteral("Инвестиционная привлекательность"), cbIs_Investment);
    edLandCharCAD_PRICE = edit(form, chars, "edLandCharCAD_PRICE", "CAD_PRICE", "Кадастровая стоимость");
    picked(edLandCharUNIT_TYPE, "edLandCharUNIT_TYPE", "UNIT_TYPE", "Единица измерения");
    mLandCharNOTES = memo(form, chars, "mLandCharNOTES", "NOTES", "Примечание");
    marker(form, chars, "dstStatusSafeLand_Char");
    column->addWidget(group);
    auto* types = new QGroupBox(QStringLiteral("Вид угодий"));
    auto* tLayout = new QVBoxLayout(types);
    grLand_Land_Type = new ui::DbGrid;
    grLand_Land_Type->setObjectName(QStringLiteral("grLand_Land_Type"));
    bindGrid(grLand_Land_Type, list("dstLand_Land_Type"),
             {"TYPE_NAME", "AREA", "UNIT_TYPE", "SHARE_NUMERATOR", "SHARE_DENOMINATOR", "BEGIN_DATE", "END_DATE", "lpStatus"});
    tLayout->addWidget(grLand_Land_Type);
    column->addWidget(types, 1);
    return page;
}

QWidget* TfLand::buildUseTab()
{
    CardList& use = list("dstLand_Use");
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tshLand_Use"));
    auto* form = new QFormLayout(page);
    form->addRow(navigatorOf(*this, use));
    edLand_Permitted_Use_Type = new ui::DbPickEdit;
    edLand_Permitted_Use_Type->setObjectName(QStringLiteral("edLand_Permitted_Use_Type"));
    bindPicker(edLand_Permitted_Use_Type, use, QStringLiteral("PERMITTED_USE_TYPE"));
    form->addRow(QStringLiteral("Вид разрешенного использования"), edLand_Permitted_Use_Type);
    edLand_Factual_Use = edit(form, use, "edLand_Factual_Use", "FACTUAL_USE", "Фактическое использование");
    dates(form, use);
    dbtLand_UseStatus = status(form, use, "dbtLand_UseStatus");
    marker(form, use, "dstStatusSafeLand_Use");
    return page;
}

// Builds the rights tab from two pairs of pages, the rights above and their holders below. Within
// a pair the card and the grid are bound to one list, so a row chosen in the grid is the one the
// card edits. The holders hang on the current right.
QWidget* TfLand::buildRightTab()
{
    CardList& rights = list("dstLand_Right");
    CardList& holders = list("dstLand_Right_Owner");
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tshLand_Right"));
    auto* column = new QVBoxLayout(page);

    pcRight = new QTabWidget;
    auto* card = new QWidget;
    auto* form = new QFormLayout(card);
    form->addRow(navigatorOf(*this, rights));
    edLandRIGHT_TYPE = new ui::DbPickEdit;
    edLandRIGHT_TYPE->setObjectName(QStringLiteral("edLandRIGHT_TYPE"));
    bindPicker(edLandRIGHT_TYPE, rights, QStringLiteral("RIGHT_TYPE"));
    form->addRow(QStringLiteral("Вид права"), edLandRIGHT_TYPE);
    edLandCHARGE_TYPE = edit(form, rights, "edLandCHARGE_TYPE", "CHARGE_TYPE", "Тип обременения");
    // The right's encumbrance is shown, never typed: the edit stays read only whatever its field
    // allows (the right's picker writes it).
    connect(&edLandCHARGE_TYPE->link(), &ui::FieldLink::changed, edLandCHARGE_TYPE,
            [e = edLandCHARGE_TYPE] { e->setReadOnly(true); });
    // Set once by hand as well, so that the edit is locked before its field has reported a first
    // change.
    edLandCHARGE_TYPE->setReadOnly(true);
    dbtLand_RightStatus = status(form, rights, "dbtLand_RightStatus");
    marker(form, rights, "dstStatusSafeLand_Right");
    grLand_Right_Doc = new ui::DbGrid;
    grLand_Right_Doc->setObjectName(QStringLiteral("grLand_Right_Doc"));
    bindGrid(grLand_Right_Doc, list("dstLand_Right_Doc"), {"DOC_TYPE", "NUM", "SERIA", "BEGIN_DATE", "END_DATE", "lpStatus"});
    auto* docs = new QGroupBox(QStringLiteral("Документы отчуждения/присвоения права"));
    auto* dLayout = new QVBoxLayout(docs);
    dLayout->addWidget(grLand_Right_Doc);
    form->addRow(docs);
    pcRight->addTab(card, QStringLiteral("Карточка права"));
    grLand_Right_List = new ui::DbGrid;
    grLand_Right_List->setObjectName(QStringLiteral("grLand_Right_List"));
    bindGrid(grLand_Right_List, rights, {"RIGHT_TYPE", "CHARGE_TYPE", "BEGIN_DATE", "END_DATE", "lpStatus"});
    pcRight->addTab(grLand_Right_List, QStringLiteral("Список прав"));
    column->addWidget(pcRight, 1);

    pcOwner = new QTabWidget;
    auto* ownerCard = new QWidget;
    auto* oform = new QFormLayout(ownerCard);
    oform->addRow(navigatorOf(*this, holders));
    edOwnerOWNER_TYPE = new ui::DbComboBox;
    edOwnerOWNER_TYPE->setObjectName(QStringLiteral("edOwnerOWNER_TYPE"));
    edOwnerOWNER_TYPE->bind(&holders.source(), QStringLiteral("OWNER_TYPE"));
    // The texts are their own stored values, which is what the holder's resolve and the branches
    // below compare with.
    edOwnerOWNER_TYPE->setItems({kPerson, kEnterprise}, {kPerson, kEnterprise});
    oform->addRow(QStringLiteral("Тип правообладателя"), edOwnerOWNER_TYPE);
    edOwner = new ui::DbPickEdit;
    edOwner->setObjectName(QStringLiteral("edOwner"));
    bindPicker(edOwner, holders, QStringLiteral("FULL_NAME"));
    oform->addRow(QStringLiteral("Правообладатель"), edOwner);
    edLandOwnerUNIT_TYPE = new ui::DbPickEdit;
    edLandOwnerUNIT_TYPE->setObjectName(QStringLiteral("edLandOwnerUNIT_TYPE"));
    bindPicker(edLandOwnerUNIT_TYPE, holders, QStringLiteral("UNIT_TYPE"));
    oform->addRow(QStringLiteral("Единица измерения"), edLandOwnerUNIT_TYPE);
    edLandOwnerAREA = edit(oform, holders, "edLandOwnerAREA", "AREA", "Площадь");
    auto* share = new QHBoxLayout;
    edLandOwnerPART_NUMERATOR = new ui::DbEdit;
    edLandOwnerPART_NUMERATOR->setObjectName(QStringLiteral("edLandOwnerPART_NUMERATOR"));
    edLandOwnerPART_NUMERATOR->bind(&holders.source(), QStringLiteral("SHARE_NUMERATOR"));
    edLandOwnerPART_DENOMINATOR = new ui::DbEdit;
    edLandOwnerPART_DENOMINATOR->setObjectName(QStringLiteral("edLandOwnerPART_DENOMINATOR"));
    edLandOwnerPART_DENOMINATOR->bind(&holders.source(), QStringLiteral("SHARE_DENOMINATOR"));
    share->addWidget(new QLabel(QStringLiteral("Числитель")));
    share->addWidget(edLandOwnerPART_NUMERATOR);
    share->addWidget(new QLabel(QStringLiteral("Знаменатель")));
    share->addWidget(edLandOwnerPART_DENOMINATOR);
    oform->addRow(QStringLiteral("Доля"), share);
    dbtLand_Right_OwnerStatus = status(oform, holders, "dbtLand_Right_OwnerStatus");
    marker(oform, holders, "dstStatusSafeLand_Right_Owner");
    pcOwner->addTab(ownerCard, QStringLiteral("Карточка правообладателя"));
    grLand_Right_Owner = new ui::DbGrid;
    grLand_Right_Owner->setObjectName(QStringLiteral("grLand_Right_Owner"));
    bindGrid(grLand_Right_Owner, holders, {"FULL_NAME", "OWNER_TYPE", "AREA", "UNIT_TYPE", "SHARE_NUMERATOR",
                                           "SHARE_DENOMINATOR", "BEGIN_DATE", "END_DATE", "lpStatus"});
    pcOwner->addTab(grLand_Right_Owner, QStringLiteral("Список правообладателей"));
    column->addWidget(pcOwner, 1);

    // A changed holder type empties the holder chosen for the other type.
    connect(this, &RecordCard::pickersChanged, this, [this] { updateHolderPicker(); });
    // The button follows the text in the box as well as the row, so it is right both after a
    // choice and after the list has moved.
    connect(edOwnerOWNER_TYPE, &QComboBox::currentTextChanged, this, [this] { updateHolderPicker(); });
    // After the box has written the type the user chose: changing the row while the box is still
    // choosing would make it show, and hand on, the type the row held before.
    connect(edOwnerOWNER_TYPE, &QComboBox::activated, this, [this] {
        ui::guarded([&] {
            // Runs on each way out of the lambda, including the early returns, so the button is
            // brought up to date even when there is nothing to clear.
            auto refresh = qScopeGuard([this] { updateHolderPicker(); });
            db::DataSet& ds = list("dstLand_Right_Owner").dataSet();
            if (!ds.active() || ds.isEmpty()) return;
            const QString type = ds.field(QStringLiteral("OWNER_TYPE")).asString().trimmed();
            // The key that should be empty for the type just chosen. For a natural person that is
            // ENTERPRISE_ID; if it still holds a value, the holder belongs to the former type.
            const QString other = type == kPerson ? QStringLiteral("ENTERPRISE_ID")
                                : type == kEnterprise ? QStringLiteral("PERSON_ID") : QString();
            // An unknown type names no key, and an empty key means there is no holder of the other
            // type; in both cases the row is left untouched.
            if (other.isEmpty() || ds.field(other).isNull()) return;
            if (!ds.editing()) ds.edit();
            // Clears both keys and the shown name. checkSave then refuses the row until a new
            // holder has been picked.
            for (const char* f : {"FULL_NAME", "PERSON_ID", "ENTERPRISE_ID"}) ds.field(QString::fromLatin1(f)).clear();
        });
    });
    // These three need the focus events for holderPartRule. wireGuards installs the same filter on
    // them again, which in Qt only moves it to the front and does not make it run twice.
    for (QWidget* w : {static_cast<QWidget*>(edLandOwnerAREA), static_cast<QWidget*>(edLandOwnerPART_NUMERATOR),
                       static_cast<QWidget*>(edLandOwnerPART_DENOMINATOR)})
        w->installEventFilter(this);
    return page;
}

// ---- guards -------------------------------------------------------------------------------

void TfLand::guardClicks(QWidget* widget, forms::CardList* except)
{
    // The list to leave out travels on the widget as a property. A null pointer is still a valid
    // property value, so eventFilter can tell a guarded widget with no exception from one that is
    // not guarded at all.
    widget->setProperty("guardExcept", QVariant::fromValue(static_cast<void*>(except)));
    widget->installEventFilter(this);
}

void TfLand::wireGuards()
{
    // A click into a list's field offers the pending edits of every other list first.
    CardList& plots = mainList();
    CardList& chars = list("dstLand_Characteristic");
    CardList& holders = list("dstLand_Right_Owner");
    // Each widget is paired with the list it edits, whose own edit may go on. For pick edits the
    // inner line edit is named and for memos the viewport, because these are the widgets that
    // receive the mouse press.
    const std::pair<QWidget*, CardList*> clicks[] = {
        {findChild<QWidget*>(QStringLiteral("pLand")), &plots}, {edLandCAD_NUM, &plots}, {edLandAREA, &plots},
        {edLandUNIT_TYPE->lineEdit(), &plots}, {edKolkhoz_Name->lineEdit(), &plots},
        {edAddress_Notes->viewport(), &list("dstLand_Location")},
        {edLandCharCAD_PRICE, &chars}, {mLandCharNOTES->viewport(), &chars}, {cbIs_Investment, &chars},
        {edLand_Factual_Use, &list("dstLand_Use")}, {edLandCHARGE_TYPE, &list("dstLand_Right")},
        {edLandOwnerAREA, &holders}, {edLandOwnerPART_NUMERATOR, &holders}, {edLandOwnerPART_DENOMINATOR, &holders},
        {edLandOwnerUNIT_TYPE->lineEdit(), &holders}};
    for (const auto& [widget, except] : clicks) guardClicks(widget, except);
    // The holder's two pages: the card and the list of holders.
    guardPages(pcOwner, ownerPage_, &holders.dataSet());
    // A press in the tree moves the plot list: every pending edit is offered first.
    dxDBTreeView->beforeNodeChange = [this] {
        bool ok = true;
        ui::guarded([&] { ok = saveQuery(nullptr); });
        return ok;
    };
    // The new page stays; after Cancel it is shown without its highlight.
    connect(pc, &QTabWidget::currentChanged, this, [this](int index) {
        bool ok = false;
        // The first tab edits the plot itself, so going there leaves the plot's own edit out of
        // the question. Any other tab asks about every list.
        ui::guarded([&] { ok = saveQuery(index == 0 ? &dstLand() : nullptr); });
        page_ = index;
        if (ok) highlightTab();
    });
}

// Serves three rules for the widgets it is installed on: the save prompt before a click, the
// area-or-share rule on entering a field, and the first digit of a denominator. Everything it does
// not consume goes on to the base class.
bool TfLand::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant except = watched->property("guardExcept");
        if (except.isValid()) {
            auto* l = static_cast<forms::CardList*>(except.value<void*>());
            // Starts as false, so the click is held back unless saveQuery has answered that it may
            // go on.
            bool goesOn = false;
            ui::guarded([&] { goesOn = saveQuery(l ? &l->dataSet() : nullptr); });
            if (!goesOn) return true; // Cancel: the click does nothing
        }
    }
    // Called for each filtered widget that gets the focus; holderPartRule does nothing for those
    // that are not part fields.
    if (event->type() == QEvent::FocusIn) holderPartRule(qobject_cast<QWidget*>(watched));
    if (event->type() == QEvent::KeyPress && watched == edLandOwnerPART_DENOMINATOR) {
        // A denominator never begins with 0.
        auto* key = static_cast<QKeyEvent*>(event);
        // A 0 is swallowed while the field is empty. Once "1" stands there the key passes, so 10
        // can be typed.
        if (key->text() == QLatin1String("0") && edLandOwnerPART_DENOMINATOR->text().isEmpty()) return true;
    }
    return RecordCard::eventFilter(watched, event);
}

void TfLand::holderPartRule(QWidget* entered)
{
    // A holder's part is an area or a share, not both.
    if (entered == edLandOwnerPART_NUMERATOR || entered == edLandOwnerPART_DENOMINATOR) {
        // With "12" in the area both share fields are locked on entry. With the area empty they
        // open, and the area is unlocked too, so the user can still decide either way.
        const bool area = !edLandOwnerAREA->text().trimmed().isEmpty();
        edLandOwnerPART_NUMERATOR->setReadOnly(area);
        edLandOwnerPART_DENOMINATOR->setReadOnly(area);
        if (!area) edLandOwnerAREA->setReadOnly(false);
    } else if (entered == edLandOwnerAREA) {
        // One filled half of the share is enough to lock the area. checkSave tests the rule again,
        // as locking the fields guides typing but does not check what the row already holds.
        const bool share = !edLandOwnerPART_NUMERATOR->text().trimmed().isEmpty()
            || !edLandOwnerPART_DENOMINATOR->text().trimmed().isEmpty();
        edLandOwnerAREA->setReadOnly(share);
        if (!share) {
            edLandOwnerPART_NUMERATOR->setReadOnly(false);
            edLandOwnerPART_DENOMINATOR->setReadOnly(false);
        }
    }
}

// False means the user kept the pending edit, and the caller has to leave the level as it is.
// applyFarmFilter must also undo the tick that brought it here.
bool TfLand::guardBeforeLevelChange()
{
    // With the plot's own edit pending every list counts; else the plot list is left out.
    return saveQuery(dstLand().editing() ? nullptr : &dstLand());
}

void TfLand::highlightTab()
{
    // Each tab is coloured anew, the others with the normal text colour, so the former page loses
    // its highlight without having to be remembered.
    QTabBar* bar = pc->tabBar();
    for (int i = 0; i < pc->count(); ++i)
        bar->setTabTextColor(i, i == pc->currentIndex() ? QColor(Qt::darkBlue) : palette().color(QPalette::WindowText));
}

// ---- the card's rules ---------------------------------------------------------------------

void TfLand::bindExtra(forms::CardList& l, db::DataSet& target)
{
    // The satellites get their key from their parent row; only the plot list depends on the state
    // of the card.
    if (&l != &mainList()) return;
    // 0 asks for the top level. In the farm view the value has no effect, because the farm selects
    // do not look at the parent.
    target.setParam(QStringLiteral("pParent_ID"), levelParent_);
    // Zero selects the tree and any other number that farm's plots. With the box ticked and
    // FKolkhozID 7 the two farm selects return rows and the four tree selects return none.
    // FKolkhozID alone is not enough, as it is kept while the box is off.
    target.setParam(QStringLiteral("pKolkhoz_ID"), farmFilterOn() ? static_cast<qint64>(FKolkhozID) : qint64(0));
}

// Fills a new plot from what addChild or addRoot left in newParent_ and newCadNum_. Both are reset
// after the insert, so a plot inserted any other way starts without a parent and with the
// placeholder number.
void TfLand::newRow(forms::CardList& l)
{
    if (&l != &mainList()) return;
    db::DataSet& ds = l.dataSet();
    // Left unset for 0: the level select takes a plot without PARENT_ID as a root, and 0 is not a
    // plot.
    if (newParent_ != 0) ds.field(QStringLiteral("PARENT_ID")).setValue(newParent_);
    ds.field(QStringLiteral("CAD_NUM")).setValue(newCadNum_.isEmpty() ? QStringLiteral("новая запись") : newCadNum_);
    if (farmFilterOn() && FKolkhozID > 0) {
        // The name is set next to the key because it is a joined column: until the row is read
        // again nothing else would fill it.
        ds.field(QStringLiteral("KOLKHOZ_ID")).setValue(static_cast<qint64>(FKolkhozID));
        ds.field(QStringLiteral("KOLKHOZ_NAME")).setValue(edFilter_Land_Kolkhoz->text());
    }
}

// Runs the checks of one list before its row is written. An unfit row is refused by throwing.
void TfLand::checkSave(forms::CardList& l)
{
    db::DataSet& ds = l.dataSet();
    // No part of a plot is more than the whole or less than nothing: the reports multiply by it.
    const QString& name = l.spec().dataSetName;
    if (name == QLatin1String("dstLand")) forms::checkArea(ds);
    if (name == QLatin1String("dstLand_Land_Type")) {
        forms::checkArea(ds);
        forms::checkShare(ds);
    }
    if (name != QLatin1String("dstLand_Right_Owner")) return;
    // Neither key is set on a fresh holder, nor after a change of type, which clears both.
    if (ds.field(QStringLiteral("PERSON_ID")).isNull() && ds.field(QStringLiteral("ENTERPRISE_ID")).isNull())
        throw forms::Refusal(QStringLiteral("Не указан правообладатель"));
    forms::checkHolderPart(s().transaction(), ds, QStringLiteral("Часть правообладателя указывается либо площадью, либо долей"));
}

// menuDelete_ is raised by deletePlot around its own delete, so that the user is not asked twice.
// Other ways of deleting still get the base class's question.
bool TfLand::confirmDelete(forms::CardList& l)
{
    // The menu's delete has asked already.
    if (&l == &mainList() && menuDelete_) return true;
    return RecordCard::confirmDelete(l);
}

// Another holder may be of the other type, so the button is worked out again whenever that list
// moves.
void TfLand::afterScroll(forms::CardList& l)
{
    if (l.spec().dataSetName == QLatin1String("dstLand_Right_Owner")) updateHolderPicker();
}

void TfLand::updateHolderPicker()
{
    // The holder's picker is the card of the holder's type: disabled while that card is not there.
    db::DataSet& ds = list("dstLand_Right_Owner").dataSet();
    // Without a current row the type is taken as empty, the same as a holder whose type is not
    // set.
    const QString type = ds.active() && !ds.isEmpty() ? ds.field(QStringLiteral("OWNER_TYPE")).asString().trimmed() : QString();
    // The button stays enabled for an empty type on purpose: pressing it then brings the notice
    // that the type is missing. A known type needs its card to be registered, and an unknown text
    // disables the button.
    const bool available = type.isEmpty() || (type == kPerson && forms::cardEntries().has(forms::entry::Person))
        || (type == kEnterprise && forms::cardEntries().has(forms::entry::Enterprise));
    edOwner->button()->setEnabled(available);
}

// Reads a plot's parent and number from the table, so it also works for plots that are not on the
// loaded level. Identifier 0 and a plot not found both give a default result, with parent 0 and a
// null number.
TfLand::PlotRef TfLand::plotRef(qint64 id)
{
    PlotRef ref;
    if (id == 0) return ref;
    db::Query q(s().transaction(), parentOfPlotSql());
    q.setParam(QStringLiteral("pID"), id);
    q.execute();
    if (q.eof()) return ref;
    // A null parent converts to 0, the same value that stands for the top level elsewhere in the
    // card.
    ref.parent = q.value(0).toLongLong();
    ref.cadNum = q.value(1).toString();
    return ref;
}

// ---- levels -------------------------------------------------------------------------------

bool TfLand::farmFilterOn() const { return chbFilter_Land_Kolkhoz->isChecked(); }

// Loads one level of the tree, or a farm's plots when the farm is above 0. It does not tick the
// filter box: a farm is shown only if the box is on already, because bindExtra asks the box. The
// caller positions the tree and sets the "<<" button afterwards.
void TfLand::ReOpenLand(double KolkhozID, double ParentID)
{
    // Identifiers arrive as doubles from the card entries; rounding gives back the whole number
    // the parameter needs.
    levelParent_ = std::llround(ParentID);
    // A farm of 0 or less means the tree view and leaves the remembered farm alone, so ticking the
    // box later filters by it again.
    FKolkhozID = KolkhozID > 0 ? KolkhozID : FKolkhozID;
    const QSignalBlocker block(chbFilter_Land_Kolkhoz);
    // A tree level cannot be shown with the filter on, as bindExtra would still bind the farm. The
    // signal is blocked because applyFarmFilter would load the top level instead of the one asked
    // for.
    if (KolkhozID <= 0 && chbFilter_Land_Kolkhoz->isChecked()) chbFilter_Land_Kolkhoz->setChecked(false);
    loadList(mainList(), 0);
}

void TfLand::reloadMain(qint64 locateId)
{
    // A saved, archived or marked plot: its own level (a new child shows among its parent's, a
    // plot without a parent at the top).
    if (!farmFilterOn() && dstLand().active() && !dstLand().isEmpty()) {
        // Read before the list is loaded, while the saved plot is still the current row. A plot
        // saved with PARENT_ID 5 makes level 5 the one to load, even if the tree was showing the
        // level above.
        const db::Field parent = dstLand().field(QStringLiteral("PARENT_ID"));
        levelParent_ = parent.isNull() ? 0 : parent.asInt64();
    }
    loadList(mainList(), 0);
    if (locateId != 0) locatePlot(locateId);
    // In the farm view there is no level to go up to, so the button is reset.
    showParent(farmFilterOn() ? 0 : levelParent_);
}

// Looks among the loaded rows and reads nothing from the database. A plot of another level gives
// false and the current row stays a plot of this level.
bool TfLand::locatePlot(qint64 id) { return dstLand().active() && dstLand().locate(kId, id); }

// For callers that placed the tree by program: enables the tabs and reads the lists below the
// current plot again.
void TfLand::dxDBTreeViewChange()
{
    for (int i = 0; i < pc->count(); ++i) pc->setTabEnabled(i, true);
    reopenChildren(mainList());
}

// Sets the "<<" button for the parent of the shown level. Whether the button is enabled is also
// read as a state: addRoot and deletePlot take it to mean that the tree is below the top.
void TfLand::showParent(qint64 parentId)
{
    const PlotRef ref = plotRef(parentId);
    // A null number also covers a parent that cannot be found, so the button never offers a way up
    // to a plot that is gone.
    if (parentId == 0 || ref.cadNum.isNull()) {
        bPred->setText(QStringLiteral("<<"));
        bPred->setEnabled(false);
        return;
    }
    bPred->setText(ref.cadNum + QStringLiteral(" <<"));
    bPred->setEnabled(true);
}

void TfLand::goDown()
{
    ui::WaitCursor wait;
    db::DataSet& ds = dstLand();
    // A farm's plots are one flat list, so there is nothing to open below them.
    if (!ds.active() || ds.isEmpty() || farmFilterOn()) return;
    // The picture carries the answer the select worked out, so no query is needed to learn whether
    // there are children.
    if (!hasChildrenImage(ds.field(QStringLiteral("IMAGE_INDEX")).asInt())) return;
    // Going down reloads every list: nothing typed is dropped unasked.
    if (!saveQuery(nullptr)) return;
    // Taken after the save prompt, when the current row is final.
    const qint64 plot = mainList().currentId();
    ReOpenLand(0, static_cast<double>(plot));
    showParent(plot);
}

// Shows the level that holds the current level's parent and places the tree on that parent. With
// the children of 5 shown and 5 lying under 2, it loads the children of 2, stands on 5 and names 2
// on the button.
void TfLand::goUp()
{
    ui::WaitCursor wait;
    if (!guardBeforeLevelChange()) return;
    // The current plot's parent; an empty level has none and goes back to the top.
    const qint64 parent = mainList().hasRow() && !dstLand().field(QStringLiteral("PARENT_ID")).isNull()
        ? dstLand().field(QStringLiteral("PARENT_ID")).asInt64()
        : 0;
    // plotRef returns 0 for parent 0, so going up from the top loads the top again.
    const qint64 grandparent = plotRef(parent).parent;
    dxDBTreeView->clearSelection();
    // The farm view stays on with its farm; its plots are one flat list.
    ReOpenLand(farmFilterOn() ? FKolkhozID : 0.0, static_cast<double>(grandparent));
    // Works because the parent is one of the grandparent's children, which have just been loaded.
    locatePlot(parent);
    showParent(farmFilterOn() ? 0 : grandparent);
}

void TfLand::pickFilterFarm()
{
    if (!guardBeforeLevelChange()) return;
    // Not blocked: the untick runs applyFarmFilter, which brings the tree back before another farm
    // is chosen.
    if (chbFilter_Land_Kolkhoz->isChecked()) chbFilter_Land_Kolkhoz->setChecked(false);
    if (!core::CheckAccess(QStringLiteral("T_KOLKHOZ"), core::Select) || !core::CheckAccess(QStringLiteral("T_SETTLE"), core::Select)
        || !core::CheckAccess(QStringLiteral("T_NAME_LOCAL_PREFIX"), core::Select))
        return;
    db::DataSet* farms = core::DM().dataSet(QStringLiteral("dstKolkhoz"));
    ui::DataSource* source = core::DM().dataSource(QStringLiteral("dstKolkhoz"));
    if (!farms || !source) return;
    farms->close();
    farms->open();
    double id = 0;
    // Any answer but a confirmed row leaves the farm and its name as they were.
    if (forms::cardEntries().showGuide(forms::entry::SimpleGuide, id, source, QStringLiteral("Колхозы"), true) != 1 || id <= 0)
        return;
    // Remembers the farm without filtering; the list changes when the user ticks the box.
    FKolkhozID = id;
    farms->close();
    farms->open();
    // The guide returns an identifier only, so the name is taken from the list, which was opened
    // again for this.
    if (farms->locate(kId, static_cast<qint64>(id))) edFilter_Land_Kolkhoz->setText(farms->field(QStringLiteral("NAME")).asString());
    farms->close();
}

// Runs on each change of the box, by the user or by the program, and loads either the farm's plots
// or the top of the tree.
void TfLand::applyFarmFilter()
{
    const bool on = chbFilter_Land_Kolkhoz->isChecked();
    if (!guardBeforeLevelChange()) {
        const QSignalBlocker block(chbFilter_Land_Kolkhoz);
        // The user kept a pending edit, so the box goes back to what it was. Without the block
        // this would start the method again.
        chbFilter_Land_Kolkhoz->setChecked(!on);
        return;
    }
    showParent(0);
    lParentCAD_NUM->setVisible(on);
    edParentCAD_NUM->setVisible(on);
    if (on && edFilter_Land_Kolkhoz->text().trimmed().isEmpty()) {
        // Nothing to filter by. This change is not blocked, so the method runs once more for the
        // unticked box, hides the parent field and loads the top of the tree before the notice
        // appears.
        chbFilter_Land_Kolkhoz->setChecked(false);
        ui::ShowNotice(QStringLiteral("Задайте значение для отбора!"));
        return;
    }
    // Leaving the filter always leads to the top level, since the farm's list has no level to
    // return to.
    levelParent_ = 0;
    loadList(mainList(), 0);
    dxDBTreeView->setFocus();
}

// ---- the tree's menu ----------------------------------------------------------------------

void TfLand::addChild()
{
    db::DataSet& ds = dstLand();
    // With no plot to stand under, the command becomes that of adding at the root, with its own
    // question.
    if (!ds.active() || ds.isEmpty()) {
        addRoot();
        return;
    }
    const QString number = ds.field(QStringLiteral("CAD_NUM")).asString();
    if (!ui::Confirm(QStringLiteral("Добавить потомка для \"%1\"?").arg(number))) return;
    // Asked before the insert, since a new row would otherwise move the list away from an unsaved
    // one.
    if (!saveQuery(nullptr)) return;
    pc->setCurrentWidget(tshLand_Common);
    // newRow reads these two during insertInto, so they have to be set before it. The child starts
    // with its parent's number, which the user then completes.
    newParent_ = mainList().currentId();
    newCadNum_ = number;
    // Resets both on any way out, a failed insert included, so that the next new plot does not
    // inherit this parent.
    auto reset = qScopeGuard([this] {
        newParent_ = 0;
        newCadNum_.clear();
    });
    insertInto(mainList());
}

void TfLand::addRoot()
{
    if (!ui::Confirm(QStringLiteral("Добавить в корень?"))) return;
    if (!saveQuery(nullptr)) return;
    pc->setCurrentWidget(tshLand_Common);
    // Below the top a new plot stands at the shown level, under its parent, with its number.
    if (bPred->isEnabled() && !farmFilterOn()) {
        // The button is enabled below the top, and levelParent_ is then the plot whose children
        // are shown.
        newParent_ = levelParent_;
        newCadNum_ = plotRef(levelParent_).cadNum;
    }
    auto reset = qScopeGuard([this] {
        newParent_ = 0;
        newCadNum_.clear();
    });
    insertInto(mainList());
}

void TfLand::deletePlot()
{
    db::DataSet& ds = dstLand();
    if (!ds.active() || ds.isEmpty()) return;
    if (!ui::Confirm(QStringLiteral("Удалить?"))) return;
    // Both ancestors are noted before the delete, while the level is still the one the user sees;
    // climbAfterDelete needs them when no row is left to ask.
    const qint64 parent = levelParent_;
    const qint64 grandparent = bPred->isEnabled() ? plotRef(parent).parent : 0;
    const bool below = bPred->isEnabled();
    // Tells confirmDelete that the question above has been answered. The scope guard lowers it
    // again even if the delete throws.
    menuDelete_ = true;
    auto reset = qScopeGuard([this] { menuDelete_ = false; });
    deleteFrom(mainList(), QStringLiteral("Невозможно удалить объект!"));
    // The last plot of a level below the top gone: one level up, on its parent.
    if (below && dstLand().active() && dstLand().isEmpty()) climbAfterDelete(parent, grandparent);
}

// Loads the level the parent stands on, selects the parent and names the grandparent on the
// button. Unlike goUp it does not ask about edits and does not look at the current row, as the
// level is empty.
void TfLand::climbAfterDelete(qint64 parent, qint64 grandparent)
{
    ReOpenLand(0, static_cast<double>(grandparent));
    locatePlot(parent);
    showParent(grandparent);
}

// ---- entry --------------------------------------------------------------------------------

void TfLand::locateDetails(const QList<double>& details)
{
    // The level was chosen in show() as the one holding this plot, so it is expected among the
    // loaded rows.
    if (entryLand_ > 0) locatePlot(entryLand_);
    showParent(levelParent_);
    // Each opening starts without a farm, whatever was chosen the last time.
    edFilter_Land_Kolkhoz->clear();
    FKolkhozID = 0;
    pc->setCurrentWidget(tshLand_Common);
    // LandTypeID, LocationID, LocationOKATOID, CharacteristicID, RightID, UseID, positioned in
    // this order: location, kind of land, OKATO unit, characteristic, right, use.
    struct Target { int index; const char* list; QWidget* page; };
    // The index is the place in the details, the order that of positioning. The location comes
    // before its OKATO units because moving to it loads them. The last requested entry also
    // decides the page shown: a right and a use together end on the use page.
    const Target order[] = {{1, "dstLand_Location", tshLand_Common}, {0, "dstLand_Land_Type", tshLand_Char},
                            {2, "dstLand_Location_OKATO", tshLand_Common}, {3, "dstLand_Characteristic", tshLand_Char},
                            {4, "dstLand_Right", tshLand_Right}, {5, "dstLand_Use", tshLand_Use}};
    for (const Target& t : order) {
        // A detail that was not given reads as 0 and is skipped, so a short list is as good as a
        // full one.
        const double id = details.value(t.index);
        if (id <= 0) continue;
        // With the signal blocked the page change neither asks to save nor highlights the tab.
        // That is why page_ and the highlight are set after the loop.
        const QSignalBlocker block(pc);
        pc->setCurrentWidget(t.page);
        db::DataSet& ds = list(t.list).dataSet();
        if (ds.active()) ds.locate(kId, static_cast<qint64>(id));
    }
    page_ = pc->currentIndex();
    highlightTab();
}

// Opens the card on a plot and, on success, returns the chosen one through LandID. The six details
// name rows of the satellite lists to stand on, with 0 for none.
bool TfLand::show(double& LandID, bool ShowOK, double LandTypeID, double LocationID, double LocationOKATOID,
                  double CharacteristicID, double RightID, double UseID)
{
    // There is one card for the whole program, so a call while it is open is turned down and
    // changes nothing.
    if (isVisible()) return false;
    entryLand_ = LandID > 0 ? std::llround(LandID) : 0;
    {
        const QSignalBlocker block(chbFilter_Land_Kolkhoz);
        chbFilter_Land_Kolkhoz->setChecked(false);
    }
    lParentCAD_NUM->hide();
    edParentCAD_NUM->hide();
    // The level to load is the one the plot stands on, its siblings and itself. Without a plot
    // this is 0, the top.
    levelParent_ = plotRef(entryLand_).parent;
    operations->endMove();
    map_->setItemsByLink();
    // The card works on a copy, so the caller's identifier stays as it was unless run() reports
    // success.
    double id = LandID;
    // The order of the details has to match the indexes used in locateDetails.
    const bool ok = run(id, ShowOK, {LandTypeID, LocationID, LocationOKATOID, CharacteristicID, RightID, UseID});
    closeCard();
    if (ok) LandID = id;
    return ok;
}

void TfLand::closeCard()
{
    // Blocked so that resetting the box does not load the plots again for a card that is closing.
    const QSignalBlocker block(chbFilter_Land_Kolkhoz);
    chbFilter_Land_Kolkhoz->setChecked(false);
    entryLand_ = 0;
    // The merge list goes with its memo: a later merge never starts from numbers alone.
    operations->clearMerge();
}

void TfLand::enableOperationItems()
{
    // A plot with children is never merged; a move needs a plot and the update right.
    db::DataSet& ds = dstLand();
    const bool plot = ds.active() && !ds.isEmpty();
    // Tells a leaf by its picture, which is one of the two parent pictures when the plot has live
    // children.
    itJoint->setEnabled(plot && !hasChildrenImage(ds.field(QStringLiteral("IMAGE_INDEX")).asInt()));
    // A pending move keeps the item enabled on an empty level, so a move that was begun can still
    // be ended there.
    itMove->setEnabled((plot || operations->movePending()) && core::CheckAccess(QStringLiteral("T_LAND"), core::Update));
}

// The card is built on the first call and shared from then on. It is held by a plain pointer and
// not deleted at exit, so no widget is destroyed after the application object.
TfLand& fLand()
{
    static TfLand* form = new TfLand;
    return *form;
}

bool ShowLand(double& LandID, bool ShowOK, double LandTypeID, double LocationID, double LocationOKATOID,
              double CharacteristicID, double RightID, double UseID)
{
    return fLand().show(LandID, ShowOK, LandTypeID, LocationID, LocationOKATOID, CharacteristicID, RightID, UseID);
}

// Makes the card reachable through the card entries, so that other cards can open it without
// knowing this class.
void registerEntries()
{
    // The details come as a list in the order of ShowLand's last six arguments. A missing one
    // becomes 0, which locateDetails takes as not asked for.
    forms::cardEntries().registerCard(forms::entry::Land, [](double& id, bool showOK, const QList<double>& d) {
        return ShowLand(id, showOK, d.value(0), d.value(1), d.value(2), d.value(3), d.value(4), d.value(5));
    });
    registerObjectEntries();
}

} // namespace land::plots
