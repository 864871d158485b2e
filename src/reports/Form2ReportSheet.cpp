/*
 * Fills an Excel sheet with the areas of a district's plots, grouped by settlement and inside it
 * by kind of right, with totals for kind, settlement and district. The definition from
 * form2Report() runs the query, turns each record into a Form2ReportRow and passes the selected
 * ones to addRow(), which closes and opens groups as names change. The sheet object keeps the open
 * group and three running sums between calls, so writeHeader() comes first, then the rows in query
 * order, then finish() once for the totals still open.
 */
#include "Form2ReportSheet.h"

#include "core/Session.h"
#include "platform/db/Query.h"
#include "platform/excel/Workbook.h"

namespace land::reports {
namespace {

// Sheet columns count from 1, so the title of column c is kColumns[c - 1]; the enum and that table
// must keep the same order and length.
enum Column { A = 1, B, C, D, E, F, G, H, I, J, K, L };
// The titles take rows 2 and 3. The addresses in writeHeader() spell these rows out, so moving the
// titles means changing them too.
constexpr int kTitleRow = 2;
constexpr int kFirstDataRow = 4;
constexpr double kTitleRowHeight = 54.75;

struct TitleColumn {
    const char* title; // row 2; nullptr: under K's merged title
    double width;
};

const TitleColumn kColumns[] = {
    {"Вид права", 20},
    {"Наименование собственника", 15},
    {"Наименование арендатора, пользователя", 15},
    {"Общая площадь земель сельхоз назначения, га", 10},
    {"Площадь с/х угодий, га", 8},
    {"Площадь пашни, га", 8},
    {"Прошедшие гос кадастровый учет, га", 8},
    {"Прошедшие регистрацию в УФРС, га", 8},
    {"Кадастровый номер земельного участка", 10},
    {"Правоустанавливающий документ(свидетельство)№,дата", 10},
    {"Правоустанавливающий документ (договор аренды)", 10},
    {nullptr, 10},
};

void refuseUnlessDistrict(const ReportInputs& in)
{
    // Exactly a child of the region's root plot: neither the root nor a plot further down.
    if (in.landParentId != static_cast<double>(core::session().installation.regionRootLandId))
        throw ReportRefused(QStringLiteral("Задайте Земельный участок (границу отбора)!"));
}

} // namespace

// There is no "order by": addRow() relies on the order in which the procedure yields its rows.
QString form2ReportStatement()
{
    return QStringLiteral(
        "select SETTLE_NAME, KOLKHOZ_NAME, RIGHT_NAME, OWNER_NAME, RIGHT_OWNER_ID, LAND_ID, KOLKHOZ_ID, "
        "AREA_CATEGORY, AREA_GROUP, AREA_TYPE, AREA_REGISTRATION1, AREA_REGISTRATION2, CAD_NUM, LEASE_DATE, "
        "LEASE_TERM, LEASE_OWNER, DOC_RIGHT, FGUID from PR_REPORT2(:pDate, :pPerson_ID, :pEnterprise_ID, :p, "
        ":pRight_Type_ID, :pCharge_Type_ID, :pPeriod, :pArea, :pPermitted_Use_Type_ID, :pLand_Category_ID, "
        ":pLand_Group_ID, :pLand_Type_ID, :pNot_Registration_Type, :pRegistration_Type_ID, :pObject_ID, "
        ":pLand_ID, :pUnit_Type_ID, :pArea_Cond, :pIs_Investment, :pTranslate_Category, :pSettle_ID, "
        ":pIs_Person, :pIs_Enterprise)");
}

Form2ReportRow Form2ReportRow::read(db::Query& q)
{
    Form2ReportRow r;
    r.settleName = readText(q, QStringLiteral("SETTLE_NAME"));
    r.rightName = readText(q, QStringLiteral("RIGHT_NAME"));
    r.ownerName = readText(q, QStringLiteral("OWNER_NAME"));
    r.leaseOwner = readText(q, QStringLiteral("LEASE_OWNER"));
    r.areas = readAreas(q, QString());
    r.cadNum = readText(q, QStringLiteral("CAD_NUM"));
    r.docRight = readText(q, QStringLiteral("DOC_RIGHT"));
    r.leaseDate = readText(q, QStringLiteral("LEASE_DATE"));
    r.leaseTerm = readText(q, QStringLiteral("LEASE_TERM"));
    r.fguid = q.field(QStringLiteral("FGUID"));
    r.landId = q.field(QStringLiteral("LAND_ID"));
    // The totals start from the printed areas; the build step then replaces the arable figure.
    r.counted = r.areas;
    return r;
}

QString noSettlementHeading() { return QStringLiteral("(без сельского поселения)"); }

Form2ReportSheet::Form2ReportSheet(excel::Workbook& workbook)
    : workbook_(workbook), rows_(workbook, kTitleRow, A, L, kFirstDataRow)
{
}

void Form2ReportSheet::writeHeader()
{
    excel::Worksheet& s = workbook_.sheet(1);
    // A to J each merge rows 2 and 3 into one title; K and L share a title in row 2 and keep row 3
    // for their own captions.
    s.range(u"A2:A3;B2:B3;C2:C3;D2:D3;E2:E3;F2:F3;G2:G3;H2:H3;I2:I3;J2:J3;K2:L2").setMergeCells(true);
    for (int column = A; column <= L; ++column) {
        const TitleColumn& c = kColumns[column - 1];
        if (c.title) sheet::setText(s, kTitleRow, column, QString::fromUtf8(c.title));
        s.columns(column).setColumnWidth(c.width);
    }
    sheet::setText(s, 3, K, QStringLiteral("Дата"));
    sheet::setText(s, 3, L, QStringLiteral("Срок аренды"));
    s.rows(2, 3).setRowHeight(kTitleRowHeight);
    sheet::styleTitles(s.range(u"A2:A3;B2:B3;C2:C3;D2:D3;E2:E3;F2:F3;G2:G3;H2:H3;I2:I3;J2:J3;K2:K3;L2:L3"));
    sheet::centreAndWrapColumns(s, A, J);
    s.columns(K, L).setHorizontalAlignment(excel::HAlign::Center).setWrapText(true);
}

// Writes on the current row without moving on, so the caller calls rows_.next() before writing
// more. The sums are emptied here, ready for the next group. Sum i goes to column D + i: index 2,
// arable land, lands in F.
void Form2ReportSheet::writeTotal(const QString& label, AreaSums& sums)
{
    excel::Worksheet& s = rows_.sheet();
    const int row = rows_.row();
    sheet::setText(s, row, A, label);
    for (int i = 0; i < 5; ++i) s.cells(row, D + i).setValue(excel::Value(sums[static_cast<size_t>(i)]));
    s.range(sheet::address(row, A, L)).setFontBold(true);
    sums = {};
}

// Rows of one settlement, and of one kind within it, must arrive together; a name that returns
// later opens a second group with its own total. For (S1, lease), (S1, own), (S2, own) the third
// row first writes the total of "own", then that of S1, then the heading S2: a new settlement
// closes the kind even when its name is unchanged.
void Form2ReportSheet::addRow(const Form2ReportRow& row)
{
    // The flag, not an empty settlement_, marks the start, since an empty name is a valid group
    // and needs its heading too.
    const bool newSettlement = !settlementOpen_ || row.settleName != settlement_;
    if (kindOpen_ && (row.rightName != kind_ || newSettlement)) {
        writeTotal(QStringLiteral("Итого"), kindSums_);
        rows_.next();
        kindOpen_ = false;
    }
    if (newSettlement) {
        if (settlementOpen_) {
            writeTotal(QStringLiteral("Итого по сельскому поселению"), settlementSums_);
            rows_.next();
        }
        sheet::mergedHeading(rows_.sheet().range(sheet::address(rows_.row(), A, L)));
        sheet::setText(rows_.sheet(), rows_.row(), A, row.settleName.isEmpty() ? noSettlementHeading() : row.settleName);
        settlement_ = row.settleName;
        settlementOpen_ = true;
        rows_.next();
    }

    excel::Worksheet& s = rows_.sheet();
    const int r = rows_.row();
    sheet::setText(s, r, A, row.rightName);
    sheet::setText(s, r, B, row.ownerName);
    sheet::setText(s, r, C, row.leaseOwner);
    // An area without a value leaves its cell empty instead of showing 0.
    for (int i = 0; i < 5; ++i)
        if (const auto& area = row.areas[static_cast<size_t>(i)]) s.cells(r, D + i).setValue(excel::Value(*area));
    sheet::setText(s, r, I, row.cadNum);
    sheet::setText(s, r, J, row.docRight);
    sheet::setText(s, r, K, row.leaseDate);
    sheet::setText(s, r, L, row.leaseTerm);
    sheet::borderCells(s.range(sheet::address(r, A, L)));
    rows_.next();

    // The sums take counted, not the printed areas, so a total of column F can differ from the sum
    // of the cells above it.
    addAreas(kindSums_, row.counted);
    addAreas(settlementSums_, row.counted);
    addAreas(districtSums_, row.counted);
    kind_ = row.rightName;
    kindOpen_ = true;
}

void Form2ReportSheet::finish()
{
    // The last kind's total stands right below the data, the other two follow it.
    if (kindOpen_) writeTotal(QStringLiteral("Итого"), kindSums_);
    if (settlementOpen_) {
        rows_.next();
        writeTotal(QStringLiteral("Итого по сельскому поселению"), settlementSums_);
    }
    // The district total is written even when no row was added.
    rows_.next();
    writeTotal(QStringLiteral("Итого по району"), districtSums_);
}

ReportDefinition form2Report()
{
    ReportDefinition d;
    d.guard = refuseUnlessDistrict;
    d.rights = {{QStringLiteral("PR_REPORT2"), 5}};
    d.build = [](ReportContext& context) {
        db::Query q(context.transaction, form2ReportStatement());
        context.params.bind(q);
        q.execute();
        Form2ReportSheet sheet(context.workbook);
        ArableShares shares(context.transaction);
        sheet.writeHeader();
        context.progress.start();
        for (; !q.eof(); q.next()) {
            Form2ReportRow row = Form2ReportRow::read(q);
            if (context.selected(row.fguid)) {
                // Index 2 is arable land and 0 the total area; a missing one is passed as 0. Only
                // counted changes, so the row still prints its own arable area.
                row.counted[2] = shares.of(row.landId, row.areas[2].value_or(0), row.areas[0].value_or(0));
                sheet.addRow(row);
            }
            // Rows left out by the selection count towards progress as well.
            context.progress.row();
        }
        sheet.finish();
        context.progress.finish();
        q.close();
    };
    return d;
}

} // namespace land::reports
