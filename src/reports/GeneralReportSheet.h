#pragma once

#include "ReportRun.h"
#include "ReportSheetRows.h"

#include <QString>
#include <array>

namespace land::db { class Query; }
namespace land::excel { class Worksheet; }

namespace land::reports {

// "Сформировать общий отчет": one row per kind of right (per farm and kind with a settlement)
// from PR_REPORT1, under the head of administration's approval block; saved with the suffix
// "_Общий отчет.xls". The run lets no message through until it ends.
ReportDefinition generalReport();

// The statement of the general report: the 23 shared report parameters, then the map
// table's name and the map flag.
QString generalReportStatement();

// One row of PR_REPORT1.
struct GeneralReportRow {
    QString rightName;   // LRIGHT_NAME
    QString kolkhozName; // KOLKHOZ_NAME, empty without a settlement
    AreaValues areas;    // LAREA_CATEGORY ... LAREA_REGISTRATION2
    static GeneralReportRow read(db::Query& q);
};

// What the sheet takes from the reports form and the options.
struct GeneralReportContext {
    QString boundaryPlotText;       // the boundary plot's edit
    QString settlementText;         // row 19
    bool settlementChosen = false;  // farm headers and totals
    double rightColumnWidth = 30;   // column B
    std::array<double, 5> areaWidths{10, 10, 10, 10, 10}; // columns C to G
    int year = 0;                   // the approval block's year
};

// The general report's sheet: approval block, title, six column titles in row 20, the rows
// from row 21 and, with a settlement, farm headers, farm totals and the settlement total.
class GeneralReportSheet {
public:
    GeneralReportSheet(excel::Worksheet& sheet, GeneralReportContext context);

    void writeHeader();
    void addRow(const GeneralReportRow& row);
    void finish();

    int rowsWritten() const { return rowsWritten_; }

private:
    void writeFarmTotal(int boldUntil);

    excel::Worksheet& sheet_;
    GeneralReportContext context_;
    int cursor_ = 21;
    int rowsWritten_ = 0;
    QString previousFarm_;
    AreaSums farmSums_{};
    AreaSums settlementSums_{};
};

} // namespace land::reports
