/*
 * Builds and runs the card for natural persons: a main list of persons with three detail lists
 * below it, their addresses, documents and land shares. The free functions at the top describe
 * each list as data (statements, columns, rights, captions); the constructor hands these
 * descriptions to the RecordCard base and lays out two tab widgets over the resulting data sets.
 * Opening goes from ShowPerson through the base's run, and locateDetails then picks the detail
 * page to show. Before the user moves to another list, page or card, saveQuery settles pending
 * edits, with one data set named as the exception.
 */
#include "Uni_Person.h"

#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "SubjectAddresses.h"
#include "forms/CardEntries.h"
#include "platform/db/DbError.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

const QString kId = QStringLiteral("ID");
const QString kOwnership = QStringLiteral("Локальный префикс пользователя не совпадает с локальным префиксом физического лица!");
// Shared by the persons, address and document lists; the read-only land list has no archive
// question.
const QString kLongArchiveQuestion =
    QStringLiteral("Смена статуса необратима! Процесс займет некоторое время!\rПродолжить?");

core::Session& s() { return core::session(); }

// The order is part of the contract: the sort numbers in searchSpec are 1-based positions in this
// list. Add new columns after STATUS, or renumber the sort items with them.
QString personColumns()
{
    return QStringLiteral("select FAMILY, NAME, LAST_NAME, BIRTHDAY, BIRTHPLACE, BEGIN_DATE, END_DATE, STATUS, ID, "
                          "LOCAL_PREFIX, IDENTIFY");
}

// The filter is pasted in as it stands between two "and", so a condition containing "or" must
// bring its own parentheses. A pLocal_Prefix of 0 switches the district condition off. Rows whose
// IDENTIFY is null drop out together with those holding 3, because a comparison with null is not
// true in SQL.
QString personFrom(const QString& recordFilter)
{
    return QStringLiteral(" from T_PERSON where ") + core::ValidityWindow() + QStringLiteral(" and ") + recordFilter
        + QStringLiteral(" and ((:pLocal_Prefix = 0) or (LOCAL_PREFIX = :pLocal_Prefix)) and (IDENTIFY <> 3)");
}

// One statement serves both uses: with pPerson_ID = 0.0 the first half holds for every row, while
// with 57 only the row whose ID is 57 passes.
const QString kPersonFilter = QStringLiteral("((:pPerson_ID = 0.0) or (ID = :pPerson_ID))");

