#include "Uni_Doc_Resolution.h"

#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "core/Uni_DM.h"
#include "platform/db/DbError.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"
#include "reference/Uni_Simple_Guide_Form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

const QString kTable = QStringLiteral("T_ENTERPRISE_DOC");
const QString kId = QStringLiteral("ID");
const QString kTypeKey = QStringLiteral("DOC_TYPE_ID");
const QString kTypeName = QStringLiteral("DOC_TYPE");
const QString kOwnerKey = QStringLiteral("ENTERPRISE_ID");
const QString kOwnerName = QStringLiteral("ENTERPRISE");
const QString kTypeList = QStringLiteral("dstDoc_Type");
const QString kTypeCaption = QStringLiteral("Вид документа (ОКУД)");

QString columns()
{
    return QStringLiteral(
        "select d.NUM, d.SERIA, d.DOC_DATE, t.NAME as DOC_TYPE, e.FULL_NAME as ENTERPRISE, d.WHOM, d.NOTES, "
        "d.BEGIN_DATE, d.END_DATE, d.STATUS, d.ID, d.DOC_TYPE_ID, d.ENTERPRISE_ID, d.LOCAL_PREFIX, d.IDENTIFY, "
        "d.INTERNAL_ID");
}

QString from(const QString& recordFilter)
{
    return QStringLiteral(" from T_ENTERPRISE_DOC d left join T_ENTERPRISE e on e.ID = d.ENTERPRISE_ID "
                          "left join T_DOC_TYPE t on t.ID = d.DOC_TYPE_ID where ")
        + core::ValidityWindow(QStringLiteral("d")) + QStringLiteral(" and ") + recordFilter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("d")) + QStringLiteral(" and (d.IDENTIFY <> 3)");
}

const QString kRecordFilter = QStringLiteral("((:pDoc_Resolution_ID = 0.0) or (d.ID = :pDoc_Resolution_ID))");

forms::CardListSpec docResolutionList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstDoc_Resolution");
    l.table = kTable;
    l.select = TfDoc_Resolution::docResolutionSelect();
    l.refreshSelect = TfDoc_Resolution::docResolutionRefreshSelect();
    l.recordParam = QStringLiteral("pDoc_Resolution_ID");
    l.district = forms::DistrictFilter::Visibility;
    l.selectRights = {kTable, QStringLiteral("T_ENTERPRISE"), QStringLiteral("T_DOC_TYPE")};
    l.insertColumns = {"ID", "DOC_TYPE_ID", "ENTERPRISE_ID", "SERIA", "NUM", "DOC_DATE", "WHOM", "NOTES",
                       "LOCAL_PREFIX", "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    l.editableColumns = {"DOC_TYPE_ID", "ENTERPRISE_ID", "SERIA", "NUM", "DOC_DATE", "WHOM", "NOTES"};
    l.generator = QStringLiteral("G_ENTERPRISE_DOC");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_ENTERPRISE_DOC");
    l.statusResult = QStringLiteral("VENTERPRISE_DOC_ID");
    // A document a right still rests on stays until the synchronisation has carried the delete.
    l.dependants = {{QStringLiteral("T_ENTERPRISE_DOC_RIGHT"), QStringLiteral("ENTERPRISE_DOC_ID")}};
    return l;
}

// The name of a picked row from a shared list of the data module, which is opened for the
// look-up and closed again; null when the row is not listed.
QVariant nameFromList(const QString& dataSetName, qint64 id, const QString& column)
{
    db::DataSet* list = core::DM().dataSet(dataSetName);
    if (!list) return {};
    list->close();
    list->open();
    QVariant name;
    if (list->locate(kId, id)) name = list->field(column).value();
    list->close();
    return name;
}

} // namespace

QString TfDoc_Resolution::docResolutionSelect() { return columns() + from(kRecordFilter); }

QString TfDoc_Resolution::docResolutionRefreshSelect() { return columns() + from(QStringLiteral("(d.ID = :ID)")); }

