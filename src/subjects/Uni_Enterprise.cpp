/*
 * Builds the card of a legal entity: a main list of T_ENTERPRISE and five detail lists that depend
 * on its current row, for subdivisions, documents, land plots, addresses and characteristics. Spec
 * functions describe each list's SQL, rights and allowed changes; the constructor registers them
 * with RecordCard, adds pickers and binds the widgets. ShowEnterprise runs the single instance and
 * may name a characteristic, document or address, which locateDetails then selects. Before the
 * user moves on to other data, saveQuery asks about pending changes, with one data set exempted
 * according to where the user goes.
 */
#include "Uni_Enterprise.h"

#include "core/Access.h"
#include "core/Uni_DM.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "core/Uni_Status.h"
#include "SubjectAddresses.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

// Serves both as the :ID parameter in parentOf and as the field name for locating rows and reading
// the current key.
const QString kId = QStringLiteral("ID");
// Passed to the RecordCard constructor as the card's ownership message; it says that the user's
// local prefix differs from that of the entity.
const QString kOwnership =
    QStringLiteral("Локальный префикс пользователя не совпадает с локальным префиксом юридического лица!");

core::Session& s() { return core::session(); }

// The first eleven columns are sorted by position in searchSpec, so their order must not change
// without renumbering there. INTERNAL_ID is left out on purpose: the list and refresh statements
// append it, while the search statement does without.
QString enterpriseColumns()
{
    return QStringLiteral(
        "select e.FULL_NAME, e.SHORT_NAME, e.INN, e.OGRN, "
        "cast(g.FULL_NAME as varchar(250)) as OKOGU, cast(f.FULL_NAME as varchar(200)) as OKOPF, "
        "cast(rt.NAME as varchar(200)) as OWNERSHIP_TYPE, cast(p.FULL_NAME as varchar(200)) as PARENT_ENTERPRISE, "
        "e.BEGIN_DATE, e.END_DATE, e.STATUS, e.ID, e.LOCAL_PREFIX, e.OKOGU_ID, e.OKOPF_ID, e.OWNERSHIP_TYPE_ID, "
        "e.PARENT_ID, e.IDENTIFY");
}

// The parent is joined from the same table under the alias p with no validity condition, so its
// name still shows when the parent itself is no longer valid. For the district, :pLocal_Prefix = 0
// lets every row through, while 12 keeps only rows whose LOCAL_PREFIX is 12. The condition is part
// of the refresh statement as well, so the parameter must be bound there too.
QString enterpriseFrom(const QString& recordFilter)
{
    return QStringLiteral(" from T_ENTERPRISE e left join T_OKOGU g on g.ID = e.OKOGU_ID "
                          "left join T_OKOPF f on f.ID = e.OKOPF_ID "
                          "left join T_RIGHT_TYPE rt on rt.ID = e.OWNERSHIP_TYPE_ID "
                          "left join T_ENTERPRISE p on p.ID = e.PARENT_ID where ")
        + core::ValidityWindow(QStringLiteral("e")) + QStringLiteral(" and ") + recordFilter
        + QStringLiteral(" and ((:pLocal_Prefix = 0) or (e.LOCAL_PREFIX = :pLocal_Prefix)) and (e.IDENTIFY <> 3)");
}

// A value of 0.0 opens the whole list, any other value just the entity with that ID.
const QString kEnterpriseFilter = QStringLiteral("((:pEnterprise_ID = 0.0) or (e.ID = :pEnterprise_ID))");

forms::CardListSpec enterpriseList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstEnterprise");
    l.table = QStringLiteral("T_ENTERPRISE");
    l.select = TfEnterprise::enterpriseSelect();
    l.refreshSelect = TfEnterprise::enterpriseRefreshSelect();
    l.recordParam = QStringLiteral("pEnterprise_ID");
    // Has to agree with the condition on :pLocal_Prefix in enterpriseFrom, where zero switches the
    // district filter off.
    l.district = forms::DistrictFilter::ZeroMeansAll;
    l.selectRights = {QStringLiteral("T_ENTERPRISE"), QStringLiteral("T_OKOGU"), QStringLiteral("T_OKOPF"),
                      QStringLiteral("T_RIGHT_TYPE")};
    l.insertColumns = {"ID", "FULL_NAME", "SHORT_NAME", "INN", "OGRN", "OKOGU_ID", "OKOPF_ID", "OWNERSHIP_TYPE_ID",
                       "PARENT_ID", "LOCAL_PREFIX", "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    // Status, dates and LOCAL_PREFIX are absent, so an edit cannot move an entity to another
    // district or alter its period. The four _ID columns are here because the pickers write them;
    // the names beside them are joined and not stored in this table.
    l.editableColumns = {"FULL_NAME", "SHORT_NAME", "INN", "OGRN", "OKOGU_ID", "OKOPF_ID", "OWNERSHIP_TYPE_ID",
                         "PARENT_ID"};
    l.generator = QStringLiteral("G_ENTERPRISE");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_ENTERPRISE");
    l.statusResult = QStringLiteral("VENTERPRISE_ID");
    l.captions = {{"FULL_NAME", "Полное наименование"}, {"SHORT_NAME", "Краткое наименование"}, {"INN", "ИНН"},
                  {"OGRN", "ОГРН"}, {"OKOGU", "ОКОГУ"}, {"OKOPF", "ОПФ"}, {"OWNERSHIP_TYPE", "Форма собственности"},
                  {"PARENT_ENTERPRISE", "Вышестоящее юр. лицо"}, {"BEGIN_DATE", "Дата начала"},
                  {"END_DATE", "Дата окончания"}, {"lpLocal_Prefix", "Муниципальный район"}};
    // Live dependants refuse the delete; without them a synchronised entity is only marked,
    // silently.
    l.deletePolicy = forms::DeletePolicy::CheckDependants;
    // Pairs of a table and its column that points to this entity. The second pair refers to
    // T_ENTERPRISE itself: entity 7 cannot be deleted while a live entity has PARENT_ID = 7. A new
    // table that refers to entities needs its own pair here.
    l.dependants = {{QStringLiteral("T_ENTERPRISE_CHARACTERISTIC"), QStringLiteral("ENTERPRISE_ID")},
                    {QStringLiteral("T_ENTERPRISE"), QStringLiteral("PARENT_ID")},
                    {QStringLiteral("T_SUBJECT_ADDRESS"), QStringLiteral("ENTERPRISE_ID")},
                    {QStringLiteral("T_ENTERPRISE_DOC"), QStringLiteral("ENTERPRISE_ID")},
                    {QStringLiteral("T_RIGHT_OWNER"), QStringLiteral("ENTERPRISE_ID")}};
    return l;
}