forms::CardListSpec personList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstPerson");
    l.table = QStringLiteral("T_PERSON");
    l.select = TfPerson::personSelect();
    l.refreshSelect = TfPerson::personRefreshSelect();
    l.recordParam = QStringLiteral("pPerson_ID");
    // Must agree with personFrom, whose condition treats district 0 as no restriction; the
    // document and land lists use the visibility fragment instead.
    l.district = forms::DistrictFilter::ZeroMeansAll;
    l.selectRights = {QStringLiteral("T_PERSON")};
    l.insertColumns = {"ID", "FAMILY", "NAME", "LAST_NAME", "BIRTHDAY", "BIRTHPLACE", "LOCAL_PREFIX",
                       "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    // The remaining insert columns (key, district, validity dates, status and internal numbers)
    // are written with a new row but are not offered for editing.
    l.editableColumns = {"FAMILY", "NAME", "LAST_NAME", "BIRTHDAY", "BIRTHPLACE"};
    l.generator = QStringLiteral("G_PERSON");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_PERSON");
    l.statusResult = QStringLiteral("VPERSON_ID");
    l.archiveQuestion = kLongArchiveQuestion;
    // lpLocal_Prefix is not a column of the statement; the constructor adds it to the data set as
    // a lookup field.
    l.captions = {{"FAMILY", "Фамилия"}, {"NAME", "Имя"}, {"LAST_NAME", "Отчество"}, {"BIRTHDAY", "Дата рождения"},
                  {"BIRTHPLACE", "Место рождения"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"},
                  {"lpLocal_Prefix", "Муниципальный район"}};
    // A person with live addresses, documents or holder rows is not deleted.
    l.deletePolicy = forms::DeletePolicy::CheckDependants;
    l.dependants = {{QStringLiteral("T_SUBJECT_ADDRESS"), QStringLiteral("PERSON_ID")},
                    {QStringLiteral("T_PERSON_DOC"), QStringLiteral("PERSON_ID")},
                    {QStringLiteral("T_RIGHT_OWNER"), QStringLiteral("PERSON_ID")}};
    return l;
}

// The address list comes from the shared builder in SubjectAddresses, given this card's data set,
// table, key column and parameter. Only the archive question is replaced, so a change to the
// shared list shows up here too.
forms::CardListSpec addressList()
{
    forms::CardListSpec l = subjectAddressList(QStringLiteral("dstPerson_Address"), QStringLiteral("T_PERSON_ADDRESS"),
                                               QStringLiteral("PERSON_ID"), QStringLiteral("pPerson_ID"));
    l.archiveQuestion = kLongArchiveQuestion;
    return l;
}

// Used for both the list and the one-row refresh, so the two return the same columns in the same
// order. The table has the alias pd, and the filter has to use it.
QString docSelect(const QString& filter)
{
    return QStringLiteral("select pd.ID, pd.PERSON_ID, pd.DOC_TYPE, pd.SERIA, pd.NUM, pd.WHOM, pd.DOC_DATE, "
                          "pd.LOCAL_PREFIX, pd.BEGIN_DATE, pd.END_DATE, pd.STATUS, pd.IDENTIFY, pd.INTERNAL_ID "
                          "from T_PERSON_DOC pd where ")
        + core::ValidityWindow(QStringLiteral("pd")) + QStringLiteral(" and ") + filter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("pd")) + QStringLiteral(" and (pd.IDENTIFY <> 3)");
}

forms::CardListSpec docList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstPerson_Doc");
    l.table = QStringLiteral("T_PERSON_DOC");
    l.select = docSelect(QStringLiteral("(pd.PERSON_ID = :pPerson_ID)"));
    l.refreshSelect = docSelect(QStringLiteral("(pd.ID = :ID)"));
    l.parentParam = QStringLiteral("pPerson_ID");
    l.parentKeyColumn = QStringLiteral("PERSON_ID");
    l.district = forms::DistrictFilter::Visibility;
    l.selectRights = {QStringLiteral("T_PERSON_DOC")};
    l.insertColumns = {"ID", "DOC_DATE", "DOC_TYPE", "NUM", "PERSON_ID", "SERIA", "WHOM", "LOCAL_PREFIX",
                       "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    // PERSON_ID is in the insert columns but not here: a document gets its person when it is added
    // and is not moved to another by editing.
    l.editableColumns = {"DOC_DATE", "DOC_TYPE", "NUM", "SERIA", "WHOM"};
    l.generator = QStringLiteral("G_PERSON_DOC");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_PERSON_DOC");
    l.statusResult = QStringLiteral("VID");
    l.showMarker = false;
    l.archiveQuestion = kLongArchiveQuestion;
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    l.captions = {{"DOC_TYPE", "Тип документа"}, {"SERIA", "Серия"}, {"NUM", "Номер"}, {"DOC_DATE", "Дата документа"},
                  {"WHOM", "Кем выдан"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    return l;
}

// Walks from the holder row to the right and on to the land parcel. ID is the parcel's, which is
// what openLand needs, while status, share, area and dates come from the holder row. The unit type
// is left-joined so that a share without a unit still appears.
QString landSelect(const QString& filter)
{
    return QStringLiteral("select l.ID, l.CAD_NUM, l.LOCAL_PREFIX, l.PARENT_ID, ro.STATUS, ro.UNIT_TYPE_ID, ro.AREA, "
                          "ro.SHARE_NUMERATOR, ro.SHARE_DENOMINATOR, ro.BEGIN_DATE, ro.END_DATE, "
                          "u.SHORT_NAME as UNIT_TYPE "
                          "from T_RIGHT_OWNER ro join T_LAND_RIGHT lr on lr.ID = ro.LAND_RIGHT_ID "
                          "join T_LAND l on l.ID = lr.LAND_ID left join T_UNIT_TYPE u on u.ID = ro.UNIT_TYPE_ID where ")
        + core::ValidityWindow(QStringLiteral("lr")) + QStringLiteral(" and ") + filter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("l")) + QStringLiteral(" and (ro.IDENTIFY <> 3)");
}

// Only shown here: no generator, no status procedure, no write statement.
forms::CardListSpec landList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstPerson_Land");
    l.table = QStringLiteral("T_RIGHT_OWNER");
    l.logObject = QStringLiteral("T_LAND_RIGHT");
    l.select = landSelect(QStringLiteral("(ro.PERSON_ID = :pPerson_ID)"));
    // The parcel's ID alone would also match the shares other holders have in the same land, so
    // the refresh keeps the person condition as well.
    l.refreshSelect = landSelect(QStringLiteral("(ro.PERSON_ID = :pPerson_ID) and (l.ID = :ID)"));
    l.parentParam = QStringLiteral("pPerson_ID");
    l.district = forms::DistrictFilter::Visibility;
    l.selectRights = {QStringLiteral("T_LAND_RIGHT"), QStringLiteral("T_LAND"), QStringLiteral("T_UNIT_TYPE"),
                      QStringLiteral("T_RIGHT"), QStringLiteral("T_RIGHT_OWNER")};
    l.showMarker = false;
    l.allows = forms::ListActions::readOnly();
    l.captions = {{"CAD_NUM", "Кадастровый номер"}, {"AREA", "Площадь"}, {"SHARE_NUMERATOR", "Доля числитель"},
                  {"SHARE_DENOMINATOR", "Доля знаминатель"}, {"BEGIN_DATE", "Дата начала"},
                  {"END_DATE", "Дата окончания"}, {"UNIT_TYPE", "Единица измерения"}};
    return l;
}