forms::ListSearchSpec TfDoc_Resolution::searchSpec()
{
    forms::ListSearchSpec s;
    s.baseSelect = docResolutionSelect();
    s.sortItems = {{"Номер", 1}, {"Серия", 2}, {"Дата документа", 3}, {"Тип документа", 4}, {"Владелец", 5},
                   {"Кем выдан", 6}, {"Описание", 7}, {"Дата начала", 8}, {"Дата окончания", 9}, {"Статус", 10}};
    s.fields = {{"Номер", "d.NUM", forms::SearchKind::TextAnywhere, {}},
                {"Серия", "d.SERIA", forms::SearchKind::TextAnywhere, {}},
                {"Дата документа", "d.DOC_DATE", forms::SearchKind::Date, {}},
                {"Тип документа", "t.NAME", forms::SearchKind::TextAnywhere, {}},
                {"Владелец", "e.FULL_NAME", forms::SearchKind::TextAnywhere, {}},
                {"Кем выдан", "d.WHOM", forms::SearchKind::TextAnywhere, {}},
                {"Описание", "d.NOTES", forms::SearchKind::TextAnywhere, {}},
                {"Дата начала", "d.BEGIN_DATE", forms::SearchKind::Date, {}},
                {"Дата окончания", "d.END_DATE", forms::SearchKind::Date, {}}};
    s.notFoundMessage = QStringLiteral("Объектов с такими данными не найдено");
    return s;
}

