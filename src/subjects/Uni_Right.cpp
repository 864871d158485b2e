/*
 * Builds and runs the card for land rights: a main list over T_RIGHT and four detail lists, each
 * described by a CardListSpec and handed to the base RecordCard. The helper functions assemble the
 * SQL from shared fragments; the constructor registers the lists, then their pickers, then the
 * widgets bound to them. Plot links, basis documents and registration kinds hang on the current
 * right, but holders hang on the current plot link, so reaching a holder means moving to its link
 * first. ShowRight is the way in and passes the wanted IDs to run, in the order locateDetails
 * reads them. checkSave refuses a row by throwing, and the event filter keeps the term and the end
 * day from being typed together.
 */
#include "Uni_Right.h"

#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/StatusMenu.h"
#include "core/Uni_Status.h"
#include "forms/CardEntries.h"
#include "forms/PartRules.h"
#include "forms/PlotPicker.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

using forms::CardList;
using forms::CardListSpec;
using forms::PickerSpec;

const QString kId = QStringLiteral("ID");
// With pRight_ID = 0 the first half is true for every row and the whole list opens; with 57 only
// the right whose ID is 57 passes. The outer brackets are needed because rightFrom puts this text
// between two "and"s.
const QString kRecordFilter = QStringLiteral("((:pRight_ID = 0.0) or (r.ID = :pRight_ID))");
// The service columns each insert carries besides its own; rightList and registrationList append
// them to their insertColumns.
const QStringList kBookkeeping = {"LOCAL_PREFIX", "BEGIN_DATE", "END_DATE", "STATUS", "IDENTIFY", "INTERNAL_ID"};

core::Session& s() { return core::session(); }

// The conditions every list of the card ends with, on the list's own table.
QString liveRows(const QString& alias)
{
    // The text starts without a leading "and", so the caller joins it. A row whose IDENTIFY is
    // null drops out too, since null <> 3 is not true in SQL.
    return core::ValidityWindow(alias) + QStringLiteral(" and ") + core::DistrictVisibility(alias)
        + QStringLiteral(" and (%1.IDENTIFY <> 3)").arg(alias);
}

// The first ten columns stand in the order of the numbers in searchSpec's sort items: 1 is
// RIGHT_TYPE, 5 is BEGIN_DATE, 10 is STATUS. Moving or inserting a column among them means
// renumbering there.
QString rightColumns()
{
    return QStringLiteral("select rt.NAME as RIGHT_TYPE, ct.NAME as CHARGE_TYPE, r.PERIOD, u.SHORT_NAME as UNIT_TYPE, "
                          "r.BEGIN_DATE, r.END_DATE, r.RIGHT_BEGIN_DATE, r.RIGHT_END_DATE, r.NOTES, r.STATUS, r.ID, "
                          "r.CHARGE_TYPE_ID, r.LOCAL_PREFIX, r.RESTRICTION_TYPE_ID, r.RIGHT_TYPE_ID, r.UNIT_TYPE_ID, "
                          "r.IDENTIFY, r.INTERNAL_ID");
}

// The left joins keep a right that has no charge type, right type or unit; an inner join would
// hide it from the list. recordFilter goes in as it is, so a filter containing "or" must bring its
// own brackets.
QString rightFrom(const QString& recordFilter)
{
    return QStringLiteral(" from T_RIGHT r left join T_CHARGE_TYPE ct on ct.ID = r.CHARGE_TYPE_ID "
                          "left join T_RIGHT_TYPE rt on rt.ID = r.RIGHT_TYPE_ID "
                          "left join T_UNIT_TYPE u on u.ID = r.UNIT_TYPE_ID where ")
        + core::ValidityWindow(QStringLiteral("r")) + QStringLiteral(" and ") + recordFilter + QStringLiteral(" and ")
        + core::DistrictVisibility(QStringLiteral("r")) + QStringLiteral(" and (r.IDENTIFY <> 3)");
}

