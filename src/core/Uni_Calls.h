#pragma once

#include "platform/ui/ModalForm.h"

#include <QString>
#include <memory>

class QPushButton;

namespace land::db { class DataSet; }
namespace land::forms { class ListSortSearch; }
namespace land::ui { class DataSource; class DbGrid; }

namespace land::core {

// How a request of one table is shown and executed.
struct CallTable {
    const char* table;
    const char* caption;         // shown in the list; empty for none
    const char* statusProcedure;
    const char* outputColumn;
};
const CallTable* findCallTable(const QString& tableName);

// "Подтверждение запроса на изменение статуса": the controller's list of status requests.
class TfCalls : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfCalls(QWidget* parent = nullptr);
    ~TfCalls() override;

    db::DataSet& dstCalls() { return *list_; }
    ui::DbGrid* grCalls;
    forms::ListSortSearch* panel;
    QPushButton* bChange_Status; // "Изменить статус"
    QPushButton* bClear;         // "Очистить таблицу"
    QPushButton* bCancel;

    bool reload(); // false without the select right
    // Executes the ticked requests; returns how many were executed.
    int changeStatus();
    void clearTable();
    // Opens the record of the current request in its card.
    void openRecord();

    // Entry points of the cards a request's record opens in (set as the cards arrive).
    std::function<void(const QString& table, double objectId)> openInCard;

private:
    std::unique_ptr<db::DataSet> list_;
    std::unique_ptr<ui::DataSource> source_;
};

TfCalls& fCalls();
bool ShowCalls();

} // namespace land::core