// The subdivisions, whatever their district; only shown.
forms::CardListSpec childList()
{
    // Ends in an open where clause, so both statements below continue it with "and". With a single
    // table there is no alias, hence ValidityWindow is called without one.
    const QString columns = QStringLiteral(
        "select ID, FULL_NAME, INN, LOCAL_PREFIX, OGRN, OKOGU_ID, OKOPF_ID, OWNERSHIP_TYPE_ID, PARENT_ID, SHORT_NAME, "
        "BEGIN_DATE, END_DATE, STATUS from T_ENTERPRISE where ")
        + core::ValidityWindow();
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstEnterprise_Child");
    l.table = QStringLiteral("T_ENTERPRISE");
    l.select = columns + QStringLiteral(" and (PARENT_ID = :pID) and (IDENTIFY <> 3)");
    l.refreshSelect = columns + QStringLiteral(" and (ID = :ID) and (IDENTIFY <> 3)");
    l.parentParam = QStringLiteral("pID");
    l.district = forms::DistrictFilter::None;
    l.selectRights = {QStringLiteral("T_ENTERPRISE")};
    l.statusMenu = false;
    l.showMarker = false;
    // Without inserts or edits the spec needs no insert columns, generator or parent key column; a
    // list that becomes editable needs them all.
    l.allows = forms::ListActions::readOnly();
    l.captions = {{"FULL_NAME", "Полное наименование"}, {"SHORT_NAME", "Краткое наименование"}, {"INN", "ИНН"},
                  {"OGRN", "ОГРН"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    return l;
}

// Shared by the list, which filters on the owning entity, and by the refresh, which filters on one
// row. The filter must be a complete condition in parentheses. No district condition is applied,
// so characteristics show whatever their prefix.
QString charSelect(const QString& filter)
{
    return QStringLiteral("select ec.ID, ec.OKONX_ID, ec.ACTIVITY_TYPE_ID, ec.ENTERPRISE_ID, ec.LOCAL_PREFIX, "
                          "ec.BEGIN_DATE, ec.END_DATE, ec.STATUS, ec.IDENTIFY, ec.INTERNAL_ID, "
                          "cast(o.NAME as varchar(250)) as OKONX, act.NAME as ACTIVITY_TYPE "
                          "from T_ENTERPRISE_CHARACTERISTIC ec left join T_OKONX o on o.ID = ec.OKONX_ID "
                          "left join T_ACTIVITY_TYPE act on act.ID = ec.ACTIVITY_TYPE_ID where ")
        + core::ValidityWindow(QStringLiteral("ec")) + QStringLiteral(" and ") + filter
        + QStringLiteral(" and (ec.IDENTIFY <> 3)");
}

forms::CardListSpec charList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstEnterprise_Characteristic");
    l.table = QStringLiteral("T_ENTERPRISE_CHARACTERISTIC");
    l.select = charSelect(QStringLiteral("(ec.ENTERPRISE_ID = :pEnterprise_ID)"));
    l.refreshSelect = charSelect(QStringLiteral("(ec.ID = :ID)"));
    l.parentParam = QStringLiteral("pEnterprise_ID");
    l.parentKeyColumn = QStringLiteral("ENTERPRISE_ID");
    l.district = forms::DistrictFilter::None;
    l.selectRights = {QStringLiteral("T_ENTERPRISE_CHARACTERISTIC"), QStringLiteral("T_OKONX"),
                      QStringLiteral("T_ACTIVITY_TYPE")};
    l.insertColumns = {"ID", "OKONX_ID", "ACTIVITY_TYPE_ID", "ENTERPRISE_ID", "LOCAL_PREFIX", "BEGIN_DATE", "END_DATE",
                       "STATUS", "IDENTIFY", "INTERNAL_ID"};
    // ENTERPRISE_ID can be inserted but not edited, so a characteristic stays with the entity it
    // was created for.
    l.editableColumns = {"OKONX_ID", "ACTIVITY_TYPE_ID"};
    l.generator = QStringLiteral("G_ENTERPRISE_CHARACTERISTIC");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_ENTER_CHAR");
    l.statusResult = QStringLiteral("VID");
    // An active version stands until it is confirmed; a confirmed one is archived instead.
    l.deletableStatuses = {0, 2};
    // After a save the list is read again under its validity window and the cursor is put back on
    // the saved row, so versions that changed with it show up as well.
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    l.captions = {{"OKONX", "Отрасль народного хозяйства"}, {"ACTIVITY_TYPE", "Вид экономической деятельности"},
                  {"BEGIN_DATE", "Дата начала действия"}, {"END_DATE", "Дата окончания действия"}};
    return l;
}

// The statement and rules for addresses come from the shared subjectAddressList; only the data
// set, table, owner column and parameter names are specific to legal entities.
forms::CardListSpec addressList()
{
    return subjectAddressList(QStringLiteral("dstEnterprise_Address"), QStringLiteral("T_ENTERPRISE_ADDRESS"),
                              QStringLiteral("ENTERPRISE_ID"), QStringLiteral("pEnterprise_ID"));
}

// Unlike charSelect, this one limits the rows by district visibility, so an entity may have
// documents that do not appear here for the current user.
QString docSelect(const QString& filter)
{
    return QStringLiteral("select d.ID, d.DOC_TYPE_ID, d.ENTERPRISE_ID, d.SERIA, d.NUM, d.DOC_DATE, d.WHOM, d.NOTES, "
                          "d.BEGIN_DATE, d.END_DATE, d.STATUS, d.LOCAL_PREFIX, d.IDENTIFY, d.INTERNAL_ID, "
                          "t.NAME as DOC_TYPE_NAME "
                          "from T_ENTERPRISE_DOC d left join T_DOC_TYPE t on t.ID = d.DOC_TYPE_ID where ")
        + core::ValidityWindow(QStringLiteral("d")) + QStringLiteral(" and ") + filter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("d")) + QStringLiteral(" and (d.IDENTIFY <> 3)");
}

