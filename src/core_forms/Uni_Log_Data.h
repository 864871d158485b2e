#pragma once

#include "platform/ui/ModalForm.h"

#include <memory>

namespace land::db { class DataSet; }
namespace land::forms { class ListSortSearch; }
namespace land::ui { class DataSource; class DbGrid; class DbNavigator; class DataSetActions; }

namespace land::core {

// "Log-файл": the action log with its users, actions and tables, sorted and searched on the
// server; rows are deleted only with the delete right on the log.
class TfLog_Data : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfLog_Data(QWidget* parent = nullptr);
    ~TfLog_Data() override;

    db::DataSet& dstLog_L() { return *list_; }
    forms::ListSortSearch* panel;
    ui::DbGrid* grLog;
    ui::DbNavigator* nvLog;
    ui::DataSetActions* actions;

    // The whole log, rights-gated; false without the select right.
    bool openList();
    void closeList();

private:
    std::unique_ptr<db::DataSet> list_;
    std::unique_ptr<ui::DataSource> source_;
};

TfLog_Data& fLog_Data();

// Shows the log; with a log row's ID above 0, positioned on it. False when already shown or
// without the select right on the log.
bool ShowLogData(double logId);

} // namespace land::core
