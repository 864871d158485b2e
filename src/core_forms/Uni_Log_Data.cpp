#include "Uni_Log_Data.h"

#include "core/Session.h"
#include "forms/GatedOpen.h"
#include "forms/ListSortSearch.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"

#include <QVBoxLayout>

namespace land::core {
namespace {

const QString kSelect = QStringLiteral(
    "select l.MODE, u.LOGIN, cast(trim(coalesce(u.FAMILY, '') || ' ' || coalesce(u.NAME, '')) as varchar(401)) as FAMILY, "
    "t.NAME as ACTION_NAME, l.DATE_TIME, o.NAME as OBJECT_NAME, l.ID_RECORD, l.ERROR, l.ID "
    "from T_LOG_L l left join V_USER u on u.ID = l.USER_ID "
    "left join T_ACCESS_TYPE t on t.ID = l.ACTION_ID left join T_ACCESS_OBJECT o on o.ID = l.OBJECT");

forms::ListSearchSpec logSearch()
{
    using forms::SearchKind;
    forms::ListSearchSpec spec;
    spec.baseSelect = kSelect;
    spec.conditionPrefix = QStringLiteral(" where ");
    const char* sorts[] = {"Режим", "Логин", "Фамилия", "Действие", "Время выполнения", "Объект", "ID записи", "Ошибка"};
    for (int i = 0; i < 8; ++i) spec.sortItems.push_back({QString::fromUtf8(sorts[i]), i + 1});
    spec.fields = {
        {QStringLiteral("Режим"), QStringLiteral("l.MODE"), SearchKind::TextAnywhere, {}},
        {QStringLiteral("Логин"), QStringLiteral("u.LOGIN"), SearchKind::TextAnywhere, {}},
        {QStringLiteral("Фамилия"), QStringLiteral("(coalesce(u.FAMILY, '') || ' ' || coalesce(u.NAME, ''))"),
         SearchKind::TextAnywhere, {}},
        {QStringLiteral("Действие"), QStringLiteral("t.NAME"), SearchKind::TextAnywhere, {}},
        // The log's own text of date and time, from its start.
        {QStringLiteral("Время выполнения"), QStringLiteral("l.DATE_TIME"), SearchKind::TextFromStart, {}},
        {QStringLiteral("ID записи"), QStringLiteral("cast(l.ID_RECORD as varchar(20))"), SearchKind::TextCaseSensitive, {}},
        {QStringLiteral("Ошибка"), QStringLiteral("l.ERROR"), SearchKind::TextAnywhere, {}},
        {QStringLiteral("Объект"), QStringLiteral("o.NAME"), SearchKind::TextAnywhere, {}},
    };
    spec.notFoundMessage = QStringLiteral("Объектов с такими данными не найдено");
    return spec;
}

} // namespace

TfLog_Data::TfLog_Data(QWidget* parent)
    : ui::ModalForm(parent),
      list_(std::make_unique<db::DataSet>(session().transaction(), QStringLiteral("dstLog_L"))),
      source_(std::make_unique<ui::DataSource>(list_.get()))
{
    setObjectName(QStringLiteral("fLog_Data"));
    setWindowTitle(QStringLiteral("Log-файл"));
    list_->setSelectSql(kSelect);
    const std::pair<const char*, const char*> titles[] = {
        {"MODE", "Режим"}, {"LOGIN", "Логин"}, {"FAMILY", "Фамилия"}, {"ACTION_NAME", "Действие"},
        {"DATE_TIME", "Время выполнения"}, {"ID_RECORD", "ID записи"}, {"ERROR", "Ошибка"}, {"OBJECT_NAME", "Таблица"},
    };
    std::vector<ui::GridColumn> columns;
    for (const auto& [field, title] : titles) columns.push_back(ui::gridColumn(field, title, true));
    panel = new forms::ListSortSearch(QStringLiteral("Log"), session().transaction(), this);
    panel->setSpec(logSearch());
    panel->setList(list_.get());
    nvLog = new ui::DbNavigator(this, ui::kMoveButtons | ui::NavButton::Delete | ui::NavButton::Refresh);
    nvLog->bind(source_.get());
    grLog = new ui::DbGrid(this);
    grLog->setObjectName(QStringLiteral("grLog"));
    grLog->bind(source_.get());
    grLog->setColumns(columns);
    grLog->setReadOnly(true);
    actions = new ui::DataSetActions(this, ui::ControlKind::Grid);
    // The navigator asks "Удалить запись?" itself; the action asks the same.
    actions->hooks(ui::DataSetAction::Delete).before = [](ui::DataSource&) {
        if (!ui::Confirm(QStringLiteral("Удалить запись?"))) throw db::Abort();
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nvLog);
    layout->addWidget(panel);
    layout->addWidget(grLog, 1);
    resize(1000, 600);
}

TfLog_Data::~TfLog_Data() = default;

bool TfLog_Data::openList()
{
    // Audit rows go only with the right to delete them; none is written here.
    return forms::openByRights(
        *list_, {{QStringLiteral("T_LOG_L")}, QStringLiteral("T_LOG_L"), {}, {}, QStringLiteral("delete from T_LOG_L where ID = :OLD_ID")},
        kSelect);
}

void TfLog_Data::closeList()
{
    list_->close();
    panel->reset();
    session().transaction().commitRetaining();
}

TfLog_Data& fLog_Data()
{
    static TfLog_Data* form = new TfLog_Data;
    return *form;
}

bool ShowLogData(double logId)
{
    TfLog_Data& form = fLog_Data();
    if (form.isVisible()) return false;
    form.panel->reset();
    if (!form.openList()) return false;
    if (logId > 0) form.dstLog_L().locate(QStringLiteral("ID"), logId);
    const bool shown = form.showModalOnce();
    form.closeList();
    return shown && form.result() == QDialog::Accepted;
}

} // namespace land::core