forms::CardListSpec docList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstEnterprise_Doc");
    l.table = QStringLiteral("T_ENTERPRISE_DOC");
    l.select = docSelect(QStringLiteral("(d.ENTERPRISE_ID = :pEnterprise_ID)"));
    l.refreshSelect = docSelect(QStringLiteral("(d.ID = :ID)"));
    l.parentParam = QStringLiteral("pEnterprise_ID");
    l.parentKeyColumn = QStringLiteral("ENTERPRISE_ID");
    l.district = forms::DistrictFilter::Visibility;
    l.selectRights = {QStringLiteral("T_ENTERPRISE_DOC"), QStringLiteral("T_DOC_TYPE")};
    l.insertColumns = {"ID", "DOC_TYPE_ID", "ENTERPRISE_ID", "SERIA", "NUM", "DOC_DATE", "WHOM", "NOTES",
                       "BEGIN_DATE", "END_DATE", "STATUS", "LOCAL_PREFIX", "IDENTIFY", "INTERNAL_ID"};
    // ENTERPRISE_ID is left out, so a document cannot change its owner from this card. The
    // Doc_Resolution card works on the same table and does allow that.
    l.editableColumns = {"DOC_TYPE_ID", "SERIA", "NUM", "DOC_DATE", "WHOM", "NOTES"};
    l.generator = QStringLiteral("G_ENTERPRISE_DOC");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_ENTERPRISE_DOC");
    l.statusResult = QStringLiteral("VENTERPRISE_DOC_ID");
    l.showMarker = false;
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    l.captions = {{"SERIA", "Серия"}, {"NUM", "Номер"}, {"DOC_DATE", "Дата документа"}, {"WHOM", "Кем выдан"},
                  {"NOTES", "Описание"}, {"DOC_TYPE_NAME", "Вид документа"}, {"BEGIN_DATE", "Дата начала действия"},
                  {"END_DATE", "Дата окончания действия"}};
    return l;
}

// The holder rows valid on the working date, of plots in the user's scope.
QString landSelect(const QString& filter)
{
    // A row stands for a holding, but its ID is that of the plot: openLand passes it straight to
    // the land card. Area, share and period come from the holding, so two holders of one plot can
    // show different figures.
    return QStringLiteral("select l.ID, ro.AREA, ro.SHARE_NUMERATOR, ro.SHARE_DENOMINATOR, l.CAD_NUM, l.LOCAL_PREFIX, "
                          "l.PARENT_ID, ro.STATUS, ro.UNIT_TYPE_ID, ro.ENTERPRISE_ID, u.SHORT_NAME as UNIT_TYPE, "
                          "ro.BEGIN_DATE, ro.END_DATE "
                          "from T_RIGHT_OWNER ro left join T_LAND_RIGHT lr on lr.ID = ro.LAND_RIGHT_ID "
                          "left join T_LAND l on l.ID = lr.LAND_ID left join T_UNIT_TYPE u on u.ID = ro.UNIT_TYPE_ID "
                          "where ")
        + core::ValidityWindow(QStringLiteral("ro")) + QStringLiteral(" and ") + filter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("l")) + QStringLiteral(" and (ro.IDENTIFY <> 3)");
}