CardListSpec rightList()
{
    CardListSpec l;
    l.dataSetName = QStringLiteral("dstRight");
    l.table = QStringLiteral("T_RIGHT");
    // Both statements come from the same column list, so a refreshed row has the same fields as
    // the row it replaces.
    l.select = TfRight::rightSelect();
    l.refreshSelect = TfRight::rightRefreshSelect();
    l.recordParam = QStringLiteral("pRight_ID");
    // The rights the card names, in its order, and the unit table the list reads besides.
    l.selectRights = {QStringLiteral("T_RIGHT"), QStringLiteral("T_CHARGE_TYPE"), QStringLiteral("T_RESTRICTION_TYPE"),
                      QStringLiteral("T_RIGHT_TYPE"), QStringLiteral("T_UNIT_TYPE")};
    // RESTRICTION_TYPE_ID is written when a right is inserted but is absent from editableColumns
    // below.
    l.insertColumns = QStringList{"ID", "RESTRICTION_TYPE_ID", "CHARGE_TYPE_ID", "RIGHT_TYPE_ID", "RIGHT_BEGIN_DATE",
                                  "RIGHT_END_DATE", "PERIOD", "UNIT_TYPE_ID", "NOTES"}
        + kBookkeeping;
    l.editableColumns = {"CHARGE_TYPE_ID", "RIGHT_TYPE_ID", "RIGHT_BEGIN_DATE", "RIGHT_END_DATE", "PERIOD", "UNIT_TYPE_ID",
                         "NOTES"};
    l.generator = QStringLiteral("G_RIGHT");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_RIGHT");
    l.statusResult = QStringLiteral("VRIGHT_ID");
    l.requestQuestion = QString::fromUtf8(core::kIrreversibleQuestion);
    // Live links or registration kinds refuse the delete; without them a synchronised right is
    // only marked, silently.
    l.deletePolicy = forms::DeletePolicy::CheckDependants;
    // Each pair is a table and its column that points back at the right. A new table that refers
    // to T_RIGHT needs a pair here to be counted before a delete.
    l.dependants = {{QStringLiteral("T_LAND_RIGHT"), QStringLiteral("RIGHT_ID")},
                    {QStringLiteral("T_ENTERPRISE_DOC_RIGHT"), QStringLiteral("RIGHT_ID")},
                    {QStringLiteral("T_RIGHT_REGISTRATION_TYPE"), QStringLiteral("RIGHT_ID")}};
    l.captions = {{"RIGHT_TYPE", "Вид права"}, {"CHARGE_TYPE", "Тип обременения"}, {"PERIOD", "Срок действия"},
                  {"UNIT_TYPE", "Единица измерения периода"}, {"BEGIN_DATE", "Дата начала"},
                  {"END_DATE", "Дата окончания действия"}, {"RIGHT_BEGIN_DATE", "Дата возникновения права"},
                  {"RIGHT_END_DATE", "Дата окончания права"}, {"NOTES", "Примечание"}};
    // The key columns stay in the select because the pickers work on them, while the user sees the
    // joined names such as RIGHT_TYPE instead.
    l.hiddenFields = {"CHARGE_TYPE_ID", "RESTRICTION_TYPE_ID", "RIGHT_TYPE_ID", "UNIT_TYPE_ID"};
    return l;
}

// A detail list of the card: the select over the list's table with its key condition, and the
// refresh of one row of it.
void setSelects(CardListSpec& l, const QString& text, const QString& alias, const QString& keyCondition)
{
    // Both statements begin with the same text, which must therefore end in "where ". The list is
    // narrowed by the parent's key and the refresh by the row's own :ID, and both keep the
    // live-row conditions, so a row that has stopped being live gives an empty refresh.
    const QString tail = QStringLiteral(" and ") + liveRows(alias);
    l.select = text + keyCondition + tail;
    // arg applies to the short literal only, not to the joined text, so a percent sign in the
    // select would not be touched.
    l.refreshSelect = text + QStringLiteral("(%1.ID = :ID)").arg(alias) + tail;
}

