/*
 * Builds the list and card for unit conversion pairs and hands the base form a specification with
 * the SQL it works with. A pair stores two unit ids and a coefficient, while the unit names are
 * joined in for display, so a pick has to set the id and the name together. The pickers lead to
 * pickUnit, which takes an id from the classifier guide and looks up its short name. The find
 * button runs bUnitFindClick over the rows already loaded. ShowUnitConversion goes through fUnit,
 * which creates the single form at first use.
 */
#include "Uni_Unit.h"

#include "ClassifierItems.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/FieldLink.h"
#include "platform/ui/Messages.h"
#include "forms/ListSortSearch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cmath>
#include <optional>

namespace land::reference {
namespace {

// Set by fUnit at the first call and kept from then on, so later openings meet the same form with
// its state.
TfUnit* g_form = nullptr;

// Left joins keep a pair in the list even when one of its unit types cannot be found. The first
// three columns stand in the same order as kFindFields, because the sort numbers are counted from
// that order.
const QString kSelect = QStringLiteral(
    "select f.SHORT_NAME as FIRST_UNIT_TYPE, r.SHORT_NAME as SECOND_UNIT_TYPE, u.KOEF, u.ID, "
    "u.FIRST_UNIT_TYPE_ID, u.SECOND_UNIT_TYPE_ID "
    "from T_UNIT u left join T_UNIT_TYPE f on f.ID = u.FIRST_UNIT_TYPE_ID "
    "left join T_UNIT_TYPE r on r.ID = u.SECOND_UNIT_TYPE_ID");

// One entry serves the sort list, the search list and the not-found message, so the index chosen
// in the panel's box is also the index in kFindFields.
struct FindField {
    const char* caption;
    const char* field;
    const char* before; // the not-found text: before + typed text + after
    const char* after;
};

// The message texts are the program's own, as its users know them.
const std::array<FindField, 3> kFindFields{{
    {"Исходная ед. измерения", "FIRST_UNIT_TYPE", "Исходня ед. измерения ", " не найдена"},
    {"Результирующая ед. измерения", "SECOND_UNIT_TYPE", "Результирующая ед. измерения ", " не найдена"},
    {"Коэффициент преобразования", "KOEF", "Коэффициент преобразования ", " не найден"},
}};

const QString kFind = QStringLiteral("Найти");
const QString kFindNext = QStringLiteral("Найти следующее");

LocalGuideSpec unitSpec()
{
    LocalGuideSpec s;
    s.prefix = QStringLiteral("Unit");
    s.listName = QStringLiteral("dstUnit");
    s.formName = QStringLiteral("fUnit");
    s.caption = QStringLiteral("Преобразование единиц измерения");
    s.cardTab = QStringLiteral("Карточка преобразования единицы измерения");
    s.listTab = QStringLiteral("Список преобразований");
    s.gridName = QStringLiteral("grUnit_List");
    s.table = QStringLiteral("T_UNIT");
    s.selectRights = {QStringLiteral("T_UNIT"), QStringLiteral("T_UNIT_TYPE")};
    s.generator = QStringLiteral("G_UNIT");
    s.select = kSelect;
    // The condition can simply be appended because kSelect ends after its joins, with no where or
    // order by of its own.
    s.refresh = kSelect + QStringLiteral(" where u.ID = :ID");
    s.insertSql = QStringLiteral("insert into T_UNIT (ID, FIRST_UNIT_TYPE_ID, SECOND_UNIT_TYPE_ID, KOEF) "
                                 "values (:ID, :FIRST_UNIT_TYPE_ID, :SECOND_UNIT_TYPE_ID, :KOEF)");
    // The two name columns are left out of the insert and the update: they belong to T_UNIT_TYPE
    // and come back through the joins.
    s.modifySql = QStringLiteral("update T_UNIT set FIRST_UNIT_TYPE_ID = :FIRST_UNIT_TYPE_ID, "
                                 "SECOND_UNIT_TYPE_ID = :SECOND_UNIT_TYPE_ID, KOEF = :KOEF where ID = :OLD_ID");
    return s;
}

ui::GridColumn unitColumn(const char* field, const char* title)
{
    ui::GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.width = 220;
    // The name cannot be typed, since only the id behind it is stored; the cell's button is the
    // way to change it.
    c.readOnly = true;
    c.editButton = true;
    return c;
}

// The ids stay among the grid's columns without being shown.
ui::GridColumn hiddenColumn(const char* field)
{
    ui::GridColumn c;
    c.field = QString::fromLatin1(field);
    c.visible = false;
    return c;
}

} // namespace

TfUnit::TfUnit(QWidget* parent) : LocalGuideForm(unitSpec(), parent)
{
    edUnit1 = new ui::DbPickEdit(cardPage);
    edUnit1->setObjectName(QStringLiteral("edUnit1"));
    addCardRow(QStringLiteral("Исходная ед. измерения"), edUnit1);
    edUnit2 = new ui::DbPickEdit(cardPage);
    edUnit2->setObjectName(QStringLiteral("edUnit2"));
    addCardRow(QStringLiteral("Результирующая ед. измерения"), edUnit2);
    edKoef = new ui::DbEdit(cardPage);
    edKoef->setObjectName(QStringLiteral("edKoef"));
    edKoef->bind(&source(), QStringLiteral("KOEF"));
    addCardRow(QStringLiteral("Коэффициент преобразования"), edKoef);
    addPicker(edUnit1, QStringLiteral("FIRST_UNIT_TYPE"), {QStringLiteral("FIRST_UNIT_TYPE"), QStringLiteral("FIRST_UNIT_TYPE_ID")},
              [this] { pickUnit(true); });
    addPicker(edUnit2, QStringLiteral("SECOND_UNIT_TYPE"),
              {QStringLiteral("SECOND_UNIT_TYPE"), QStringLiteral("SECOND_UNIT_TYPE_ID")}, [this] { pickUnit(false); });

    ui::GridColumn koef;
    koef.field = QStringLiteral("KOEF");
    koef.title = QStringLiteral("Коэффициент");
    koef.width = 140;
    grid->setColumns({unitColumn("FIRST_UNIT_TYPE", "Исходная ед. измерения"),
                      unitColumn("SECOND_UNIT_TYPE", "Результирующая ед. измерения"), koef, hiddenColumn("ID"),
                      hiddenColumn("FIRST_UNIT_TYPE_ID"), hiddenColumn("SECOND_UNIT_TYPE_ID")});

    forms::ListSearchSpec search;
    search.baseSelect = kSelect;
    for (size_t i = 0; i < kFindFields.size(); ++i) {
        const QString caption = QString::fromUtf8(kFindFields[i].caption);
        // The number is the field's place in kSelect counted from 1: KOEF has index 2 here and is
        // the third column there.
        search.sortItems.push_back({caption, static_cast<int>(i) + 1});
        search.fields.push_back({caption, QString::fromLatin1(kFindFields[i].field), forms::SearchKind::TextFromStart, {}});
    }
    search.searchLoadedList = true;
    searchPanel().setSpec(std::move(search));
    // The panel's own search stops at the first hit; this list steps from hit to hit and names
    // the field and the text when nothing is found, so the button runs the form's search.
    QPushButton* find = searchPanel().findButton();
    // Removes just the connections from this button to the panel. Without it one click would run
    // the panel's own search as well as the form's.
    QObject::disconnect(find, &QPushButton::clicked, &searchPanel(), nullptr);
    connect(find, &QPushButton::clicked, this, [this] { ui::guarded([this] { bUnitFindClick(); }); });

    bOK->hide();
}

bool TfUnit::run()
{
    // showList needs a variable for the id; the value left in it is not used here.
    double id = 0;
    return showList(id, false) == QDialog::Accepted;
}

// Replaces one side of the current pair with a unit chosen in the guide. A cancelled pick, an id
// that is not positive, a failed preparation or a unit no longer found returns before the row is
// put into editing, so the pair stays as it was.
void TfUnit::pickUnit(bool first)
{
    if (!hasRow()) return;
    const QString idField = first ? QStringLiteral("FIRST_UNIT_TYPE_ID") : QStringLiteral("SECOND_UNIT_TYPE_ID");
    const QString nameField = first ? QStringLiteral("FIRST_UNIT_TYPE") : QStringLiteral("SECOND_UNIT_TYPE");
    db::DataSet& ds = list();
    double id = ds.field(idField).asDouble();
    // The guide installs the statements the role holds on the units; without the select right
    // it does not open. An empty list hands back -1: nothing was picked.
    if (PickClassifier(QStringLiteral("dstUnit_Type"), id, QStringLiteral("Единица измерения")) != 1 || id <= 0) return;
    if (!core::DM().prepareClassifier(QStringLiteral("dstUnit_Type"))) return;
    // The guide works with a double while the key is a 64-bit integer; rounding avoids losing one
    // to truncation.
    const auto key = QVariant::fromValue<qint64>(std::llround(id));
    db::DataSet& units = *core::DM().dataSet(QStringLiteral("dstUnit_Type"));
    // Reopening reads the units afresh, so one added in the guide a moment ago can be located.
    units.close();
    units.open();
    const bool found = units.locate(QStringLiteral("ID"), key);
    // The name is copied out before the data set is closed, as the field can't be relied on
    // afterwards.
    const QString shortName = found ? units.field(QStringLiteral("SHORT_NAME")).asString() : QString();
    units.close();
    if (!found) return;
    source().ensureEditing();
    // The id is what gets saved; the name is set beside it so that the card and the grid show the
    // new unit at once.
    ds.field(idField).setValue(key);
    ds.field(nameField).setValue(shortName);
}

// Looks for the typed beginning of a value in the chosen column and moves to the first row that
// has it. Pending changes are saved first, and a refusal there ends the search, because moving to
// another row would leave the edited one.
void TfUnit::bUnitFindClick()
{
    forms::ListSortSearch& panel = searchPanel();
    if (!savePending()) return;
    // Held in an optional so that the busy state can be ended before a message box waits for the
    // user.
    std::optional<ui::BusyScope> busy(std::in_place, this);
    const int index = panel.findBox()->currentIndex();
    const QString text = panel.findEdit()->text();
    db::DataSet& ds = list();
    if (index < 0 || index >= static_cast<int>(kFindFields.size()) || text.trimmed().isEmpty() || !ds.active()) return;
    const FindField& f = kFindFields[static_cast<size_t>(index)];
    const int position = ds.field(QString::fromLatin1(f.field)).position();
    const db::FieldInfo* info = &ds.field(position).info();
    const bool koef = qstrcmp(f.field, "KOEF") == 0;
    // A coefficient is shown with a point; a comma typed for it means the same.
    const QString typed = koef ? QString(text).replace(QLatin1Char(','), QLatin1Char('.')) : text;
    const bool stepping = panel.stepping();
    // Rows count from 0. A new search starts at the top; when stepping from row 4 it starts at row
    // 5, so the current hit is not found again.
    for (int row = stepping ? ds.recNo() + 1 : 0; row < ds.recordCount(); ++row) {
        // The comparison is with the text as displayed, not the raw value: a typed "0,5" becomes
        // "0.5" and matches both 0.5 and 0.55.
        if (!ui::fieldText(ds.value(row, position), info).startsWith(typed, Qt::CaseInsensitive)) continue;
        ds.moveTo(row);
        panel.findButton()->setText(kFindNext);
        return;
    }
    busy.reset();
    // Running out of rows while stepping means there are no further hits, so the button gets its
    // first caption back; in a new search it means there was no hit at all.
    if (stepping) {
        panel.findButton()->setText(kFind);
        ui::ShowInfo(QStringLiteral("Поиск завершен"));
    } else {
        ui::ShowInfo(QString::fromUtf8(f.before) + text + QString::fromUtf8(f.after));
    }
}

TfUnit& fUnit()
{
    if (!g_form) g_form = new TfUnit;
    return *g_form;
}

bool ShowUnitConversion()
{
    return fUnit().run();
}

} // namespace land::reference
