/*
 * Builds, from one static table of classifiers, the datasets and data sources that several forms
 * share, with the statements that read and write them. The TDM constructor first adds two small
 * constant lists, then the classifiers, whose lookup fields need those lists, then the fixed
 * lookups over land, persons, rights and the like. Forms reach a list by name through DM(), which
 * works only between createDM and destroyDM. All datasets run in the one transaction given to
 * createDM. Posted classifier rows are committed at once, and in trees with a subtree procedure a
 * changed visibility is first carried down the subtree.
 */
#include "Uni_DM.h"

#include "Access.h"
#include "PendingEdits.h"
#include "Session.h"
#include "SqlFragments.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Messages.h"

namespace land::core {
namespace {

// Fits table, field and SQL names, which are plain ASCII. The Cyrillic labels must go through
// fromUtf8 instead, because a Latin-1 reading would turn each of their bytes into a wrong
// character.
QString latin(const char* s) { return QString::fromLatin1(s); }

// "CODE NAME", each part empty when missing.
constexpr const char* kCodeName500 = "cast(trim(coalesce(cast(CODE as varchar(20)), '') || ' ' || coalesce(NAME, '')) as varchar(500))";
// The same text with a higher limit, used by T_LAND_GROUP. In both, coalesce is needed because ||
// with a NULL gives NULL: CODE NULL and NAME 'Пашня' become ' Пашня', and trim drops the blank.
constexpr const char* kCodeName1000 = "cast(trim(coalesce(cast(CODE as varchar(20)), '') || ' ' || coalesce(NAME, '')) as varchar(1000))";
// For T_RIGHT_TYPE, which lists no CODE: FULL_NAME repeats NAME, so that this tree has a FULL_NAME
// column like the others.
constexpr const char* kNameAsFullName = "cast(NAME as varchar(500))";

// A computed FULL_NAME must stay out of the written columns, as it is put together from others;
// T_OKOPF, T_OKOGU, T_UNIT_TYPE and T_COUNTRY write theirs because they read it as a plain column.
// Every tree writes PARENT_ID, which columnList selects without an entry among the shown columns.
// Hidden columns such as KCH are still read and written, so a new one belongs in both lists.
std::vector<ClassifierDef> makeCatalogue()
{
    // Shared by T_OKOPF, T_UNIT_TYPE and T_COUNTRY; a new width or label here reaches all three.
    const ClassifierColumn fullName200{"FULL_NAME", "Полное наименование", 200};
    // T_OKATO is the one tree without a subtree procedure, so a visibility change there runs no
    // cascade. T_UNIT_TYPE is the one entry read through a procedure, while its inserts and
    // updates go to the table; PR_TREE_UNIT_TYPE therefore has to return every column that
    // columnList names.
    return {
        {"T_OKOPF", "dstOKOPF", "Организационно-правовая форма (ОКОПФ)", "G_OKOPF", false,
         {fullName200, {"SHORT_NAME", "Краткое наименование", 20}, {"CODE", "Код", 10}},
         {"FULL_NAME", "SHORT_NAME", "CODE"}},
        {"T_OKOGU", "dstOKOGU", "Орган государственной власти и управления (ОКОГУ)", "G_OKOGU", false,
         {{"FULL_NAME", "Полное наименование", 500}, {"SHORT_NAME", "Краткое наименование", 200}, {"CODE", "Код", 10}},
         {"FULL_NAME", "SHORT_NAME", "CODE"}},
        {"T_OKONX", "dstOKONX", "Отрасль народного хозяйства (ОКОНХ)", "G_OKONX", false,
         {{"CODE", "Код", 10}, {"NAME", "Наименование", 500}, {"NOTES", "Описание", 2000}},
         {"NAME", "NOTES", "CODE"}},
        {"T_ACTIVITY_TYPE", "dstActivity_Type", "Вид экономической деятельности (ОКВЭД)", "G_ACTIVITY_TYPE", true,
         {{"FULL_NAME", "Полное наименование", 500, kCodeName500}, {"NAME", "Краткое наименование", 500},
          {"CODE", "Код ОКВЭД", 20}, {"NOTES", "Описание", 2000}},
         {"CODE", "NAME", "NOTES", "PARENT_ID"}, "PR_REC_ACTIVITY_TYPE"},
        {"T_OBJECT_TYPE", "dstObject_Type", "Вид объекта (ОКОФ)", "G_OBJECT_TYPE", true,
         {{"FULL_NAME", "Полное наименование", 500, kCodeName500}, {"NAME", "Краткое наименование", 200}, {"CODE", "Код", 11}},
         {"PARENT_ID", "NAME", "CODE"}, "PR_REC_OBJECT_TYPE"},
        {"T_UNIT_TYPE", "dstUnit_Type", "Единица измерения (ОКЕИ)", "G_UNIT_TYPE", true,
         {fullName200, {"SHORT_NAME", "Краткое наименование", 20}, {"CODE", "Код", 20}},
         {"PARENT_ID", "FULL_NAME", "SHORT_NAME", "CODE"}, "PR_REC_UNIT_TYPE", "PR_TREE_UNIT_TYPE"},
        {"T_LAND_GROUP", "dstLand_Group", "Группа земель", "G_LAND_GROUP", true,
         {{"FULL_NAME", "Полное наименование", 1000, kCodeName1000}, {"NAME", "Краткое наименование", 500}, {"CODE", "Код", 10}},
         {"CODE", "NAME", "PARENT_ID"}, "PR_REC_LAND_GROUP"},
        {"T_LAND_CATEGORY", "dstLand_Category", "Категория земель", "G_LAND_CATEGORY", false,
         {{"NAME", "Наименование", 500}, {"CODE", "Код", 10}}, {"CODE", "NAME"}},
        {"T_LAND_TYPE", "dstLand_Type", "Вид угодий", "G_LAND_TYPE", false,
         {{"NAME", "Наименование", 200}, {"CODE", "Код", 10}}, {"CODE", "NAME"}},
        {"T_PERMITTED_USE_TYPE", "dstPermitted_Use_Type", "Вид разрешенного использования", "G_PERMITTED_USE_TYPE", false,
         {{"NAME", "Наименование", 200}, {"CODE", "Код", 10}, {"NOTES", "Описание", 2000}}, {"CODE", "NAME", "NOTES"}},
        {"T_OKATO", "dstOKATO", "Единица административно-территориального деления (ОКАТО)", "G_OKATO", true,
         {{"FULL_NAME", "Полное наименование", 500, kCodeName500}, {"NAME", "Краткое наименование", 200},
          {"CODE", "Код", 10}, {"NOTES", "Дополнительные данные", 2000}, {"KCH", "", 5, nullptr, true}},
         {"CODE", "KCH", "NAME", "NOTES", "PARENT_ID"}},
        {"T_DOC_TYPE", "dstDoc_Type", "Вид документа (ОКУД)", "G_DOC_TYPE", true,
         {{"FULL_NAME", "Полное наименование", 500, kCodeName500}, {"NAME", "Краткое наименование", 500}, {"CODE", "Код", 20}},
         {"NAME", "CODE", "PARENT_ID"}, "PR_REC_DOC_TYPE"},
        {"T_CHARGE_TYPE", "dstCharge_Type", "Тип обременения", "G_CHARGE_TYPE", false,
         {{"NAME", "Наименование", 200}}, {"NAME"}},
        {"T_RESTRICTION_TYPE", "dstRestriction_Type", "Тип ограничения", "G_RESTRICTION_TYPE", false,
         {{"NAME", "Наименование", 200}}, {"NAME"}},
        {"T_RIGHT_TYPE", "dstRight_Type", "Вид права", "G_RIGHT_TYPE", true,
         {{"FULL_NAME", "Полное наименование", 500, kNameAsFullName}, {"NAME", "Краткое наименование", 200}},
         {"NAME", "PARENT_ID"}, "PR_REC_RIGHT_TYPE"},
        {"T_REGISTRATION_TYPE", "dstRegistration_Type", "Вид регистрации", "G_REGISTRATION_TYPE", false,
         {{"NAME", "Наименование", 100}, {"NOTES", "Описание", 200}}, {"NAME", "NOTES"}},
        {"T_COUNTRY", "dstCountry", "Страна мира (ОКОСМ)", "G_COUNTRY", false,
         {fullName200, {"SHORT_NAME", "Краткое наименование", 200}, {"CODE", "Код", 10},
          {"ALPHA_CODE1", "Альфа_Код1", 20, nullptr, true}, {"ALPHA_CODE2", "Альфа_Код2", 20, nullptr, true}},
         {"ALPHA_CODE1", "ALPHA_CODE2", "CODE", "FULL_NAME", "SHORT_NAME"}},
    };
}

// The order is fixed: ID, PARENT_ID for trees, the catalogue's columns, then IS_VISIBLE and
// ORIGIN, which the lookup fields and new-row defaults of every classifier use. T_LAND_TYPE gives
// "ID, NAME, CODE, IS_VISIBLE, ORIGIN".
QString columnList(const ClassifierDef& c)
{
    QStringList cols{QStringLiteral("ID")};
    if (c.tree) cols << QStringLiteral("PARENT_ID");
    // A computed column needs the alias, because setUpClassifier addresses its field by col.name.
    for (const ClassifierColumn& col : c.shown)
        cols << (col.expression ? latin(col.expression) + QStringLiteral(" as ") + latin(col.name) : latin(col.name));
    cols << QStringLiteral("IS_VISIBLE") << QStringLiteral("ORIGIN");
    return cols.join(QStringLiteral(", "));
}

// dd.mm.yyyy of a date column, in the statement itself so the list shows one text everywhere.
QString dateText(const QString& column)
{
    // 5 March 2024 becomes 05.03.2024: lpad fills day and month to two digits and the year is
    // taken as it is. A NULL date makes the whole text NULL, so callers wrap it in coalesce.
    return QStringLiteral("lpad(extract(day from %1), 2, '0') || '.' || lpad(extract(month from %1), 2, '0') || '.' || "
                          "extract(year from %1)").arg(column);
}

// For lookups that read one table without an alias; the joined ones repeat the condition with
// their prefix. A row whose IDENTIFY is NULL drops out too, since NULL <> 3 is not true in SQL.
const QString kVisible = QStringLiteral("IDENTIFY <> 3 and ") + ValidityWindow();

} // namespace

// Built on the first call and not changed afterwards. TDM's event handlers keep references to the
// entries and findClassifier returns pointers to them, so the vector must not grow or be rebuilt
// at run time.
const std::vector<ClassifierDef>& classifierCatalogue()
{
    static const std::vector<ClassifierDef> catalogue = makeCatalogue();
    return catalogue;
}

// Searches by dataset name, not by table: "DSTokopf" finds the T_OKOPF entry, while "T_OKOPF"
// finds nothing and gives nullptr.
const ClassifierDef* findClassifier(const QString& dataSetName)
{
    for (const ClassifierDef& c : classifierCatalogue())
        if (dataSetName.compare(latin(c.dataSet), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// One statement serves both modes, so a switch needs a new p and a reopen, not new SQL. With p = 1
// the second half is empty and with p = 0 the first, so no row comes twice; any other p gives an
// empty list. Both halves share one column list, as union all requires matching columns.
QString classifierSelect(const ClassifierDef& c, bool refresh)
{
    // One half gives the visible rows (partial mode, p = 1), the other every row (p = 0).
    const QString source = latin(c.readThrough ? c.readThrough : c.table);
    // The key condition goes into both halves, since either may be the active one. In partial mode
    // the refresh of a row that has just been hidden therefore finds nothing.
    const QString byId = refresh ? QStringLiteral(" and ID = :ID") : QString();
    return QStringLiteral("select %1 from %2 where IS_VISIBLE = 1 and :p = 1%3 "
                          "union all select %1 from %2 where :p = 0%3")
        .arg(columnList(c), source, byId);
}

// For T_CHARGE_TYPE: "insert into T_CHARGE_TYPE (ID, NAME, IS_VISIBLE, ORIGIN) values (:ID, :NAME,
// :IS_VISIBLE, :ORIGIN)".
QString classifierInsert(const ClassifierDef& c)
{
    QStringList cols{QStringLiteral("ID")};
    for (const char* w : c.written) cols << latin(w);
    cols << QStringLiteral("IS_VISIBLE") << QStringLiteral("ORIGIN");
    QStringList params;
    // Made from the finished column list, so columns and values cannot get out of step.
    for (const QString& col : cols) params << QLatin1Char(':') + col;
    return QStringLiteral("insert into %1 (%2) values (%3)").arg(latin(c.table), cols.join(QStringLiteral(", ")),
                                                                  params.join(QStringLiteral(", ")));
}

// ID is not among the columns set and the row is found by :OLD_ID, so this statement never changes
// a key. T_CHARGE_TYPE gives "set NAME = :NAME, IS_VISIBLE = :IS_VISIBLE, ORIGIN = :ORIGIN where
// ID = :OLD_ID".
QString classifierUpdate(const ClassifierDef& c)
{
    QStringList sets;
    for (const char* w : c.written) sets << QStringLiteral("%1 = :%1").arg(latin(w));
    sets << QStringLiteral("IS_VISIBLE = :IS_VISIBLE") << QStringLiteral("ORIGIN = :ORIGIN");
    return QStringLiteral("update %1 set %2 where ID = :OLD_ID").arg(latin(c.table), sets.join(QStringLiteral(", ")));
}

// ---- the module ------------------------------------------------------------------------

namespace {
// Null before createDM and again after destroyDM.
TDM* g_dm = nullptr;
}

// Throws rather than form a reference from null. The reference it returns must not be kept beyond
// destroyDM.
TDM& DM()
{
    if (!g_dm) throw db::DbError(QStringLiteral("Модуль данных не создан"));
    return *g_dm;
}

// While a module exists a further call does nothing, and the transaction it passes is ignored. The
// module keeps only a reference, so the transaction must outlive it.
void createDM(db::Transaction& transaction)
{
    if (!g_dm) g_dm = new TDM(transaction);
}

void destroyDM()
{
    // Deleting null is allowed, so a second call does no harm; the reset lets createDM build a new
    // module.
    delete g_dm;
    g_dm = nullptr;
}

// The order matters: setUpClassifier finds dstVisible and dstOrigin by name and dereferences the
// result, so both must be added before the loop.
TDM::TDM(db::Transaction& transaction, QObject* parent) : QObject(parent), tx_(transaction)
{
    // rdb$database is Firebird's one-row system table, so each half yields one constant row. The
    // IDs are the values IS_VISIBLE holds.
    add(QStringLiteral("dstVisible"),
        QStringLiteral("select 1 as ID, cast('Видимый' as varchar(20)) as NAME from rdb$database "
                       "union all select 0, cast('Не видимый' as varchar(20)) from rdb$database"));
    add(QStringLiteral("dstOrigin"),
        QStringLiteral("select 0 as ID, cast('Классификатор' as varchar(20)) as NAME from rdb$database "
                       "union all select 1, cast('Пользователь' as varchar(20)) from rdb$database"));
    for (const ClassifierDef& c : classifierCatalogue()) setUpClassifier(c);
    setUpLookups();
}

// Defined here because unique_ptr needs the complete types to delete them and the header only
// declares them. Members are destroyed in reverse order, so the data sources go before the
// datasets they were built on.
TDM::~TDM() = default;

// Keys are stored in upper case and looked up the same way, which makes names case-insensitive. A
// name added twice would keep both objects alive, but the maps would return the later one.
db::DataSet& TDM::add(const QString& name, const QString& select)
{
    auto ds = std::make_unique<db::DataSet>(tx_, name);
    ds->setSelectSql(select);
    auto source = std::make_unique<ui::DataSource>(ds.get());
    // mid(3) drops "dst", so dstOKOPF gives dsOKOPF; every name passed in has to start with that
    // prefix.
    const QString sourceName = QStringLiteral("ds") + name.mid(3);
    source->setObjectName(sourceName);
    db::DataSet& ref = *ds;
    // The maps hold plain pointers. They stay valid as the vectors grow, because moving a
    // unique_ptr does not move the object it owns.
    byName_.insert(name.toUpper(), ds.get());
    sourceByName_.insert(sourceName.toUpper(), source.get());
    sourceByName_.insert(name.toUpper(), source.get());
    dataSets_.push_back(std::move(ds));
    sources_.push_back(std::move(source));
    return ref;
}

db::DataSet* TDM::dataSet(const QString& name) const
{
    // value gives a null pointer for an unknown name and, unlike operator[], adds no entry.
    return byName_.value(name.toUpper());
}

ui::DataSource* TDM::dataSource(const QString& name) const
{
    return sourceByName_.value(name.toUpper());
}

// Only the read statements are set here; the insert and update statements wait for
// prepareClassifier, which depends on the role's rights. The handlers below keep a reference to c,
// so it must be an entry of the static catalogue and not a local copy.
void TDM::setUpClassifier(const ClassifierDef& c)
{
    db::DataSet& ds = add(latin(c.dataSet), classifierSelect(c, false));
    // Names the table even where the rows come through a procedure, as with T_UNIT_TYPE.
    ds.setProperty("accessObject", latin(c.table));
    ds.setRefreshSql(classifierSelect(c, true));
    for (const char* hidden : {"ID", "PARENT_ID", "IS_VISIBLE", "ORIGIN"}) ds.fieldInfo(latin(hidden)).visible = false;
    for (const ClassifierColumn& col : c.shown) {
        db::FieldInfo& f = ds.fieldInfo(latin(col.name));
        f.label = QString::fromUtf8(col.label);
        f.displayWidth = col.width;
        f.visible = !col.hidden;
    }
    // Texts for the two numeric columns: IS_VISIBLE 1 shows as "Видимый" and 0 as "Не видимый".
    // Both fields start hidden.
    ds.addLookupField(QStringLiteral("lpVisible"), QStringLiteral("IS_VISIBLE"), *dataSet(QStringLiteral("dstVisible")),
                      QStringLiteral("ID"), QStringLiteral("NAME"));
    ds.addLookupField(QStringLiteral("lpOrigin"), QStringLiteral("ORIGIN"), *dataSet(QStringLiteral("dstOrigin")),
                      QStringLiteral("ID"), QStringLiteral("NAME"));
    ds.fieldInfo(QStringLiteral("lpVisible")).label = QStringLiteral("Видимость");
    ds.fieldInfo(QStringLiteral("lpOrigin")).label = QStringLiteral("Источник");
    ds.fieldInfo(QStringLiteral("lpVisible")).visible = false;
    ds.fieldInfo(QStringLiteral("lpOrigin")).visible = false;

    db::DataSet* visible = dataSet(QStringLiteral("dstVisible"));
    db::DataSet* origin = dataSet(QStringLiteral("dstOrigin"));
    // p is taken from the session at each open, so a changed guide mode counts from the next one.
    // The two constant lists are opened along with it because the lookup fields take their names
    // from them.
    ds.events.beforeOpen = [visible, origin](db::DataSet& d) {
        d.setParam(QStringLiteral("p"), session().work.guideMode == GuideMode::Full ? 0 : 1);
        visible->open();
        origin->open();
    };
    // A new row gets its key from the generator before it is posted, and starts visible with
    // ORIGIN 1, "Пользователь".
    ds.events.onNewRecord = [&c](db::DataSet& d) {
        d.field(QStringLiteral("ID")).setValue(db::generatorValue(*d.transaction(), latin(c.generator)));
        d.field(QStringLiteral("IS_VISIBLE")).setValue(1);
        d.field(QStringLiteral("ORIGIN")).setValue(1);
    };
    // commitRetaining makes the change permanent but keeps the transaction's cursors open, unlike
    // the full commit in runCascade.
    ds.events.afterInsert = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
    ds.events.afterDelete = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
    // Shows a plain message in place of the database's own, then throws Abort so that the failed
    // post does not pass for a success.
    ds.events.onPostError = [](db::DataSet&, const db::DbError&) {
        ui::ShowError(QStringLiteral("Невозможно сохранить запись!"));
        throw db::Abort();
    };
    ds.events.onDeleteError = [](db::DataSet&, const db::DbError&) {
        ui::ShowError(QStringLiteral("Невозможно удалить запись!"));
        throw db::Abort();
    };
    // Flat classifiers and T_OKATO end here: a post needs its commit and nothing more.
    if (!c.subtreeProcedure) {
        ds.events.afterPost = [](db::DataSet& d) { d.transaction()->commitRetaining(); };
        return;
    }
    // Tree classifiers carry a visibility change down the subtree. The visibility an edit began
    // with is remembered once for all of them (0 at start), and every post compares with it,
    // a new row's too: a new visible row before any edit runs over its own one-row subtree.
    ds.events.beforeEdit = [this](db::DataSet& d) { rememberedVisible_ = d.field(QStringLiteral("IS_VISIBLE")).asInt(); };
    ds.events.afterPost = [this, &c](db::DataSet& d) {
        // An edit that began at 1 and is posted with 0 runs the cascade with 0; one that changed
        // only NAME does not. For an edited row the cascade runs before any commit, so the row and
        // its subtree are committed together.
        const int now = d.field(QStringLiteral("IS_VISIBLE")).asInt();
        if (now != rememberedVisible_ && (now == 0 || now == 1)) runCascade(d, c, now);
        d.transaction()->commitRetaining();
    };
}

void TDM::runCascade(db::DataSet& ds, const ClassifierDef& c, int visible)
{
    // Read first, because the commit below closes the list and the callback still needs the ID.
    const qint64 id = ds.field(QStringLiteral("ID")).asInt64();
    {
        ui::WaitCursor wait;
        // Table and procedure names are put into the text, as SQL parameters can stand only for
        // values; they come from the catalogue. If execute or the commit throws, cascadeFinished
        // is not called.
        db::Query update(tx_, QStringLiteral("update %1 set IS_VISIBLE = :V where ID in (select ID from %2(:AID))")
                                  .arg(latin(c.table), latin(c.subtreeProcedure)));
        update.setParam(QStringLiteral("V"), visible);
        update.setParam(QStringLiteral("AID"), id);
        update.execute();
        // The full commit closes every list of every form: offer what is typed elsewhere first.
        offerPendingEdits();
        tx_.commit();
    }
    // Runs after the inner block, so the wait cursor and the query are already gone. The test is
    // needed because calling an empty std::function throws.
    if (cascadeFinished) cascadeFinished(ds, id);
}

bool TDM::prepareClassifier(const QString& dataSetName)
{
    // Both searches must succeed: dstLand is a dataset but no classifier, so it ends in the
    // exception just as an unknown name does.
    const ClassifierDef* c = findClassifier(dataSetName);
    db::DataSet* ds = dataSet(dataSetName);
    if (!c || !ds) throw db::DbError(QStringLiteral("Неизвестный классификатор %1").arg(dataSetName));
    const QString table = latin(c->table);
    // Classifier rows are hidden, never deleted: no delete statement.
    return installByRights(*ds, {{table}, table, classifierInsert(*c), classifierUpdate(*c), {}});
}

void TDM::setUpLookups()
{
    struct Lookup { const char* name; QString select; };
    // In these entries arg is applied before the +, so it fills %1 in the literal alone and the
    // validity filter is appended afterwards. Left joins keep a row whose type or unit is not set.
    const Lookup lookups[] = {
        {"dstLand", QStringLiteral("select ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, KOLKHOZ_ID, STATUS, LOCAL_PREFIX, "
                                   "BEGIN_DATE, END_DATE from T_LAND where ") + kVisible},
        {"dstPerson", QStringLiteral("select ID, BIRTHDAY, BIRTHPLACE, FAMILY, NAME, LAST_NAME, BEGIN_DATE, END_DATE, LOCAL_PREFIX, "
                                     "cast(trim(coalesce(FAMILY, '') || ' ' || coalesce(NAME, '') || ' ' || coalesce(LAST_NAME, '')) "
                                     "as varchar(602)) as FULL_NAME from T_PERSON where ") + kVisible},
        {"dstDoc", QStringLiteral("select ID, DOC_DATE, DOC_TYPE, LOCAL_PREFIX, NUM, PERSON_ID, SERIA, WHOM, BEGIN_DATE, END_DATE, "
                                  "cast(trim(coalesce(NUM, '') || ' ' || coalesce(SERIA, '') || ' ' || coalesce(%1, '')) "
                                  "as varchar(100)) as FULL_NAME from T_PERSON_DOC where ").arg(dateText(QStringLiteral("DOC_DATE"))) + kVisible},
        {"dstEnterprise", QStringLiteral("select ID, FULL_NAME, INN, LOCAL_PREFIX, OGRN, OKOGU_ID, OKOPF_ID, OWNERSHIP_TYPE_ID, "
                                         "PARENT_ID, SHORT_NAME, BEGIN_DATE, END_DATE from T_ENTERPRISE where ") + kVisible},
        {"dstEnterprise_Doc", QStringLiteral("select d.ID, d.BEGIN_DATE, d.DOC_DATE, d.DOC_TYPE_ID, d.END_DATE, d.ENTERPRISE_ID, "
                                             "d.LOCAL_PREFIX, d.NOTES, d.NUM, d.SERIA, d.STATUS, d.WHOM, "
                                             "cast(trim(coalesce(d.NUM, '') || ' ' || coalesce(d.SERIA, '') || ' ' || coalesce(%1, '')) "
                                             "as varchar(120)) as FULL_NAME, t.NAME as DOC_TYPE "
                                             "from T_ENTERPRISE_DOC d left join T_DOC_TYPE t on t.ID = d.DOC_TYPE_ID "
                                             "where d.IDENTIFY <> 3 and ").arg(dateText(QStringLiteral("d.DOC_DATE")))
             + ValidityWindow(QStringLiteral("d"))},
        {"dstRight", QStringLiteral("select r.ID, r.BEGIN_DATE, r.CHARGE_TYPE_ID, r.END_DATE, r.LOCAL_PREFIX, r.PERIOD, "
                                    "r.RESTRICTION_TYPE_ID, r.RIGHT_TYPE_ID, r.STATUS, c.NAME as CHARGE_TYPE, t.NAME as RIGHT_TYPE, "
                                    "r.NOTES, r.RIGHT_BEGIN_DATE, r.RIGHT_END_DATE, r.UNIT_TYPE_ID, u.SHORT_NAME as UNIT_TYPE "
                                    "from T_RIGHT r left join T_CHARGE_TYPE c on c.ID = r.CHARGE_TYPE_ID "
                                    "left join T_RIGHT_TYPE t on t.ID = r.RIGHT_TYPE_ID "
                                    "left join T_UNIT_TYPE u on u.ID = r.UNIT_TYPE_ID where r.IDENTIFY <> 3 and ")
             + ValidityWindow(QStringLiteral("r"))},
        {"dstObject", QStringLiteral("select o.ID, o.CAD_NUM, o.NAME, o.NOTES, o.LOCAL_PREFIX, o.OBJECT_TYPE_ID, o.BEGIN_DATE, "
                                     "o.END_DATE, o.STATUS, t.NAME as OBJECT_TYPE, "
                                     "cast(trim(coalesce(o.CAD_NUM, '') || ' ' || coalesce(o.NAME, '')) as varchar(230)) as FULL_NAME "
                                     "from T_OBJECT o left join T_OBJECT_TYPE t on t.ID = o.OBJECT_TYPE_ID where o.IDENTIFY <> 3 and ")
             + ValidityWindow(QStringLiteral("o"))},
    };
    for (const Lookup& l : lookups) {
        db::DataSet& ds = add(latin(l.name), l.select);
        // Set at each open, so a changed working date counts from the next open; a list already
        // open keeps its rows.
        ds.events.beforeOpen = [](db::DataSet& d) { d.setParam(QStringLiteral("pDate"), session().work.WorkingDate); };
    }
    struct Label { const char* dataSet; const char* field; const char* label; };
    const Label labels[] = {
        {"dstLand", "CAD_NUM", "Кадастровый номер"}, {"dstLand", "BEGIN_DATE", "Дата начала"},
        {"dstLand", "END_DATE", "Дата окончания"}, {"dstPerson", "BIRTHDAY", "Дата рождения"},
        {"dstPerson", "BIRTHPLACE", "Место рождения"}, {"dstPerson", "FULL_NAME", "Фамилия Имя Отчество"},
        {"dstEnterprise", "FULL_NAME", "Полное наименование"}, {"dstEnterprise", "INN", "ИНН"},
        {"dstEnterprise", "SHORT_NAME", "Краткое наименование"}, {"dstObject", "NOTES", "Примечание"},
        {"dstObject", "OBJECT_TYPE", "Тип объекта"}, {"dstObject", "FULL_NAME", "Наименование"},
    };
    // The result of dataSet is used without a test, here and in the loops below, so each name in
    // these tables must be one that was added above.
    for (const Label& l : labels) dataSet(latin(l.dataSet))->fieldInfo(latin(l.field)).label = QString::fromUtf8(l.label);
    // A guide over these lists is read by a clerk: the other columns it shows carry the captions
    // the cards give the same fields, and the keys and bookkeeping the cards hide stay hidden.
    const Label cardLabels[] = {
        {"dstLand", "AREA", "Площадь"},
        {"dstPerson", "FAMILY", "Фамилия"}, {"dstPerson", "NAME", "Имя"}, {"dstPerson", "LAST_NAME", "Отчество"},
        {"dstPerson", "BEGIN_DATE", "Дата начала"}, {"dstPerson", "END_DATE", "Дата окончания"},
        {"dstDoc", "DOC_DATE", "Дата документа"}, {"dstDoc", "DOC_TYPE", "Тип документа"}, {"dstDoc", "NUM", "Номер"},
        {"dstDoc", "SERIA", "Серия"}, {"dstDoc", "WHOM", "Кем выдан"}, {"dstDoc", "FULL_NAME", "Серия Номер и Дата документа"},
        {"dstDoc", "BEGIN_DATE", "Дата начала"}, {"dstDoc", "END_DATE", "Дата окончания"},
        {"dstEnterprise", "OGRN", "ОГРН"}, {"dstEnterprise", "BEGIN_DATE", "Дата начала"},
        {"dstEnterprise", "END_DATE", "Дата окончания"},
        {"dstEnterprise_Doc", "DOC_DATE", "Дата документа"}, {"dstEnterprise_Doc", "NOTES", "Примечание"},
        {"dstEnterprise_Doc", "NUM", "Номер документа"}, {"dstEnterprise_Doc", "SERIA", "Серия"},
        {"dstEnterprise_Doc", "WHOM", "Кем выдан"}, {"dstEnterprise_Doc", "FULL_NAME", "Серия Номер и Дата документа"},
        {"dstEnterprise_Doc", "DOC_TYPE", "Тип документа"}, {"dstEnterprise_Doc", "BEGIN_DATE", "Дата начала действия"},
        {"dstEnterprise_Doc", "END_DATE", "Дата окончания действия"},
        {"dstRight", "RIGHT_TYPE", "Вид права"}, {"dstRight", "CHARGE_TYPE", "Тип обременения"},
        {"dstRight", "PERIOD", "Срок действия"}, {"dstRight", "UNIT_TYPE", "Единица измерения периода"},
        {"dstRight", "NOTES", "Примечание"}, {"dstRight", "RIGHT_BEGIN_DATE", "Дата возникновения права"},
        {"dstRight", "RIGHT_END_DATE", "Дата окончания права"}, {"dstRight", "BEGIN_DATE", "Дата начала действия"},
        {"dstRight", "END_DATE", "Дата окончания действия"},
        {"dstObject", "CAD_NUM", "Кадастровый номер"}, {"dstObject", "NAME", "Наименование объекта"},
        {"dstObject", "BEGIN_DATE", "Дата начала"}, {"dstObject", "END_DATE", "Дата окончания"},
    };
    for (const Label& l : cardLabels) dataSet(latin(l.dataSet))->fieldInfo(latin(l.field)).label = QString::fromUtf8(l.label);
    struct Hidden { const char* dataSet; std::initializer_list<const char*> fields; };
    const Hidden hidden[] = {
        {"dstLand", {"ID", "PARENT_ID", "UNIT_TYPE_ID", "KOLKHOZ_ID", "STATUS", "LOCAL_PREFIX"}},
        {"dstPerson", {"ID", "LOCAL_PREFIX"}},
        {"dstDoc", {"ID", "LOCAL_PREFIX", "PERSON_ID"}},
        {"dstEnterprise", {"ID", "LOCAL_PREFIX", "OKOGU_ID", "OKOPF_ID", "OWNERSHIP_TYPE_ID", "PARENT_ID"}},
        {"dstEnterprise_Doc", {"ID", "DOC_TYPE_ID", "ENTERPRISE_ID", "LOCAL_PREFIX", "STATUS"}},
        {"dstRight", {"ID", "CHARGE_TYPE_ID", "LOCAL_PREFIX", "RESTRICTION_TYPE_ID", "RIGHT_TYPE_ID", "STATUS", "UNIT_TYPE_ID"}},
        {"dstObject", {"ID", "LOCAL_PREFIX", "OBJECT_TYPE_ID", "STATUS"}},
    };
    // Hidden fields stay in the select, so code can still read the keys.
    for (const Hidden& h : hidden)
        for (const char* f : h.fields) dataSet(latin(h.dataSet))->fieldInfo(latin(f)).visible = false;

    // Added after the loop that installs beforeOpen, so this list and those below take no pDate
    // and show rows regardless of the working date.
    db::DataSet& settle = add(QStringLiteral("dstSettle"),
        QStringLiteral("select s.ID, s.NAME, s.NAME_LOCAL_PREFIX_ID, n.NAME as NAME_LOCAL_PREFIX from T_SETTLE s "
                       "left join T_NAME_LOCAL_PREFIX n on n.ID = s.NAME_LOCAL_PREFIX_ID"));
    settle.fieldInfo(QStringLiteral("NAME")).label = QStringLiteral("Наименование сельского поселения");
    settle.fieldInfo(QStringLiteral("NAME_LOCAL_PREFIX")).label = QStringLiteral("Муниципальный район");
    // The district is reached through the settlement, so a farm without SETTLE_ID lacks both
    // names; coalesce then makes SETTLE_NAME an empty text instead of NULL.
    db::DataSet& kolkhoz = add(QStringLiteral("dstKolkhoz"),
        QStringLiteral("select k.ID, k.NAME, k.SETTLE_ID, "
                       "cast(trim(coalesce(s.NAME, '') || ' ' || coalesce(n.NAME, '')) as varchar(401)) as SETTLE_NAME "
                       "from T_KOLKHOZ k left join T_SETTLE s on s.ID = k.SETTLE_ID "
                       "left join T_NAME_LOCAL_PREFIX n on n.ID = s.NAME_LOCAL_PREFIX_ID"));
    kolkhoz.fieldInfo(QStringLiteral("NAME")).label = QStringLiteral("Наименование колхоза");
    kolkhoz.fieldInfo(QStringLiteral("SETTLE_NAME")).label = QStringLiteral("Наименование сельского поселения");
    // Unlike dstLand it has no filter, so plots outside the validity window and those with
    // IDENTIFY 3 are found as well.
    add(QStringLiteral("dstLand_Find_CadNUM"), QStringLiteral("select * from T_LAND"));
    db::DataSet& districts = add(QStringLiteral("dstName_Local_Prefix"),
                                 QStringLiteral("select ID, NAME, LOCAL_PREFIX from T_NAME_LOCAL_PREFIX order by ID"));
    districts.fieldInfo(QStringLiteral("NAME")).label = QStringLiteral("Наименование района");
    districts.fieldInfo(QStringLiteral("LOCAL_PREFIX")).label = QStringLiteral("Локальный префикс");
    for (const char* key : {"ID", "SETTLE_ID"}) kolkhoz.fieldInfo(latin(key)).visible = false;
    for (const char* key : {"ID", "NAME_LOCAL_PREFIX_ID"}) settle.fieldInfo(latin(key)).visible = false;
    districts.fieldInfo(QStringLiteral("ID")).visible = false;
}

} // namespace land::core
