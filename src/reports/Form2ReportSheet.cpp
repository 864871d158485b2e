#include "Form2ReportSheet.h"

#include "platform/db/Query.h"
#include "platform/excel/Workbook.h"

namespace land::reports {
namespace {

using excel::HAlign;

struct TitleColumn {
    const char* title;
    double width;
};

// Columns A to L; K and L share the lease title of row 2 and have their own titles in row 3.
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

constexpr double kTitleRowHeight = 54.75;

} // namespace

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
    return r;
}

QString noSettlementHeading() { return QStringLiteral("(без сельского поселения)"); }

Form2ReportSheet::Form2ReportSheet(excel::Worksheet& sheet) : sheet_(sheet) {}

void Form2ReportSheet::writeHeader()
{
    sheet_.range(u"A2:A3;B2:B3;C2:C3;D2:D3;E2:E3;F2:F3;G2:G3;H2:H3;I2:I3;J2:J3;K2:L2").setMergeCells(true);
    for (int column = 1; column <= 12; ++column) {
        const TitleColumn& c = kColumns[column - 1];
        if (c.title) sheet_.cells(2, column).setValue(QString::fromUtf8(c.title));
        sheet_.columns(column).setColumnWidth(c.width);
    }
    sheet_.range(u"K3").setValue(QStringLiteral("Дата"));
    sheet_.range(u"L3").setValue(QStringLiteral("Срок аренды"));
    sheet_.rows(2, 3).setRowHeight(kTitleRowHeight);
    sheet_.range(u"A2:A3;B2:B3;C2:C3;D2:D3;E2:E3;F2:F3;G2:G3;H2:H3;I2:I3;J2:J3;K2:K3;L2:L3")
        .setBorderLineStyle(excel::LineStyle::Continuous)
        .setBorderWeight(excel::BorderWeight::Medium)
        .setHorizontalAlignment(HAlign::Center)
        .setVerticalAlignment(excel::VAlign::Center)
        .setFontName(QStringLiteral("Times New Roman"))
        .setFontSize(12)
        .setInteriorColor(excel::Color::fromBgr(12632256));
    for (int column = 1; column <= 10; ++column) sheet_.columns(column).setHorizontalAlignment(HAlign::Center).setWrapText(true);
    sheet_.columns(11, 12).setHorizontalAlignment(HAlign::Center).setWrapText(true);
}

void Form2ReportSheet::writeTotal(const QString& label, const AreaSums& sums)
{
    sheet_.cells(cursor_, 1).setValue(label);
    for (int i = 0; i < 5; ++i) sheet_.cells(cursor_, 4 + i).setValue(sums[static_cast<size_t>(i)]);
    sheet_.range(rowCells(cursor_, 'A', 'L', u':')).setFontBold(true);
}

void Form2ReportSheet::addRow(const Form2ReportRow& row)
{
    const bool newSettlement = !settlementOpen_ || row.settleName != settlement_;
    if (kindOpen_ && (row.rightName != kind_ || newSettlement)) {
        writeTotal(QStringLiteral("Итого"), kindSums_);
        ++cursor_;
        kindSums_ = {};
        kindOpen_ = false;
    }
    if (newSettlement) {
        if (settlementOpen_) {
            writeTotal(QStringLiteral("Итого по сельскому поселению"), settlementSums_);
            ++cursor_;
            settlementSums_ = {};
        }
        sheet_.range(rowCells(cursor_, 'A', 'L', u':'))
            .setMergeCells(true)
            .setHorizontalAlignment(HAlign::Center)
            .setWrapText(true)
            .setFontBold(true);
        sheet_.cells(cursor_, 1).setValue(row.settleName.isEmpty() ? noSettlementHeading() : row.settleName);
        settlement_ = row.settleName;
        settlementOpen_ = true;
        ++cursor_;
    }

    const QString texts[] = {row.rightName, row.ownerName, row.leaseOwner};
    for (int i = 0; i < 3; ++i) sheet_.cells(cursor_, 1 + i).setValue(texts[i]);
    for (int i = 0; i < 5; ++i)
        if (const auto& area = row.areas[static_cast<size_t>(i)]) sheet_.cells(cursor_, 4 + i).setValue(*area);
    const QString tail[] = {row.cadNum, row.docRight, row.leaseDate, row.leaseTerm};
    for (int i = 0; i < 4; ++i) sheet_.cells(cursor_, 9 + i).setValue(tail[i]);
    sheet_.range(rowCells(cursor_, 'A', 'L', u':'))
        .setBorderLineStyle(excel::LineStyle::Continuous)
        .setBorderWeight(excel::BorderWeight::Medium);
    ++cursor_;

    addAreas(kindSums_, row.areas);
    addAreas(settlementSums_, row.areas);
    addAreas(districtSums_, row.areas);
    kind_ = row.rightName;
    kindOpen_ = true;
}

void Form2ReportSheet::finish()
{
    if (kindOpen_) writeTotal(QStringLiteral("Итого"), kindSums_);
    if (settlementOpen_) {
        ++cursor_;
        writeTotal(QStringLiteral("Итого по сельскому поселению"), settlementSums_);
    }
    ++cursor_;
    writeTotal(QStringLiteral("Итого по району"), districtSums_);
}

} // namespace land::reports
