/*
 * Runs a card on which objects are listed, searched and edited, with the land plots linked to the
 * current object below. The constructor registers the object list and its dependent link list,
 * then ties pickers, fields, grids, search and status menus to them. Calls arrive through the
 * registered entry or ShowObjects() and share one form, which gets an object ID and a link ID. The
 * two list specs drive reading and saving, and checkSave() adds the rules for links. One set of
 * SELECT parts serves the list, the single-row refresh and the search, so they return the same
 * columns.
 */
#include "Uni_Object.h"

#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "forms/CardEntries.h"
#include "forms/PlotPicker.h"
#include "platform/db/Query.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace land::plots {
namespace {

using forms::CardList;
using forms::CardListSpec;
using forms::PickerSpec;

const QString kId = QStringLiteral("ID");
// Zero lifts the restriction: with pObject_ID = 0 every row passes this condition, with 25 only
// the object whose ID is 25. showAll() relies on this when it opens the list with 0.
const QString kRecordFilter = QStringLiteral("((:pObject_ID = 0.0) or (o.ID = :pObject_ID))");

core::Session& s() { return core::session(); }

// The column order matters: the sort items in searchSpec() carry numbers that match these
// positions, so a column inserted before STATUS would shift them.
QString objectColumns()
{
    return QStringLiteral("select o.CAD_NUM, o.NAME, o.NOTES, cast(ot.NAME as varchar(200)) as OBJECT_TYPE, "
                          "o.BEGIN_DATE, o.END_DATE, o.STATUS, o.ID, o.LOCAL_PREFIX, o.OBJECT_TYPE_ID, o.IDENTIFY, "
                          "o.INTERNAL_ID");
}

// Takes the row condition as text, so the list and the refresh differ only in that part. The left
// join keeps an object whose type is empty or not found; its OBJECT_TYPE is then null. The aliases
// o and ot are also used by the search fields. A row with a null IDENTIFY is dropped too, since
// null <> 3 is not true in SQL.
QString objectFrom(const QString& recordFilter)
{
    return QStringLiteral(" from T_OBJECT o left join T_OBJECT_TYPE ot on ot.ID = o.OBJECT_TYPE_ID where ")
        + core::ValidityWindow(QStringLiteral("o")) + QStringLiteral(" and ") + recordFilter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("o")) + QStringLiteral(" and (o.IDENTIFY <> 3)");
}

