#include "Uni_Person.h"

#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "core/Uni_DM.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"
#include "reference/Uni_Address_Plan.h"
#include "reference/Uni_Simple_Guide_Form.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

const QString kId = QStringLiteral("ID");
const QString kOwnership = QStringLiteral("Локальный префикс пользователя не совпадает с локальным префиксом физического лица!");
const QString kCountryCaption = QStringLiteral("Страна мира (ОКСМ)");

core::Session& s() { return core::session(); }

QString personColumns()
{
    return QStringLiteral("select FAMILY, NAME, LAST_NAME, BIRTHDAY, BIRTHPLACE, BEGIN_DATE, END_DATE, STATUS, ID, "
                          "LOCAL_PREFIX, IDENTIFY");
}

QString personFrom(const QString& recordFilter)
{
    return QStringLiteral(" from T_PERSON where ") + core::ValidityWindow() + QStringLiteral(" and ") + recordFilter
        + QStringLiteral(" and ((:pLocal_Prefix = 0) or (LOCAL_PREFIX = :pLocal_Prefix)) and (IDENTIFY <> 3)");
}

const QString kPersonFilter = QStringLiteral("((:pPerson_ID = 0.0) or (ID = :pPerson_ID))");

forms::CardListSpec personList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstPerson");
    l.table = QStringLiteral("T_PERSON");
    l.select = TfPerson::personSelect();
    l.refreshSelect = TfPerson::personRefreshSelect();
    l.recordParam = QStringLiteral("pPerson_ID");
    l.district = forms::DistrictFilter::ZeroMeansAll;
    l.selectRights = {QStringLiteral("T_PERSON")};
    l.insertColumns = {"ID", "FAMILY", "NAME", "LAST_NAME", "BIRTHDAY", "BIRTHPLACE", "LOCAL_PREFIX",
                       "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    l.editableColumns = {"FAMILY", "NAME", "LAST_NAME", "BIRTHDAY", "BIRTHPLACE"};
    l.generator = QStringLiteral("G_PERSON");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_PERSON");
    l.statusResult = QStringLiteral("VPERSON_ID");
    l.archiveQuestion = QStringLiteral("Смена статуса необратима! Процесс займет некоторое время!\rПродолжить?");
    // A synchronised person with live addresses, documents or holder rows stays, marked 3.
    l.dependants = {{QStringLiteral("T_SUBJECT_ADDRESS"), QStringLiteral("PERSON_ID")},
                    {QStringLiteral("T_PERSON_DOC"), QStringLiteral("PERSON_ID")},
                    {QStringLiteral("T_RIGHT_OWNER"), QStringLiteral("PERSON_ID")}};
    return l;
}

QString addressSelect(const QString& filter)
{
    return QStringLiteral(
               "select sa.ID, sa.ADDRESS_PLAN_ID, sa.ADDRESS_TYPE, sa.COUNTRY_ID, sa.ENTERPRISE_ID, sa.FLAT, "
               "sa.LOCAL_PREFIX, sa.NOTES, sa.PERSON_ID, sa.BEGIN_DATE, sa.END_DATE, sa.STATUS, sa.IDENTIFY, "
               "sa.INTERNAL_ID, "
               "cast((select ADDRESS_STRING from PR_ADDRESS_STRING(sa.ADDRESS_PLAN_ID)) as varchar(2000)) as ADDRESS, "
               "c.SHORT_NAME as COUNTRY "
               "from T_SUBJECT_ADDRESS sa left join T_COUNTRY c on c.ID = sa.COUNTRY_ID where ")
        + core::ValidityWindow(QStringLiteral("sa")) + QStringLiteral(" and ") + filter
        + QStringLiteral(" and (sa.IDENTIFY <> 3)");
}