// The three links the land card makes: shown, re-pointed, corrected and archived here, never
// added nor deleted. A confirmed one goes through its status procedure.
CardListSpec linkSpec(const char* dataSet, const char* table, const char* procedure, const char* result)
{
    CardListSpec l;
    l.dataSetName = QString::fromLatin1(dataSet);
    l.table = QString::fromLatin1(table);
    l.statusProcedure = QString::fromLatin1(procedure);
    l.statusResult = QString::fromLatin1(result);
    // This goes with the end of the constructor, where the status menu is attached to the right's
    // status and the registration grid but to none of the link grids.
    l.statusMenu = false;
    // With inserting off, the specs built on this one set neither a generator nor insertColumns;
    // allowing it would call for both.
    l.allows.insert = false;
    l.deletePolicy = forms::DeletePolicy::ArchiveOnly;
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    l.showMarker = false;
    l.mainStatusGates = true;
    l.captions = {{"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}};
    return l;
}

CardListSpec landRightList()
{
    CardListSpec l = linkSpec("dstLand_Right", "T_LAND_RIGHT", "PR_CHANGE_STATUS_LAND_RIGHT", "VLAND_RIGHT_ID");
    setSelects(l,
               QStringLiteral("select lr.ID, lr.LAND_ID, lr.RIGHT_ID, lr.LOCAL_PREFIX, lr.BEGIN_DATE, lr.END_DATE, "
                              "lr.STATUS, lr.IDENTIFY, lr.INTERNAL_ID, l.CAD_NUM, l.AREA "
                              "from T_LAND_RIGHT lr left join T_LAND l on l.ID = lr.LAND_ID where "),
               QStringLiteral("lr"), QStringLiteral("(lr.RIGHT_ID = :pRight_ID)"));
    // The name must equal the placeholder in the key condition above, without the colon;
    // parentKeyColumn is the column of this table that the condition compares with it.
    l.parentParam = QStringLiteral("pRight_ID");
    l.parentKeyColumn = QStringLiteral("RIGHT_ID");
    l.selectRights = {QStringLiteral("T_LAND_RIGHT"), QStringLiteral("T_LAND")};
    // Only the link's target can change. CAD_NUM and AREA are read through the join from T_LAND
    // and are not columns of the link.
    l.editableColumns = {"LAND_ID"};
    // Inserted after the two date captions that linkSpec has set; a plain assignment would lose
    // those.
    l.captions.insert(l.captions.end(), {{"CAD_NUM", "Кадастровый номер"}, {"AREA", "Площадь"}});
    l.hiddenFields = {"LAND_ID", "RIGHT_ID"};
    return l;
}

// dd.mm.yyyy of a date column, as the data module's basis-document list shows it.
QString dayMonthYear(const QString& column)
{
    // One arg call fills all the %1 marks, as QString::arg replaces each occurrence of the
    // lowest-numbered marker. 5 March 2021 becomes 05.03.2021, lpad supplying the leading zeros. A
    // null date makes the whole expression null, so the caller wraps it in coalesce.
    return QStringLiteral("lpad(extract(day from %1), 2, '0') || '.' || lpad(extract(month from %1), 2, '0') || '.' || "
                          "extract(year from %1)").arg(column);
}

CardListSpec docRightList()
{
    // The document's name is glued together in SQL, and each part needs its coalesce because one
    // null operand of || would make the whole name null. With NUM 12, no SERIA and the date 5
    // March 2021 the result is "12", two spaces, "05.03.2021": trim strips the ends only, so the
    // gap left by the missing series stays.
    CardListSpec l = linkSpec("dstDoc_Right", "T_ENTERPRISE_DOC_RIGHT", "PR_CHANGE_STATUS_DOC_RIGHT", "VID");
    setSelects(l,
               QStringLiteral("select dr.ID, dr.ENTERPRISE_DOC_ID, dr.RIGHT_ID, dr.LOCAL_PREFIX, dr.BEGIN_DATE, "
                              "dr.END_DATE, dr.STATUS, dr.IDENTIFY, dr.INTERNAL_ID, "
                              "cast(trim(coalesce(d.NUM, '') || ' ' || coalesce(d.SERIA, '') || ' ' || coalesce(%1, '')) "
                              "as varchar(120)) as FULL_NAME "
                              "from T_ENTERPRISE_DOC_RIGHT dr left join T_ENTERPRISE_DOC d on d.ID = dr.ENTERPRISE_DOC_ID "
                              "where ")
                   .arg(dayMonthYear(QStringLiteral("d.DOC_DATE"))),
               QStringLiteral("dr"), QStringLiteral("(dr.RIGHT_ID = :pRight_ID)"));
    l.parentParam = QStringLiteral("pRight_ID");
    l.parentKeyColumn = QStringLiteral("RIGHT_ID");
    l.selectRights = {QStringLiteral("T_ENTERPRISE_DOC_RIGHT"), QStringLiteral("T_ENTERPRISE_DOC")};
    l.editableColumns = {"ENTERPRISE_DOC_ID"};
    l.captions.push_back({"FULL_NAME", "Серия Номер и Дата документа"});
    l.hiddenFields = {"ENTERPRISE_DOC_ID", "RIGHT_ID"};
    return l;
}

CardListSpec ownerList()
{
    // In the select below a set PERSON_ID decides the name, even if ENTERPRISE_ID were set as
    // well; otherwise the enterprise's FULL_NAME is taken, which is null when neither key is set.
    CardListSpec l = linkSpec("dstOwner_Right", "T_RIGHT_OWNER", "PR_CHANGE_STATUS_RIGHT_OWNER", "VID");
    // One select over both kinds of holder: the key that is set names the holder.
    setSelects(l,
               QStringLiteral("select ro.ID, ro.LAND_RIGHT_ID, ro.PERSON_ID, ro.ENTERPRISE_ID, ro.OWNER_TYPE, ro.AREA, "
                              "ro.UNIT_TYPE_ID, ro.SHARE_NUMERATOR, ro.SHARE_DENOMINATOR, ro.LOCAL_PREFIX, "
                              "ro.BEGIN_DATE, ro.END_DATE, ro.STATUS, ro.IDENTIFY, ro.INTERNAL_ID, "
                              "cast(case when ro.PERSON_ID is not null then trim(coalesce(p.FAMILY, '') || ' ' || "
                              "coalesce(p.NAME, '') || ' ' || coalesce(p.LAST_NAME, '')) else e.FULL_NAME end "
                              "as varchar(602)) as FULL_NAME, u.SHORT_NAME as UNIT_TYPE "
                              "from T_RIGHT_OWNER ro left join T_PERSON p on p.ID = ro.PERSON_ID "
                              "left join T_ENTERPRISE e on e.ID = ro.ENTERPRISE_ID "
                              "left join T_UNIT_TYPE u on u.ID = ro.UNIT_TYPE_ID where "),
               QStringLiteral("ro"), QStringLiteral("(ro.LAND_RIGHT_ID = :pLand_Right_ID)"));
    // Unlike the other detail lists, this one depends on a plot link and not on the right, so its
    // rows belong to whichever link is current in the plot grid.
    l.parentParam = QStringLiteral("pLand_Right_ID");
    l.parentKeyColumn = QStringLiteral("LAND_RIGHT_ID");
    l.selectRights = {QStringLiteral("T_RIGHT_OWNER"), QStringLiteral("T_PERSON"), QStringLiteral("T_ENTERPRISE"),
                      QStringLiteral("T_UNIT_TYPE")};
    // The holder and its kind are chosen in the land card only.
    l.editableColumns = {"AREA", "UNIT_TYPE_ID", "SHARE_NUMERATOR", "SHARE_DENOMINATOR"};
    l.captions.insert(l.captions.end(), {{"FULL_NAME", "Правообладатель"}, {"OWNER_TYPE", "Тип правообладателя"},
                                         {"AREA", "Площадь"}, {"UNIT_TYPE", "Единица измерения"},
                                         {"SHARE_NUMERATOR", "Доля числитель"}, {"SHARE_DENOMINATOR", "Доля знаминатель"}});
    l.hiddenFields = {"LAND_RIGHT_ID", "PERSON_ID", "ENTERPRISE_ID", "UNIT_TYPE_ID"};
    return l;
}

CardListSpec registrationList()
{
    // Built from an empty spec and not from linkSpec, because registration kinds are added and
    // deleted here; hence the generator, the insert columns and the delete policy.
    CardListSpec l;
    l.dataSetName = QStringLiteral("dstRegistration_Type_Right");
    l.table = QStringLiteral("T_RIGHT_REGISTRATION_TYPE");
    setSelects(l,
               QStringLiteral("select rr.ID, rr.REGISTRATION_TYPE_ID, rr.RIGHT_ID, rr.LOCAL_PREFIX, rr.BEGIN_DATE, "
                              "rr.END_DATE, rr.STATUS, rr.IDENTIFY, rr.INTERNAL_ID, rg.NAME as REGISTRATION_TYPE "
                              "from T_RIGHT_REGISTRATION_TYPE rr "
                              "left join T_REGISTRATION_TYPE rg on rg.ID = rr.REGISTRATION_TYPE_ID where "),
               QStringLiteral("rr"), QStringLiteral("(rr.RIGHT_ID = :pRight_ID)"));
    l.parentParam = QStringLiteral("pRight_ID");
    l.parentKeyColumn = QStringLiteral("RIGHT_ID");
    l.selectRights = {QStringLiteral("T_RIGHT_REGISTRATION_TYPE"), QStringLiteral("T_REGISTRATION_TYPE")};
    // RIGHT_ID is written on insert but is not editable afterwards, so a registration kind cannot
    // be moved to another right.
    l.insertColumns = QStringList{"ID", "REGISTRATION_TYPE_ID", "RIGHT_ID"} + kBookkeeping;
    l.editableColumns = {"REGISTRATION_TYPE_ID"};
    l.generator = QStringLiteral("G_RIGHT_REGISTRATION_TYPE");
    l.statusProcedure = QStringLiteral("PR_CHANGE_STATUS_RIGHT_REG_TYPE");
    l.statusResult = QStringLiteral("VID");
    l.requestQuestion = QString::fromUtf8(core::kIrreversibleQuestion);
    // Nothing hangs on a registration kind: a synchronised one is always kept as a tombstone.
    l.deletePolicy = forms::DeletePolicy::AlwaysTombstone;
    l.afterSave = forms::AfterSave::ReopenAndLocate;
    l.showMarker = false;
    l.captions = {{"REGISTRATION_TYPE", "Тип регистрации"}, {"BEGIN_DATE", "Дата начала"},
                  {"END_DATE", "Дата окончания"}};
    l.hiddenFields = {"REGISTRATION_TYPE_ID", "RIGHT_ID"};
    return l;
}

// One row by its ID, with the working date bound where the statement asks for it; empty when
// there is none.
QVariantMap rowById(const QString& sql, qint64 id)
{
    db::Query q(s().transaction(), sql);
    q.setParam(kId, id);
    // The check is a plain, case-sensitive text search in the finished statement. locateOwner's
    // query has no such parameter, so its call skips this binding.
    if (sql.contains(QStringLiteral(":pDate"))) q.setParam(QStringLiteral("pDate"), s().work.WorkingDate);
    q.execute();
    return q.rowByName();
}

// Serves two questions of the document picker: an empty map means there is no live document with
// that ID, and LOCAL_PREFIX is what gets compared with the right's district.
QVariantMap liveDoc(qint64 id)
{
    return rowById(QStringLiteral("select LOCAL_PREFIX from T_ENTERPRISE_DOC where ID = :ID and IDENTIFY <> 3 and ")
                       + core::ValidityWindow(),
                   id);
}

bool unset(db::DataSet& ds, const char* field) { return ds.field(QString::fromLatin1(field)).isNull(); }

} // namespace

QString TfRight::rightSelect() { return rightColumns() + rightFrom(kRecordFilter); }

QString TfRight::rightRefreshSelect() { return rightColumns() + rightFrom(QStringLiteral("(r.ID = :ID)")); }

forms::ListSearchSpec TfRight::searchSpec()
{
    forms::ListSearchSpec sp;
    // The search starts from the same statement the main list opens with, so the aliases r, rt, ct
    // and u used in the field expressions below must stay as rightFrom defines them.
    sp.baseSelect = rightSelect();
    sp.sortItems = {{"Вид права", 1}, {"Тип обременения", 2}, {"Срок действия", 3}, {"Единица измерения периода", 4},
                    {"Дата начала", 5}, {"Дата окончания", 6}, {"Дата возникновения права", 7},
                    {"Дата окончания права", 8}, {"Примечание", 9}, {"Статус", 10}};
    using K = forms::SearchKind;
    // The expressions name table columns and not result names, because a where clause cannot use
    // select aliases such as RIGHT_TYPE. The status can be sorted by but has no search field.
    sp.fields = {{"Вид права", "rt.NAME", K::TextAnywhere, {}},
                 {"Тип обременения", "ct.NAME", K::TextAnywhere, {}},
                 {"Срок действия", "r.PERIOD", K::Integer, {}},
                 {"Единица измерения периода", "u.SHORT_NAME", K::TextAnywhere, {}},
                 {"Дата начала", "r.BEGIN_DATE", K::Date, {}},
                 {"Дата окончания", "r.END_DATE", K::Date, {}},
                 {"Дата возникновения права", "r.RIGHT_BEGIN_DATE", K::Date, {}},
                 {"Дата окончания права", "r.RIGHT_END_DATE", K::Date, {}},
                 {"Примечание", "r.NOTES", K::TextAnywhere, {}}};
    sp.notFoundMessage = QStringLiteral("Объектов с такими данными не найдено");
    sp.badNumberMessage = QStringLiteral("Вы неправильно ввели период");
    return sp;
}

TfRight::TfRight(QWidget* parent)
    : RecordCard({QStringLiteral("Right"), true, true, QStringLiteral(": Право"), {}}, parent)
{
    setObjectName(QStringLiteral("fRight"));
    setWindowTitle(QStringLiteral("Право"));
    setHelp(&core::programHelp(), QStringLiteral("Right"));
    resize(1000, 720);

    // The order the right's move reopens them and the save prompt counts them.
    CardList& rights = addList(rightList());
    // The addresses of the lists that addList returns are kept for the life of the card; the
    // accessors in the header and the comparison in checkSave rely on them.
    landRights_ = &addList(landRightList(), &rights);
    docRights_ = &addList(docRightList(), &rights);
    // The parent here is the plot link list, so landRights_ must already be set when this line
    // runs.
    owners_ = &addList(ownerList(), landRights_);
    registrations_ = &addList(registrationList(), &rights);

    using forms::entry::SimpleGuide;
    using forms::entry::TreeGuide;
    const char* unitCaption = "Единица измерения (ОКЕИ)";
    addPicker(rights, forms::guidePicker("RIGHT_TYPE_ID", "RIGHT_TYPE", TreeGuide, "dstRight_Type", "Вид права", "NAME",
                                         "T_RIGHT_TYPE"));
    addPicker(rights, forms::guidePicker("CHARGE_TYPE_ID", "CHARGE_TYPE", SimpleGuide, "dstCharge_Type", "Тип обременения"));
    PickerSpec unit = forms::guidePicker("UNIT_TYPE_ID", "UNIT_TYPE", TreeGuide, "dstUnit_Type", unitCaption, "SHORT_NAME",
                                         "T_UNIT_TYPE");
    // This start value belongs to the right's own unit only; the holders' unit picker below is
    // built separately and does not get it.
    unit.startWhenEmpty = 123;
    addPicker(rights, unit);
    addPicker(*owners_, forms::guidePicker("UNIT_TYPE_ID", "UNIT_TYPE", TreeGuide, "dstUnit_Type", unitCaption,
                                           "SHORT_NAME", "T_UNIT_TYPE"));
    addPicker(*registrations_, forms::guidePicker("REGISTRATION_TYPE_ID", "REGISTRATION_TYPE", SimpleGuide,
                                                  "dstRegistration_Type", "Вид регистрации"));

    // A link is re-pointed only at a live plot or document of the right's own district.
    addPicker(*landRights_, forms::plotPicker(QStringLiteral("Локальный префикс участка не совпадает с локальным префиксом права!"),
                                              [this] { return rightDistrict(); }));

    PickerSpec doc;
    doc.keyField = QStringLiteral("ENTERPRISE_DOC_ID");
    doc.displayField = QStringLiteral("FULL_NAME");
    doc.entry = forms::entry::DocResolution;
    doc.clearable = false;
    doc.nameList = QStringLiteral("dstEnterprise_Doc");
    doc.nameColumn = QStringLiteral("FULL_NAME");
    doc.nameRights = {QStringLiteral("T_ENTERPRISE_DOC"), QStringLiteral("T_DOC_TYPE")};
    // Queried anew at each check, so a document that has been archived since the list was filled
    // is noticed.
    doc.exists = [](qint64 id) { return !liveDoc(id).isEmpty(); };
    // An empty string means the document is accepted, any other text is the refusal shown to the
    // user. The right's district is read when the check runs and not when the card is built,
    // because the current right changes meanwhile.
    doc.check = [this](qint64 id) -> QString {
        if (liveDoc(id).value(QStringLiteral("LOCAL_PREFIX")) != rightDistrict())
            return QStringLiteral("Локальный префикс права не совпадает с локальным префиксом документа!");
        return {};
    };
    addPicker(*docRights_, doc);

    // The holder is chosen in the land card only: its button offers the typed rows for saving
    // and picks nothing.
    PickerSpec holder;
    // keyField is left unset on purpose of the rule above: this picker has a name to show but no
    // column to write.
    holder.displayField = QStringLiteral("FULL_NAME");
    holder.clearable = false;
    // resolve below calls saveQuery itself, passing the holders' own data set as the exception, so
    // no separate prompt comes before it.
    holder.savePromptFirst = false;
    // The answer of saveQuery is dropped and false returned either way, as there is no choice to
    // carry back.
    holder.resolve = [this](PickerSpec&) {
        saveQuery(&dstOwner_Right());
        return false;
    };
    addPicker(*owners_, holder);

    // The right's card and the list of rights.
    pcDoc = new QTabWidget(this);
    pcDoc->setObjectName(QStringLiteral("pcDoc"));
    auto* card = new QWidget;
    auto* cardRow = new QHBoxLayout(card);
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    cardRow->addLayout(left, 1);
    cardRow->addLayout(right, 1);
    // The first parameter is a reference to the member pointer, so the helper creates the widget
    // and fills the member in one go. Capturing by reference is fine here because the lambda is
    // used only inside the constructor.
    auto picked = [&](ui::DbPickEdit*& e, QFormLayout* to, const char* name, const char* field, const char* label) {
        e = new ui::DbPickEdit;
        e->setObjectName(QString::fromLatin1(name));
        bindPicker(e, rights, QString::fromLatin1(field));
        to->addRow(QString::fromUtf8(label), e);
    };
    auto date = [&](ui::DbDateEdit*& e, QFormLayout* to, const char* name, const char* field, const QString& label) {
        e = new ui::DbDateEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->bind(&rights.source(), QString::fromLatin1(field));
        // The filter sits on the inner line edit because that is the object eventFilter compares
        // with; one on the outer widget would not match there.
        e->lineEdit()->installEventFilter(this);
        // Opening the calendar offers the typed rows of the other lists for saving, just as a
        // click into the term does; the right's own data set is passed as the exception, since
        // that row is the one being edited.
        connect(e, &ui::DbDateEdit::buttonClicked, this, [this] { ui::guarded([this] { saveQuery(&dstRight()); }); });
        to->addRow(label, e);
    };
    picked(edRIGHT_TYPE_NAME, left, "edRIGHT_TYPE_NAME", "RIGHT_TYPE", "Вид права");
    picked(edRIGHT_CHARGE_TYPE, left, "edRIGHT_CHARGE_TYPE", "CHARGE_TYPE", "Тип обременения");
    date(edRIGHT_BEGIN_DATE, left, "edRIGHT_BEGIN_DATE", "RIGHT_BEGIN_DATE", QStringLiteral("Дата начала\r\nдействия права"));
    date(edRIGHT_END_DATE, left, "edRIGHT_END_DATE", "RIGHT_END_DATE", QStringLiteral("Дата окончания действия права"));
    edRIGHT_PERIOD = new ui::DbEdit;
    edRIGHT_PERIOD->setObjectName(QStringLiteral("edRIGHT_PERIOD"));
    edRIGHT_PERIOD->bind(&rights.source(), QStringLiteral("PERIOD"));
    edRIGHT_PERIOD->installEventFilter(this);
    right->addRow(QStringLiteral("Срок действия"), edRIGHT_PERIOD);
    picked(edRIGHT_UNIT_TYPE, right, "edRIGHT_UNIT_TYPE", "UNIT_TYPE", "Единица измерения");
    mRIGHT_NOTES = new ui::DbMemo;
    mRIGHT_NOTES->setObjectName(QStringLiteral("mRIGHT_NOTES"));
    mRIGHT_NOTES->bind(&rights.source(), QStringLiteral("NOTES"));
    mRIGHT_NOTES->setMaximumHeight(70);
    // A scroll area gets its mouse presses through its viewport, so a filter on the memo itself
    // would miss the clicks into the note.
    mRIGHT_NOTES->viewport()->installEventFilter(this);
    right->addRow(QStringLiteral("Примечание"), mRIGHT_NOTES);
    right->addRow(QStringLiteral("Статус"), dbtStatus);
    dstStatusSafeRight = ui::createEditMarker(QStringLiteral("dstStatusSafeRight"));
    rights.marker = dstStatusSafeRight;
    right->addRow(QString(), ui::editMarkerPlace(dstStatusSafeRight));
    pcDoc->addTab(card, QStringLiteral("Карточка права"));

    grRight_List = new ui::DbGrid;
    grRight_List->setObjectName(QStringLiteral("grRight_List"));
    // lpStatus is not a column of the main select, unlike the other names here, so renaming a
    // column in rightColumns has to be followed here but lpStatus is independent of it.
    bindGrid(grRight_List, rights,
             {"RIGHT_TYPE", "CHARGE_TYPE", "PERIOD", "UNIT_TYPE", "BEGIN_DATE", "END_DATE", "RIGHT_BEGIN_DATE",
              "RIGHT_END_DATE", "NOTES", "lpStatus"});
    pcDoc->addTab(grRight_List, QStringLiteral("Список прав"));

    // The right's details.
    pgcRight = new QTabWidget(this);
    pgcRight->setObjectName(QStringLiteral("pgcRight"));
    auto grid = [&](ui::DbGrid*& g, const char* name, CardList& list, const QStringList& fields, const char* tab) {
        g = new ui::DbGrid;
        g->setObjectName(QString::fromLatin1(name));
        bindGrid(g, list, fields);
        pgcRight->addTab(g, QString::fromUtf8(tab));
    };
    const QStringList dates = {"BEGIN_DATE", "END_DATE", "lpStatus"};
    grid(grLand_Right, "grLand_Right", *landRights_, QStringList{"CAD_NUM", "AREA"} + dates, "Земельные участки");
    grid(grDoc_Right, "grDoc_Right", *docRights_, QStringList{"FULL_NAME"} + dates, "Документы-основания");
    const QStringList ownerFields = QStringList{"FULL_NAME", "OWNER_TYPE", "AREA", "UNIT_TYPE", "SHARE_NUMERATOR",
                                                "SHARE_DENOMINATOR"}
        + dates;
    grid(grOwner_Right, "grOwner_Right", *owners_, ownerFields, "Правообладатели");
    grid(grRegistration_Type_Right, "grRegistration_Type_Right", *registrations_, QStringList{"REGISTRATION_TYPE"} + dates,
         "Виды регистрации");
    // The plot's area comes with the plot, the holder's kind with the holder: neither is typed.
    auto readOnlyColumns = [this, ownerFields] {
        // gridColumns returns a new vector each time, so the read-only mark has to be put on again
        // whenever the columns are rebuilt; setting it once would not last.
        auto set = [this](ui::DbGrid* g, CardList& list, const QStringList& fields, const QString& fixed) {
            std::vector<ui::GridColumn> columns = gridColumns(list, fields);
            for (ui::GridColumn& c : columns)
                if (c.field == fixed) c.readOnly = true;
            g->setColumns(columns);
        };
        set(grLand_Right, *landRights_, QStringList{"CAD_NUM", "AREA", "BEGIN_DATE", "END_DATE", "lpStatus"},
            QStringLiteral("AREA"));
        set(grOwner_Right, *owners_, ownerFields, QStringLiteral("OWNER_TYPE"));
    };
    readOnlyColumns();
    // The connection keeps a copy of the lambda after the constructor has returned. That is why it
    // captures ownerFields by value: a reference to that local would dangle.
    connect(this, &RecordCard::pickersChanged, this, readOnlyColumns);

    const forms::ListSearchSpec search = searchSpec();
    finishSetUp(&search);
    auto* root = new QVBoxLayout(this);
    root->addLayout(topRow());
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(pcDoc);
    splitter->addWidget(pgcRight);
    root->addWidget(splitter, 1);
    root->addLayout(bottomRow());
    statusMenu().attach(dbtStatus, rights.dataSet());
    statusMenu().attach(grRegistration_Type_Right, registrations_->dataSet());
    // upperPage_ and lowerPage_ hold the index of the page each tab widget is on; showDetail sets
    // lowerPage_ itself because it switches pages with signals blocked.
    guardPages(pcDoc, upperPage_, &dstRight());
    guardPages(pgcRight, lowerPage_, &searchPanel().findDataSet());
}

// Gives an invalid QVariant when no right is current, so the field is not read from an empty list.
QVariant TfRight::rightDistrict()
{
    return mainList().hasRow() ? dstRight().field(QStringLiteral("LOCAL_PREFIX")).value() : QVariant();
}

// Runs when focus enters the term. With an end day filled in, the term becomes read-only and the
// end day is left as it is, so the user can go back and clear it; focusing the term again then
// frees both.
void TfRight::termEntered()
{
    // A right with an end day runs no term.
    const bool endDay = !edRIGHT_END_DATE->isEmpty();
    // The link's own read-only state is always part of the condition, so a row that may not be
    // edited does not become editable through this switch.
    edRIGHT_PERIOD->setReadOnly(endDay || edRIGHT_PERIOD->link().readOnly());
    if (!endDay) edRIGHT_END_DATE->lineEdit()->setReadOnly(edRIGHT_END_DATE->link().readOnly());
}

// The mirror image of termEntered, run when focus enters the end day. A term of "5" locks the end
// day; a term of spaces counts as empty because of the trim.
void TfRight::endDayEntered()
{
    const bool term = !edRIGHT_PERIOD->text().trimmed().isEmpty();
    edRIGHT_END_DATE->lineEdit()->setReadOnly(term || edRIGHT_END_DATE->link().readOnly());
    if (!term) edRIGHT_PERIOD->setReadOnly(edRIGHT_PERIOD->link().readOnly());
}

// Only reacts to events and never swallows them: whatever happens above, the result is the base
// class's. The two exclusive fields are judged on focus and not on each keystroke, so their state
// is brought up to date when the user enters one of them.
bool TfRight::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == edRIGHT_PERIOD) termEntered();
        else if (watched == edRIGHT_END_DATE->lineEdit()) endDayEntered();
    } else if (event->type() == QEvent::MouseButtonPress) {
        // A click into the term or the note counts the detail lists' typed rows.
        if (watched == edRIGHT_PERIOD || watched == mRIGHT_NOTES->viewport())
            ui::guarded([this] { saveQuery(&dstRight()); });
    }
    return RecordCard::eventFilter(watched, event);
}

