/*
 * Runs the extended search dialog: from the caller's data set it picks one of eight search modes,
 * offers that mode's fields as text rows, turns the filled ones into extra SQL conditions and
 * lists the hits in a grid. A table of mode specifications drives everything, from the statement
 * and its fixed parameters to the rows, the grid columns and the district prefill. Control runs
 * from ShowFormFind to showFor, which resets the shared form, then to search, which builds and
 * opens dstFind_, and to goToFound, which hands the chosen ID to the caller's callback. The source
 * behind the grid is detached before dstFind_ is closed or replaced, and the form is reused for
 * every call, so showFor must clear whatever the last search left.
 */
#include "Uni_Find2.h"

#include "forms/ListSortSearch.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace land::subjects {
namespace {

// Room for the rows and the hits at once.
const QSize kFormSize(560, 652);
// The captions of bFind and bGo are replaced by a progress text while they work, so the resting
// texts are kept here to be put back afterwards.
const QString kFind = QStringLiteral("Поиск");
const QString kGo = QStringLiteral("Перейти в режим");
// Shown when the statement could not be built or opened; a search that ran and found nothing has
// its own message.
const QString kSearchEnded = QStringLiteral("Поиск завершён");
const QString kDistrict = QStringLiteral("Муниципальный район");

using K = FindRowKind;

// The clause ends every mode's select, because the row conditions are appended later as plain "
// and (...)" text. Nothing such as an order by may follow it. A row whose IDENTIFY is null is
// dropped too, since null <> 3 is not true in SQL.
QString where(const QString& alias, const QString& extra)
{
    return QStringLiteral(" where ") + core::ValidityWindow(alias) + extra + QStringLiteral(" and (%1.IDENTIFY <> 3)").arg(alias);
}

// For modes limited to the districts the user may see. The record parameter is a switch: bound to
// 0 the first half holds for every row, bound to an ID only that record is left. A mode that uses
// this clause must set its districtVisibility flag, so that search binds pLocal_Prefix and
// pRegion.
QString districtWhere(const QString& alias, const QString& recordParam)
{
    return where(alias, QStringLiteral(" and ((:%2 = 0) or (%1.ID = :%2)) and ").arg(alias, recordParam)
                            + core::DistrictVisibility(alias));
}

// Same switch for the record, and a second one for the district: pLocal_Prefix bound to 0 lets
// every district through. Modes using it supply pLocal_Prefix among their fixed parameters and
// leave districtVisibility false, otherwise search would overwrite the 0 with the user's own
// district.
QString allDistrictsWhere(const QString& alias, const QString& recordParam)
{
    return where(alias, QStringLiteral(" and ((:%2 = 0) or (%1.ID = :%2)) and ((:pLocal_Prefix = 0) or (%1.LOCAL_PREFIX = :pLocal_Prefix))")
                            .arg(alias, recordParam));
}

// Each part is wrapped in coalesce because concatenating a null would make the whole name null.
// The blanks stay even when a part is missing, so a surname alone comes out followed by two
// blanks.
QString fullName(const QString& alias)
{
    return QStringLiteral("coalesce(%1.FAMILY, '') || ' ' || coalesce(%1.NAME, '') || ' ' || coalesce(%1.LAST_NAME, '')").arg(alias);
}

// Each entry gives, in order: the mode, its select with the where clause, the fixed parameters,
// the districtVisibility flag, the input rows, the number of the district row, the grid columns
// and their width. The entries must stand in the numeric order of TFindMode, starting at 1,
// because findModeSpec looks them up by position. Every select has to return ID, which goToFound
// reads, and every field named in a grid column.
std::vector<FindModeSpec> buildModes()
{
    const QString begin = QStringLiteral("Дата начала");
    const QString end = QStringLiteral("Дата окончания");
    std::vector<FindModeSpec> m;

    // Persons of all districts, as both fixed parameters are 0. The 6 after the rows is the
    // district row counted from 1, which fillDistrict fills with the name of the user's district.
    // The left join keeps persons whose district has no name, but a filled district row drops
    // them, since a null name matches no pattern.
    m.push_back({TFindMode::fmPerson,
                 QStringLiteral("select per.FAMILY, per.NAME, per.LAST_NAME, per.BIRTHDAY, per.BIRTHPLACE, per.BEGIN_DATE, "
                                "per.END_DATE, per.STATUS, per.ID, per.LOCAL_PREFIX, per.IDENTIFY, lp.NAME as MUNR "
                                "from T_PERSON per left join T_NAME_LOCAL_PREFIX lp on lp.LOCAL_PREFIX = per.LOCAL_PREFIX")
                     + allDistrictsWhere(QStringLiteral("per"), QStringLiteral("pPerson_ID")),
                 {{QStringLiteral("pPerson_ID"), 0}, {QStringLiteral("pLocal_Prefix"), 0}},
                 false,
                 {{"Фамилия", "per.FAMILY", K::Text},
                  {"Имя", "per.NAME", K::Text},
                  {"Отчество", "per.LAST_NAME", K::Text},
                  {"Дата рождения", "per.BIRTHDAY", K::Date},
                  {"Место рождения", "per.BIRTHPLACE", K::Text},
                  {kDistrict, "lp.NAME", K::Text, 0, QStringLiteral("lpLocal_Prefix")},
                  {begin, "per.BEGIN_DATE", K::Date},
                  {end, "per.END_DATE", K::Date}},
                 6,
                 {{"Фамилия", "FAMILY"}, {"Имя", "NAME"}, {"Отчество", "LAST_NAME"}, {"Дата рождения", "BIRTHDAY"},
                  {"Место рождения", "BIRTHPLACE"}, {"Муниц.район", "MUNR"}, {begin, "BEGIN_DATE"}, {end, "END_DATE"}},
                 120});

    // T_ENTERPRISE is joined a second time as e1 to show and search the parent's name. All lookups
    // are left joins, so an entity without a parent or a classifier entry is still found. INN and
    // OGRN are compared as typed, without upper on either side.
    m.push_back({TFindMode::fmEnterprise,
                 QStringLiteral("select e.FULL_NAME, e.SHORT_NAME, e.INN, e.OGRN, gu.FULL_NAME as OKOGU, pf.FULL_NAME as OKOPF, "
                                "rt.NAME as OWNERSHIP_TYPE, e1.FULL_NAME as PARENT_ENTERPRISE, e.BEGIN_DATE, e.END_DATE, e.STATUS, "
                                "e.ID, e.LOCAL_PREFIX, e.OKOGU_ID, e.OKOPF_ID, e.OWNERSHIP_TYPE_ID, e.PARENT_ID, e.IDENTIFY, "
                                "lp.NAME as MUNR from T_ENTERPRISE e "
                                "left join T_OKOGU gu on gu.ID = e.OKOGU_ID "
                                "left join T_OKOPF pf on pf.ID = e.OKOPF_ID "
                                "left join T_RIGHT_TYPE rt on rt.ID = e.OWNERSHIP_TYPE_ID "
                                "left join T_ENTERPRISE e1 on e1.ID = e.PARENT_ID "
                                "left join T_NAME_LOCAL_PREFIX lp on lp.LOCAL_PREFIX = e.LOCAL_PREFIX")
                     + allDistrictsWhere(QStringLiteral("e"), QStringLiteral("pEnterprise_ID")),
                 {{QStringLiteral("pEnterprise_ID"), 0}, {QStringLiteral("pLocal_Prefix"), 0}},
                 false,
                 {{"Полное наименование", "e.FULL_NAME", K::Text},
                  {"Краткое наименование", "e.SHORT_NAME", K::Text},
                  {"ИНН", "e.INN", K::TextAsTyped},
                  {kDistrict, "lp.NAME", K::Text, 0, QStringLiteral("lpLocal_Prefix")},
                  {"ОГРН", "e.OGRN", K::TextAsTyped},
                  {"ОКОГУ", "gu.FULL_NAME", K::Text, 0, QStringLiteral("OKOGU")},
                  {"ОПФ", "pf.FULL_NAME", K::Text, 0, QStringLiteral("OKOPF")},
                  {"Форма собственности", "rt.NAME", K::Text, 0, QStringLiteral("OWNERSHIP_TYPE")},
                  {"Вышестоящее юр.лицо", "e1.FULL_NAME", K::Text, 0, QStringLiteral("PARENT_ENTERPRISE")},
                  {begin, "e.BEGIN_DATE", K::Date},
                  {end, "e.END_DATE", K::Date}},
                 4,
                 {{"Полное наименование", "FULL_NAME"}, {"Краткое наименование", "SHORT_NAME"}, {"ИНН", "INN"},
                  {"Муниц.район", "MUNR"}, {"ОГРН", "OGRN"}, {"ОКОГУ", "OKOGU"}, {"ОПФ", "OKOPF"},
                  {"Форма собственности", "OWNERSHIP_TYPE"}, {"Вышестоящее юр.лицо", "PARENT_ENTERPRISE"},
                  {begin, "BEGIN_DATE"}, {end, "END_DATE"}},
                 120});

    // Unlike the two modes before it, this one is held to the visible districts, so it has no
    // district row (0) and sets the flag that makes search bind the user's district and the
    // region.
    m.push_back({TFindMode::fmObject,
                 QStringLiteral("select o.CAD_NUM, o.NAME, o.NOTES, ot.NAME as OBJECT_TYPE, o.BEGIN_DATE, o.END_DATE, o.STATUS, "
                                "o.ID, o.LOCAL_PREFIX, o.OBJECT_TYPE_ID, o.IDENTIFY "
                                "from T_OBJECT o left join T_OBJECT_TYPE ot on ot.ID = o.OBJECT_TYPE_ID")
                     + districtWhere(QStringLiteral("o"), QStringLiteral("pObject_ID")),
                 {{QStringLiteral("pObject_ID"), 0}},
                 true,
                 {{"Кадастровый номер", "o.CAD_NUM", K::TextAsTyped},
                  {"Наименование объекта", "o.NAME", K::Text},
                  {"Описание", "o.NOTES", K::Text},
                  {"Вид объекта", "ot.NAME", K::Text, 0, QStringLiteral("OBJECT_TYPE")},
                  {begin, "o.BEGIN_DATE", K::Date},
                  {end, "o.END_DATE", K::Date}},
                 0,
                 {{"Кадастр.номер", "CAD_NUM"}, {"Наименов-е объекта", "NAME"}, {"Описание", "NOTES"},
                  {"Вид объекта", "OBJECT_TYPE"}, {begin, "BEGIN_DATE"}, {end, "END_DATE"}},
                 120});

    // The owner's name is an expression, not a column. It is repeated in the search row because a
    // where clause cannot refer to the PERSON alias of the select list, and the caller's field has
    // to be named outright because findRowLabel cannot derive it from an expression. The arg call
    // fills only the select text, before the where clause is added.
    m.push_back({TFindMode::fmDoc,
                 QStringLiteral("select pd.DOC_TYPE, pd.NUM, cast(%1 as varchar(300)) as PERSON, pd.DOC_DATE, pd.SERIA, pd.WHOM, "
                                "pd.BEGIN_DATE, pd.END_DATE, pd.STATUS, pd.ID, pd.PERSON_ID, pd.LOCAL_PREFIX, pd.IDENTIFY "
                                "from T_PERSON_DOC pd left join T_PERSON p on p.ID = pd.PERSON_ID")
                         .arg(fullName(QStringLiteral("p")))
                     + districtWhere(QStringLiteral("pd"), QStringLiteral("pDoc_ID")),
                 {{QStringLiteral("pDoc_ID"), 0}},
                 true,
                 {{"Тип документа", "pd.DOC_TYPE", K::Text},
                  {"Номер документа", "pd.NUM", K::Text},
                  {"Владелец документа", QStringLiteral("upper(%1)").arg(fullName(QStringLiteral("p"))), K::Text, 0,
                   QStringLiteral("PERSON")},
                  {"Дата документа", "pd.DOC_DATE", K::Date},
                  {"Серия", "pd.SERIA", K::Text},
                  {"Кем выдан", "pd.WHOM", K::Text},
                  {begin, "pd.BEGIN_DATE", K::Date},
                  {end, "pd.END_DATE", K::Date}},
                 0,
                 {{"Тип док-та", "DOC_TYPE"}, {"Номер док-та", "NUM"}, {"Серия", "SERIA"}, {"Дата", "DOC_DATE"},
                  {"Владелец док-та", "PERSON"}, {"Кем выдан", "WHOM"}, {begin, "BEGIN_DATE"}, {end, "END_DATE"}},
                 120});

    // Documents of legal entities. The type and the entity are searched by their names in the
    // joined tables, so those rows name the caller's field explicitly: dt.NAME alone would lead
    // findRowLabel to a field called NAME.
    m.push_back({TFindMode::fmDocResolution,
                 QStringLiteral("select d.NUM, d.SERIA, d.DOC_DATE, dt.NAME as DOC_TYPE, e.FULL_NAME as ENTERPRISE, d.WHOM, d.NOTES, "
                                "d.BEGIN_DATE, d.END_DATE, d.STATUS, d.ID, d.DOC_TYPE_ID, d.ENTERPRISE_ID, d.LOCAL_PREFIX, d.IDENTIFY "
                                "from T_ENTERPRISE_DOC d left join T_ENTERPRISE e on e.ID = d.ENTERPRISE_ID "
                                "left join T_DOC_TYPE dt on dt.ID = d.DOC_TYPE_ID")
                     + districtWhere(QStringLiteral("d"), QStringLiteral("pDoc_Resolution_ID")),
                 {{QStringLiteral("pDoc_Resolution_ID"), 0}},
                 true,
                 {{"Номер документа", "d.NUM", K::Text},
                  {"Серия", "d.SERIA", K::Text},
                  {"Дата документа", "d.DOC_DATE", K::Date},
                  {"Тип документа", "dt.NAME", K::Text, 0, QStringLiteral("DOC_TYPE")},
                  {"Юридическое лицо", "e.FULL_NAME", K::Text, 0, QStringLiteral("ENTERPRISE")},
                  {"Кем выдан", "d.WHOM", K::Text},
                  {"Описание", "d.NOTES", K::Text},
                  {begin, "d.BEGIN_DATE", K::Date},
                  {end, "d.END_DATE", K::Date}},
                 0,
                 {{"Тип док-та", "DOC_TYPE"}, {"Номер док-та", "NUM"}, {"Серия", "SERIA"}, {"Дата", "DOC_DATE"},
                  {"Владелец док-та", "ENTERPRISE"}, {"Кем выдан", "WHOM"}, {"Описание", "NOTES"}, {begin, "BEGIN_DATE"},
                  {end, "END_DATE"}},
                 120});

    // PERIOD is the one row of kind Period: it takes a whole number and is compared for equality,
    // while the unit is a separate text row. The record's own dates and the dates of the right are
    // separate columns, searched independently.
    m.push_back({TFindMode::fmRight,
                 QStringLiteral("select rty.NAME as RIGHT_TYPE, ct.NAME as CHARGE_TYPE, r.PERIOD, ut.SHORT_NAME as UNIT_TYPE, "
                                "r.BEGIN_DATE, r.END_DATE, r.RIGHT_BEGIN_DATE, r.RIGHT_END_DATE, r.NOTES, r.STATUS, r.ID, "
                                "r.CHARGE_TYPE_ID, r.LOCAL_PREFIX, r.RESTRICTION_TYPE_ID, r.RIGHT_TYPE_ID, r.UNIT_TYPE_ID, r.IDENTIFY "
                                "from T_RIGHT r left join T_CHARGE_TYPE ct on ct.ID = r.CHARGE_TYPE_ID "
                                "left join T_RIGHT_TYPE rty on rty.ID = r.RIGHT_TYPE_ID "
                                "left join T_UNIT_TYPE ut on ut.ID = r.UNIT_TYPE_ID")
                     + districtWhere(QStringLiteral("r"), QStringLiteral("pRight_ID")),
                 {{QStringLiteral("pRight_ID"), 0}},
                 true,
                 {{"Тип права", "rty.NAME", K::Text, 0, QStringLiteral("RIGHT_TYPE")},
                  {"Тип обременения", "ct.NAME", K::Text, 0, QStringLiteral("CHARGE_TYPE")},
                  {"Срок действия", "r.PERIOD", K::Period},
                  {"Единица измерения", "ut.SHORT_NAME", K::Text, 0, QStringLiteral("UNIT_TYPE")},
                  {begin, "r.BEGIN_DATE", K::Date},
                  {end, "r.END_DATE", K::Date},
                  {"Дата начала права", "r.RIGHT_BEGIN_DATE", K::Date},
                  {"Дата окончания права", "r.RIGHT_END_DATE", K::Date},
                  {"Примечание", "r.NOTES", K::Text}},
                 0,
                 {{"Тип права", "RIGHT_TYPE"}, {"Тип обременения", "CHARGE_TYPE"}, {"Срок действия", "PERIOD"},
                  {"Ед.изм", "UNIT_TYPE"}, {"Дата начала права", "RIGHT_BEGIN_DATE"},
                  {"Дата окончания права", "RIGHT_END_DATE"}, {"Примечание", "NOTES"}, {begin, "BEGIN_DATE"},
                  {end, "END_DATE"}},
                 200});

    // The district name is aliased here: the person's own NAME column comes first.
    m.push_back({TFindMode::fmPersonGuide,
                 QStringLiteral("select per.ID, per.BIRTHDAY, per.BIRTHPLACE, per.FAMILY, per.NAME, per.LAST_NAME, per.BEGIN_DATE, "
                                "per.END_DATE, cast(%1 as varchar(602)) as FULL_NAME, per.LOCAL_PREFIX, nlp.NAME as MUNR "
                                "from T_PERSON per left join T_NAME_LOCAL_PREFIX nlp on nlp.LOCAL_PREFIX = per.LOCAL_PREFIX")
                         .arg(fullName(QStringLiteral("per")))
                     + where(QStringLiteral("per"), {}),
                 {},
                 false,
                 {{"ФИО", {}, K::FullName},
                  {"Дата рождения", "per.BIRTHDAY", K::Date, 4},
                  {"Место рождения", "per.BIRTHPLACE", K::Text, 5},
                  {kDistrict, "nlp.NAME", K::Text, 6, QStringLiteral("lpLocal_Prefix")}},
                 4,
                 {{"ФИО", "FULL_NAME"}, {"Дата рождения", "BIRTHDAY"}, {"Место рождения", "BIRTHPLACE"}, {"Мун. район", "MUNR"}},
                 200});

    // The district name needs no alias here, as the statement returns no other NAME column, and
    // the grid column reads it as NAME. With neither a record nor a district parameter, the fixed
    // list is empty and only the common where clause limits the rows.
    m.push_back({TFindMode::fmEnterpriseGuide,
                 QStringLiteral("select e.ID, e.FULL_NAME, e.INN, e.LOCAL_PREFIX, e.OGRN, e.OKOGU_ID, e.OKOPF_ID, "
                                "e.OWNERSHIP_TYPE_ID, e.PARENT_ID, e.SHORT_NAME, e.BEGIN_DATE, e.END_DATE, nlp.NAME "
                                "from T_ENTERPRISE e left join T_NAME_LOCAL_PREFIX nlp on nlp.LOCAL_PREFIX = e.LOCAL_PREFIX")
                     + where(QStringLiteral("e"), {}),
                 {},
                 false,
                 {{"Полное наименование", "e.FULL_NAME", K::Text},
                  {"Краткое наименование", "e.SHORT_NAME", K::Text},
                  {"ИНН", "e.INN", K::TextAsTyped},
                  {kDistrict, "nlp.NAME", K::Text, 0, QStringLiteral("lpLocal_Prefix")}},
                 4,
                 {{"Полное наименование", "FULL_NAME"}, {"Краткое наименование", "SHORT_NAME"}, {"ИНН", "INN"},
                  {"Мун. район", "NAME"}},
                 200});
    return m;
}

// Makes a "contains" pattern: "Ива" becomes "%Ива%". The typed text is escaped first, and the
// escape character has to be the backslash that addText declares in the statement.
QString anywhere(const QString& text)
{
    return QLatin1Char('%') + forms::ListSortSearch::escapeLike(text) + QLatin1Char('%');
}

// Only the column and the parameter name go into the SQL text; the typed value is always bound.
// For column e.INN, number 3 and text "77" this adds "and (e.INN like :ppp3 escape '\')" with ppp3
// = "%77%". Unless asTyped is set, both sides pass through upper, so case does not matter. The
// number must be unique among the text rows of one statement, or two conditions would share a
// value.
void addText(FindStatement& st, const QString& column, bool asTyped, int n, const QString& text)
{
    const QString p = QStringLiteral("ppp%1").arg(n);
    st.sql += asTyped ? QStringLiteral(" and (%1 like :%2 escape '\\')").arg(column, p)
                      : QStringLiteral(" and (upper(%1) like upper(:%2) escape '\\')").arg(column, p);
    st.params.emplace_back(p, anywhere(text));
}

// Surname before the first blank, given name up to the second, the patronymic after it.
void addFullName(FindStatement& st, const QString& text)
{
    // For "Иванов Пётр Сергеевич оглы" b1 is 6 and the rest is "Пётр Сергеевич оглы"; there b2 is
    // 4, so everything after the given name, blanks included, becomes the patronymic.
    const qsizetype b1 = text.indexOf(QLatin1Char(' '));
    const QString surname = (b1 < 0 ? text : text.left(b1)).trimmed();
    const QString rest = b1 < 0 ? QString() : text.mid(b1 + 1);
    const qsizetype b2 = rest.indexOf(QLatin1Char(' '));
    const QString given = (b2 < 0 ? rest : rest.left(b2)).trimmed();
    const QString patronymic = (b2 < 0 ? QString() : rest.mid(b2 + 1)).trimmed();

    // Each part becomes a condition of its own on the matching column rather than one on the
    // joined name, so "Ив Пё" finds a surname containing "Ив" together with a given name
    // containing "Пё".
    std::vector<std::pair<QString, QString>> parts; // column, value
    if (!surname.isEmpty() && !given.isEmpty() && !patronymic.isEmpty())
        parts = {{"per.FAMILY", surname}, {"per.NAME", given}, {"per.LAST_NAME", patronymic}};
    else if (!surname.isEmpty() && !given.isEmpty() && patronymic.isEmpty())
        parts = {{"per.FAMILY", surname}, {"per.NAME", given}};
    else if (!surname.isEmpty() && given.isEmpty() && patronymic.isEmpty())
        parts = {{"per.FAMILY", surname}};
    // The parts take ppp1 to ppp3, which is why the other rows of this mode carry explicit numbers
    // from 4 up.
    for (size_t i = 0; i < parts.size(); ++i) addText(st, parts[i].first, false, static_cast<int>(i) + 1, parts[i].second);
}

} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// may be kept. The mode's numeric value less one is the index: value 1 gives the first entry.
// There is no range check.
const FindModeSpec& findModeSpec(TFindMode mode)
{
    static const std::vector<FindModeSpec> modes = buildModes();
    return modes[static_cast<size_t>(mode) - 1];
}

