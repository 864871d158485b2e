/*
 * Builds the card that lists, searches and edits rows of T_ENTERPRISE_DOC, with the names of owner
 * and type joined in. One pair of SQL builders feeds the list, the one-row refresh and the search,
 * so the three return the same columns under the same conditions. The list spec made from them
 * goes to RecordCard, which also gets two pickers for the joined names; the grid page and the card
 * page then bind to that one data set. Outside callers enter through ShowDocResolution, which runs
 * the single shared instance.
 */
#include "Uni_Doc_Resolution.h"

#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "forms/CardEntries.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"

#include <QFormLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

const QString kTable = QStringLiteral("T_ENTERPRISE_DOC");
// Lets one statement serve both the whole list and a single record. With the parameter at 0.0 the
// first half is true for every row; with 57 it is false and only the row with d.ID = 57 passes.
const QString kRecordFilter = QStringLiteral("((:pDoc_Resolution_ID = 0.0) or (d.ID = :pDoc_Resolution_ID))");

// The order of the first ten columns is fixed by searchSpec, whose sort items refer to them by
// position. Add new columns at the end, or renumber the items there.
QString columns()
{
    return QStringLiteral(
        "select d.NUM, d.SERIA, d.DOC_DATE, t.NAME as DOC_TYPE, e.FULL_NAME as ENTERPRISE, d.WHOM, d.NOTES, "
        "d.BEGIN_DATE, d.END_DATE, d.STATUS, d.ID, d.DOC_TYPE_ID, d.ENTERPRISE_ID, d.LOCAL_PREFIX, d.IDENTIFY, "
        "d.INTERNAL_ID");
}

// The filter is spliced in between "and" operators, so it has to be one complete condition in its
// own parentheses. The left joins keep a document that has no type or owner; its joined names are
// then null. A null IDENTIFY fails the last comparison, so such a row is left out.
QString from(const QString& recordFilter)
{
    return QStringLiteral(" from T_ENTERPRISE_DOC d left join T_ENTERPRISE e on e.ID = d.ENTERPRISE_ID "
                          "left join T_DOC_TYPE t on t.ID = d.DOC_TYPE_ID where ")
        + core::ValidityWindow(QStringLiteral("d")) + QStringLiteral(" and ") + recordFilter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("d")) + QStringLiteral(" and (d.IDENTIFY <> 3)");
}

forms::CardListSpec docResolutionList()
{
    forms::CardListSpec l;
    l.dataSetName = QStringLiteral("dstDoc_Resolution");
    l.table = kTable;
    l.select = TfDoc_Resolution::docResolutionSelect();
    l.refreshSelect = TfDoc_Resolution::docResolutionRefreshSelect();
    l.recordParam = QStringLiteral("pDoc_Resolution_ID");
    // These are the three tables that from() reads. A table joined there belongs in this list too.
    l.selectRights = {kTable, QStringLiteral("T_ENTERPRISE"), QStringLiteral("T_DOC_TYPE")};
    l.insertColumns = {"ID", "DOC_TYPE_ID", "ENTERPRISE_ID", "SERIA", "NUM", "DOC_DATE", "WHOM", "NOTES",
                       "LOCAL_PREFIX", "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    // Dates of validity, status and district prefix are insert columns but not editable ones: they
    // are written with a new row and are not open to editing afterwards. DOC_TYPE and ENTERPRISE
    // are missing because they come from joins; their _ID columns are what is stored.
    l.editableColumns = {"DOC_TYPE_ID", "ENTERPRISE_ID", "SERIA", "NUM", "DOC_DATE", "WHOM", "NOTES"};
    l.generator = QStringLiteral("G_ENTERPRISE_DOC");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_ENTERPRISE_DOC");
    l.statusResult = QStringLiteral("VENTERPRISE_DOC_ID");
    l.requestQuestion = QString::fromUtf8(core::kIrreversibleQuestion);
    // A document a right still rests on is not deleted.
    l.deletePolicy = forms::DeletePolicy::CheckDependants;
    // Each entry pairs a dependent table with its column that holds this document's ID.
    l.dependants = {{QStringLiteral("T_ENTERPRISE_DOC_RIGHT"), QStringLiteral("ENTERPRISE_DOC_ID")}};
    l.captions = {{"NUM", "Номер"}, {"SERIA", "Серия"}, {"DOC_DATE", "Дата документа"}, {"DOC_TYPE", "Тип документа"},
                  {"ENTERPRISE", "Владелец документа"}, {"WHOM", "Кем выдан"}, {"NOTES", "Описание"},
                  {"BEGIN_DATE", "Дата начала действия"}, {"END_DATE", "Дата окончания действия"}};
    l.hiddenFields = {QStringLiteral("DOC_TYPE_ID"), QStringLiteral("ENTERPRISE_ID")};
    return l;
}

// The key field is the stored column, the display field the joined name that the user sees. Both
// must exist in columns() under exactly these names.
forms::PickerSpec typePicker()
{
    forms::PickerSpec p;
    p.keyField = QStringLiteral("DOC_TYPE_ID");
    p.displayField = QStringLiteral("DOC_TYPE");
    p.entry = forms::entry::SimpleGuide;
    p.guideList = QStringLiteral("dstDoc_Type");
    p.guideCaption = QStringLiteral("Вид документа (ОКУД)");
    p.savePromptFirst = false;
    return p;
}

forms::PickerSpec ownerPicker()
{
    // The owner is a legal entity, never a natural person.
    forms::PickerSpec p;
    p.keyField = QStringLiteral("ENTERPRISE_ID");
    p.displayField = QStringLiteral("ENTERPRISE");
    p.entry = forms::entry::Enterprise;
    p.savePromptFirst = false;
    // The owner names come from T_ENTERPRISE, so picking depends on the right to read that table,
    // checked anew at each pick.
    p.prepare = [] { return core::CheckAccess(QStringLiteral("T_ENTERPRISE"), core::Select); };
    p.nameList = QStringLiteral("dstEnterprise");
    p.nameColumn = QStringLiteral("FULL_NAME");
    return p;
}

} // namespace

