#pragma once

#include "ReportSheetRows.h"

#include <QString>
#include <array>

namespace land::db { class Query; }
namespace land::excel { class Worksheet; }

namespace land::reports {

// The statement of the general report: the 23 shared report parameters, then the map
// table's name and the map flag (pNAME_TABLE, pBoolKarta).
QString generalReportStatement();

// One row of PR_REPORT1: a kind of right (within a farm when a settlement is chosen).
struct GeneralReportRow {
    QString rightName;   // LRIGHT_NAME
    QString kolkhozName; // KOLKHOZ_NAME, empty without a settlement
    AreaValues areas;    // LAREA_CATEGORY ... LAREA_REGISTRATION2
    static GeneralReportRow read(db::Query& q);
};

// What the sheet takes from the reports form at the moment the run writes it.
struct GeneralReportContext {
    QString boundaryPlotText;         // "Земельный участок (граница отбора)"
    QString settlementText;           // "Сельское поселение", as it stands
    bool settlementChosen = false;    // farm headers and totals
    double rightColumnWidth = 30;     // "SpinEdit"
    std::array<double, 5> areaWidths{5, 5, 5, 5, 5}; // "SpinEdit2" to "SpinEdit5" and "SpinEdit7"
    int year = 0;                     // the year the approval block shows
};

// The general report's sheet: the approval block, the title, six column titles from row 20,
// one row per kind of right from row 21 and, with a settlement, farm headers and totals.
class GeneralReportSheet {
public:
    GeneralReportSheet(excel::Worksheet& sheet, GeneralReportContext context);

    void writeHeader();
    void addRow(const GeneralReportRow& row);
    void finish();

    int rowsWritten() const { return rowsWritten_; }
    int nextRow() const { return cursor_; }

private:
    void writeFarmTotal(char boldUntil);

    excel::Worksheet& sheet_;
    GeneralReportContext context_;
    int cursor_ = 21;
    int rowsWritten_ = 0;
    QString previousFarm_;
    AreaSums farmSums_{};
    AreaSums settlementSums_{};
};

} // namespace land::reports
