#include "Uni_Doc.h"

#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "core/Uni_DM.h"
#include "platform/db/DbError.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

const QString kTable = QStringLiteral("T_PERSON_DOC");

QString docColumns()
{
    return QStringLiteral(
        "select pd.DOC_TYPE, pd.NUM, "
        "cast(coalesce(p.FAMILY, '') || ' ' || coalesce(p.NAME, '') || ' ' || coalesce(p.LAST_NAME, '') as varchar(300)) as PERSON, "
        "pd.DOC_DATE, pd.SERIA, pd.WHOM, pd.BEGIN_DATE, pd.END_DATE, pd.STATUS, pd.ID, pd.PERSON_ID, "
        "pd.LOCAL_PREFIX, pd.IDENTIFY");
}

QString docFrom(const QString& recordFilter)
{
    return QStringLiteral(" from T_PERSON_DOC pd left join T_PERSON p on pd.PERSON_ID = p.ID where ")
        + core::ValidityWindow(QStringLiteral("pd")) + QStringLiteral(" and ") + recordFilter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("pd")) + QStringLiteral(" and (pd.IDENTIFY <> 3)");
}

forms::CardListSpec docList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstDoc");
    l.table = kTable;
    l.select = TfDoc::docSelect();
    l.refreshSelect = TfDoc::docRefreshSelect();
    l.recordParam = QStringLiteral("pDoc_ID");
    l.district = forms::DistrictFilter::Visibility;
    l.selectRights = {QStringLiteral("T_PERSON"), kTable};
    l.insertColumns = {"ID", "DOC_DATE", "DOC_TYPE", "NUM", "PERSON_ID", "SERIA", "WHOM", "LOCAL_PREFIX",
                       "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    l.editableColumns = {"DOC_DATE", "DOC_TYPE", "NUM", "PERSON_ID", "SERIA", "WHOM"};
    l.generator = QStringLiteral("G_PERSON_DOC");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_PERSON_DOC");
    l.statusResult = QStringLiteral("VID");
    return l;
}

} // namespace

QString TfDoc::docSelect()
{
    return docColumns() + QStringLiteral(", pd.INTERNAL_ID")
        + docFrom(QStringLiteral("((:pDoc_ID = 0.0) or (pd.ID = :pDoc_ID))"));
}

QString TfDoc::docRefreshSelect()
{
    return docColumns() + QStringLiteral(", pd.INTERNAL_ID") + docFrom(QStringLiteral("(pd.ID = :ID)"));
}

forms::ListSearchSpec TfDoc::searchSpec()
{
    forms::ListSearchSpec s;
    s.baseSelect = docSelect();
    // The search needs no lineage.
    s.findSelect = docColumns() + docFrom(QStringLiteral("((:pDoc_ID = 0.0) or (pd.ID = :pDoc_ID))"));
    s.sortItems = {{"Тип документа", 1}, {"Номер", 2}, {"Владелец", 3}, {"Дата документа", 4}, {"Серия", 5},
                   {"Кем выдан", 6}, {"Дата начала", 7}, {"Дата окончания", 8}, {"Статус", 9}};
    const QString owner = QStringLiteral(
        "coalesce(p.FAMILY, '') || ' ' || coalesce(p.NAME, '') || ' ' || coalesce(p.LAST_NAME, '')");
    s.fields = {{"Тип документа", "pd.DOC_TYPE", forms::SearchKind::TextAnywhere, {}},
                {"Номер", "pd.NUM", forms::SearchKind::TextAnywhere, {}},
                {"Владелец", owner, forms::SearchKind::TextAnywhere, {}},
                {"Дата документа", "pd.DOC_DATE", forms::SearchKind::Date, {}},
                {"Серия", "pd.SERIA", forms::SearchKind::TextAnywhere, {}},
                {"Кем выдан", "pd.WHOM", forms::SearchKind::TextAnywhere, {}},
                {"Дата начала", "pd.BEGIN_DATE", forms::SearchKind::Date, {}},
                {"Дата окончания", "pd.END_DATE", forms::SearchKind::Date, {}}};
    s.notFoundMessage = QStringLiteral("Документов с такими данными не найдено");
    return s;
}

