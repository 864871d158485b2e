/*
 * Shows the history rows of one record in a read-only grid. A static catalogue gives, for each
 * table, the history procedure, the rights needed, the select and the columns. The one shared form
 * holds a dataset for each entry in the same order, which is how dataSet finds the right one, so
 * the catalogue must not change while the form exists. ShowHistory picks the entry, points the
 * grid at its dataset, checks the rights, takes out of the statement what the role may not read,
 * sets the parameters, runs the form modally and closes the datasets at the end.
 */
#include "Uni_History.h"

#include "SqlFragments.h"

#include "Access.h"
#include "Session.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"

#include <QColor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace land::core {

namespace {

// select <h.* and the display columns> from <procedure>(<inputs>) h <joins> [where <district>];
// a plot's history also takes the plot (:pID) and reads its rows once each.
struct SelectParts {
    // Select list and join clauses without a leading comma or the word "select"; either may be
    // empty.
    QString columns, joins;
};

// The columns and joins with the optional texts' after them.
SelectParts withOptional(const char* columns, const char* joins, const std::vector<OptionalText>& optional)
{
    SelectParts parts{QString::fromUtf8(columns), QString::fromUtf8(joins)};
    for (const OptionalText& o : optional) {
        // The comma is left out when nothing precedes it, as for T_RIGHT_REGISTRATION_TYPE, whose
        // only extra column is optional.
        parts.columns += (parts.columns.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromUtf8(o.column);
        // Exactly one blank goes before each optional join. historySelectFor later searches for
        // that blank and the same text to cut the join out, so the two must change together.
        parts.joins += QLatin1Char(' ') + QString::fromUtf8(o.join);
    }
    return parts;
}

// T_PERSON, with no joins and no district rule, gives "select h.* from
// pr_REC_PERSON_HISTORY(:pINTERNAL_ID) h". With plot set it becomes "select distinct h.*" and the
// procedure takes ":pINTERNAL_ID, :pID". The alias h is fixed: the joins, the address subselect
// and the district rule all refer to it.
QString historySelect(const char* procedure, const SelectParts& parts, bool district, bool plot = false)
{
    QString sql = QStringLiteral("select %1h.*%2 from %3(:pINTERNAL_ID%4) h %5")
                      .arg(plot ? QStringLiteral("distinct ") : QString(),
                           parts.columns.isEmpty() ? QString() : QStringLiteral(", ") + parts.columns,
                           QString::fromUtf8(procedure), plot ? QStringLiteral(", :pID") : QString(), parts.joins);
    // The where clause comes last, so a caller may still append an order by, as the T_LAND entry
    // does.
    if (district) sql += QStringLiteral(" where ") + DistrictVisibility(QStringLiteral("h"));
    return sql.trimmed();
}

// The unit of a right's period or a plot's price: beyond the rights the viewer checks there.
const OptionalText kUnitText{"T_UNIT_TYPE", "u.SHORT_NAME as UNIT_TYPE", "left join T_UNIT_TYPE u on u.ID = h.UNIT_TYPE_ID",
                             "UNIT_TYPE"};

// A subselect used as a value: it gives NULL when the procedure returns no row, and the history
// row itself is kept.
constexpr const char* kAddress = "(select a.ADDRESS_STRING from PR_ADDRESS_STRING(h.ADDRESS_PLAN_ID) a) as ADDRESS";

// The position of an entry is also the index of its dataset in the form. The rights name what the
// select reads and must grow with it: ShowHistory refuses the whole history if one is missing.
// Tables the viewer can do without go into the optional texts instead.
std::vector<HistoryDef> makeCatalogue()
{
    std::vector<HistoryDef> c;
    // Shorthand for the entries other than T_LAND, which alone sets the two flags left false here,
    // for grey rows and the plot parameter. The select can use optional before it is moved away,
    // because a braced list is evaluated from left to right.
    const auto add = [&c](const char* table, const char* procedure, std::vector<HistoryRight> rights, bool district,
                          const char* columns, const char* joins, std::vector<HistoryColumn> shown,
                          std::vector<OptionalText> optional = {}) {
        c.push_back({table, procedure, std::move(rights), district,
                     historySelect(procedure, withOptional(columns, joins, optional), district),
                     std::move(shown), false, false, std::move(optional)});
    };

    // No joins: all shown columns, DOC_TYPE included, have to come from the procedure through h.*.
    add("T_PERSON_DOC", "pr_REC_PERSON_DOC_HISTORY", {{"pr_REC_PERSON_DOC_HISTORY", Execute}}, true, "", "",
        {{"NUM", "Номер"}, {"SERIA", "Серия"}, {"WHOM", "Кем выдан"}, {"DOC_TYPE", "Тип документа"},
         {"DOC_DATE", "Дата документа"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}});

    // The right on PR_ADDRESS_STRING is needed because the select calls that procedure for each
    // row. There is no district rule here, so the statement has no where clause.
    add("T_SUBJECT_ADDRESS", "pr_REC_SUBJECT_ADDRESS_HISTORY",
        {{"pr_REC_SUBJECT_ADDRESS_HISTORY", Execute}, {"T_COUNTRY", Select}, {"PR_ADDRESS_STRING", Execute}}, false,
        "(select a.ADDRESS_STRING from PR_ADDRESS_STRING(h.ADDRESS_PLAN_ID) a) as ADDRESS, c.SHORT_NAME as COUNTRY",
        "left join T_COUNTRY c on c.ID = h.COUNTRY_ID",
        {{"ADDRESS_TYPE", "Тип адреса"}, {"ADDRESS", "Строка адреса"}, {"FLAT", "Квартира"}, {"COUNTRY", "Страна"},
         {"NOTES", "Примечание"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}});

    add("T_PERSON", "pr_REC_PERSON_HISTORY", {{"pr_REC_PERSON_HISTORY", Execute}}, false, "", "",
        {{"FAMILY", "Фамилия"}, {"NAME", "Имя"}, {"LAST_NAME", "Отчество"}, {"BIRTHDAY", "Дата рождения"},
         {"BIRTHPLACE", "Место рождения"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}});

    add("T_ENTERPRISE_DOC", "pr_REC_ENTERPRISE_DOC_HISTORY",
        {{"pr_REC_ENTERPRISE_DOC_HISTORY", Execute}, {"T_DOC_TYPE", Select}}, true,
        "d.NAME as DOC_TYPE", "left join T_DOC_TYPE d on d.ID = h.DOC_TYPE_ID",
        {{"SERIA", "Серия"}, {"NUM", "Номер"}, {"DOC_DATE", "Дата документа"}, {"WHOM", "Кем выдан"},
         {"NOTES", "Описание"}, {"DOC_TYPE", "Вид документа"}, {"END_DATE", "Дата окончания действия"},
         {"BEGIN_DATE", "Дата начала действия"}});

    add("T_ENTERPRISE_CHARACTERISTIC", "pr_REC_ENTERPRISE_CHAR_HISTORY",
        {{"pr_REC_ENTERPRISE_CHAR_HISTORY", Execute}, {"T_OKONX", Select}, {"T_ACTIVITY_TYPE", Select}}, false,
        "o.NAME as OKONX, a.NAME as ACTIVITY_TYPE",
        "left join T_OKONX o on o.ID = h.OKONX_ID left join T_ACTIVITY_TYPE a on a.ID = h.ACTIVITY_TYPE_ID",
        {{"OKONX", "Отрасль народного хозяйства"}, {"ACTIVITY_TYPE", "Вид экономической деятельности"},
         {"END_DATE", "Дата окончания действия"}, {"BEGIN_DATE", "Дата начала действия"}});

    // The parent's name is optional: a role without the right on T_ENTERPRISE still sees the
    // history, with that column empty. The table is therefore missing from the rights list on
    // purpose.
    add("T_ENTERPRISE", "pr_REC_ENTERPRISE_HISTORY",
        {{"pr_REC_ENTERPRISE_HISTORY", Execute}, {"T_OKOGU", Select}, {"T_OKOPF", Select}, {"T_RIGHT_TYPE", Select}},
        false,
        "g.FULL_NAME as OKOGU, f.FULL_NAME as OKOPF, r.NAME as OWNERSHIP_TYPE",
        "left join T_OKOGU g on g.ID = h.OKOGU_ID left join T_OKOPF f on f.ID = h.OKOPF_ID "
        "left join T_RIGHT_TYPE r on r.ID = h.OWNERSHIP_TYPE_ID",
        {{"FULL_NAME", "Полное наименование"}, {"SHORT_NAME", "Краткое наименование"}, {"INN", "ИНН"},
         {"OGRN", "ОГРН"}, {"OKOGU", "ОКОГУ"}, {"OKOPF", "ОПФ"}, {"OWNERSHIP_TYPE", "Форма собственности"},
         {"PARENT_ENTERPRISE", "Вышестоящее юр. лицо"}, {"BEGIN_DATE", "Дата начала"},
         {"END_DATE", "Дата окончания"}},
        {{"T_ENTERPRISE", "p.FULL_NAME as PARENT_ENTERPRISE", "left join T_ENTERPRISE p on p.ID = h.PARENT_ID",
          "PARENT_ENTERPRISE"}});

    add("T_OBJECT", "pr_REC_OBJECT_HISTORY", {{"T_OBJECT_TYPE", Select}, {"pr_REC_OBJECT_HISTORY", Execute}}, true,
        "t.NAME as OBJECT_TYPE", "left join T_OBJECT_TYPE t on t.ID = h.OBJECT_TYPE_ID",
        {{"CAD_NUM", "Кадастровый номер"}, {"NAME", "Наименование"}, {"NOTES", "Примечание"},
         {"OBJECT_TYPE", "Вид объекта"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}});

    // Number and area are read from T_LAND as it stands now, by the LAND_ID of each history row.
    add("T_LAND_OBJECT", "pr_REC_LAND_OBJECT_HISTORY", {{"pr_REC_LAND_OBJECT_HISTORY", Execute}, {"T_LAND", Select}},
        true, "l.CAD_NUM, l.AREA", "left join T_LAND l on l.ID = h.LAND_ID",
        {{"CAD_NUM", "Кадастровый номер"}, {"AREA", "Площадь участка"}, {"BEGIN_DATE", "Дата начала"},
         {"END_DATE", "Дата окончания"}});

    add("T_RIGHT", "pr_REC_RIGHT_HISTORY",
        {{"pr_REC_RIGHT_HISTORY", Execute}, {"T_CHARGE_TYPE", Select}, {"T_RESTRICTION_TYPE", Select},
         {"T_RIGHT_TYPE", Select}},
        true,
        "rt.NAME as RIGHT_TYPE, ct.NAME as CHARGE_TYPE, rs.NAME as RESTRICTION_TYPE",
        "left join T_RIGHT_TYPE rt on rt.ID = h.RIGHT_TYPE_ID left join T_CHARGE_TYPE ct on ct.ID = h.CHARGE_TYPE_ID "
        "left join T_RESTRICTION_TYPE rs on rs.ID = h.RESTRICTION_TYPE_ID",
        {{"RIGHT_TYPE", "Вид права"}, {"CHARGE_TYPE", "Тип обременения"}, {"PERIOD", "Срок действия"},
         {"UNIT_TYPE", "Единица измерения периода"}, {"BEGIN_DATE", "Дата начала"},
         {"END_DATE", "Дата окончания действия"}, {"RIGHT_BEGIN_DATE", "Дата возникновения права"},
         {"RIGHT_END_DATE", "Дата окончания права"}, {"NOTES", "Примечание"}},
        {kUnitText});

    // Without the right on T_REGISTRATION_TYPE the select list becomes "h.*, cast(null as
    // varchar(200)) as REGISTRATION_TYPE" and the join is gone, so the dates can still be read.
    add("T_RIGHT_REGISTRATION_TYPE", "pr_REC_RIGHT_REG_TYPE_HISTORY",
        {{"pr_REC_RIGHT_REG_TYPE_HISTORY", Execute}}, true, "", "",
        {{"REGISTRATION_TYPE", "Тип регистрации"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}},
        {{"T_REGISTRATION_TYPE", "r.NAME as REGISTRATION_TYPE",
          "left join T_REGISTRATION_TYPE r on r.ID = h.REGISTRATION_TYPE_ID", "REGISTRATION_TYPE"}});

    // The procedure masks both passwords; the grid masks them as well.
    add("T_USER", "pr_REC_USER_HISTORY", {{"pr_USER_HISTORY", Execute}, {"T_POSITION", Select}}, true,
        "trim(coalesce(cast(p.CODE as varchar(20)), '') || ' ' || coalesce(p.NAME, '')) as POSITION_NAME",
        "left join T_POSITION p on p.ID = h.POSITION_ID",
        {{"LOGIN", "Логин"}, {"USER_PASSWORD", "Пароль", true}, {"FAMILY", "Фамилия"}, {"NAME", "Имя"},
         {"LAST_NAME", "Отчество"}, {"DB_USER", "Пользователь в БД"}, {"DB_PASSWORD", "Пароль в БД", true},
         {"POSITION_NAME", "Профессия/Должность"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}});

    // IS_INVESTMENT is shown as words: the list is indexed by the stored number, so 0 gives the
    // first text and 1 the second. Their order must not change.
    add("T_LAND_CHARACTERISTIC", "pr_REC_LAND_CHAR_HISTORY",
        {{"pr_REC_LAND_CHAR_HISTORY", Execute}, {"T_LAND_TYPE", Select}, {"T_LAND_CATEGORY", Select},
         {"T_LAND_GROUP", Select}},
        true,
        "g.NAME as LAND_GROUP, c.NAME as LAND_CATEGORY, t.NAME as LAND_TYPE",
        "left join T_LAND_GROUP g on g.ID = h.LAND_GROUP_ID left join T_LAND_CATEGORY c on c.ID = h.LAND_CATEGORY_ID "
        "left join T_LAND_TYPE t on t.ID = h.LAND_TYPE_ID",
        {{"LAND_GROUP", "Группа земель"}, {"LAND_CATEGORY", "Категория земель"},
         {"IS_INVESTMENT", "Инвестиционная привлекательность", false,
          {QStringLiteral("Инвестиционно непривлекательный"), QStringLiteral("Инвестиционно привлекательный")}},
         {"CAD_PRICE", "Кадастровая стоимость"}, {"UNIT_TYPE", "Единица измерения"}, {"END_DATE", "Дата окончания"},
         {"BEGIN_DATE", "Дата начала"}, {"NOTES", "Примечание"}},
        {kUnitText});

    add("T_LAND_USE", "pr_REC_LAND_USE_HISTORY",
        {{"pr_REC_LAND_USE_HISTORY", Execute}, {"T_PERMITTED_USE_TYPE", Select}}, true,
        "p.NAME as PERMITTED_USE_TYPE", "left join T_PERMITTED_USE_TYPE p on p.ID = h.PERMITTED_USE_TYPE_ID",
        {{"FACTUAL_USE", "Фактическое использование"}, {"PERMITTED_USE_TYPE", "Разрешенный вид использования"},
         {"END_DATE", "Дата окончания"}, {"BEGIN_DATE", "Дата начала"}});

    add("T_LAND_LOCATION", "pr_REC_LAND_LOCATION_HISTORY",
        {{"pr_REC_LAND_LOCATION_HISTORY", Execute}, {"PR_ADDRESS_STRING", Execute}}, true, kAddress, "",
        {{"ADDRESS", "Адрес"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"},
         {"NOTES", "Примечание"}});

    // The document's type is reached through the document, so T_ENTERPRISE_DOC has to be joined
    // before T_DOC_TYPE. If the document is not found, type, number and series are all NULL.
    add("T_ENTERPRISE_DOC_RIGHT", "pr_REC_DOC_RIGHT_HISTORY",
        {{"pr_REC_DOC_RIGHT_HISTORY", Execute}, {"T_ENTERPRISE_DOC", Select}, {"T_DOC_TYPE", Select}}, true,
        "t.NAME as DOC_TYPE, d.NUM as DOC_NUM, d.SERIA as DOC_SERIA",
        "left join T_ENTERPRISE_DOC d on d.ID = h.ENTERPRISE_DOC_ID left join T_DOC_TYPE t on t.ID = d.DOC_TYPE_ID",
        {{"DOC_TYPE", "Тип документа"}, {"DOC_NUM", "Номер документа"}, {"DOC_SERIA", "Серия"},
         {"BEGIN_DATE", "Дата начала действия"}, {"END_DATE", "Дата окончания действия"}});

    add("T_LAND_LOCATION_OKATO", "pr_REC_LAND_LOC_OKATO_HISTORY",
        {{"pr_REC_LAND_LOC_OKATO_HISTORY", Execute}, {"T_OKATO", Select}}, true,
        "o.NAME as OKATO, o.NOTES as OKATO_NOTES", "left join T_OKATO o on o.ID = h.OKATO_ID",
        {{"OKATO", "Наименование ОКАТО"}, {"OKATO_NOTES", "Описание"}, {"BEGIN_DATE", "Дата начала"},
         {"END_DATE", "Дата окончания"}});

    // An owner is a person or an enterprise. With ENTERPRISE_ID NULL the name is made of the
    // person's three parts, each guarded by coalesce so that a missing one does not make the whole
    // name NULL; otherwise it is the enterprise's FULL_NAME.
    add("T_RIGHT_OWNER", "pr_REC_RIGHT_OWNER_HISTORY",
        {{"pr_REC_RIGHT_OWNER_HISTORY", Execute}, {"T_PERSON", Select}, {"T_ENTERPRISE", Select},
         {"T_UNIT_TYPE", Select}},
        true,
        "case when h.ENTERPRISE_ID is null then trim(coalesce(p.FAMILY, '') || ' ' || coalesce(p.NAME, '') || ' ' "
        "|| coalesce(p.LAST_NAME, '')) else e.FULL_NAME end as FULL_NAME, u.SHORT_NAME as UNIT_TYPE",
        "left join T_PERSON p on p.ID = h.PERSON_ID left join T_ENTERPRISE e on e.ID = h.ENTERPRISE_ID "
        "left join T_UNIT_TYPE u on u.ID = h.UNIT_TYPE_ID",
        {{"FULL_NAME", "Правообладатель"}, {"OWNER_TYPE", "Тип правообладателя"}, {"AREA", "Площадь"},
         {"UNIT_TYPE", "Единица измерения"}, {"SHARE_NUMERATOR", "Доля числитель"},
         {"SHARE_DENOMINATOR", "Доля знаминатель"}, {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}});

    add("T_LAND_LAND_TYPE", "pr_REC_LAND_LAND_TYPE_HISTORY",
        {{"pr_REC_LAND_LAND_TYPE_HISTORY", Execute}, {"T_LAND_TYPE", Select}, {"T_UNIT_TYPE", Select}}, true,
        "t.CODE as TYPE_CODE, t.NAME as TYPE_NAME, u.SHORT_NAME as UNIT_TYPE",
        "left join T_LAND_TYPE t on t.ID = h.LAND_TYPE_ID left join T_UNIT_TYPE u on u.ID = h.UNIT_TYPE_ID",
        {{"TYPE_CODE", "Код"}, {"TYPE_NAME", "Вид угодия"}, {"AREA", "Площадь"}, {"UNIT_TYPE", "Единица измерения"},
         {"SHARE_NUMERATOR", "Доля числитель"}, {"SHARE_DENOMINATOR", "Доля знаменатель"},
         {"BEGIN_DATE", "Дата начала"}, {"END_DATE", "Дата окончания"}});

    // The type columns come from the right itself (r), not from the history row, so T_RIGHT must
    // be joined first. A row whose right is not found keeps its dates and has empty types.
    add("T_LAND_RIGHT", "pr_REC_LAND_RIGHT_HISTORY",
        {{"pr_REC_LAND_RIGHT_HISTORY", Execute}, {"T_RIGHT", Select}, {"T_CHARGE_TYPE", Select},
         {"T_RESTRICTION_TYPE", Select}, {"T_RIGHT_TYPE", Select}},
        true,
        "r.RIGHT_TYPE_ID, r.CHARGE_TYPE_ID, r.RESTRICTION_TYPE_ID, rt.NAME as RIGHT_TYPE, ct.NAME as CHARGE_TYPE, "
        "rs.NAME as RESTRICTION_TYPE",
        "left join T_RIGHT r on r.ID = h.RIGHT_ID left join T_RIGHT_TYPE rt on rt.ID = r.RIGHT_TYPE_ID "
        "left join T_CHARGE_TYPE ct on ct.ID = r.CHARGE_TYPE_ID "
        "left join T_RESTRICTION_TYPE rs on rs.ID = r.RESTRICTION_TYPE_ID",
        {{"RIGHT_TYPE", "Вид права"}, {"CHARGE_TYPE", "Тип обременения"}, {"BEGIN_DATE", "Дата начала дейсвия"},
         {"END_DATE", "Дата окончания действия"}});

    // A plot's lineage runs through INTERNAL_ID1/INTERNAL_ID2, so the procedure takes the plot too.
    const std::vector<OptionalText> farm{
        {"T_KOLKHOZ", "k.NAME as KOLKHOZ_NAME", "left join T_KOLKHOZ k on k.ID = h.KOLKHOZ_ID", "KOLKHOZ_NAME"}};
    // Written out in full because it needs the plot parameter, an order and both flags. Sorting by
    // h.ID puts the highest ID first, and the column is allowed beside distinct because h.*
    // selects it.
    HistoryDef land{"T_LAND", "pr_REC_LAND_HISTORY",
                    {{"pr_REC_LAND_HISTORY", Execute}, {"T_UNIT_TYPE", Select}}, true,
                    historySelect("pr_REC_LAND_HISTORY",
                                  withOptional("u.SHORT_NAME as UNIT_TYPE", "left join T_UNIT_TYPE u on u.ID = h.UNIT_TYPE_ID",
                                               farm),
                                  true, true)
                        + QStringLiteral(" order by h.ID desc"),
                    {{"CAD_NUM", "Кадастровый номер"}, {"AREA", "Площадь"}, {"UNIT_TYPE", "Единица измерения"},
                     {"KOLKHOZ_NAME", "Наименование колхоза"}, {"BEGIN_DATE", "Дата начала"},
                     {"END_DATE", "Дата окончания"}},
                    true, true, farm};
    c.push_back(std::move(land));
    return c;
}

// IS_INVESTMENT gives IS_INVESTMENT_TEXT. The constructor creates the field under this name and
// showTable points the column at it, so both must use this function.
QString textField(const HistoryColumn& column) { return QString::fromUtf8(column.field) + QStringLiteral("_TEXT"); }

// A row counts as merged when INTERNAL_ID2 holds a value. A dataset without that column gives
// false for all its rows.
bool isMerged(db::DataSet& ds, int row)
{
    const std::optional<db::Field> f = ds.findField(QStringLiteral("INTERNAL_ID2"));
    return f && !ds.value(row, f->position()).isNull();
}

} // namespace

// Built once on the first call. Entries are handed out by reference and told apart by address, so
// the vector must stay as it is.
const std::vector<HistoryDef>& historyCatalogue()
{
    static const std::vector<HistoryDef> catalogue = makeCatalogue();
    return catalogue;
}

// Table names match without regard to case; the result points into the static catalogue, or is
// nullptr when the table has no history.
const HistoryDef* findHistory(const QString& tableName)
{
    for (const HistoryDef& d : historyCatalogue())
        if (tableName.compare(QString::fromUtf8(d.table), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// Creates the datasets for the whole catalogue at once but opens none. The session's transaction
// must exist by then, because each dataset is bound to it here.
TfHistory::TfHistory(QWidget* parent)
    : ui::ModalForm(parent),
      grHistory(new ui::DbGrid(this)),
      nvHistory(new ui::DbNavigator(this, ui::kMoveButtons)),
      bCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("fHistory"));
    setWindowTitle(QStringLiteral("Режим просмотра истории записи"));
    grHistory->setObjectName(QStringLiteral("grHistory"));
    nvHistory->setObjectName(QStringLiteral("nvHistory"));
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // Together with the move-only navigator this keeps the history from being edited: no key or
    // click opens an editor in the grid.
    grHistory->setReadOnly(true);
    grHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grHistory->bind(&source_);
    nvHistory->bind(&source_);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    db::Transaction& tx = session().transaction();
    for (const HistoryDef& def : historyCatalogue()) {
        auto ds = std::make_unique<db::DataSet>(tx, QStringLiteral("dstHistory_") + QString::fromUtf8(def.table));
        ds->setSelectSql(def.select);
        for (const HistoryColumn& column : def.columns) {
            // Masking is set on the field itself, so showTable needs no case of its own for
            // passwords.
            if (column.masked) ds->fieldInfo(QString::fromUtf8(column.field)).passwordMask = true;
            if (column.valueTexts.isEmpty()) continue;
            const QString valueField = QString::fromUtf8(column.field);
            // A copy, so the handler carries its own texts and does not depend on the loop
            // variable.
            const QStringList texts = column.valueTexts;
            db::DataSet* self = ds.get(); // the field lives and dies with its dataset
            ds->addCalculatedField(textField(column), db::FieldType::String,
                                   [self, valueField, texts](const db::DataSet& d, int row) -> QVariant {
                                       // Runs for each row shown. With the two texts of
                                       // IS_INVESTMENT, 1 gives texts[1]; 2, -1 or a value that is
                                       // not a number gives an empty result, and so does a missing
                                       // field.
                                       const std::optional<db::Field> f = self->findField(valueField);
                                       if (!f) return {};
                                       const QVariant v = d.value(row, f->position());
                                       bool ok = false;
                                       const int i = v.toInt(&ok);
                                       return ok && i >= 0 && i < texts.size() ? QVariant(texts[i]) : QVariant();
                                   });
        }
        // Pushed in catalogue order, which dataSet relies on; skipping an entry would shift all
        // the later ones.
        dataSets_.push_back(std::move(ds));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nvHistory, 0, Qt::AlignLeft);
    layout->addWidget(grHistory, 1);
    layout->addLayout(buttons);
    resize(760, 360);
}

TfHistory::~TfHistory() = default;

// Turns the entry's address into its index: T_PERSON is the third entry, so its index is 2 and it
// gets dstHistory_T_PERSON. The argument must be the catalogue's own element, as from findHistory;
// a copy has another address and does not work.
db::DataSet& TfHistory::dataSet(const HistoryDef& def) const
{
    const auto& all = historyCatalogue();
    const auto index = &def - all.data();
    if (index < 0 || static_cast<size_t>(index) >= dataSets_.size())
        throw std::invalid_argument("TfHistory: not a history of the catalogue");
    return *dataSets_[static_cast<size_t>(index)];
}

// Rebuilds the grid's columns on each call, since the one grid serves every table. It neither
// opens the dataset nor checks rights; ShowHistory does both.
db::DataSet& TfHistory::showTable(const HistoryDef& def)
{
    db::DataSet& ds = dataSet(def);
    std::vector<ui::GridColumn> columns;
    for (const HistoryColumn& column : def.columns) {
        ui::GridColumn g;
        // A column with value texts shows the calculated field instead of the stored number.
        g.field = column.valueTexts.isEmpty() ? QString::fromUtf8(column.field) : textField(column);
        g.title = QString::fromUtf8(column.title);
        g.readOnly = true;
        // Set for T_LAND only. Merged plots appear black on grey; for other rows the functions
        // return an invalid QColor, which names no colour.
        if (def.greyMergedRows) {
            g.background = [](db::DataSet& d, int row) { return isMerged(d, row) ? QColor(Qt::gray) : QColor(); };
            g.textColor = [](db::DataSet& d, int row) { return isMerged(d, row) ? QColor(Qt::black) : QColor(); };
        }
        columns.push_back(std::move(g));
    }
    grHistory->setColumns(std::move(columns));
    source_.setDataSet(&ds);
    return ds;
}

void TfHistory::closeDataSets()
{
    // Goes through all the datasets, so the caller need not know which one was open.
    for (const auto& ds : dataSets_) ds->close();
}

// Works by text replacement, so the column and join texts must stand in def.select exactly as
// withOptional wrote them. The catalogue's own select is not touched, and mayRead is asked once
// for each optional text.
QString historySelectFor(const HistoryDef& def, const std::function<bool(const QString& table)>& mayRead)
{
    QString sql = def.select;
    for (const OptionalText& o : def.optional) {
        if (mayRead(QString::fromUtf8(o.table))) continue;
        // The alias is kept, so the grid column still finds its field and is just empty. For
        // T_RIGHT without the right on T_UNIT_TYPE, "u.SHORT_NAME as UNIT_TYPE" becomes "cast(null
        // as varchar(200)) as UNIT_TYPE".
        sql.replace(QString::fromUtf8(o.column), QStringLiteral("cast(null as varchar(200)) as ") + QString::fromUtf8(o.alias));
        // The join has to go as well, or the statement would still read the table the role may not
        // select from.
        sql.replace(QLatin1Char(' ') + QString::fromUtf8(o.join), QString());
    }
    return sql;
}

TfHistory& fHistory()
{
    // Created at the first call and kept until the program ends. It has no parent, so no other
    // window deletes it.
    static TfHistory* form = new TfHistory;
    return *form;
}

// internalId selects the record's history; landId is used only by the T_LAND entry. An unknown
// table is a programming mistake and throws, while a missing right just ends the call.
bool ShowHistory(const QString& tableName, double internalId, double landId)
{
    TfHistory& form = fHistory();
    // There is one form for all tables, so a call made while it is open must not swap the dataset
    // under the user.
    if (form.isVisible()) return false;
    const HistoryDef* def = findHistory(tableName);
    if (!def) throw std::invalid_argument("ShowHistory: no history for table " + tableName.toStdString());
    db::DataSet& ds = form.showTable(*def);
    // Closed before the statement and parameters change, so rows of an earlier record cannot stay
    // in the grid if a right is missing.
    ds.close();
    for (const HistoryRight& right : def->rights)
        if (!CheckAccess(QString::fromUtf8(right.object), right.accessType)) return false;
    // Worked out again at each call from the catalogue's full select, so an optional column
    // removed once comes back when the right is there.
    const QString select = historySelectFor(*def, [](const QString& table) { return CheckAccess(table, Select); });
    if (ds.selectSql() != select) ds.setSelectSql(select);

    ds.setParam(QStringLiteral("pINTERNAL_ID"), internalId);
    // :pID occurs only in the plot's statement, so it is set only there.
    if (def->takesPlot) ds.setParam(QStringLiteral("pID"), landId);
    if (def->districtRule) {
        const Session& s = session();
        ds.setParam(QStringLiteral("pLocal_Prefix"), s.state.UserLocalPrefix);
        ds.setParam(QStringLiteral("pRegion"), s.installation.regionLocalPrefix);
    }
    // Declared before open, so its destructor closes the datasets however the function is left,
    // also when open or the modal loop throws.
    struct CloseOnExit {
        TfHistory& f;
        ~CloseOnExit() { f.closeDataSets(); }
    } closeOnExit{form};
    ds.open();
    ds.first();
    form.showModalOnce();
    return false;
}

} // namespace land::core