forms::CardListSpec landList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstEnterprise_Object");
    l.table = QStringLiteral("T_RIGHT_OWNER");
    l.logObject = QStringLiteral("T_LAND_RIGHT");
    l.select = landSelect(QStringLiteral("(ro.ENTERPRISE_ID = :pEnterprise_ID)"));
    // Since ID is the plot's, the owner has to be in the filter too. If entities 7 and 9 both hold
    // plot 40, l.ID = 40 alone would bring back the holding of 9 while refreshing the list of 7.
    l.refreshSelect = landSelect(QStringLiteral("(ro.ENTERPRISE_ID = :pEnterprise_ID) and (l.ID = :ID)"));
    l.parentParam = QStringLiteral("pEnterprise_ID");
    l.district = forms::DistrictFilter::Visibility;
    l.selectRights = {QStringLiteral("T_LAND_RIGHT"), QStringLiteral("T_LAND"), QStringLiteral("T_RIGHT_OWNER"),
                      QStringLiteral("T_UNIT_TYPE")};
    l.statusMenu = false;
    l.showMarker = false;
    l.allows = forms::ListActions::readOnly();
    l.captions = {{"CAD_NUM", "Кадастровый номер"}, {"AREA", "Площадь"}, {"UNIT_TYPE", "Единица измерения"},
                  {"SHARE_NUMERATOR", "Доля числитель"}, {"SHARE_DENOMINATOR", "Доля знаминатель"},
                  {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    return l;
}

// The parent of an entity by its identifier (0: none, or no such live row).
qint64 parentOf(qint64 id)
{
    // Runs in the session's transaction, so it sees changes already posted there even before they
    // are committed. The edit still pending in the card is not among them.
    db::Query q(s().transaction(), QStringLiteral("select PARENT_ID from T_ENTERPRISE where ID = :ID"));
    q.setParam(kId, id);
    q.execute();
    // The test for an empty result must come first, since there is no field to read then. No row
    // and a null PARENT_ID both give 0, which ends the climb in the parent check.
    return q.eof() || q.field(QStringLiteral("PARENT_ID")).isNull() ? 0 : q.field(QStringLiteral("PARENT_ID")).toLongLong();
}

} // namespace

QString TfEnterprise::enterpriseSelect()
{
    return enterpriseColumns() + QStringLiteral(", e.INTERNAL_ID") + enterpriseFrom(kEnterpriseFilter);
}

QString TfEnterprise::enterpriseRefreshSelect()
{
    return enterpriseColumns() + QStringLiteral(", e.INTERNAL_ID") + enterpriseFrom(QStringLiteral("(e.ID = :ID)"));
}

forms::ListSearchSpec TfEnterprise::searchSpec()
{
    forms::ListSearchSpec sp;
    sp.baseSelect = enterpriseSelect();
    // Differs from the base statement only by the missing last column, INTERNAL_ID, so positions
    // and aliases are the same in both.
    sp.findSelect = enterpriseColumns() + enterpriseFrom(kEnterpriseFilter);
    // Positions count from 1 in enterpriseColumns: FULL_NAME is 1, PARENT_ENTERPRISE is 8, STATUS
    // is 11.
    sp.sortItems = {{"Полное наименование", 1}, {"Краткое наименование", 2}, {"ИНН", 3}, {"ОГРН", 4}, {"ОКОГУ", 5},
                    {"ОПФ", 6}, {"Форма собственности", 7}, {"Вышестоящее юр. лицо", 8}, {"Дата начала", 9},
                    {"Дата окончания", 10}, {"Статус", 11}};
    using K = forms::SearchKind;
    // The conditions rely on the aliases of enterpriseFrom: e for the entity, p for its parent, g,
    // f and rt for the classifiers. INN and OGRN are codes made of digits, so matching them by
    // case loses no hits.
    sp.fields = {{"Полное наименование", "e.FULL_NAME", K::TextAnywhere, {}},
                 {"Краткое наименование", "e.SHORT_NAME", K::TextAnywhere, {}},
                 {"ИНН", "e.INN", K::TextCaseSensitive, {}},
                 {"ОГРН", "e.OGRN", K::TextCaseSensitive, {}},
                 {"ОКОГУ", "g.FULL_NAME", K::TextAnywhere, {}},
                 {"ОПФ", "f.FULL_NAME", K::TextAnywhere, {}},
                 {"Форма собственности", "rt.NAME", K::TextAnywhere, {}},
                 {"Вышестоящее юр. лицо", "p.FULL_NAME", K::TextAnywhere, {}},
                 {"Дата начала", "e.BEGIN_DATE", K::Date, {}},
                 {"Дата окончания", "e.END_DATE", K::Date, {}}};
    sp.notFoundMessage = QStringLiteral("Организаций с такими данными не найдено");
    return sp;
}

