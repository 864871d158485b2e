#pragma once

#include "ReportSheetRows.h"

#include <QString>
#include <QVariant>

namespace land::db { class Query; }
namespace land::excel { class Worksheet; }

namespace land::reports {

// The statement of the form-2 report over the 23 shared report parameters.
QString form2ReportStatement();

// One row of PR_REPORT2: one holder row.
struct Form2ReportRow {
    QString settleName;
    QString rightName;
    QString ownerName;
    QString leaseOwner;
    AreaValues areas;
    QString cadNum;
    QString docRight;
    QString leaseDate;
    QString leaseTerm;
    QVariant fguid; // null when the plot is bound to no map object
    static Form2ReportRow read(db::Query& q);
};

// The heading of the rows whose plot lies in no rural settlement.
QString noSettlementHeading();

// The form-2 sheet: a two-row title block, then from row 4 the rows by rural settlement
// (a heading each) and kind of right, with totals per kind, per settlement and for the district.
class Form2ReportSheet {
public:
    explicit Form2ReportSheet(excel::Worksheet& sheet);

    void writeHeader();
    void addRow(const Form2ReportRow& row);
    void finish();

    int nextRow() const { return cursor_; }

private:
    void writeTotal(const QString& label, const AreaSums& sums);

    excel::Worksheet& sheet_;
    int cursor_ = 4;
    // Groups are open or not by themselves, so rows without a settlement or a kind name make
    // a group of their own with its own heading and total.
    bool kindOpen_ = false;
    bool settlementOpen_ = false;
    QString kind_;
    QString settlement_;
    AreaSums kindSums_{};
    AreaSums settlementSums_{};
    AreaSums districtSums_{};
};

} // namespace land::reports