// The data set's name chooses the subject, and the field count separates the full list from the
// shorter guide of the same name. A dstPerson with 11 fields gives fmPerson and with 10
// fmPersonGuide; a dstEnterprise changes over between 12 and 13. Adding or removing columns in a
// caller's statement can therefore switch its search mode. Any name not listed here falls through
// to fmRight.
TFindMode findModeFor(const db::DataSet& dataSet)
{
    const QString name = dataSet.name();
    const int fields = dataSet.fieldCount();
    if (name == QLatin1String("dstPerson")) return fields > 10 ? TFindMode::fmPerson : TFindMode::fmPersonGuide;
    if (name == QLatin1String("dstEnterprise")) return fields >= 13 ? TFindMode::fmEnterprise : TFindMode::fmEnterpriseGuide;
    if (name == QLatin1String("dstObject")) return TFindMode::fmObject;
    if (name == QLatin1String("dstDoc")) return TFindMode::fmDoc;
    if (name == QLatin1String("dstDoc_Resolution")) return TFindMode::fmDocResolution;
    return TFindMode::fmRight;
}

// Appends one condition for each filled row and collects its parameters; the fixed ones are left
// to search. A date or period that cannot be read ends the build with no statement and, if error
// is given, a message for the user, so a condition is never dropped silently for a typing mistake.
std::optional<FindStatement> buildFindStatement(TFindMode mode, const QStringList& texts, QString* error)
{
    const FindModeSpec& spec = findModeSpec(mode);
    FindStatement st{spec.select, {}};
    for (size_t i = 0; i < spec.rows.size(); ++i) {
        // Rows and texts are matched by position. An index past the end of the list yields an
        // empty text, which counts as a row left blank.
        const QString text = texts.value(static_cast<qsizetype>(i)).trimmed();
        if (text.isEmpty()) continue;
        const FindRowSpec& row = spec.rows[i];
        // Normally the row's position counted from 1. In fmPersonGuide the birthplace is the third
        // row and would get ppp3, already used for the patronymic, so its specification sets 5
        // instead.
        const int n = row.param != 0 ? row.param : static_cast<int>(i) + 1;
        switch (row.kind) {
        case FindRowKind::Text:
        case FindRowKind::TextAsTyped:
            addText(st, row.column, row.kind == FindRowKind::TextAsTyped, n, text);
            break;
        case FindRowKind::Date: {
            const QDate d = forms::ListSortSearch::readDate(text);
            if (!d.isValid()) {
                if (error) *error = QStringLiteral("Вы неправильно ввели дату");
                return std::nullopt;
            }
            // Comparing day, month and year separately ignores any time of day stored in the
            // column. For 5 March 1960 in row 4 the parameters are pp4_1 = 5, pp4_2 = 3 and pp4_3
            // = 1960; the suffixes and the shorter prefix keep them apart from the ppp names of
            // the text rows.
            st.sql += QStringLiteral(" and (extract(day from %1) = :pp%2_1) and (extract(month from %1) = :pp%2_2)"
                                     " and (extract(year from %1) = :pp%2_3)").arg(row.column).arg(n);
            st.params.emplace_back(QStringLiteral("pp%1_1").arg(n), d.day());
            st.params.emplace_back(QStringLiteral("pp%1_2").arg(n), d.month());
            st.params.emplace_back(QStringLiteral("pp%1_3").arg(n), d.year());
            break;
        }
        case FindRowKind::Period: {
            bool ok = false;
            // Only a whole number passes: "12" is bound as 12, while "1,5" or "12 мес" is refused
            // with the message below.
            const int period = text.toInt(&ok);
            if (!ok) {
                if (error) *error = QStringLiteral("Вы неправильно ввели период");
                return std::nullopt;
            }
            st.sql += QStringLiteral(" and (%1 = :ppp%2)").arg(row.column).arg(n);
            st.params.emplace_back(QStringLiteral("ppp%1").arg(n), period);
            break;
        }
        // This kind has an empty column in its specification; addFullName picks the columns and
        // parameter numbers itself, so n is not used.
        case FindRowKind::FullName:
            addFullName(st, text);
            break;
        }
    }
    return st;
}