// Describes how an address gets its country: COUNTRY_ID is the key field, COUNTRY the displayed
// one, and the choice is made in the general guide opened on dstCountry, whose name column is
// SHORT_NAME.
forms::PickerSpec countryPicker()
{
    forms::PickerSpec p;
    p.keyField = QStringLiteral("COUNTRY_ID");
    p.displayField = QStringLiteral("COUNTRY");
    p.entry = forms::entry::SimpleGuide;
    p.guideList = QStringLiteral("dstCountry");
    p.guideCaption = QStringLiteral("Страна мира (ОКСМ)");
    p.nameColumn = QStringLiteral("SHORT_NAME");
    return p;
}

} // namespace

// INTERNAL_ID is appended after the shared columns, so the positions used for sorting do not
// shift.
QString TfPerson::personSelect() { return personColumns() + QStringLiteral(", INTERNAL_ID") + personFrom(kPersonFilter); }

// The district condition from personFrom stays in force here: with pLocal_Prefix = 5, refreshing a
// person of district 7 returns no row.
QString TfPerson::personRefreshSelect()
{
    return personColumns() + QStringLiteral(", INTERNAL_ID") + personFrom(QStringLiteral("(ID = :ID)"));
}

forms::ListSearchSpec TfPerson::searchSpec()
{
    forms::ListSearchSpec sp;
    sp.baseSelect = personSelect();
    sp.findSelect = personColumns() + personFrom(kPersonFilter);
    // Each number is the column's place in personColumns: BIRTHDAY is the fourth column there,
    // hence 4, and STATUS the eighth, hence 8. Status can be sorted by but is not among the search
    // fields below.
    sp.sortItems = {{"Фамилия", 1}, {"Имя", 2}, {"Отчество", 3}, {"Дата рождения", 4}, {"Место рождения", 5},
                    {"Дата начала", 6}, {"Дата окончания", 7}, {"Статус", 8}};
    using K = forms::SearchKind;
    sp.fields = {{"Фамилия", "FAMILY", K::TextAnywhere, {}}, {"Имя", "NAME", K::TextAnywhere, {}},
                 {"Отчество", "LAST_NAME", K::TextAnywhere, {}}, {"Дата рождения", "BIRTHDAY", K::Date, {}},
                 {"Место рождения", "BIRTHPLACE", K::TextAnywhere, {}}, {"Дата начала", "BEGIN_DATE", K::Date, {}},
                 {"Дата окончания", "END_DATE", K::Date, {}}};
    sp.notFoundMessage = QStringLiteral("Людей с такими данными не найдено");
    return sp;
}