// The two helper data sets are made in the initialiser list, because the body already refers to
// them in the lookup field and in the address picker. Within the body the order is lists, pickers,
// widgets, set-up, layout: each step uses what the one before it created.
TfEnterprise::TfEnterprise(QWidget* parent)
    : RecordCard({QStringLiteral("Enterprise"), true, true, QStringLiteral(": Юридическое лицо"), kOwnership}, parent),
      dstLocal_Prefix_(std::make_unique<db::DataSet>(s().transaction(), QStringLiteral("dstLocal_Prefix"))),
      dstAddress_Plan_(std::make_unique<db::DataSet>(s().transaction(), QStringLiteral("dstAddress_Plan")))
{
    setObjectName(QStringLiteral("fEnterprise"));
    setWindowTitle(QStringLiteral("Юридическое лицо"));
    setHelp(&core::programHelp(), QStringLiteral("Enterprise"));
    resize(1100, 760);

    dstLocal_Prefix_->setSelectSql(QStringLiteral("select ID, NAME, LOCAL_PREFIX from T_NAME_LOCAL_PREFIX"));
    dstAddress_Plan_->setSelectSql(QStringLiteral("select ADDRESS_STRING from PR_ADDRESS_STRING(:pAddress_Plan_ID)"));

    // The order of the chain is the order the entity's move reopens them.
    forms::CardList& enterprises = addList(enterpriseList());
    // The card keeps the addresses of the lists for its whole life, so the references that addList
    // returns must stay valid while further lists are added.
    children_ = &addList(childList(), &enterprises);
    docs_ = &addList(docList(), &enterprises);
    lands_ = &addList(landList(), &enterprises);
    addresses_ = &addList(addressList(), &enterprises);
    chars_ = &addList(charList(), &enterprises);
    // Shows the district's name in place of its number: the entity's LOCAL_PREFIX is matched with
    // the LOCAL_PREFIX column of the lookup set, not with its ID, and NAME is shown. The names are
    // there only while dstLocal_Prefix_ is open, which locateDetails sees to.
    enterprises.dataSet().addLookupField(QStringLiteral("lpLocal_Prefix"), QStringLiteral("LOCAL_PREFIX"),
                                         *dstLocal_Prefix_, QStringLiteral("LOCAL_PREFIX"), QStringLiteral("NAME"));

    using forms::entry::SimpleGuide;
    using forms::entry::TreeGuide;
    // The arguments are the stored column, the joined name shown, the kind of guide, its data set,
    // the window's caption and the guide's name column. Tree guides also get the name of their
    // table.
    addPicker(enterprises, forms::guidePicker("OKOPF_ID", "OKOPF", SimpleGuide, "dstOKOPF", "Организационно-правовая форма",
                                       "FULL_NAME"));
    addPicker(enterprises, forms::guidePicker("OKOGU_ID", "OKOGU", SimpleGuide, "dstOKOGU",
                                       "Орган государственной власти и управления", "FULL_NAME"));
    addPicker(enterprises, forms::guidePicker("OWNERSHIP_TYPE_ID", "OWNERSHIP_TYPE", TreeGuide, "dstRight_Type",
                                       "Формы собственности", "NAME", "T_RIGHT_TYPE"));

    // The parent, among the entities valid on the working date; never the entity itself or one
    // of its subdivisions, which would close the hierarchy into a ring.
    forms::PickerSpec parentPick = forms::guidePicker("PARENT_ID", "PARENT_ENTERPRISE", SimpleGuide, "dstEnterprise",
                                               "Юридические лица", "FULL_NAME");
    parentPick.classifier = false;
    parentPick.savePromptFirst = false;
    // Closing before setting pDate makes the guide run its query again, so a working date changed
    // since the last pick takes effect. Without the read right, or when the data module has no
    // such data set, it returns false.
    parentPick.prepare = [] {
        if (!core::CheckAccess(QStringLiteral("T_ENTERPRISE"), core::Select)) return false;
        db::DataSet* entities = core::DM().dataSet(QStringLiteral("dstEnterprise"));
        if (!entities) return false;
        entities->close();
        entities->setParam(QStringLiteral("pDate"), s().work.WorkingDate);
        entities->open();
        return true;
    };
    // Returns an empty string to accept the choice or the text of a refusal. It climbs from the
    // chosen entity through its parents, looking for the current one. Say the current entity is 5
    // and the user picks 9, whose parent is 7, whose parent is 5: the climb visits 9, 7 and 5 and
    // refuses. Picking 5 itself is refused at the first step.
    parentPick.check = [this](qint64 id) -> QString {
        const qint64 self = mainList().currentId();
        // Each step costs one query. The limit of 1000 steps ends the climb if the stored data
        // already hold a ring that does not pass through the current entity; reaching it counts as
        // no conflict found.
        for (qint64 up = id, guard = 0; up != 0 && guard < 1000; ++guard) {
            if (up == self)
                return QStringLiteral("Юридическое лицо не может быть подчинено самому себе или своему подразделению!");
            up = parentOf(up);
        }
        return {};
    };
    addPicker(enterprises, parentPick);

    addPicker(*chars_, forms::guidePicker("OKONX_ID", "OKONX", SimpleGuide, "dstOKONX", "Отрасли народного хозяйства", "NAME"));
    addPicker(*chars_, forms::guidePicker("ACTIVITY_TYPE_ID", "ACTIVITY_TYPE", SimpleGuide, "dstActivity_Type",
                                   "Вид экономической деятельности", "NAME"));
    addPicker(*docs_, forms::guidePicker("DOC_TYPE_ID", "DOC_TYPE_NAME", TreeGuide, "dstDoc_Type", "Вид документа", "NAME",
                                  "T_DOC_TYPE"));
    addPicker(*addresses_, forms::guidePicker("COUNTRY_ID", "COUNTRY", SimpleGuide, "dstCountry", "Страна мира (ОКСМ)",
                                       "SHORT_NAME"));
    // The picker receives the data set itself, which resolves an address plan ID to its text
    // through PR_ADDRESS_STRING.
    addPicker(*addresses_, addressPlanPicker(*dstAddress_Plan_));

    // The entity's card and the list of entities.
    pgcEnterpriseMain = new QTabWidget(this);
    pgcEnterpriseMain->setObjectName(QStringLiteral("pgcEnterpriseMain"));
    auto* card = new QWidget;
    auto* cardRow = new QHBoxLayout(card);
    auto* form = new QFormLayout;
    cardRow->addLayout(form, 1);
    auto edit = [&](ui::DbEdit*& e, const char* name, const char* field, const char* label) {
        e = addEditRow(form, enterprises, name, field, label);
        // The filter lets eventFilter notice a click into this edit and first ask about pending
        // changes in the detail lists.
        e->installEventFilter(this);
    };
    // The form and the list are parameters because the lambda serves both the entity's own form
    // and the characteristic group, which edit different data sets.
    auto picked = [&](ui::DbPickEdit*& e, QFormLayout* to, forms::CardList& list, const char* name, const char* field,
                      const char* label) {
        e = new ui::DbPickEdit;
        e->setObjectName(QString::fromLatin1(name));
        bindPicker(e, list, QString::fromLatin1(field));
        to->addRow(QString::fromUtf8(label), e);
    };
    edit(edFull_Name, "edFull_Name", "FULL_NAME", "Полное наименование");
    edit(edShort_Name, "edShort_Name", "SHORT_NAME", "Краткое наименование");
    edit(edOGRN, "edOGRN", "OGRN", "ОГРН");
    edit(edINN, "edINN", "INN", "ИНН");
    picked(edEnterpriseLOW_FORM, form, enterprises, "edEnterpriseLOW_FORM", "OKOPF", "ОПФ");
    picked(edEnterpriseOKOGU, form, enterprises, "edEnterpriseOKOGU", "OKOGU", "ОКОГУ");
    picked(edLaw_Type, form, enterprises, "edLaw_Type", "OWNERSHIP_TYPE", "Форма собственности");
    picked(edEnterprisePARENT_ENTERPRISE, form, enterprises, "edEnterprisePARENT_ENTERPRISE", "PARENT_ENTERPRISE",
           "Вышестоящее юр. лицо");
    // The only picker that eventFilter watches; the others are bound without it.
    edEnterprisePARENT_ENTERPRISE->installEventFilter(this);
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    dtbLocal_Prefix = new ui::DbLabel;
    dtbLocal_Prefix->setObjectName(QStringLiteral("dtbLocal_Prefix"));
    dtbLocal_Prefix->bind(&enterprises.source(), QStringLiteral("lpLocal_Prefix"));
    dtbLocal_Prefix->setStyleSheet(QStringLiteral("color: navy"));
    form->addRow(QStringLiteral("Муниципальный район"), dtbLocal_Prefix);
    dstStatusSafeEnterprise = ui::createEditMarker(QStringLiteral("dstStatusSafeEnterprise"));
    enterprises.marker = dstStatusSafeEnterprise;
    form->addRow(QString(), ui::editMarkerPlace(dstStatusSafeEnterprise));

    // One characteristic version at a time, walked by its own navigator.
    auto* group = new QGroupBox(QStringLiteral("Характеристика юридического  лица"));
    auto* charForm = new QFormLayout(group);
    // Offers movement only. Characteristics have no grid, so this navigator is the way to reach
    // another version.
    auto* charNavigator = new ui::DbNavigator(nullptr, ui::kMoveButtons);
    charNavigator->setObjectName(QStringLiteral("navEnterprise_Char"));
    charNavigator->bind(&chars_->source());
    charForm->addRow(charNavigator);
    picked(edEnterpriseOKONX, charForm, *chars_, "edEnterpriseOKONX", "OKONX", "Отрасль народного хозяйства");
    picked(edEnterpriseACTIVITY_TYPE, charForm, *chars_, "edEnterpriseACTIVITY_TYPE", "ACTIVITY_TYPE",
           "Вид экономической деятельности");
    // The first letter chooses the caption: BEGIN_DATE gets the start date's, END_DATE falls to
    // the other branch.
    for (const char* f : {"BEGIN_DATE", "END_DATE"}) {
        auto* d = new ui::DbLabel;
        d->bind(&chars_->source(), QString::fromLatin1(f));
        charForm->addRow(QString::fromUtf8(f[0] == 'B' ? "Дата начала действия" : "Дата окончания действия"), d);
    }
    auto* charStatus = new ui::DbStatusLabel;
    charStatus->setObjectName(QStringLiteral("dbtEnterprise_CharStatus"));
    charStatus->bind(&chars_->source(), QStringLiteral("lpStatus"));
    dbtEnterprise_CharStatus = charStatus;
    charForm->addRow(QStringLiteral("Статус"), charStatus);
    dstStatusSafeEnterprise_Char = ui::createEditMarker(QStringLiteral("dstStatusSafeEnterprise_Char"));
    chars_->marker = dstStatusSafeEnterprise_Char;
    charForm->addRow(QString(), ui::editMarkerPlace(dstStatusSafeEnterprise_Char));
    cardRow->addWidget(group, 1);
    pgcEnterpriseMain->addTab(card, QStringLiteral("Карточка юридического лица"));

    grEnterprise_List = new ui::DbGrid;
    grEnterprise_List->setObjectName(QStringLiteral("grEnterprise_List"));
    bindGrid(grEnterprise_List, enterprises,
             {"FULL_NAME", "SHORT_NAME", "INN", "lpLocal_Prefix", "OGRN", "OKOGU", "OKOPF", "OWNERSHIP_TYPE",
              "PARENT_ENTERPRISE", "BEGIN_DATE", "END_DATE", "lpStatus"});
    pgcEnterpriseMain->addTab(grEnterprise_List, QStringLiteral("Список юридических лиц"));

    // The entity's details.
    pgcEnterprise_Properties = new QTabWidget(this);
    pgcEnterprise_Properties->setObjectName(QStringLiteral("pgcEnterprise_Properties"));
    // Creates a detail grid, binds it and adds its page, so the order of the calls below is the
    // order of the tabs.
    auto grid = [&](ui::DbGrid*& g, const char* name, forms::CardList& list, const QStringList& fields,
                    const char* tab) {
        g = new ui::DbGrid;
        g->setObjectName(QString::fromLatin1(name));
        bindGrid(g, list, fields);
        pgcEnterprise_Properties->addTab(g, QString::fromUtf8(tab));
    };
    grid(grEnterprise_Child, "grEnterprise_Child", *children_,
         {"FULL_NAME", "SHORT_NAME", "INN", "OGRN", "BEGIN_DATE", "END_DATE", "lpStatus"},
         " Подразделения юридического лица ");
    grEnterprise_Child->setReadOnly(true);
    grid(grAddress, "grAddress", *addresses_,
         {"ADDRESS_TYPE", "ADDRESS", "FLAT", "COUNTRY", "NOTES", "BEGIN_DATE", "END_DATE", "lpStatus"},
         "Адреса юридического лица");
    grid(grDoc, "grDoc", *docs_,
         {"SERIA", "NUM", "DOC_DATE", "WHOM", "NOTES", "DOC_TYPE_NAME", "BEGIN_DATE", "END_DATE", "lpStatus"},
         "Документы");
    // Bound by hand instead of through the lambda, because its columns are built in
    // setObjectColumns and change when the land card becomes available.
    grObject = new ui::DbGrid;
    grObject->setObjectName(QStringLiteral("grObject"));
    grObject->bind(&lands_->source());
    grObject->setReadOnly(true);
    setObjectColumns();
    pgcEnterprise_Properties->addTab(grObject, QStringLiteral("Объекты"));

    // The spec is passed by address and lives only until the constructor ends.
    const forms::ListSearchSpec search = searchSpec();
    finishSetUp(&search);
    auto* root = new QVBoxLayout(this);
    root->addLayout(topRow());
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(pgcEnterpriseMain);
    splitter->addWidget(pgcEnterprise_Properties);
    root->addWidget(splitter, 1);
    root->addLayout(bottomRow());
    statusMenu().attach(dbtStatus, enterprises.dataSet());
    statusMenu().attach(dbtEnterprise_CharStatus, chars_->dataSet());
    // Only lists whose status can be changed get the menu; subdivisions and plots, whose specs
    // switch it off, are not attached.
    statusMenu().attach(grAddress, addresses_->dataSet());
    statusMenu().attach(grDoc, docs_->dataSet());
    searchPanel().findEdit()->installEventFilter(this);

    // The signal comes with the name of the clicked column; anything but the cadastral number is
    // ignored. The guard wraps openLand because it may raise an error inside a Qt slot.
    connect(grObject, &ui::DbGrid::editButtonClicked, this, [this](const QString& field) {
        if (field == QLatin1String("CAD_NUM")) ui::guarded([this] { openLand(); });
    });
    // Cards can be registered after this one is built, so the columns are set again to give the
    // cadastral number its button once there is a card to open.
    connect(this, &RecordCard::pickersChanged, this, [this] { setObjectColumns(); });
    // The exempted data sets match those in eventFilter: the entity's own list for the upper
    // pages, which edit it, and the search set for the lower ones, so that every card list counts
    // there.
    guardPages(pgcEnterpriseMain, upperPage_, &dstEnterprise());
    guardPages(pgcEnterprise_Properties, lowerPage_, &searchPanel().findDataSet());
}

