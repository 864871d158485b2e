/*
 * Shows the documents of persons as a card tab and a list tab over one dataset, with an extended
 * search. The column and from-clause helpers build the list, refresh and search selects, so the
 * three stay alike in columns and visibility rules. The constructor first adds the list and its
 * owner picker, then binds the controls of both tabs to them. ShowDoc runs the single shared form.
 */
#include "Uni_Doc.h"

#include "core/ProgramHelp.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "forms/CardEntries.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"

#include <QFormLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

const QString kTable = QStringLiteral("T_PERSON_DOC");
// With pDoc_ID at 0 the first test holds for every row and the whole list opens; with 25 only the
// document whose ID is 25 remains.
const QString kRecordFilter = QStringLiteral("((:pDoc_ID = 0.0) or (pd.ID = :pDoc_ID))");
// Without coalesce a single null part would make the whole name null. A missing LAST_NAME leaves a
// trailing space, and a document without an owner shows two spaces.
const QString kOwner =
    QStringLiteral("coalesce(p.FAMILY, '') || ' ' || coalesce(p.NAME, '') || ' ' || coalesce(p.LAST_NAME, '')");

QString docColumns()
{
    // The order of the first nine columns is relied on by the sort numbers in searchSpec. Put a
    // new column after STATUS, or renumber them.
    return QStringLiteral("select pd.DOC_TYPE, pd.NUM, cast(%1 as varchar(300)) as PERSON, pd.DOC_DATE, pd.SERIA, "
                          "pd.WHOM, pd.BEGIN_DATE, pd.END_DATE, pd.STATUS, pd.ID, pd.PERSON_ID, pd.LOCAL_PREFIX, "
                          "pd.IDENTIFY").arg(kOwner);
}