TfPerson::TfPerson(QWidget* parent)
    : RecordCard({QStringLiteral("Person"), true, true, QStringLiteral(": Физическое лицо"), kOwnership}, parent),
      dstLocal_Prefix_(std::make_unique<db::DataSet>(s().transaction(), QStringLiteral("dstLocal_Prefix"))),
      dstAddress_Plan_(std::make_unique<db::DataSet>(s().transaction(), QStringLiteral("dstAddress_Plan")))
{
    setObjectName(QStringLiteral("fPerson"));
    setWindowTitle(QStringLiteral("Физическое лицо"));
    setHelp(&core::programHelp(), QStringLiteral("Person"));
    resize(1000, 700);

    dstLocal_Prefix_->setSelectSql(QStringLiteral("select ID, NAME, LOCAL_PREFIX from T_NAME_LOCAL_PREFIX"));
    dstAddress_Plan_->setSelectSql(QStringLiteral("select ADDRESS_STRING from PR_ADDRESS_STRING(:pAddress_Plan_ID)"));

    forms::CardList& persons = addList(personList());
    addresses_ = &addList(addressList());
    docs_ = &addList(docList());
    lands_ = &addList(landList());
    addPicker(*addresses_, addressPlanPicker(*dstAddress_Plan_));
    addPicker(*addresses_, countryPicker());
    // The person's LOCAL_PREFIX is matched against the LOCAL_PREFIX column of the district names,
    // not against their ID, and the lookup field yields NAME.
    persons.dataSet().addLookupField(QStringLiteral("lpLocal_Prefix"), QStringLiteral("LOCAL_PREFIX"), *dstLocal_Prefix_,
                                     QStringLiteral("LOCAL_PREFIX"), QStringLiteral("NAME"));

    // The person's card and the list of persons.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* card = new QWidget;
    auto* form = new QFormLayout(card);
    // Takes the member pointer by reference, because eventFilter later compares the clicked widget
    // with these same members. The birthday editor is built separately and has its own signal
    // connection further down.
    auto edit = [&](ui::DbEdit*& e, const char* name, const char* field, const char* label) {
        e = addEditRow(form, persons, name, field, label);
        e->installEventFilter(this);
    };
    edit(edFamily, "edFamily", "FAMILY", "Фамилия");
    edit(edName, "edName", "NAME", "Имя");
    edit(edLast_Name, "edLast_Name", "LAST_NAME", "Отчество");
    edBirthday = new ui::DbDateEdit;
    edBirthday->setObjectName(QStringLiteral("edBirthday"));
    edBirthday->bind(&persons.source(), QStringLiteral("BIRTHDAY"));
    form->addRow(QStringLiteral("Дата рождения"), edBirthday);
    edit(edBirthplace, "edBirthplace", "BIRTHPLACE", "Место рождения");
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    dbtLocal_Prefix = new ui::DbLabel;
    dbtLocal_Prefix->setObjectName(QStringLiteral("dbtLocal_Prefix"));
    dbtLocal_Prefix->bind(&persons.source(), QStringLiteral("lpLocal_Prefix"));
    form->addRow(QStringLiteral("Муниципальный район"), dbtLocal_Prefix);
    dstStatusSafePerson = ui::createEditMarker(QStringLiteral("dstStatusSafePerson"));
    persons.marker = dstStatusSafePerson;
    form->addRow(QString(), ui::editMarkerPlace(dstStatusSafePerson));
    PageControl->addTab(card, QStringLiteral("Карточка физического лица"));
    grPerson = new ui::DbGrid;
    grPerson->setObjectName(QStringLiteral("grPerson"));
    bindGrid(grPerson, persons, {"FAMILY", "NAME", "LAST_NAME", "BIRTHDAY", "BIRTHPLACE", "lpLocal_Prefix", "BEGIN_DATE",
                                 "END_DATE", "lpStatus"});
    PageControl->addTab(grPerson, QStringLiteral("Список физических лиц"));

    // The person's details.
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto grid = [&](ui::DbGrid*& g, const char* name, forms::CardList& list, const QStringList& fields,
                    const char* tab) {
        g = new ui::DbGrid;
        g->setObjectName(QString::fromLatin1(name));
        bindGrid(g, list, fields);
        PageControl2->addTab(g, QString::fromUtf8(tab));
    };
    grid(grAddress, "grAddress", *addresses_,
         {"ADDRESS_TYPE", "ADDRESS", "FLAT", "COUNTRY", "NOTES", "BEGIN_DATE", "END_DATE", "lpStatus"},
         "Адреса физического лица");
    grid(grDoc, "grDoc", *docs_, {"DOC_TYPE", "SERIA", "NUM", "DOC_DATE", "WHOM", "BEGIN_DATE", "END_DATE", "lpStatus"},
         "Документы, удостоверяющие личность");
    grLand = new ui::DbGrid;
    grLand->setObjectName(QStringLiteral("grLand"));
    // Bound by hand instead of through bindGrid, since setLandColumns supplies columns with a
    // button and a number format.
    grLand->bind(&lands_->source());
    grLand->setReadOnly(true);
    setLandColumns();
    PageControl2->addTab(grLand, QStringLiteral("Объекты"));

    // The description is a local object, so the pointer given to finishSetUp is valid only until
    // the constructor returns.
    const forms::ListSearchSpec search = searchSpec();
    finishSetUp(&search);
    auto* root = new QVBoxLayout(this);
    root->addLayout(topRow());
    root->addWidget(PageControl, 1);
    root->addWidget(PageControl2, 1);
    root->addLayout(bottomRow());
    statusMenu().attach(dbtStatus, persons.dataSet());
    statusMenu().attach(grAddress, addresses_->dataSet());
    statusMenu().attach(grDoc, docs_->dataSet());
    searchPanel().findEdit()->installEventFilter(this);

    connect(grLand, &ui::DbGrid::editButtonClicked, this, [this](const QString& field) {
        if (field == QLatin1String("CAD_NUM")) ui::guarded([this] { openLand(); });
    });
    // Whether a land card can be opened may change after construction, so the columns are rebuilt
    // to show or drop the button.
    connect(this, &RecordCard::pickersChanged, this, [this] { setLandColumns(); });
    connect(edBirthday, &ui::DbDateEdit::buttonClicked, this, [this] { ui::guarded([this] { saveQuery(&dstPerson()); }); });
    // The upper tabs show the same person as card and as list, so switching between them leaves
    // dstPerson out of the check. For the lower tabs the exception is the search's own data set,
    // which is none of the four lists, so all of them are counted.
    guardPages(PageControl, upperPage_, &dstPerson());
    guardPages(PageControl2, lowerPage_, &searchPanel().findDataSet());
}