// All kRowCount rows are created once, and showFor later labels and reveals as many as the mode
// needs. A mode with more rows than kRowCount would have no editors for the rest.
TFormFind::TFormFind(QWidget* parent) : ModalForm(parent)
{
    setObjectName(QStringLiteral("FormFind"));
    // With the customize hint only the listed decorations remain, so the title bar has no close
    // button and the dialog is left through its own buttons or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Расширенный поиск по режимам"));

    auto* layout = new QVBoxLayout(this);
    lbHeading = new QLabel(QStringLiteral("Заполните одно или несколько полей для поиска"), this);
    layout->addWidget(lbHeading);
    for (int i = 0; i < kRowCount; ++i) {
        const auto k = static_cast<size_t>(i);
        panels[k] = new QWidget(this);
        auto* row = new QHBoxLayout(panels[k]);
        row->setContentsMargins(0, 0, 0, 0);
        labels[k] = new QLabel(panels[k]);
        labels[k]->setMinimumWidth(180);
        edits[k] = new QLineEdit(panels[k]);
        labels[k]->setBuddy(edits[k]);
        row->addWidget(labels[k]);
        row->addWidget(edits[k], 1);
        layout->addWidget(panels[k]);
    }

    auto* buttons = new QHBoxLayout;
    bClear = new QPushButton(QStringLiteral("Очистить"), this);
    bClear->setToolTip(QStringLiteral("Очистить все поля"));
    bFind = new QPushButton(kFind, this);
    bGo = new QPushButton(kGo, this);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setToolTip(QStringLiteral("Возращение в режим на найденную запись"));
    for (QPushButton* b : {bClear, bFind, bGo, bCancel}) {
        // In a dialog push buttons are auto-default, so Enter in a text row would press one of
        // them; this turns that off for all four.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    resultArea = new QWidget(this);
    auto* result = new QVBoxLayout(resultArea);
    result->setContentsMargins(0, 0, 0, 0);
    // The grid is bound to this source once. Afterwards only the data set behind the source
    // changes, and null stands for "no hits attached".
    source_ = new ui::DataSource(nullptr, this);
    DBG = new ui::DbGrid(resultArea);
    DBG->setReadOnly(true);
    DBG->bind(source_);
    result->addWidget(DBG);
    layout->addWidget(resultArea, 1);

    connect(bClear, &QPushButton::clicked, this, [this] { clearRows(); });
    connect(bFind, &QPushButton::clicked, this, [this] { ui::guarded([this] { search(); }); });
    connect(bGo, &QPushButton::clicked, this, [this] { ui::guarded([this] { goToFound(); }); });
    connect(bCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(DBG, &QAbstractItemView::doubleClicked, this, [this] { ui::guarded([this] { goToFound(); }); });

    // Ctrl+F searches from any row; Esc anywhere is the dialog's own reject.
    keyPreview = [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_F && (e->modifiers() & Qt::ControlModifier)) {
            // The shortcut is taken only while a text row has the focus; elsewhere, for example in
            // the grid, the handler returns false.
            for (QLineEdit* ed : edits) {
                if (ed->hasFocus()) {
                    ui::guarded([this] { search(); });
                    return true;
                }
            }
        }
        return false;
    };

    // The hits and "Перейти" keep their place while hidden, so the form keeps one size from
    // the first search to the last.
    for (QWidget* w : std::initializer_list<QWidget*>{resultArea, bGo}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    hideHits();
    resize(kFormSize);
}

TFormFind::~TFormFind() = default;

// Returns the texts of all kRowCount rows in order, hidden ones included. Those are empty because
// showFor clears every editor, so the index still agrees with the mode's rows.
QStringList TFormFind::texts() const
{
    QStringList t;
    for (QLineEdit* e : edits) t << e->text();
    return t;
}

// Changes visibility only; the data set and the source are left to the caller.
void TFormFind::hideHits()
{
    resultArea->hide();
    bGo->hide();
}

// Columns are rebuilt from the current mode after every successful search, as the same grid serves
// statements with different fields.
void TFormFind::showHits()
{
    const FindModeSpec& spec = findModeSpec(mode_);
    std::vector<ui::GridColumn> columns;
    for (const FindColumnSpec& c : spec.columns) {
        ui::GridColumn g;
        g.field = c.field;
        g.title = c.caption;
        g.width = spec.columnWidth;
        columns.push_back(g);
    }
    DBG->setColumns(std::move(columns));
    resultArea->show();
    bGo->show();
}

// Lets a search row carry the heading the user knows from the caller's list. The field is either
// named in the row or derived from the column: "per.FAMILY" gives FAMILY, while an expression or
// an empty column gives nothing. If the caller lacks the field, hides it or has no label for it,
// the row's own label is used.
QString findRowLabel(const FindRowSpec& row, db::DataSet& caller)
{
    QString field = row.callerField;
    if (field.isEmpty()) {
        // A plain column of the statement: the caller's field of the same name.
        static const QRegularExpression plain(QStringLiteral("^\\w+\\.(\\w+)$"));
        const QRegularExpressionMatch m = plain.match(row.column);
        if (m.hasMatch()) field = m.captured(1).toUpper();
    }
    if (field.isEmpty() || !caller.findField(field)) return row.label;
    const db::FieldInfo& info = caller.fieldInfo(field);
    return info.visible && !info.label.isEmpty() ? info.label : row.label;
}

// Prepares the shared form for one caller and shows it modally. The caller's data set is held by
// pointer, not owned.
void TFormFind::showFor(db::DataSet& DataSet, const QString& CaptionSuffix, FoundCallback found)
{
    caller_ = &DataSet;
    found_ = std::move(found);
    mode_ = findModeFor(DataSet);
    const FindModeSpec& spec = findModeSpec(mode_);
    rowsShown_ = static_cast<int>(spec.rows.size());

    // Detached first, because the source refers to the data set that the next line destroys.
    source_->setDataSet(nullptr);
    dstFind_.reset();
    hideHits();
    for (int i = 0; i < kRowCount; ++i) {
        const auto k = static_cast<size_t>(i);
        edits[k]->clear();
        labels[k]->clear();
        panels[k]->setVisible(i < rowsShown_);
        // The check is needed for more than looks: spec.rows has no entry for the rows beyond
        // rowsShown_.
        if (i < rowsShown_) labels[k]->setText(findRowLabel(spec.rows[k], DataSet));
    }
    bFind->setText(kFind);
    bGo->setText(kGo);
    setWindowTitle(QStringLiteral("Расширенный поиск по режимам") + CaptionSuffix);
    resize(kFormSize);
    // Has to come after mode_ is set and the editors are cleared, otherwise the prefilled name
    // would be put in the wrong row or wiped.
    fillDistrict();
    if (rowsShown_ > 0) edits[0]->setFocus();
    showModalOnce();
}

// Starts the search in the user's own district by typing its name into the district row. In these
// modes the statement itself covers all districts, so the user widens the search by emptying that
// row. The prefilled name also counts as a filled field in search.
void TFormFind::fillDistrict()
{
    const int row = findModeSpec(mode_).districtRow;
    if (row == 0) return;
    db::Query qLocal_name(core::session().transaction(),
                          QStringLiteral("select NAME from T_NAME_LOCAL_PREFIX where LOCAL_PREFIX = :p1"));
    qLocal_name.setParam(QStringLiteral("p1"), core::session().state.UserLocalPrefix);
    qLocal_name.execute();
    // districtRow counts from 1 and the editors from 0, so 6 means edits[5]. If the district has
    // no name record, the row stays empty.
    if (!qLocal_name.eof()) edits[static_cast<size_t>(row - 1)]->setText(qLocal_name.value(0).toString());
}

// Empties the prefilled district as well, so the next search covers every district in modes that
// have such a row. Hits already listed stay as they are.
void TFormFind::clearRows()
{
    for (QLineEdit* e : edits) e->clear();
}

// Works in stages: check the input, build the statement, replace the data set, bind, open, then
// show the result. Each failure ends with a message and leaves the dialog open for another try.
void TFormFind::search()
{
    const QStringList typed = texts();
    bool any = false;
    for (const QString& t : typed) any = any || !t.isEmpty();
    if (!any) {
        ui::ShowInfo(QStringLiteral("Заполните хотя бы одно поле!"));
        return;
    }

    // Built before the earlier hits are dropped, so a badly typed date or period leaves them shown.
    QString error;
    std::optional<FindStatement> st;
    try {
        st = buildFindStatement(mode_, typed, &error);
    } catch (const std::exception&) {
        bGo->hide();
        ui::ShowInfo(kSearchEnded);
        return;
    }
    if (!st) {
        ui::ShowInfo(error);
        return;
    }

    bGo->hide();
    // The source must let go of the earlier hits before the assignment below destroys their data
    // set.
    source_->setDataSet(nullptr);
    dstFind_ = std::make_unique<db::DataSet>(core::session().transaction(), QStringLiteral("dstFind"));
    dstFind_->setSelectSql(st->sql);
    const FindModeSpec& spec = findModeSpec(mode_);
    // Bound for every mode, as the common where clause is part of all the statements.
    dstFind_->setParam(QStringLiteral("pDate"), core::session().work.WorkingDate);
    // These are the zeros that switch off the record and district limits.
    for (const auto& [name, value] : spec.fixedParams) dstFind_->setParam(name, value);
    // Only statements built with districtWhere take the user's district and the region. In
    // fmPerson and fmEnterprise pLocal_Prefix is already bound to 0 and must keep that value.
    if (spec.districtVisibility) {
        dstFind_->setParam(QStringLiteral("pLocal_Prefix"), core::session().state.UserLocalPrefix);
        dstFind_->setParam(QStringLiteral("pRegion"), core::session().installation.regionLocalPrefix);
    }
    for (const auto& [name, value] : st->params) dstFind_->setParam(name, value);

    bFind->setText(QStringLiteral("Подождите...идет поиск!"));
    bool opened = false;
    {
        ui::BusyScope busy(this);
        try {
            dstFind_->open();
            opened = true;
        } catch (const std::exception&) {
            opened = false;
        }
    }
    bFind->setText(kFind);
    if (!opened) {
        // The source is already detached at this point, so the failed data set can be dropped.
        dstFind_.reset();
        hideHits();
        ui::ShowInfo(kSearchEnded);
        return;
    }
    source_->setDataSet(dstFind_.get());
    // The empty data set stays attached and open; goToFound checks for that and does nothing.
    if (dstFind_->isEmpty()) {
        hideHits();
        ui::ShowInfo(QStringLiteral("Информации с такими параметрами не найдено"));
        return;
    }
    showHits();
}

// Serves both the button and a double click in the grid. A click before a search, after a failed
// one or on an empty result is ignored, as is a row whose ID is null or 0.
void TFormFind::goToFound()
{
    if (!dstFind_ || !dstFind_->active() || dstFind_->isEmpty()) return;
    const QVariant v = dstFind_->field(QStringLiteral("ID")).value();
    const double id = v.isNull() ? 0 : v.toDouble();
    if (id == 0) return;

    bGo->setText(QStringLiteral("Переходим! Подождите!"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The ID has been read by now, so the hits can be released before the callback runs.
    source_->setDataSet(nullptr);
    dstFind_->close();
    // A local copy keeps the callback alive for the whole call, even if found_ is replaced while
    // it runs.
    const FoundCallback found = found_;
    try {
        if (found) found(id);
        else QApplication::restoreOverrideCursor();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        bGo->setText(kGo);
        // Rethrown with the dialog still open, as accept is not reached. The hits are closed by
        // then, so another jump needs a new search.
        throw;
    }
    bGo->setText(kGo);
    accept();
}

// Accept and reject both end here, so the hits are released however the dialog closes. The source
// is detached before the data set closes; the object itself remains until the next search or
// showFor.
void TFormFind::done(int result)
{
    source_->setDataSet(nullptr);
    if (dstFind_) dstFind_->close();
    ModalForm::done(result);
}

// One form for the whole program, created on first use and never deleted, so no widget is
// destroyed after the application object has gone. The first call needs an existing QApplication.
TFormFind& FormFind()
{
    static TFormFind* form = new TFormFind;
    return *form;
}

// The entry for the lists: the found callback receives the ID of the chosen hit, and is not called
// when the dialog is cancelled.
void ShowFormFind(db::DataSet& DataSet, const QString& CaptionSuffix, TFormFind::FoundCallback found)
{
    FormFind().showFor(DataSet, CaptionSuffix, std::move(found));
}

} // namespace land::subjects