TfDoc::TfDoc(QWidget* parent) : forms::RecordCard(QStringLiteral("Doc"), parent)
{
    setObjectName(QStringLiteral("fDoc"));
    setWindowTitle(QStringLiteral("Документ"));
    setHelp(&core::programHelp(), QStringLiteral("Docs"));
    resize(900, 600);

    forms::CardList& docs = addList(docList());
    db::DataSet& ds = docs.dataSet();
    const std::pair<const char*, const char*> labels[] = {
        {"DOC_TYPE", "Тип документа"}, {"NUM", "Номер документа"}, {"PERSON", "Владелец документа"},
        {"DOC_DATE", "Дата документа"}, {"SERIA", "Серия"}, {"WHOM", "Кем выдан"},
        {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    for (const auto& [field, label] : labels) ds.fieldInfo(QString::fromLatin1(field)).label = QString::fromUtf8(label);
    for (const char* hidden : {"PERSON_ID"}) ds.fieldInfo(QString::fromLatin1(hidden)).visible = false;

    // Top: navigator, sort and search, extended search.
    auto* top = new QHBoxLayout;
    top->addWidget(navigator);
    top->addWidget(&searchPanel(), 1);
    top->addWidget(Button1);
    searchPanel().setSpec(searchSpec());

    // The card tab.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* card = new QWidget;
    auto* form = new QFormLayout(card);
    edSeria = new ui::DbEdit;
    edSeria->setObjectName(QStringLiteral("edSeria"));
    edSeria->bind(&docs.source(), QStringLiteral("SERIA"));
    edNum = new ui::DbEdit;
    edNum->setObjectName(QStringLiteral("edNum"));
    edNum->bind(&docs.source(), QStringLiteral("NUM"));
    edDocDate = new ui::DbDateEdit;
    edDocDate->setObjectName(QStringLiteral("edDocDate"));
    edDocDate->bind(&docs.source(), QStringLiteral("DOC_DATE"));
    edDocType = new ui::DbEdit;
    edDocType->setObjectName(QStringLiteral("edDocType"));
    edDocType->bind(&docs.source(), QStringLiteral("DOC_TYPE"));
    edWhom = new ui::DbMemo;
    edWhom->setObjectName(QStringLiteral("edWhom"));
    edWhom->bind(&docs.source(), QStringLiteral("WHOM"));
    edPerson = new ui::DbPickEdit;
    edPerson->setObjectName(QStringLiteral("edPerson"));
    edPerson->bind(&docs.source(), QStringLiteral("PERSON"));
    edPerson->setClearFields({QStringLiteral("PERSON"), QStringLiteral("PERSON_ID")});
    dstStatusSafeDoc = ui::createEditMarker(QStringLiteral("dstStatusSafeDoc"));
    docs.marker = dstStatusSafeDoc;
    form->addRow(QStringLiteral("Серия"), edSeria);
    form->addRow(QStringLiteral("Номер"), edNum);
    form->addRow(QStringLiteral("Дата"), edDocDate);
    form->addRow(QStringLiteral("Тип документа"), edDocType);
    form->addRow(QStringLiteral("Кем выдан"), edWhom);
    form->addRow(QStringLiteral("Владелец документа"), edPerson);
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    form->addRow(QString(), dstStatusSafeDoc);
    PageControl->addTab(card, QStringLiteral("Карточка документа"));

    // The list tab.
    grDoc = new ui::DbGrid;
    grDoc->setObjectName(QStringLiteral("grDoc"));
    grDoc->bind(&docs.source());
    std::vector<ui::GridColumn> columns;
    for (const char* f : {"DOC_TYPE", "NUM", "PERSON", "DOC_DATE", "SERIA", "WHOM", "BEGIN_DATE", "END_DATE", "lpStatus"}) {
        ui::GridColumn c;
        c.field = QString::fromLatin1(f);
        if (c.field == QLatin1String("PERSON")) {
            c.readOnly = true;
            c.editButton = true;
            c.clearFields = {QStringLiteral("PERSON"), QStringLiteral("PERSON_ID")};
        }
        if (c.field == QLatin1String("BEGIN_DATE") || c.field == QLatin1String("END_DATE")
            || c.field == QLatin1String("lpStatus"))
            c.readOnly = true;
        columns.push_back(c);
    }
    grDoc->setColumns(std::move(columns));
    PageControl->addTab(grDoc, QStringLiteral("Список документов"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bAll);
    bottom->addStretch(1);
    bottom->addWidget(bOK);
    bottom->addWidget(bCancel);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(PageControl, 1);
    root->addLayout(bottom);

    finishSetUp();
    // The status menu opens on the status text of the card tab only.
    statusMenu().attach(dbtStatus, ds);

    connect(edPerson, &ui::DbPickEdit::buttonClicked, this, [this] { ui::guarded([this] { pickOwner(); }); });
    connect(grDoc, &ui::DbGrid::editButtonClicked, this, [this](const QString& field) {
        if (field == QLatin1String("PERSON")) ui::guarded([this] { pickOwner(); });
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            if (extendedSearch_) extendedSearch_(*this);
        });
    });
    setPersonPicker({});
    setExtendedSearch({});
}

void TfDoc::setPersonPicker(PersonPicker picker)
{
    personPicker_ = std::move(picker);
    edPerson->button()->setEnabled(static_cast<bool>(personPicker_));
}

void TfDoc::setExtendedSearch(std::function<void(TfDoc&)> search)
{
    extendedSearch_ = std::move(search);
    Button1->setEnabled(static_cast<bool>(extendedSearch_));
}

void TfDoc::pickOwner()
{
    db::DataSet& ds = dstDoc();
    if (!personPicker_ || !ds.active() || ds.isEmpty()) return;
    const QVariant current = ds.field(QStringLiteral("PERSON_ID")).value();
    double personId = current.isNull() ? 0 : current.toDouble();
    // A pick from an empty list (-1) names no person.
    if (!personPicker_(personId, true, 0, 0) || personId <= 0) return;
    if (!ds.editing()) ds.edit();
    ds.field(QStringLiteral("PERSON_ID")).setValue(static_cast<qint64>(personId));
    if (!core::CheckAccess(QStringLiteral("T_PERSON"), core::Select)) return;
    db::DataSet* persons = core::DM().dataSet(QStringLiteral("dstPerson"));
    if (!persons) return;
    persons->close();
    persons->setParam(QStringLiteral("pDate"), core::session().work.WorkingDate);
    persons->open();
    if (persons->locate(QStringLiteral("ID"), static_cast<qint64>(personId)))
        ds.field(QStringLiteral("PERSON")).setValue(persons->field(QStringLiteral("FULL_NAME")).value());
    persons->close();
}

void TfDoc::LoadDocList(double DocID) { loadList(mainList(), DocID); }

void TfDoc::ShowFoundDoc(double ID) { showFound(ID); }

TfDoc& fDoc()
{
    static TfDoc* form = new TfDoc;
    return *form;
}

bool ShowDoc(double& DocID, bool ShowOK) { return fDoc().run(DocID, ShowOK); }

} // namespace land::subjects