TfPerson::~TfPerson() = default;

// Runs in the constructor and again on pickersChanged, and replaces the whole column set each
// time. The cadastral number carries a button only while an entry for the land card is registered.
void TfPerson::setLandColumns()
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
    grLand->setColumns({cad, column("lpStatus"), area, column("SHARE_NUMERATOR"), column("SHARE_DENOMINATOR"),
                        column("BEGIN_DATE"), column("END_DATE"), column("UNIT_TYPE")});
}

// Lists are told apart by object identity; the persons and documents pass through here without a
// further check.
void TfPerson::checkSave(forms::CardList& list)
{
    // An address of another district is neither saved nor deleted by a user of a district.
    if (&list == addresses_ && !addressInUsersScope(list.dataSet())) throw forms::Refusal({}, true);
}

void TfPerson::checkDelete(forms::CardList& list)
{
    if (&list == addresses_ && !addressInUsersScope(list.dataSet())) throw forms::Refusal();
}

// localPrefix matters only when no single person is asked for, and then only as zero or not zero:
// OpenPerson(5, 0) narrows to the district, OpenPerson(0, 0) widens to all, and OpenPerson(0, 42)
// leaves the setting alone. If the main list cannot be opened, its data set is closed so that no
// earlier rows stay on show.
bool TfPerson::OpenPerson(int localPrefix, double personId)
{
    // One record is shown whatever its district, and the district scope stays for the way back.
    if (personId <= 0) setDistrictNarrowed(localPrefix != 0);
    const bool ok = openMain(personId);
    if (!ok) dstPerson().close();
    return ok;
}