// Throws forms::Refusal with the message for the user when a row breaks a rule, and returns
// normally otherwise. The main list and the holders have rules here; rows of the other lists pass
// unchecked.
void TfRight::checkSave(CardList& list)
{
    db::DataSet& ds = list.dataSet();
    if (&list == &mainList()) {
        const db::Field begin = ds.field(QStringLiteral("RIGHT_BEGIN_DATE")), end = ds.field(QStringLiteral("RIGHT_END_DATE"));
        // Compared only when both dates are set. A right from 10.05.2024 to 09.05.2024 is refused,
        // while one that begins and ends on 10.05.2024 passes.
        if (!begin.isNull() && !end.isNull() && end.asDate() < begin.asDate())
            throw forms::Refusal(QStringLiteral("Дата окончания права не может быть раньше даты возникновения права."));
        // A right runs for a term of so many units or until an end day, never both.
        db::Field period = ds.field(QStringLiteral("PERIOD"));
        // Without a term the remaining checks do not apply, so a right with an end day alone, or
        // with neither, is accepted and a leftover unit is not questioned.
        if (period.isNull()) return;
        // The read-only switching in the fields works only on focus, so the values in the row are
        // tested here as well.
        if (!unset(ds, "RIGHT_END_DATE"))
            throw forms::Refusal(QStringLiteral("Укажите либо срок действия, либо дату окончания права."));
        // A term of 0 passes this check; -1 does not.
        if (period.asInt() < 0) throw forms::Refusal(QStringLiteral("Срок действия не может быть отрицательным."));
        // A bare number says nothing about the length of the term: 5 could be days or years, so
        // the unit becomes mandatory once PERIOD is filled.
        if (unset(ds, "UNIT_TYPE_ID")) throw forms::Refusal(QStringLiteral("Не указана единица измерения периода."));
        return;
    }
    if (&list != owners_) return;
    forms::checkHolderPart(s().transaction(), ds, QStringLiteral("Часть правообладателя указывается либо площадью, либо долей."));
}