// Appended to the insert columns of both lists but in neither one's editable columns. Both SELECTs
// must therefore return all six.
const QStringList kBookkeeping = {"LOCAL_PREFIX", "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};

CardListSpec objectList()
{
    CardListSpec l;
    l.dataSetName = QStringLiteral("dstObject");
    l.table = QStringLiteral("T_OBJECT");
    l.select = TfObject::objectSelect();
    l.refreshSelect = TfObject::objectRefreshSelect();
    l.recordParam = QStringLiteral("pObject_ID");
    l.selectRights = {QStringLiteral("T_OBJECT_TYPE"), QStringLiteral("T_OBJECT")};
    // OBJECT_TYPE is left out because it is the joined name from T_OBJECT_TYPE; the object's own
    // row stores only OBJECT_TYPE_ID.
    l.insertColumns = QStringList{"ID", "OBJECT_TYPE_ID", "CAD_NUM", "NAME", "NOTES"} + kBookkeeping;
    l.editableColumns = {"OBJECT_TYPE_ID", "CAD_NUM", "NAME", "NOTES"};
    l.generator = QStringLiteral("G_OBJECT");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_OBJECT");
    l.statusResult = QStringLiteral("VOBJECT_ID");
    // A synchronised object with no live link goes silently; one with links stays as a
    // tombstone, so the other database learns of the delete.
    l.deletePolicy = forms::DeletePolicy::CheckDependants;
    l.dependants = {{"T_LAND_OBJECT", "OBJECT_ID"}};
    // A new object's links go with it: none is left pointing at nothing.
    l.removedWith = {{"T_LAND_OBJECT", "OBJECT_ID"}};
    l.captions = {{"CAD_NUM", "Кадастровый номер"}, {"NAME", "Наименование"}, {"NOTES", "Примечание"},
                  {"OBJECT_TYPE", "Вид объекта"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    l.hiddenFields = {QStringLiteral("OBJECT_TYPE_ID")};
    return l;
}

// The detail list: its rows are the links of one object, found through pOBJECT_ID. The number and
// area shown come from the joined plot, so a link whose plot row is absent still appears, with
// both of them null.
CardListSpec linkList()
{
    CardListSpec l;
    l.dataSetName = QStringLiteral("dstLand_Object");
    l.table = QStringLiteral("T_LAND_OBJECT");
    const QString text = QStringLiteral(
        "select lo.ID, lo.LAND_ID, lo.OBJECT_ID, lo.LOCAL_PREFIX, lo.BEGIN_DATE, lo.END_DATE, lo.STATUS, lo.IDENTIFY, "
        "lo.INTERNAL_ID, cast(l.CAD_NUM as varchar(25)) as CAD_NUM, cast(l.AREA as numeric(18, 3)) as AREA "
        "from T_LAND_OBJECT lo left join T_LAND l on l.ID = lo.LAND_ID where %KEY% and ")
        + core::ValidityWindow(QStringLiteral("lo")) + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("lo")) + QStringLiteral(" and (lo.IDENTIFY <> 3)");
    // QString::replace() changes the string it is called on, so each query starts from its own
    // copy and the %KEY% mark is still there for the second one.
    l.select = QString(text).replace(QStringLiteral("%KEY%"), QStringLiteral("(lo.OBJECT_ID = :pOBJECT_ID)"));
    l.refreshSelect = QString(text).replace(QStringLiteral("%KEY%"), QStringLiteral("(lo.ID = :ID)"));
    l.parentParam = QStringLiteral("pOBJECT_ID");
    l.parentKeyColumn = QStringLiteral("OBJECT_ID");
    l.selectRights = {QStringLiteral("T_LAND_OBJECT"), QStringLiteral("T_LAND")};
    l.insertColumns = QStringList{"ID", "LAND_ID", "OBJECT_ID"} + kBookkeeping;
    // OBJECT_ID is written on insert only, so an edit can point a link at another plot but not
    // move it to another object.
    l.editableColumns = {"LAND_ID"};
    l.generator = QStringLiteral("G_LAND_OBJECT");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_LAND_OBJECT");
    l.statusResult = QStringLiteral("VID");
    // Nothing hangs on a link: a synchronised one is always kept as a tombstone.
    l.deletePolicy = forms::DeletePolicy::AlwaysTombstone;
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    l.captions = {{"CAD_NUM", "Кадастровый номер"}, {"AREA", "Площадь участка"}, {"BEGIN_DATE", "Дата начала"},
                  {"END_DATE", "Дата окончания"}};
    l.hiddenFields = {QStringLiteral("LAND_ID"), QStringLiteral("OBJECT_ID")};
    l.showMarker = false;
    return l;
}

// The pick is stored in OBJECT_TYPE_ID and shown through OBJECT_TYPE, so both fields have to stay
// in objectColumns().
PickerSpec typePicker()
{
    PickerSpec p;
    p.keyField = QStringLiteral("OBJECT_TYPE_ID");
    p.displayField = QStringLiteral("OBJECT_TYPE");
    p.entry = forms::entry::TreeGuide;
    p.guideList = QStringLiteral("dstObject_Type");
    p.guideCaption = QStringLiteral("Тип объекта");
    p.guideTable = QStringLiteral("T_OBJECT_TYPE");
    p.nameRights = {QStringLiteral("T_OBJECT_TYPE")};
    return p;
}


} // namespace

QString TfObject::objectSelect() { return objectColumns() + objectFrom(kRecordFilter); }

QString TfObject::objectRefreshSelect() { return objectColumns() + objectFrom(QStringLiteral("(o.ID = :ID)")); }

forms::ListSearchSpec TfObject::searchSpec()
{
    forms::ListSearchSpec sp;
    // The text still contains :pObject_ID, so the search covers all objects only when that
    // parameter is 0.
    sp.baseSelect = objectSelect();
    // Each number is a position in objectColumns(): 4 is OBJECT_TYPE and 7 is STATUS. Change the
    // two together.
    sp.sortItems = {{"Кадастровый номер", 1}, {"Наименование", 2}, {"Примечание", 3}, {"Вид объекта", 4},
                    {"Дата начала", 5}, {"Дата окончания", 6}, {"Статус", 7}};
    using K = forms::SearchKind;
    sp.fields = {{"Кадастровый номер", "o.CAD_NUM", K::TextCaseSensitive, {}},
                 {"Наименование", "o.NAME", K::TextAnywhere, {}},
                 {"Примечание", "o.NOTES", K::TextAnywhere, {}},
                 {"Вид объекта", "ot.NAME", K::TextAnywhere, {}},
                 {"Дата начала", "o.BEGIN_DATE", K::Date, {}},
                 {"Дата окончания", "o.END_DATE", K::Date, {}}};
    sp.notFoundMessage = QStringLiteral("Объектов с такими данными не найдено");
    return sp;
}

TfObject::TfObject(QWidget* parent)
    : RecordCard({QStringLiteral("Object"), true, true, QStringLiteral(": Объекты"), {}}, parent)
{
    setObjectName(QStringLiteral("fObject"));
    setWindowTitle(QStringLiteral("Объекты"));
    setHelp(&core::programHelp(), QStringLiteral("Object"));
    resize(900, 640);
    CardList& objects = addList(objectList());
    // The object list has to exist first, as it is passed as the parent. The pointer is kept
    // because checkSave() recognises the link list by its address.
    links_ = &addList(linkList(), &objects);
    addPicker(objects, typePicker());

    // The object's own district decides, not the working one.
    addPicker(*links_, forms::plotPicker(QStringLiteral("Локальный префикс участка не совпадает с локальным префиксом объекта!"),
                                         [this] { return dstObject().field(QStringLiteral("LOCAL_PREFIX")).value(); }));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* card = new QWidget;
    auto* form = new QFormLayout(card);
    // The first argument is a reference to the member pointer, so the call fills in the member
    // itself.
    auto edit = [&](ui::DbEdit*& e, const char* name, const char* field, const char* label) {
        e = addEditRow(form, objects, name, field, label);
    };
    edit(edName, "edName", "NAME", "Наименование");
    edit(edCad_Num, "edCad_Num", "CAD_NUM", "Кадастровый номер");
    edObject_Type = new ui::DbPickEdit;
    edObject_Type->setObjectName(QStringLiteral("edObject_Type"));
    bindPicker(edObject_Type, objects, QStringLiteral("OBJECT_TYPE"));
    form->addRow(QStringLiteral("Вид объекта"), edObject_Type);
    edNotes = new ui::DbMemo;
    edNotes->setObjectName(QStringLiteral("edNotes"));
    edNotes->bind(&objects.source(), QStringLiteral("NOTES"));
    form->addRow(QStringLiteral("Описание"), edNotes);
    form->addRow(QStringLiteral("Статус"), dbtStatus);
    dstStatusSafeObject = ui::createEditMarker(QStringLiteral("dstStatusSafeObject"));
    objects.marker = dstStatusSafeObject;
    form->addRow(QString(), ui::editMarkerPlace(dstStatusSafeObject));
    PageControl->addTab(card, QStringLiteral("Карточка объекта"));

    grObject = new ui::DbGrid;
    grObject->setObjectName(QStringLiteral("grObject"));
    bindGrid(grObject, objects, {"CAD_NUM", "NAME", "NOTES", "OBJECT_TYPE", "BEGIN_DATE", "END_DATE", "lpStatus"});
    PageControl->addTab(grObject, QStringLiteral("Список объектов"));

    gbLand = new QGroupBox(QStringLiteral("Земельные участки"), this);
    gbLand->setObjectName(QStringLiteral("gbLand"));
    auto* landLayout = new QVBoxLayout(gbLand);
    grLand_Object = new ui::DbGrid;
    grLand_Object->setObjectName(QStringLiteral("grLand_Object"));
    const QStringList linkFields = {"CAD_NUM", "AREA", "BEGIN_DATE", "END_DATE", "lpStatus"};
    bindGrid(grLand_Object, *links_, linkFields);
    // The plot's area comes with the plot: only the picker writes it.
    auto areaReadOnly = [this, linkFields] {
        // gridColumns() builds a new column set, which knows nothing of this read-only flag, so
        // the flag is set again whenever pickersChanged fires. The lambda holds its own copy of
        // linkFields because it outlives the constructor.
        std::vector<ui::GridColumn> columns = gridColumns(*links_, linkFields);
        for (ui::GridColumn& c : columns)
            if (c.field == QLatin1String("AREA")) c.readOnly = true;
        grLand_Object->setColumns(columns);
    };
    areaReadOnly();
    connect(this, &RecordCard::pickersChanged, grLand_Object, areaReadOnly);
    landLayout->addWidget(grLand_Object);

    const forms::ListSearchSpec search = searchSpec();
    finishSetUp(&search);
    // The search runs over every object, also while the list shows one: a hit outside it is
    // simply not positioned on, and the list stays as the entry opened it.
    searchPanel().hooks.restricted = [] { return false; };
    auto* root = new QVBoxLayout(this);
    root->addLayout(topRow());
    root->addWidget(PageControl, 3);
    root->addWidget(gbLand, 2);
    root->addLayout(bottomRow());
    statusMenu().attach(dbtStatus, objects.dataSet());
    statusMenu().attach(grLand_Object, links_->dataSet());
}

// Unsaved changes are dealt with first, and a false answer leaves both the list and the button as
// they were. Opening with 0 turns off the single-object condition in kRecordFilter.
void TfObject::showAll()
{
    if (!saveQuery(&searchPanel().findDataSet())) return;
    openMain(0);
    bAll->setEnabled(false);
}

// Acts on links only; objects pass straight through. A null, zero or negative LAND_ID throws a
// Refusal before any query runs, whereas a plot already linked to the object only brings up a
// notice.
void TfObject::checkSave(CardList& list)
{
    if (&list != links_) return;
    db::DataSet& ds = list.dataSet();
    const QVariant land = ds.field(QStringLiteral("LAND_ID")).value();
    if (land.isNull() || land.toLongLong() <= 0) throw forms::Refusal(QStringLiteral("Не выбран земельный участок."));
    // Looks for another current link between the same object and plot. ID <> :ID keeps the row
    // from matching itself: saving link 7 again with the same plot finds nothing unless, say, link
    // 9 joins the same pair. The row needs its ID by now, because a comparison with null matches
    // no row.
    db::Query q(s().transaction(), QStringLiteral("select first 1 1 from T_LAND_OBJECT where OBJECT_ID = :OBJECT_ID "
                                                  "and LAND_ID = :LAND_ID and ID <> :ID and IDENTIFY <> 3 and ")
                                       + core::ValidityWindow());
    q.setParam(QStringLiteral("OBJECT_ID"), ds.field(QStringLiteral("OBJECT_ID")).value());
    q.setParam(QStringLiteral("LAND_ID"), land);
    q.setParam(kId, ds.field(kId).value());
    // The name pDate does not occur in the text above; it belongs to the condition that
    // ValidityWindow() adds.
    q.setParam(QStringLiteral("pDate"), s().work.WorkingDate);
    q.execute();
    if (!q.eof()) ui::ShowNotice(QStringLiteral("Этот участок уже связан с объектом."));
}

void TfObject::locateDetails(const QList<double>& details)
{
    // QList::value() gives 0 for an empty list, so a call without a link ID leaves the position
    // alone.
    const double linkId = details.value(0);
    if (linkId > 0 && dstLand_Object().active()) dstLand_Object().locate(kId, static_cast<qint64>(linkId));
}

// The form is built on the first call, so QApplication must exist by then. It has no parent and is
// not deleted here; later calls get the same instance with its state.
TfObject& fObject()
{
    static TfObject* form = new TfObject;
    return *form;
}

bool ShowObjects(double& ObjectID, bool ShowOK, double LandObjectID)
{
    // The caller's identifier stays as it was: the card hands nothing back.
    double id = ObjectID;
    return fObject().run(id, ShowOK, {LandObjectID});
}

// Registering does not build the form; that waits until the entry is first called. A missing
// detail becomes 0, which locateDetails() ignores.
void registerObjectEntries()
{
    forms::cardEntries().registerCard(forms::entry::Objects, [](double& id, bool showOK, const QList<double>& d) {
        return ShowObjects(id, showOK, d.value(0));
    });
}

} // namespace land::plots