// Defined here, where DataSet.h is included, because deleting through the unique_ptr members needs
// the complete type.
TfEnterprise::~TfEnterprise() = default;

// Replaces the whole set of columns, so it can be called repeatedly. The cadastral number has an
// edit button only while a land card is registered; the column stays read-only either way, and the
// button merely opens that card.
void TfEnterprise::setObjectColumns()
{
    auto column = [](const char* field) {
        ui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.readOnly = true;
        return c;
    };
    ui::GridColumn cad = column("CAD_NUM");
    cad.editButton = forms::cardEntries().has(forms::entry::Land);
    ui::GridColumn area = column("AREA");
    area.decimals = 3;
    grObject->setColumns({cad, area, column("UNIT_TYPE"), column("SHARE_NUMERATOR"), column("SHARE_DENOMINATOR"),
                          column("BEGIN_DATE"), column("END_DATE"), column("lpStatus")});
}

// The address list is recognised by its address in memory, so the other lists pass without a
// check. Throwing is what stops the save.
void TfEnterprise::checkSave(forms::CardList& list)
{
    // An address of another district is neither saved nor deleted by a user of a district.
    if (&list == addresses_ && !addressInUsersScope(list.dataSet())) throw forms::Refusal({}, true);
}

// Applies the same district test as checkSave, but throws a refusal built without arguments.
void TfEnterprise::checkDelete(forms::CardList& list)
{
    if (&list == addresses_ && !addressInUsersScope(list.dataSet())) throw forms::Refusal();
}