TfDoc_Resolution::TfDoc_Resolution(QWidget* parent) : forms::RecordCard(QStringLiteral("Doc_Resolution"), parent)
{
    setObjectName(QStringLiteral("fDoc_Resolution"));
    setWindowTitle(QStringLiteral("Документ-основание"));
    setHelp(&core::programHelp(), QStringLiteral("Right_Doc"));
    resize(950, 600);

    forms::CardList& docs = addList(docResolutionList());
    db::DataSet& ds = docs.dataSet();
    const std::pair<const char*, const char*> labels[] = {
        {"NUM", "Номер"}, {"SERIA", "Серия"}, {"DOC_DATE", "Дата документа"}, {"DOC_TYPE", "Тип документа"},
        {"ENTERPRISE", "Владелец документа"}, {"WHOM", "Кем выдан"}, {"NOTES", "Описание"},
        {"BEGIN_DATE", "Дата начала действия"}, {"END_DATE", "Дата окончания действия"}};
    for (const auto& [field, label] : labels) ds.fieldInfo(QString::fromLatin1(field)).label = QString::fromUtf8(label);
    for (const QString& hidden : {kTypeKey, kOwnerKey}) ds.fieldInfo(hidden).visible = false;

    // Top: navigator, sort and search, extended search.
    auto* top = new QHBoxLayout;
    top->addWidget(navigator);
    top->addWidget(&searchPanel(), 1);
    top->addWidget(Button1);
    searchPanel().setSpec(searchSpec());

    pcDoc_Resolution = new QTabWidget(this);
    pcDoc_Resolution->setObjectName(QStringLiteral("pcDoc_Resolution"));

    // The list page.
    grDoc_Resolution_List = new ui::DbGrid;
    grDoc_Resolution_List->setObjectName(QStringLiteral("grDoc_Resolution_List"));
    grDoc_Resolution_List->bind(&docs.source());
    std::vector<ui::GridColumn> gridColumns;
    for (const char* f : {"NUM", "SERIA", "DOC_DATE", "DOC_TYPE", "ENTERPRISE", "WHOM", "NOTES", "BEGIN_DATE", "END_DATE",
                          "lpStatus"}) {
        ui::GridColumn c;
        c.field = QString::fromLatin1(f);
        if (c.field == kTypeName || c.field == kOwnerName) {
            c.readOnly = true;
            c.editButton = true;
            c.clearFields = {c.field, c.field == kTypeName ? kTypeKey : kOwnerKey};
        }
        if (c.field == QLatin1String("BEGIN_DATE") || c.field == QLatin1String("END_DATE")
            || c.field == QLatin1String("lpStatus"))
            c.readOnly = true;
        gridColumns.push_back(c);
    }
    grDoc_Resolution_List->setColumns(std::move(gridColumns));
    tshList = new QWidget;
    tshList->setObjectName(QStringLiteral("tshList"));
    auto* listLayout = new QVBoxLayout(tshList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(grDoc_Resolution_List);
    pcDoc_Resolution->addTab(tshList, QStringLiteral("Список документов"));

    // The card page.
    tshCard = new QWidget;
    tshCard->setObjectName(QStringLiteral("tshCard"));
    auto* form = new QFormLayout(tshCard);
    edDOC_SERIA = new ui::DbEdit;
    edDOC_SERIA->setObjectName(QStringLiteral("edDOC_SERIA"));
    edDOC_SERIA->bind(&docs.source(), QStringLiteral("SERIA"));
    edDOC_NUM = new ui::DbEdit;
    edDOC_NUM->setObjectName(QStringLiteral("edDOC_NUM"));
    edDOC_NUM->bind(&docs.source(), QStringLiteral("NUM"));
    edDOC_DATE = new ui::DbDateEdit;
    edDOC_DATE->setObjectName(QStringLiteral("edDOC_DATE"));
    edDOC_DATE->bind(&docs.source(), QStringLiteral("DOC_DATE"));
    edDOC_TYPE = new ui::DbPickEdit;
    edDOC_TYPE->setObjectName(QStringLiteral("edDOC_TYPE"));
    edDOC_TYPE->bind(&docs.source(), kTypeName);
    edDOC_TYPE->setClearFields({kTypeName, kTypeKey});
    edWHOM = new ui::DbEdit;
    edWHOM->setObjectName(QStringLiteral("edWHOM"));
    edWHOM->bind(&docs.source(), QStringLiteral("WHOM"));
    edENTERPRISE = new ui::DbPickEdit;
    edENTERPRISE->setObjectName(QStringLiteral("edENTERPRISE"));
    edENTERPRISE->bind(&docs.source(), kOwnerName);
    edENTERPRISE->setClearFields({kOwnerName, kOwnerKey});
    mDocNOTES = new ui::DbMemo;
    mDocNOTES->setObjectName(QStringLiteral("mDocNOTES"));
    mDocNOTES->bind(&docs.source(), QStringLiteral("NOTES"));
    dstStatusSafeDoc_Resolution = ui::createEditMarker(QStringLiteral("dstStatusSafeDoc_Resolution"));
    docs.marker = dstStatusSafeDoc_Resolution;
    form->addRow(QStringLiteral("Серия"), edDOC_SERIA);
    form->addRow(QStringLiteral("Номер"), edDOC_NUM);
    form->addRow(QStringLiteral("Дата"), edDOC_DATE);
    form->addRow(QStringLiteral("Тип документа"), edDOC_TYPE);
    form->addRow(QStringLiteral("Кем выдан"), edWHOM);
    form->addRow(QStringLiteral("Владелец документа"), edENTERPRISE);
    form->addRow(QStringLiteral("Описание"), mDocNOTES);
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    form->addRow(QString(), dstStatusSafeDoc_Resolution);
    pcDoc_Resolution->addTab(tshCard, QStringLiteral("Карточка документа"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bAll);
    bottom->addStretch(1);
    bottom->addWidget(bOK);
    bottom->addWidget(bCancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(pcDoc_Resolution, 1);
    root->addLayout(bottom);

    finishSetUp();
    // A request is as irreversible as the change it asks for, and asks so. The menu takes the
    // last entry given for a list, so this one stands in for the framework's.
    const forms::CardListSpec& spec = docs.spec();
    core::StatusList sl;
    sl.dataSet = &ds;
    sl.table = spec.historyTableName();
    sl.requestTable = spec.requestTableName();
    sl.statusProcedure = spec.statusProcedure;
    sl.outputColumn = spec.statusResult;
    sl.requestQuestion = QString::fromUtf8(core::kIrreversibleQuestion);
    sl.reopen = [this](qint64 id) {
        ui::BusyScope busy(this);
        reloadAll(id);
    };
    statusMenu().addList(std::move(sl));
    // The status menu opens on the status text of the card page only.
    statusMenu().attach(dbtStatus, ds);

    connect(edDOC_TYPE, &ui::DbPickEdit::buttonClicked, this, [this] { ui::guarded([this] { pickType(); }); });
    connect(edENTERPRISE, &ui::DbPickEdit::buttonClicked, this, [this] { ui::guarded([this] { pickOwner(); }); });
    connect(grDoc_Resolution_List, &ui::DbGrid::editButtonClicked, this, [this](const QString& field) {
        if (field == kTypeName) ui::guarded([this] { pickType(); });
        else if (field == kOwnerName) ui::guarded([this] { pickOwner(); });
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            if (extendedSearch_) extendedSearch_(*this);
        });
    });
    setEnterprisePicker({});
    setExtendedSearch({});
}

void TfDoc_Resolution::setEnterprisePicker(EnterprisePicker picker)
{
    enterprisePicker_ = std::move(picker);
    edENTERPRISE->button()->setEnabled(static_cast<bool>(enterprisePicker_));
}

void TfDoc_Resolution::setExtendedSearch(std::function<void(TfDoc_Resolution&)> search)
{
    extendedSearch_ = std::move(search);
    Button1->setEnabled(static_cast<bool>(extendedSearch_));
}

bool TfDoc_Resolution::currentDocument(qint64 docId)
{
    db::DataSet& ds = dstDoc_Resolution();
    if (!ds.active()) {
        // A full commit inside the picker closed the list (its typed rows were offered for
        // saving first): reopen it as it was and find the document again.
        if (!loadList(mainList(), bAll->isEnabled() ? static_cast<double>(docId) : 0)) return false;
    }
    if (ds.isEmpty()) return false;
    return ds.field(kId).asInt64() == docId || ds.locate(kId, docId);
}

void TfDoc_Resolution::storePick(const QString& keyField, qint64 id, const QString& displayField, const QVariant& name)
{
    db::DataSet& ds = dstDoc_Resolution();
    if (!ds.editing()) ds.edit();
    ds.field(keyField).setValue(id);
    // A name not found leaves no stale name of the previous pick beside the new key.
    ds.field(displayField).setValue(name);
}

void TfDoc_Resolution::pickType()
{
    db::DataSet& ds = dstDoc_Resolution();
    if (!ds.active() || ds.isEmpty()) return;
    const qint64 docId = ds.field(kId).asInt64();
    // The select right on the types, and their insert and update statements by the rights.
    if (!core::DM().prepareClassifier(kTypeList)) return;
    const QVariant current = ds.field(kTypeKey).value();
    double typeId = current.isNull() ? 0 : current.toDouble();
    if (reference::ShowSimpleGuide(typeId, core::DM().dataSource(kTypeList), kTypeCaption, true) != 1) return;
    // A pick from an empty list (-1) names no type.
    if (typeId <= 0) return;
    if (!currentDocument(docId)) return;
    const qint64 picked = static_cast<qint64>(typeId);
    storePick(kTypeKey, picked, kTypeName, nameFromList(kTypeList, picked, QStringLiteral("NAME")));
}

void TfDoc_Resolution::pickOwner()
{
    db::DataSet& ds = dstDoc_Resolution();
    if (!enterprisePicker_ || !ds.active() || ds.isEmpty()) return;
    if (!core::CheckAccess(QStringLiteral("T_ENTERPRISE"), core::Select)) return;
    const qint64 docId = ds.field(kId).asInt64();
    const QVariant current = ds.field(kOwnerKey).value();
    double ownerId = current.isNull() ? 0 : current.toDouble();
    // The owner is a legal entity, never a natural person.
    if (!enterprisePicker_(ownerId, true, 0, 0, 0)) return;
    // A pick from an empty list (-1) names no entity.
    if (ownerId <= 0) return;
    if (!currentDocument(docId)) return;
    const qint64 picked = static_cast<qint64>(ownerId);
    storePick(kOwnerKey, picked, kOwnerName, nameFromList(QStringLiteral("dstEnterprise"), picked, QStringLiteral("FULL_NAME")));
}

void TfDoc_Resolution::LoadDocResolutionList(double DocID) { loadList(mainList(), DocID); }

void TfDoc_Resolution::ShowFoundDocResolution(double DocID)
{
    showFound(DocID);
    // The list now shows one document: the way back to every document stays open, and a field
    // search widens the list first instead of stepping through hits it does not hold.
    if (DocID > 0 && dstDoc_Resolution().active()) bAll->setEnabled(true);
}

TfDoc_Resolution& fDoc_Resolution()
{
    static TfDoc_Resolution* form = new TfDoc_Resolution;
    return *form;
}

bool ShowDocResolution(double& DocID, bool ShowOK) { return fDoc_Resolution().run(DocID, ShowOK); }

} // namespace land::subjects