forms::CardListSpec addressList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstPerson_Address");
    l.table = QStringLiteral("T_SUBJECT_ADDRESS");
    l.requestTable = QStringLiteral("T_PERSON_ADDRESS");
    l.select = addressSelect(QStringLiteral("(sa.PERSON_ID = :pPerson_ID)"));
    l.refreshSelect = addressSelect(QStringLiteral("(sa.ID = :ID)"));
    l.parentParam = QStringLiteral("pPerson_ID");
    l.parentKeyColumn = QStringLiteral("PERSON_ID");
    l.district = forms::DistrictFilter::None;
    l.selectRights = {QStringLiteral("T_SUBJECT_ADDRESS"), QStringLiteral("T_COUNTRY")};
    l.insertColumns = {"ID", "ADDRESS_PLAN_ID", "ADDRESS_TYPE", "COUNTRY_ID", "ENTERPRISE_ID", "FLAT", "LOCAL_PREFIX",
                       "NOTES", "PERSON_ID", "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    l.editableColumns = {"ADDRESS_PLAN_ID", "ADDRESS_TYPE", "COUNTRY_ID", "FLAT", "NOTES"};
    l.generator = QStringLiteral("G_SUBJECT_ADDRESS");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_SUB_ADDRESS");
    l.statusResult = QStringLiteral("VID");
    l.showMarker = false;
    return l;
}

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
    l.editableColumns = {"DOC_DATE", "DOC_TYPE", "NUM", "SERIA", "WHOM"};
    l.generator = QStringLiteral("G_PERSON_DOC");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_PERSON_DOC");
    l.statusResult = QStringLiteral("VID");
    l.showMarker = false;
    return l;
}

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

// Read-only: no generator, no status procedure, and its write statements are never installed.
forms::CardListSpec landList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstPerson_Land");
    l.table = QStringLiteral("T_RIGHT_OWNER");
    l.logObject = QStringLiteral("T_LAND_RIGHT");
    l.select = landSelect(QStringLiteral("(ro.PERSON_ID = :pPerson_ID)"));
    l.refreshSelect = landSelect(QStringLiteral("(ro.PERSON_ID = :pPerson_ID) and (l.ID = :ID)"));
    l.parentParam = QStringLiteral("pPerson_ID");
    l.district = forms::DistrictFilter::Visibility;
    l.selectRights = {QStringLiteral("T_LAND_RIGHT"), QStringLiteral("T_LAND"), QStringLiteral("T_UNIT_TYPE"),
                      QStringLiteral("T_RIGHT"), QStringLiteral("T_RIGHT_OWNER")};
    l.showMarker = false;
    return l;
}

ui::GridColumn column(const char* field, bool readOnly = false)
{
    ui::GridColumn c;
    c.field = QString::fromLatin1(field);
    c.readOnly = readOnly;
    return c;
}

// Restores what the district button and "Показать все записи" disable while they work.
class SearchControlsOff {
public:
    SearchControlsOff(QWidget* a, QWidget* b) : a_(a), b_(b), aOn_(a->isEnabled()), bOn_(b->isEnabled())
    {
        a_->setEnabled(false);
        b_->setEnabled(false);
    }
    ~SearchControlsOff()
    {
        a_->setEnabled(aOn_);
        b_->setEnabled(bOn_);
    }
    SearchControlsOff(const SearchControlsOff&) = delete;
    SearchControlsOff& operator=(const SearchControlsOff&) = delete;

private:
    QWidget* a_;
    QWidget* b_;
    bool aOn_;
    bool bOn_;
};

} // namespace

QString TfPerson::personSelect() { return personColumns() + QStringLiteral(", INTERNAL_ID") + personFrom(kPersonFilter); }

QString TfPerson::personRefreshSelect()
{
    return personColumns() + QStringLiteral(", INTERNAL_ID") + personFrom(QStringLiteral("(ID = :ID)"));
}