// Ends the wait cursor that the extended search sets before calling back. The result of OpenPerson
// is not looked at, so the cursor is also restored when it returns false.
void TfPerson::showFound(double id)
{
    OpenPerson(0, id);
    QApplication::restoreOverrideCursor();
}

void TfPerson::locateDetails(const QList<double>& details)
{
    // Reopened to read the district names afresh for the lookup field.
    dstLocal_Prefix_->close();
    dstLocal_Prefix_->open();
    // The positions follow the list built in ShowPerson: document first, address second. A missing
    // entry reads as 0, which means nothing to locate.
    const double docId = details.value(0), addressId = details.value(1);
    auto show = [this](QWidget* page, db::DataSet& list, double id) {
        // With signals blocked, the tab change does not reach the page guard, so lowerPage_ has to
        // be updated by hand to keep the remembered page in step with the visible one.
        const QSignalBlocker block(PageControl2);
        PageControl2->setCurrentWidget(page);
        lowerPage_ = PageControl2->currentIndex();
        if (list.active()) list.locate(kId, static_cast<qint64>(id));
    };
    // When both IDs are given, the document is located first and the address page ends up in
    // front.
    if (docId > 0) show(grDoc, dstPerson_Doc(), docId);
    if (addressId > 0) show(grAddress, dstPerson_Address(), addressId);
}

void TfPerson::bLocal_PrefixClick() { showDistrict(true); }

void TfPerson::bAllClick() { showDistrict(false); }

void TfPerson::openLand()
{
    db::DataSet& ds = dstPerson_Land();
    if (!forms::cardEntries().has(forms::entry::Land) || !ds.active()) return;
    // Pending edits in the other lists are settled before leaving for the land card; a false
    // result keeps the user here. The parcel's ID is read only afterwards, and an empty list or a
    // null ID gives 0.
    if (!saveQuery(&ds)) return;
    double landId = ds.isEmpty() || ds.field(kId).isNull() ? 0 : ds.field(kId).asDouble();
    forms::cardEntries().showCard(forms::entry::Land, landId, false);
}

// Only mouse presses trigger the check, and its result is not used: the event goes on to the base
// class either way, so the click still reaches the widget.
bool TfPerson::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A click into the search text counts every list; into a person's edit, the others.
        if (watched == searchPanel().findEdit()) ui::guarded([this] { saveQuery(&searchPanel().findDataSet()); });
        else if (watched == edFamily || watched == edName || watched == edLast_Name || watched == edBirthplace)
            ui::guarded([this] { saveQuery(&dstPerson()); });
    }
    return RecordCard::eventFilter(watched, event);
}

// The form is created once and not deleted here, so the reference stays usable for the rest of the
// run. As a widget, it needs the QApplication to exist before the first call.
TfPerson& fPerson()
{
    static TfPerson* form = new TfPerson;
    return *form;
}

// The order inside the braces must match the indexes that locateDetails reads. PersonID goes in as
// the person to open and comes back through the same reference.
bool ShowPerson(double& PersonID, bool ShowOK, double DocID, double AddressID)
{
    return fPerson().run(PersonID, ShowOK, {DocID, AddressID});
}

} // namespace land::subjects
