#pragma once

#include "ReportRun.h"
#include "ReportSheet.h"
#include "ReportSheetRows.h"

#include <QString>
#include <QVariant>

namespace land::db { class Query; }
namespace land::excel { class Workbook; }

namespace land::reports {

// "Сформировать отчет по форме 2": every holder of the form's kinds of right in one municipal
// district, from PR_REPORT2, by rural settlement and kind of right, with the plot's documents
// and leases and totals per kind, per settlement and for the district. Only a district, a child
// of the region's root plot, is accepted as the boundary.
ReportDefinition form2Report();

// The statement of the form-2 report over the 23 shared report parameters.
QString form2ReportStatement();

// One row of PR_REPORT2: one holder row.
struct Form2ReportRow {
    QString settleName;
    QString rightName;
    QString ownerName;
    QString leaseOwner;
    AreaValues areas;   // as the row shows them
    AreaValues counted; // as the totals add them: the holder's part of the plot's arable land
    QVariant landId;    // the plot
    QString cadNum;
    QString docRight;
    QString leaseDate;
    QString leaseTerm;
    QVariant fguid; // NULL when the plot is bound to no map object
    static Form2ReportRow read(db::Query& q);
};

// The heading of the rows whose plot lies in no rural settlement.
QString noSettlementHeading();

// The form-2 sheet: the two-row title block, then from row 4 a heading per rural settlement,
// the holders' rows and the totals per kind, per settlement and for the district.
class Form2ReportSheet {
public:
    explicit Form2ReportSheet(excel::Workbook& workbook);

    void writeHeader();
    void addRow(const Form2ReportRow& row);
    void finish();

private:
    void writeTotal(const QString& label, AreaSums& sums);

    excel::Workbook& workbook_;
    ReportRows rows_;
    // A group is open or not by itself, so the rows without a settlement (or without a kind
    // name) make a group of their own, with its heading and its total.
    bool kindOpen_ = false;
    bool settlementOpen_ = false;
    QString kind_;
    QString settlement_;
    AreaSums kindSums_{};
    AreaSums settlementSums_{};
    AreaSums districtSums_{};
};

} // namespace land::reports