// Only whether localPrefix is zero matters; its value is not used further. OpenEnterprise(12, 0)
// opens the list narrowed to the district, OpenEnterprise(0, 0) opens it for all districts, and
// OpenEnterprise(0, 57) opens entity 57 and leaves the narrowing as it was.
bool TfEnterprise::OpenEnterprise(int localPrefix, double enterpriseId)
{
    // One record is shown whatever its district, and the district scope stays for the way back.
    if (enterpriseId <= 0) setDistrictNarrowed(localPrefix != 0);
    const bool ok = openMain(enterpriseId);
    // After a failed opening the list is closed, so that no rows from an earlier opening stay on
    // screen.
    if (!ok) dstEnterprise().close();
    return ok;
}

// With a positive ID the zero prefix has no effect, because OpenEnterprise then leaves the
// district scope alone. The cursor is restored whether or not the opening succeeded; in Qt this
// does nothing when no override cursor is set.
void TfEnterprise::showFound(double id)
{
    OpenEnterprise(0, id);
    QApplication::restoreOverrideCursor();
}

void TfEnterprise::locateDetails(const QList<double>& details)
{
    // Reopened so that district names added or changed since the last time are picked up by the
    // lookup field.
    dstLocal_Prefix_->close();
    dstLocal_Prefix_->open();
    // The positions follow the list built in ShowEnterprise: characteristic, document, address. A
    // shorter list is allowed, since value() gives 0 for a missing entry, and anything not above 0
    // means there is nothing to locate.
    const double charId = details.value(0), docId = details.value(1), addressId = details.value(2);
    if (charId > 0 && dstEnterprise_Characteristic().active())
        dstEnterprise_Characteristic().locate(kId, static_cast<qint64>(charId));
    auto show = [this](QWidget* page, db::DataSet& list, double id) {
        // Signals are blocked so that this switch of pages does not set off the page guard. The
        // remembered index then has to be updated by hand, or the guard would work from the wrong
        // page.
        const QSignalBlocker block(pgcEnterprise_Properties);
        pgcEnterprise_Properties->setCurrentWidget(page);
        lowerPage_ = pgcEnterprise_Properties->currentIndex();
        if (list.active()) list.locate(kId, static_cast<qint64>(id));
    };
    if (docId > 0) show(grDoc, dstEnterprise_Doc(), docId);
    // Comes last, so if both a document and an address are given, both rows are located but the
    // address page is the one left in front.
    if (addressId > 0) show(grAddress, dstEnterprise_Address(), addressId);
}