void TfRight::showDetail(QWidget* page, CardList& list, double id)
{
    {
        // The switch must not raise currentChanged, as this is the program positioning the card
        // and not the user leaving a page. The inner braces end the blocking before the row is
        // located.
        const QSignalBlocker block(pgcRight);
        pgcRight->setCurrentWidget(page);
        // With signals blocked nothing else would record the new page, and the remembered index
        // would still point at the old one.
        lowerPage_ = pgcRight->currentIndex();
    }
    // The tab is shown even when its list is not open; only the positioning is skipped then.
    if (list.dataSet().active()) list.dataSet().locate(kId, static_cast<qint64>(id));
}

// Finds the holder's plot link in the database, since the holders' list holds only the rows of the
// current link, then moves to that link before looking for the holder. In the reverse order the
// holder would be sought among those of another link.
void TfRight::locateOwner(qint64 ownerId)
{
    // The holder hangs on its own plot link, which need not be the right's first.
    const QVariantMap row = rowById(QStringLiteral("select LAND_RIGHT_ID from T_RIGHT_OWNER where ID = :ID"), ownerId);
    // If no such holder exists the map is empty and the value invalid, which counts as null: the
    // plot link stays where it is and the holder is still looked for in the list as it stands.
    const QVariant link = row.value(QStringLiteral("LAND_RIGHT_ID"));
    // The link is moved only when it differs from the current one, so the holders' list is not
    // disturbed without need.
    if (!link.isNull() && dstLand_Right().active() && landRights_->currentId() != link.toLongLong())
        dstLand_Right().locate(kId, link.toLongLong());
    showDetail(grOwner_Right, *owners_, static_cast<double>(ownerId));
}

