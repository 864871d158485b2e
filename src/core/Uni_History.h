#pragma once

#include "platform/ui/DataSource.h"
#include "platform/ui/ModalForm.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <functional>
#include <vector>

class QPushButton;

namespace land::db { class DataSet; }
namespace land::ui { class DbGrid; class DbNavigator; }

namespace land::core {

// A right the viewer needs before it shows a table's history.
struct HistoryRight {
    const char* object;
    int accessType; // AccessType
};

// One column of a history grid.
struct HistoryColumn {
    const char* field;
    const char* title;
    bool masked = false;            // a password column
    QStringList valueTexts = {};    // shown as the text of the value's index (0, 1, ...)
};

// The history of one registry table: where its versions come from and how they are shown.
// A display text read from a table beyond the history's own rights: a role that may see the
// history but not read that table sees the column empty.
struct OptionalText {
    const char* table;
    const char* column; // the select's expression, "... as ALIAS"
    const char* join;   // the join that reads it
    const char* alias;
};

struct HistoryDef {
    const char* table;
    const char* procedure;
    std::vector<HistoryRight> rights; // every right, checked in this order
    bool districtRule;                // only the versions the user's district may see
    QString select;                   // :pINTERNAL_ID (and :pID), the district parameters
    std::vector<HistoryColumn> columns;
    bool greyMergedRows = false;      // plots merged into another (INTERNAL_ID2 set) drawn grey
    bool takesPlot = false;           // the procedure's second input :pID is the plot
    std::vector<OptionalText> optional = {};
};

// The history's select for a role: the optional texts whose table it may not read are empty.
QString historySelectFor(const HistoryDef& def, const std::function<bool(const QString& table)>& mayRead);

const std::vector<HistoryDef>& historyCatalogue();
const HistoryDef* findHistory(const QString& tableName); // nullptr when the table has none

// "Режим просмотра истории записи": every version of one record, read-only.
class TfHistory : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TfHistory(QWidget* parent = nullptr);
    ~TfHistory() override;

    ui::DbGrid* grHistory;
    ui::DbNavigator* nvHistory;
    QPushButton* bCancel;

    db::DataSet& dataSet(const HistoryDef& def) const;
    // The table's dataset bound to the grid and the navigator.
    db::DataSet& showTable(const HistoryDef& def);
    void closeDataSets();

private:
    std::vector<std::unique_ptr<db::DataSet>> dataSets_; // in the catalogue's order
    ui::DataSource source_;
};

TfHistory& fHistory();

// Shows every version of the record `internalId` of `tableName` (for T_LAND the lineage
// `internalId` and the plot `landId`). A missing right shows nothing. False when the viewer is
// already shown, and false when it closes (it has no OK).
bool ShowHistory(const QString& tableName, double internalId, double landId);

} // namespace land::core