QString TfDoc_Resolution::docResolutionSelect() { return columns() + from(kRecordFilter); }

QString TfDoc_Resolution::docResolutionRefreshSelect() { return columns() + from(QStringLiteral("(d.ID = :ID)")); }

forms::ListSearchSpec TfDoc_Resolution::searchSpec()
{
    forms::ListSearchSpec s;
    s.baseSelect = docResolutionSelect();
    // The numbers are 1-based positions in columns(): d.NUM is 1, d.WHOM is 6, d.STATUS is 10.
    s.sortItems = {{"Номер", 1}, {"Серия", 2}, {"Дата документа", 3}, {"Тип документа", 4}, {"Владелец", 5},
                   {"Кем выдан", 6}, {"Описание", 7}, {"Дата начала", 8}, {"Дата окончания", 9}, {"Статус", 10}};
    using K = forms::SearchKind;
    // The conditions use the aliases d, t and e set in from(); renaming one there breaks the
    // search on its fields.
    s.fields = {{"Номер", "d.NUM", K::TextAnywhere, {}}, {"Серия", "d.SERIA", K::TextAnywhere, {}},
                {"Дата документа", "d.DOC_DATE", K::Date, {}}, {"Тип документа", "t.NAME", K::TextAnywhere, {}},
                {"Владелец", "e.FULL_NAME", K::TextAnywhere, {}}, {"Кем выдан", "d.WHOM", K::TextAnywhere, {}},
                {"Описание", "d.NOTES", K::TextAnywhere, {}}, {"Дата начала", "d.BEGIN_DATE", K::Date, {}},
                {"Дата окончания", "d.END_DATE", K::Date, {}}};
    s.notFoundMessage = QStringLiteral("Объектов с такими данными не найдено");
    return s;
}