void TfRight::locateDetails(const QList<double>& details)
{
    // The positions follow the list ShowRight builds: holder, registration kind, document link.
    // QList::value gives 0 for a missing index, and 0 or less means nothing was asked for. With
    // {0, 12, 40} the registration kind 12 is located first, then document link 40, whose tab
    // stays in front.
    const double ownerId = details.value(0), regTypeId = details.value(1), docId = details.value(2);
    if (ownerId > 0) locateOwner(static_cast<qint64>(ownerId));
    if (regTypeId > 0) showDetail(grRegistration_Type_Right, *registrations_, regTypeId);
    if (docId > 0) showDetail(grDoc_Right, *docRights_, docId);
}

TfRight& fRight()
{
    // Only the pointer is static, so C++ creates the card once, at the first call, and runs no
    // destructor for it at exit, when the QApplication that widgets need may already be gone.
    static TfRight* form = new TfRight;
    return *form;
}

bool ShowRight(double& RightID, bool ShowOK, double OwnerRightID, double RegTypeRightID, double DocRightID)
{
    // All callers share the single card, so its lists and position carry over between calls. The
    // order inside the braces is the contract with locateDetails; swapping two IDs would compile
    // and search the wrong lists.
    return fRight().run(RightID, ShowOK, {OwnerRightID, RegTypeRightID, DocRightID});
}

} // namespace land::subjects