QString docFrom(const QString& recordFilter)
{
    // The left join keeps documents whose owner is not set. Both the validity window and the
    // district rule test the document, not the person.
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
    l.selectRights = {QStringLiteral("T_PERSON"), kTable};
    l.insertColumns = {"ID", "DOC_DATE", "DOC_TYPE", "NUM", "PERSON_ID", "SERIA", "WHOM", "LOCAL_PREFIX",
                       "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};
    // PERSON is computed from the joined table, so a change of owner is stored through PERSON_ID.
    l.editableColumns = {"DOC_DATE", "DOC_TYPE", "NUM", "PERSON_ID", "SERIA", "WHOM"};
    l.generator = QStringLiteral("G_PERSON_DOC");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_PERSON_DOC");
    l.statusResult = QStringLiteral("VID");
    l.requestQuestion = QString::fromUtf8(core::kIrreversibleQuestion);
    l.captions = {{"DOC_TYPE", "Тип документа"}, {"NUM", "Номер документа"}, {"PERSON", "Владелец документа"},
                  {"DOC_DATE", "Дата документа"}, {"SERIA", "Серия"}, {"WHOM", "Кем выдан"},
                  {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    l.hiddenFields = {QStringLiteral("PERSON_ID")};
    return l;
}

forms::PickerSpec ownerPicker()
{
    forms::PickerSpec p;
    // A pick stores the person's identifier in PERSON_ID, while PERSON holds the name shown to the
    // user.
    p.keyField = QStringLiteral("PERSON_ID");
    p.displayField = QStringLiteral("PERSON");
    p.entry = forms::entry::Person;
    p.savePromptFirst = false;
    p.nameList = QStringLiteral("dstPerson");
    p.nameColumn = QStringLiteral("FULL_NAME");
    p.nameRights = {QStringLiteral("T_PERSON")};
    return p;
}

} // namespace

// INTERNAL_ID is appended after the shared columns, so their positions are the same here and in
// the search select.
QString TfDoc::docSelect() { return docColumns() + QStringLiteral(", pd.INTERNAL_ID") + docFrom(kRecordFilter); }

QString TfDoc::docRefreshSelect()
{
    // The window and district conditions stay in force, so a document that no longer meets them is
    // not returned by the refresh.
    return docColumns() + QStringLiteral(", pd.INTERNAL_ID") + docFrom(QStringLiteral("(pd.ID = :ID)"));
}

forms::ListSearchSpec TfDoc::searchSpec()
{
    forms::ListSearchSpec s;
    s.baseSelect = docSelect();
    s.findSelect = docColumns() + docFrom(kRecordFilter); // the search needs no lineage
    // The numbers are column positions in docColumns, counted from 1: the owner is 3 because
    // PERSON is the third column. The status is 9.
    s.sortItems = {{"Тип документа", 1}, {"Номер", 2}, {"Владелец", 3}, {"Дата документа", 4}, {"Серия", 5},
                   {"Кем выдан", 6}, {"Дата начала", 7}, {"Дата окончания", 8}, {"Статус", 9}};
    using K = forms::SearchKind;
    // The owner is searched by the full expression, since a where clause cannot use the PERSON
    // alias. As the parts are joined by spaces, a text spanning family and first name can match.
    s.fields = {{"Тип документа", "pd.DOC_TYPE", K::TextAnywhere, {}}, {"Номер", "pd.NUM", K::TextAnywhere, {}},
                {"Владелец", kOwner, K::TextAnywhere, {}}, {"Дата документа", "pd.DOC_DATE", K::Date, {}},
                {"Серия", "pd.SERIA", K::TextAnywhere, {}}, {"Кем выдан", "pd.WHOM", K::TextAnywhere, {}},
                {"Дата начала", "pd.BEGIN_DATE", K::Date, {}}, {"Дата окончания", "pd.END_DATE", K::Date, {}}};
    s.notFoundMessage = QStringLiteral("Документов с такими данными не найдено");
    return s;
}

TfDoc::TfDoc(QWidget* parent) : RecordCard({QStringLiteral("Doc"), true, true, QStringLiteral(": Документы"), {}}, parent)
{
    setObjectName(QStringLiteral("fDoc"));
    setWindowTitle(QStringLiteral("Документ"));
    setHelp(&core::programHelp(), QStringLiteral("Docs"));
    resize(900, 600);
    // Comes before the controls, which bind to this list's source. The card tab and the grid share
    // it, so both show the same current document.
    forms::CardList& docs = addList(docList());
    // The picker's display field is PERSON, the name by which bindPicker and pickOwner refer to it
    // later.
    addPicker(docs, ownerPicker());

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* card = new QWidget;
    auto* form = new QFormLayout(card);
    // The pointer is taken by reference, so the new control lands in the form's own member.
    auto edit = [&](ui::DbEdit*& e, const char* name, const char* field, const char* label) {
        e = addEditRow(form, docs, name, field, label);
    };
    edit(edSeria, "edSeria", "SERIA", "Серия");
    edit(edNum, "edNum", "NUM", "Номер");
    edDocDate = new ui::DbDateEdit;
    edDocDate->setObjectName(QStringLiteral("edDocDate"));
    edDocDate->bind(&docs.source(), QStringLiteral("DOC_DATE"));
    form->addRow(QStringLiteral("Дата"), edDocDate);
    edit(edDocType, "edDocType", "DOC_TYPE", "Тип документа");
    edWhom = new ui::DbMemo;
    edWhom->setObjectName(QStringLiteral("edWhom"));
    edWhom->bind(&docs.source(), QStringLiteral("WHOM"));
    form->addRow(QStringLiteral("Кем выдан"), edWhom);
    edPerson = new ui::DbPickEdit;
    edPerson->setObjectName(QStringLiteral("edPerson"));
    bindPicker(edPerson, docs, QStringLiteral("PERSON"));
    form->addRow(QStringLiteral("Владелец документа"), edPerson);
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    dstStatusSafeDoc = ui::createEditMarker(QStringLiteral("dstStatusSafeDoc"));
    docs.marker = dstStatusSafeDoc;
    form->addRow(QString(), ui::editMarkerPlace(dstStatusSafeDoc));
    PageControl->addTab(card, QStringLiteral("Карточка документа"));

    grDoc = new ui::DbGrid;
    grDoc->setObjectName(QStringLiteral("grDoc"));
    // lpStatus is not among the columns of docSelect, unlike the other fields named here.
    bindGrid(grDoc, docs, {"DOC_TYPE", "NUM", "PERSON", "DOC_DATE", "SERIA", "WHOM", "BEGIN_DATE", "END_DATE", "lpStatus"});
    PageControl->addTab(grDoc, QStringLiteral("Список документов"));

    const forms::ListSearchSpec search = searchSpec();
    finishSetUp(&search);
    auto* root = new QVBoxLayout(this);
    root->addLayout(topRow());
    root->addWidget(PageControl, 1);
    root->addLayout(bottomRow());
    // The status menu opens on the status text of the card tab only.
    statusMenu().attach(dbtStatus, docs.dataSet());
}

void TfDoc::pickOwner() { pick(mainList(), QStringLiteral("PERSON")); }

TfDoc& fDoc()
{
    // Created on the first call and kept until the program ends, so callers share one form and its
    // state. QApplication must exist by then, as for any widget.
    static TfDoc* form = new TfDoc;
    return *form;
}

// DocID is passed on by reference, so an identifier that run stores in it reaches the caller.
bool ShowDoc(double& DocID, bool ShowOK) { return fDoc().run(DocID, ShowOK); }

} // namespace land::subjects