TfDoc_Resolution::TfDoc_Resolution(QWidget* parent)
    : RecordCard({QStringLiteral("Doc_Resolution"), true, true, QStringLiteral(": Документы-основания"), {}}, parent)
{
    setObjectName(QStringLiteral("fDoc_Resolution"));
    setWindowTitle(QStringLiteral("Документ-основание"));
    setHelp(&core::programHelp(), QStringLiteral("Right_Doc"));
    resize(950, 600);
    // The list comes first because the pickers, the grid and all edit fields below are tied to the
    // reference returned here.
    forms::CardList& docs = addList(docResolutionList());
    addPicker(docs, typePicker());
    addPicker(docs, ownerPicker());

    pcDoc_Resolution = new QTabWidget(this);
    pcDoc_Resolution->setObjectName(QStringLiteral("pcDoc_Resolution"));
    grDoc_Resolution_List = new ui::DbGrid;
    grDoc_Resolution_List->setObjectName(QStringLiteral("grDoc_Resolution_List"));
    // lpStatus is not a column of the select, unlike the other names, which must match columns()
    // exactly.
    bindGrid(grDoc_Resolution_List, docs,
             {"NUM", "SERIA", "DOC_DATE", "DOC_TYPE", "ENTERPRISE", "WHOM", "NOTES", "BEGIN_DATE", "END_DATE", "lpStatus"});
    tshList = new QWidget;
    tshList->setObjectName(QStringLiteral("tshList"));
    auto* listLayout = new QVBoxLayout(tshList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(grDoc_Resolution_List);
    pcDoc_Resolution->addTab(tshList, QStringLiteral("Список документов"));

    tshCard = new QWidget;
    tshCard->setObjectName(QStringLiteral("tshCard"));
    auto* form = new QFormLayout(tshCard);
    // The edit is passed as a reference to the pointer, so the call fills the member itself as
    // well as adding the row to the form.
    auto edit = [&](ui::DbEdit*& e, const char* name, const char* field, const char* label) {
        e = addEditRow(form, docs, name, field, label);
    };
    auto picked = [&](ui::DbPickEdit*& e, const char* name, const char* field, const char* label) {
        e = new ui::DbPickEdit;
        e->setObjectName(QString::fromLatin1(name));
        bindPicker(e, docs, QString::fromLatin1(field));
        form->addRow(QString::fromUtf8(label), e);
    };
    edit(edDOC_SERIA, "edDOC_SERIA", "SERIA", "Серия");
    edit(edDOC_NUM, "edDOC_NUM", "NUM", "Номер");
    edDOC_DATE = new ui::DbDateEdit;
    edDOC_DATE->setObjectName(QStringLiteral("edDOC_DATE"));
    edDOC_DATE->bind(&docs.source(), QStringLiteral("DOC_DATE"));
    form->addRow(QStringLiteral("Дата"), edDOC_DATE);
    picked(edDOC_TYPE, "edDOC_TYPE", "DOC_TYPE", "Тип документа");
    edit(edWHOM, "edWHOM", "WHOM", "Кем выдан");
    picked(edENTERPRISE, "edENTERPRISE", "ENTERPRISE", "Владелец документа");
    mDocNOTES = new ui::DbMemo;
    mDocNOTES->setObjectName(QStringLiteral("mDocNOTES"));
    mDocNOTES->bind(&docs.source(), QStringLiteral("NOTES"));
    form->addRow(QStringLiteral("Описание"), mDocNOTES);
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    dstStatusSafeDoc_Resolution = ui::createEditMarker(QStringLiteral("dstStatusSafeDoc_Resolution"));
    docs.marker = dstStatusSafeDoc_Resolution;
    form->addRow(QString(), ui::editMarkerPlace(dstStatusSafeDoc_Resolution));
    pcDoc_Resolution->addTab(tshCard, QStringLiteral("Карточка документа"));

    // The spec is a local handed over by address, so the pointer is valid only until the
    // constructor returns.
    const forms::ListSearchSpec search = searchSpec();
    finishSetUp(&search);
    auto* root = new QVBoxLayout(this);
    root->addLayout(topRow());
    root->addWidget(pcDoc_Resolution, 1);
    root->addLayout(bottomRow());
    // The status menu opens on the status text of the card page only.
    statusMenu().attach(dbtStatus, docs.dataSet());
}

// The picker is named by its display field, the same name that typePicker and the bound edit use,
// not by DOC_TYPE_ID.
void TfDoc_Resolution::pickType() { pick(mainList(), QStringLiteral("DOC_TYPE")); }

void TfDoc_Resolution::pickOwner() { pick(mainList(), QStringLiteral("ENTERPRISE")); }

TfDoc_Resolution& fDoc_Resolution()
{
    // Only the pointer is static, so the widget is not destroyed along with the static objects at
    // exit, when the application object may already be gone. The first call needs a running
    // QApplication, as any widget does.
    static TfDoc_Resolution* form = new TfDoc_Resolution;
    return *form;
}

bool ShowDocResolution(double& DocID, bool ShowOK) { return fDoc_Resolution().run(DocID, ShowOK); }

} // namespace land::subjects