forms::ListSearchSpec TfPerson::searchSpec()
{
    forms::ListSearchSpec sp;
    sp.baseSelect = personSelect();
    sp.findSelect = personColumns() + personFrom(kPersonFilter);
    sp.sortItems = {{"Фамилия", 1}, {"Имя", 2}, {"Отчество", 3}, {"Дата рождения", 4}, {"Место рождения", 5},
                    {"Дата начала", 6}, {"Дата окончания", 7}, {"Статус", 8}};
    sp.fields = {{"Фамилия", "FAMILY", forms::SearchKind::TextAnywhere, {}},
                 {"Имя", "NAME", forms::SearchKind::TextAnywhere, {}},
                 {"Отчество", "LAST_NAME", forms::SearchKind::TextAnywhere, {}},
                 {"Дата рождения", "BIRTHDAY", forms::SearchKind::Date, {}},
                 {"Место рождения", "BIRTHPLACE", forms::SearchKind::TextAnywhere, {}},
                 {"Дата начала", "BEGIN_DATE", forms::SearchKind::Date, {}},
                 {"Дата окончания", "END_DATE", forms::SearchKind::Date, {}}};
    sp.notFoundMessage = QStringLiteral("Людей с такими данными не найдено");
    return sp;
}

TfPerson::TfPerson(QWidget* parent)
    : forms::RecordCard(QStringLiteral("Person"), parent),
      dstLocal_Prefix_(std::make_unique<db::DataSet>(s().transaction(), QStringLiteral("dstLocal_Prefix"))),
      dstAddress_Plan_(std::make_unique<db::DataSet>(s().transaction(), QStringLiteral("dstAddress_Plan")))
{
    setObjectName(QStringLiteral("fPerson"));
    setWindowTitle(QStringLiteral("Физическое лицо"));
    setHelp(&core::programHelp(), QStringLiteral("Person"));
    resize(1000, 700);

    dstLocal_Prefix_->setSelectSql(QStringLiteral("select ID, NAME, LOCAL_PREFIX from T_NAME_LOCAL_PREFIX"));
    dstAddress_Plan_->setSelectSql(
        QStringLiteral("select ADDRESS_STRING from PR_ADDRESS_STRING(:pAddress_Plan_ID)"));

    forms::CardList& persons = addList(personList());
    addresses_ = &addList(addressList(), &persons);
    docs_ = &addList(docList(), &persons);
    lands_ = &addList(landList(), &persons);

    db::DataSet& ds = persons.dataSet();
    ds.addLookupField(QStringLiteral("lpLocal_Prefix"), QStringLiteral("LOCAL_PREFIX"), *dstLocal_Prefix_,
                      QStringLiteral("LOCAL_PREFIX"), QStringLiteral("NAME"));
    const std::pair<const char*, const char*> personLabels[] = {
        {"FAMILY", "Фамилия"}, {"NAME", "Имя"}, {"LAST_NAME", "Отчество"}, {"BIRTHDAY", "Дата рождения"},
        {"BIRTHPLACE", "Место рождения"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"},
        {"lpLocal_Prefix", "Муниципальный район"}};
    for (const auto& [field, label] : personLabels) ds.fieldInfo(QString::fromLatin1(field)).label = QString::fromUtf8(label);

    db::DataSet& ads = addresses_->dataSet();
    const std::pair<const char*, const char*> addressLabels[] = {
        {"ADDRESS_TYPE", "Тип адреса"}, {"ADDRESS", "Строка адреса"}, {"FLAT", "Квартира"}, {"COUNTRY", "Страна"},
        {"NOTES", "Примечание"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    for (const auto& [field, label] : addressLabels) ads.fieldInfo(QString::fromLatin1(field)).label = QString::fromUtf8(label);

    db::DataSet& dds = docs_->dataSet();
    const std::pair<const char*, const char*> docLabels[] = {
        {"DOC_TYPE", "Тип документа"}, {"SERIA", "Серия"}, {"NUM", "Номер"}, {"DOC_DATE", "Дата документа"},
        {"WHOM", "Кем выдан"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    for (const auto& [field, label] : docLabels) dds.fieldInfo(QString::fromLatin1(field)).label = QString::fromUtf8(label);

    db::DataSet& lds = lands_->dataSet();
    const std::pair<const char*, const char*> landLabels[] = {
        {"CAD_NUM", "Кадастровый номер"}, {"AREA", "Площадь"}, {"SHARE_NUMERATOR", "Доля числитель"},
        {"SHARE_DENOMINATOR", "Доля знаминатель"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"},
        {"UNIT_TYPE", "Единица измерения"}};
    for (const auto& [field, label] : landLabels) lds.fieldInfo(QString::fromLatin1(field)).label = QString::fromUtf8(label);

    // Top: navigator, sort and search, extended search.
    auto* top = new QHBoxLayout;
    top->addWidget(navigator);
    top->addWidget(&searchPanel(), 1);
    top->addWidget(Button1);
    searchPanel().setSpec(searchSpec());

    // The person's card and the list of persons.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* card = new QWidget;
    auto* form = new QFormLayout(card);
    auto edit = [&](ui::DbEdit*& e, const char* name, const char* field) {
        e = new ui::DbEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->bind(&persons.source(), QString::fromLatin1(field));
        e->installEventFilter(this);
    };
    edit(edFamily, "edFamily", "FAMILY");
    edit(edName, "edName", "NAME");
    edit(edLast_Name, "edLast_Name", "LAST_NAME");
    edit(edBirthplace, "edBirthplace", "BIRTHPLACE");
    edBirthday = new ui::DbDateEdit;
    edBirthday->setObjectName(QStringLiteral("edBirthday"));
    edBirthday->bind(&persons.source(), QStringLiteral("BIRTHDAY"));
    dbtLocal_Prefix = new ui::DbLabel;
    dbtLocal_Prefix->setObjectName(QStringLiteral("dbtLocal_Prefix"));
    dbtLocal_Prefix->bind(&persons.source(), QStringLiteral("lpLocal_Prefix"));
    dstStatusSafePerson = ui::createEditMarker(QStringLiteral("dstStatusSafePerson"));
    persons.marker = dstStatusSafePerson;
    form->addRow(QStringLiteral("Фамилия"), edFamily);
    form->addRow(QStringLiteral("Имя"), edName);
    form->addRow(QStringLiteral("Отчество"), edLast_Name);
    form->addRow(QStringLiteral("Дата рождения"), edBirthday);
    form->addRow(QStringLiteral("Место рождения"), edBirthplace);
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    form->addRow(QStringLiteral("Муниципальный район"), dbtLocal_Prefix);
    form->addRow(QString(), dstStatusSafePerson);
    PageControl->addTab(card, QStringLiteral("Карточка физического лица"));

    grPerson = new ui::DbGrid;
    grPerson->setObjectName(QStringLiteral("grPerson"));
    grPerson->bind(&persons.source());
    grPerson->setColumns({column("FAMILY"), column("NAME"), column("LAST_NAME"), column("BIRTHDAY"),
                          column("BIRTHPLACE"), column("lpLocal_Prefix", true), column("BEGIN_DATE", true),
                          column("END_DATE", true), column("lpStatus", true)});
    PageControl->addTab(grPerson, QStringLiteral("Список физических лиц"));

    // The person's details.
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    grAddress = new ui::DbGrid;
    grAddress->setObjectName(QStringLiteral("grAddress"));
    grAddress->bind(&addresses_->source());
    {
        ui::GridColumn address = column("ADDRESS", true);
        address.editButton = true;
        address.clearFields = {QStringLiteral("ADDRESS"), QStringLiteral("ADDRESS_PLAN_ID")};
        ui::GridColumn country = column("COUNTRY", true);
        country.editButton = true;
        country.clearFields = {QStringLiteral("COUNTRY"), QStringLiteral("COUNTRY_ID")};
        grAddress->setColumns({column("ADDRESS_TYPE"), address, column("FLAT"), country, column("NOTES"),
                               column("BEGIN_DATE", true), column("END_DATE", true), column("lpStatus", true)});
    }
    PageControl2->addTab(grAddress, QStringLiteral("Адреса физического лица"));
    grDoc = new ui::DbGrid;
    grDoc->setObjectName(QStringLiteral("grDoc"));
    grDoc->bind(&docs_->source());
    grDoc->setColumns({column("DOC_TYPE"), column("SERIA"), column("NUM"), column("DOC_DATE"), column("WHOM"),
                       column("BEGIN_DATE", true), column("END_DATE", true), column("lpStatus", true)});
    PageControl2->addTab(grDoc, QStringLiteral("Документы, удостоверяющие личность"));
    grLand = new ui::DbGrid;
    grLand->setObjectName(QStringLiteral("grLand"));
    grLand->bind(&lands_->source());
    grLand->setReadOnly(true);
    setLandColumns();
    PageControl2->addTab(grLand, QStringLiteral("Объекты"));

    bLocal_Prefix = new QPushButton(QStringLiteral("Показать записи "), this);
    bLocal_Prefix->setObjectName(QStringLiteral("bLocal_Prefix"));
    bLocal_Prefix->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bAll);
    bottom->addWidget(bLocal_Prefix);
    bottom->addStretch(1);
    bottom->addWidget(bOK);
    bottom->addWidget(bCancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(PageControl, 1);
    root->addWidget(PageControl2, 1);
    root->addLayout(bottom);

    finishSetUp();
    statusMenu().attach(dbtStatus, ds);
    statusMenu().attach(grAddress, ads);
    statusMenu().attach(grDoc, dds);

    // The sort and the search keep the district the district button chose.
    forms::ListSearchHooks& h = searchPanel().hooks;
    h.bindParams = [this](db::DataSet& target) {
        bindDistrict_ = narrowed_ ? s().state.UserLocalPrefix : 0;
        struct Reset { int& d; ~Reset() { d = 0; } } reset{bindDistrict_};
        bindList(mainList(), target, 0);
    };
    h.afterSort = [this] {
        bAll->setEnabled(narrowed_);
        bLocal_Prefix->setEnabled(!narrowed_);
        openDetails();
    };
    // Only a list of one person is widened before a search; a district is searched as it is.
    h.restricted = [this] { return bAll->isEnabled() && !narrowed_; };
    h.afterStep = [this] { openDetails(); };
    searchPanel().findEdit()->installEventFilter(this);

    disconnect(bAll, &QPushButton::clicked, this, nullptr);
    connect(bAll, &QPushButton::clicked, this, [this] { ui::guarded([this] { bAllClick(); }); });
    connect(bLocal_Prefix, &QPushButton::clicked, this, [this] { ui::guarded([this] { bLocal_PrefixClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            if (extendedSearch_) extendedSearch_(*this);
        });
    });
    connect(grAddress, &ui::DbGrid::editButtonClicked, this, [this](const QString& field) {
        if (field == QLatin1String("ADDRESS")) ui::guarded([this] { pickAddress(); });
        else if (field == QLatin1String("COUNTRY")) ui::guarded([this] { pickCountry(); });
    });
    connect(grLand, &ui::DbGrid::editButtonClicked, this, [this](const QString& field) {
        if (field == QLatin1String("CAD_NUM")) ui::guarded([this] { openLand(); });
    });
    connect(edBirthday, &ui::DbDateEdit::buttonClicked, this, [this] { ui::guarded([this] { saveQuery(&dstPerson()); }); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        bool ok = true;
        ui::guarded([&] { ok = saveQuery(&dstPerson()); });
        if (ok) upperPage_ = index;
        else {
            const QSignalBlocker block(PageControl);
            PageControl->setCurrentIndex(upperPage_);
        }
    });
    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
        bool ok = true;
        ui::guarded([&] { ok = saveQuery(&searchPanel().findDataSet()); });
        if (ok) lowerPage_ = index;
        else {
            const QSignalBlocker block(PageControl2);
            PageControl2->setCurrentIndex(lowerPage_);
        }
    });

    wireDetailRules();
    addressPicker_ = [](double& id, bool showOK) { return reference::ShowAddressPlan(id, showOK); };
    countryPicker_ = [](double& id, ui::DataSource* list, const QString& caption, bool showOK) {
        return reference::ShowSimpleGuide(id, list, caption, showOK);
    };
    setExtendedSearch({});
}

TfPerson::~TfPerson() = default;

void TfPerson::wireDetailRules()
{
    using A = ui::DataSetAction;
    // The land shares are only shown here: every change of them is refused before it starts.
    for (A a : {A::Insert, A::Edit, A::Delete}) {
        auto base = actions().hooks(a).perform;
        actions().hooks(a).perform = [this, base](ui::DataSource& src) {
            if (listOf(&src) == lands_) throw db::DbError(QStringLiteral("Список долей только для просмотра"));
            base(src);
        };
    }
    // A new person is not the current one: its district is checked when it is saved.
    auto insertBase = actions().hooks(A::Insert).perform;
    actions().hooks(A::Insert).perform = [this, insertBase](ui::DataSource& src) {
        inserting_ = listOf(&src) == &mainList();
        struct Reset { bool& b; ~Reset() { b = false; } } reset{inserting_};
        insertBase(src);
    };
    // An address of another district is neither saved nor deleted by a user of a district.
    db::DataSet& ads = addresses_->dataSet();
    auto postBase = ads.events.beforePost;
    ads.events.beforePost = [this, postBase](db::DataSet& d) {
        if (ownershipRefusal(*addresses_).isEmpty() && !addressInScope(d)) {
            s().transaction().commitRetaining();
            throw db::Abort();
        }
        postBase(d);
    };
    auto deleteBase = actions().hooks(A::Delete).perform;
    actions().hooks(A::Delete).perform = [this, deleteBase](ui::DataSource& src) {
        forms::CardList* l = listOf(&src);
        if (l == addresses_ && !l->dataSet().isEmpty() && ownershipRefusal(*l).isEmpty()
            && !addressInScope(l->dataSet())) {
            core::CurLogData().RecordID = l->dataSet().field(kId).asDouble();
            throw db::DbError(QStringLiteral("Адрес другого муниципального района"));
        }
        deleteBase(src);
    };
    // A saved detail row is read again with its list.
    actions().hooks(A::Post).after = [this](ui::DataSource& src) {
        forms::CardList* l = listOf(&src);
        if (l != addresses_ && l != docs_) return;
        db::DataSet& d = l->dataSet();
        const QVariant id = d.isEmpty() ? QVariant() : d.field(kId).value();
        loadDetail(*l, dstPerson().isEmpty() ? 0 : dstPerson().field(kId).asInt64());
        if (id.isValid() && d.active()) d.locate(kId, id);
        s().transaction().commitRetaining();
    };
}

void TfPerson::setLandColumns()
{
    ui::GridColumn cad = column("CAD_NUM", true);
    cad.editButton = static_cast<bool>(landOpener_);
    ui::GridColumn area = column("AREA", true);
    area.decimals = 3;
    grLand->setColumns({cad, column("lpStatus", true), area, column("SHARE_NUMERATOR", true),
                        column("SHARE_DENOMINATOR", true), column("BEGIN_DATE", true), column("END_DATE", true),
                        column("UNIT_TYPE", true)});
}

void TfPerson::setLandOpener(LandOpener opener)
{
    landOpener_ = std::move(opener);
    setLandColumns();
}

void TfPerson::setExtendedSearch(std::function<void(TfPerson&)> search)
{
    extendedSearch_ = std::move(search);
    Button1->setEnabled(static_cast<bool>(extendedSearch_));
}

int TfPerson::listDistrict(forms::CardList& list)
{
    if (&list == &mainList()) return bindDistrict_;
    return s().state.UserLocalPrefix;
}

QString TfPerson::ownershipRefusal(forms::CardList& list)
{
    if (&list == lands_) return {};
    if (&list == &mainList() && inserting_) return {};
    if (s().isRegionalUser()) return {};
    db::DataSet& ds = dstPerson();
    if (!ds.active() || ds.isEmpty()) return {};
    const QVariant prefix = ds.field(QStringLiteral("LOCAL_PREFIX")).value();
    if (!prefix.isNull() && prefix.toInt() == s().state.UserLocalPrefix) return {};
    return kOwnership;
}

bool TfPerson::addressInScope(db::DataSet& address) const
{
    if (s().isRegionalUser()) return true;
    const QVariant prefix = address.field(QStringLiteral("LOCAL_PREFIX")).value();
    if (prefix.isNull()) return true;
    const int p = prefix.toInt();
    return p == s().state.UserLocalPrefix || p == s().installation.regionLocalPrefix;
}

bool TfPerson::loadDetail(forms::CardList& list, qint64 personId)
{
    db::DataSet& ds = list.dataSet();
    // The address text comes from the address plan procedure.
    if (&list == addresses_ && !core::CheckAccess(QStringLiteral("PR_ADDRESS_STRING"), core::Execute)) {
        ds.close();
        return false;
    }
    if (!loadList(list, static_cast<double>(personId))) {
        ds.close();
        return false;
    }
    if (&list == lands_) {
        ds.setInsertSql({});
        ds.setModifySql({});
        ds.setDeleteSql({});
    }
    return true;
}

void TfPerson::openDetails()
{
    db::DataSet& ds = dstPerson();
    const qint64 personId = ds.active() && !ds.isEmpty() ? ds.field(kId).asInt64() : 0;
    // Each list on its own: a list the user may not read is left closed, never showing the
    // rows of the previous person.
    for (forms::CardList* l : {addresses_, docs_, lands_}) {
        if (personId == 0) l->dataSet().close();
        else loadDetail(*l, personId);
    }
}

void TfPerson::afterMainScroll()
{
    if (dstPerson().controlsDisabled()) return;
    openDetails();
}

void TfPerson::afterReloadAll()
{
    narrowed_ = false;
    bLocal_Prefix->setEnabled(true);
    openDetails();
}

bool TfPerson::OpenPerson(int localPrefix, double personId)
{
    bindDistrict_ = localPrefix;
    struct Reset { int& d; ~Reset() { d = 0; } } reset{bindDistrict_};
    const bool ok = loadList(mainList(), personId);
    if (!ok) dstPerson().close();
    return ok;
}

void TfPerson::ShowFoundPerson(double ID)
{
    OpenPerson(0, ID);
    openDetails();
    QApplication::restoreOverrideCursor();
}

void TfPerson::prepareDistricts()
{
    dstLocal_Prefix_->close();
    dstLocal_Prefix_->open();
    // The working district's entry is "code    name": the name follows the separator's first blank.
    const QString entry = s().work.WorkDistrictText;
    const qsizetype separator = entry.indexOf(QStringLiteral("    "));
    bLocal_Prefix->setText(QStringLiteral("Показать записи ") + (separator >= 0 ? entry.mid(separator + 1) : entry));
    bLocal_Prefix->setEnabled(true);
    narrowed_ = false;
}

void TfPerson::locateDetails(double DocID, double AddressID)
{
    if (DocID > 0) {
        const QSignalBlocker block(PageControl2);
        PageControl2->setCurrentWidget(grDoc);
        lowerPage_ = PageControl2->currentIndex();
        if (dstPerson_Doc().active()) dstPerson_Doc().locate(kId, static_cast<qint64>(DocID));
    }
    if (AddressID > 0) {
        const QSignalBlocker block(PageControl2);
        PageControl2->setCurrentWidget(grAddress);
        lowerPage_ = PageControl2->currentIndex();
        if (dstPerson_Address().active()) dstPerson_Address().locate(kId, static_cast<qint64>(AddressID));
    }
}

void TfPerson::reopenDistrict(bool narrow)
{
    ui::BusyScope busy(this);
    SearchControlsOff off(Button1, searchPanel().findButton());
    db::DataSet& ds = dstPerson();
    const QVariant remembered = ds.active() && !ds.isEmpty() ? ds.field(kId).value() : QVariant();
    if (!saveQuery(&searchPanel().findDataSet())) return;
    if (!OpenPerson(narrow ? s().state.UserLocalPrefix : 0, 0)) return;
    narrowed_ = narrow;
    bLocal_Prefix->setEnabled(!narrow);
    bAll->setEnabled(narrow);
    if (remembered.isValid()) ds.locate(kId, remembered);
    openDetails();
}

void TfPerson::beforeShow()
{
    openDetails();
    locateDetails(entryDoc_, entryAddress_);
    entryDoc_ = entryAddress_ = 0;
}

void TfPerson::bLocal_PrefixClick() { reopenDistrict(true); }

void TfPerson::bAllClick() { reopenDistrict(false); }

void TfPerson::pickAddress()
{
    db::DataSet& ds = dstPerson_Address();
    if (!addressPicker_ || !ds.active() || ds.isEmpty()) return;
    if (!saveQuery(&ds)) return;
    const QVariant current = ds.field(QStringLiteral("ADDRESS_PLAN_ID")).value();
    double id = current.isNull() ? 0 : current.toDouble();
    // A pick from an empty list (-1) names no address.
    if (!addressPicker_(id, true) || id <= 0) return;
    // Without the address text the row would show another address than the one it keeps.
    if (!core::CheckAccess(QStringLiteral("PR_ADDRESS_STRING"), core::Execute)) return;
    if (!ds.editing()) ds.edit();
    ds.field(QStringLiteral("ADDRESS_PLAN_ID")).setValue(static_cast<qint64>(id));
    dstAddress_Plan_->close();
    dstAddress_Plan_->setParam(QStringLiteral("pAddress_Plan_ID"), static_cast<qint64>(id));
    dstAddress_Plan_->open();
    ds.field(QStringLiteral("ADDRESS"))
        .setValue(dstAddress_Plan_->isEmpty() ? QVariant() : dstAddress_Plan_->field(QStringLiteral("ADDRESS_STRING")).value());
    dstAddress_Plan_->close();
}

void TfPerson::pickCountry()
{
    db::DataSet& ds = dstPerson_Address();
    if (!countryPicker_ || !ds.active() || ds.isEmpty()) return;
    if (!saveQuery(&ds)) return;
    const QString countries = QStringLiteral("dstCountry");
    if (!core::DM().prepareClassifier(countries)) return;
    const QVariant current = ds.field(QStringLiteral("COUNTRY_ID")).value();
    double id = current.isNull() ? 0 : current.toDouble();
    // A pick from an empty list (-1) names no country.
    if (countryPicker_(id, core::DM().dataSource(countries), kCountryCaption, true) != 1 || id <= 0) return;
    if (!ds.editing()) ds.edit();
    ds.field(QStringLiteral("COUNTRY_ID")).setValue(static_cast<qint64>(id));
    if (!core::DM().prepareClassifier(countries)) return;
    db::DataSet* list = core::DM().dataSet(countries);
    list->close();
    list->open();
    ds.field(QStringLiteral("COUNTRY"))
        .setValue(list->locate(kId, static_cast<qint64>(id)) ? list->field(QStringLiteral("SHORT_NAME")).value() : QVariant());
    list->close();
}

void TfPerson::openLand()
{
    db::DataSet& ds = dstPerson_Land();
    if (!landOpener_ || !ds.active()) return;
    if (!saveQuery(&ds)) return;
    const double landId = ds.isEmpty() || ds.field(kId).isNull() ? 0 : ds.field(kId).asDouble();
    landOpener_(landId);
}

bool TfPerson::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A click into the search text counts every list; into a person's edit, the others.
        if (watched == searchPanel().findEdit()) ui::guarded([this] { saveQuery(&searchPanel().findDataSet()); });
        else if (watched == edFamily || watched == edName || watched == edLast_Name || watched == edBirthplace)
            ui::guarded([this] { saveQuery(&dstPerson()); });
    }
    return forms::RecordCard::eventFilter(watched, event);
}

TfPerson& fPerson()
{
    static TfPerson* form = new TfPerson;
    return *form;
}

bool ShowPerson(double& PersonID, bool ShowOK, double DocID, double AddressID)
{
    TfPerson& card = fPerson();
    if (card.isVisible()) return false;
    card.prepareDistricts();
    card.setEntryDetails(DocID, AddressID);
    return card.run(PersonID, ShowOK);
}

} // namespace land::subjects