// Does nothing without a registered land card or an open list of plots. The list itself is exempt
// from the save question, being read-only; if the question about the others returns false, the
// card is not opened.
void TfEnterprise::openLand()
{
    db::DataSet& ds = dstEnterprise_Object();
    if (!forms::cardEntries().has(forms::entry::Land) || !ds.active()) return;
    if (!saveQuery(&ds)) return;
    // An empty list, or a holding whose joined plot is null, gives 0 instead of a plot's ID.
    double landId = ds.isEmpty() || ds.field(kId).isNull() ? 0 : ds.field(kId).asDouble();
    forms::cardEntries().showCard(forms::entry::Land, landId, false);
}

// Reacts to mouse presses only; reaching a field by keyboard asks nothing here. The answer of
// saveQuery is not used and the event goes on to the base class, so the click still lands in the
// field.
bool TfEnterprise::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A click into the search text counts every list; into an entity's edit, the others.
        if (watched == searchPanel().findEdit()) ui::guarded([this] { saveQuery(&searchPanel().findDataSet()); });
        else if (watched == edFull_Name || watched == edShort_Name || watched == edOGRN || watched == edINN
                 || watched == edEnterprisePARENT_ENTERPRISE)
            ui::guarded([this] { saveQuery(&dstEnterprise()); });
    }
    return RecordCard::eventFilter(watched, event);
}

TfEnterprise& fEnterprise()
{
    // Created at the first call, which therefore needs the application object and an open session.
    // Only the pointer is static, so the widget is not torn down with the static objects at exit.
    static TfEnterprise* form = new TfEnterprise;
    return *form;
}

bool ShowEnterprise(double& EnterpriseID, bool ShowOK, double CharacteristicID, double DocID, double AddressID)
{
    // The order of the three IDs is a contract with locateDetails, which reads them by position.
    // All are plain doubles, so a swap would compile and select the wrong rows.
    return fEnterprise().run(EnterpriseID, ShowOK, {CharacteristicID, DocID, AddressID});
}

} // namespace land::subjects
