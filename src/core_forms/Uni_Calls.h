#pragma once

#include "platform/ui/ModalForm.h"

#include <QString>
#include <memory>

class QPushButton;

namespace land::db { class DataSet; }
namespace land::forms { class ListSortSearch; }
namespace land::ui { class DataSource; class DbGrid; }

namespace land::core {

// How a request of one table is shown, executed and opened.
struct CallTable {
    const char* table;
    const char* caption;         // shown in the list; empty for none
    const char* statusProcedure;
    const char* outputColumn;
    // The card the record opens in, by its entry's name (none: the administration's own).
    const QString* entry = nullptr;
    // Reads the card's record from the request's OBJECT_ID (as :ID), and in a second column
    // one more identifier of the path to it; none when OBJECT_ID is the card's record.
    const char* owner = nullptr;
    // The card's detail identifiers by position: 'O' the OBJECT_ID, '1' the owner statement's
    // second column, '-' none (0).
    const char* details = "";
    // The card that shows the record itself, by OBJECT_ID, when the owner's card is not there
    // or the record has no owner (a document without its person).
    const QString* ownCard = nullptr;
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
    // Opens the record of the current request in its card, through the card entry registry:
    // nothing opens while that card's entry is not registered, nor for an unknown table.
    void openRecord();

private:
    std::unique_ptr<db::DataSet> list_;
    std::unique_ptr<ui::DataSource> source_;
};

TfCalls& fCalls();
bool ShowCalls();

} // namespace land::core
