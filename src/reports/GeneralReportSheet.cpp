#include "GeneralReportSheet.h"

#include "platform/db/Query.h"
#include "platform/excel/Workbook.h"

#include <algorithm>

namespace land::reports {
namespace {

using excel::HAlign;

const char* const kAreaTitles[] = {"Общая площадь земель сельхоз назначения, га", "Площадь с/х угодий, га",
                                   "Площадь пашни, га", "Прошедшие гос кадастровый учет, га",
                                   "Прошедшие регистрацию в УФРС, га"};
constexpr double kMaxWidth = 255; // what a sheet's column can hold

QString repeated(char c, int n) { return QString(n, QLatin1Char(c)); }

// The block for the head of administration's signature, rows 4 to 14. Each text goes into B,
// the first cell of its merged row, where a merged area shows its text.
void writeApprovalBlock(excel::Worksheet& sheet, int year)
{
    sheet.range(u"B4").setValue(QStringLiteral("УТВЕРЖДАЮ:"));
    sheet.range(u"B5").setValue(QStringLiteral("Глава администрации"));
    sheet.range(u"B6").setValue(repeated('_', 25) + QStringLiteral("муниципального района (городского округа)"));
    sheet.range(u"B7").setValue(QStringLiteral("Тальмирской области"));
    sheet.range(u"B9").setValue(repeated('_', 66));
    sheet.range(u"B10").setValue(QStringLiteral("(подпись)") + repeated(' ', 42) + QStringLiteral("(Ф.И.О)") + repeated(' ', 13));
    sheet.range(u"B12").setValue(repeated(' ', 33) + QStringLiteral("М.П.") + repeated(' ', 34));
    sheet.range(u"B14").setValue(QStringLiteral("\"") + repeated('_', 7) + QStringLiteral("\"") + repeated('_', 21)
                                 + QString::number(year) + QStringLiteral(" г."));
}

void writeNumbers(excel::Worksheet& sheet, int row, const AreaSums& sums)
{
    for (int i = 0; i < 5; ++i) sheet.cells(row, 3 + i).setValue(sums[static_cast<size_t>(i)]);
}

} // namespace

QString generalReportStatement()
{
    return QStringLiteral(
        "select LRIGHT_NAME, LAREA_CATEGORY, LAREA_GROUP, LAREA_TYPE, LAREA_REGISTRATION1, LAREA_REGISTRATION2, "
        "SETTLE_NAME, KOLKHOZ_NAME, FGUID from PR_REPORT1(:pDate, :pPerson_ID, :pEnterprise_ID, :p, "
        ":pRight_Type_ID, :pCharge_Type_ID, :pPeriod, :pArea, :pPermitted_Use_Type_ID, :pLand_Category_ID, "
        ":pLand_Group_ID, :pLand_Type_ID, :pNot_Registration_Type, :pRegistration_Type_ID, :pObject_ID, "
        ":pLand_ID, :pUnit_Type_ID, :pArea_Cond, :pIs_Investment, :pTranslate_Category, :pSettle_ID, "
        ":pIs_Person, :pIs_Enterprise, :PNAME_TABLE, :pBoolKarta)");
}

GeneralReportRow GeneralReportRow::read(db::Query& q)
{
    return {readText(q, QStringLiteral("LRIGHT_NAME")), readText(q, QStringLiteral("KOLKHOZ_NAME")),
            readAreas(q, QStringLiteral("L"))};
}

GeneralReportSheet::GeneralReportSheet(excel::Worksheet& sheet, GeneralReportContext context)
    : sheet_(sheet), context_(std::move(context))
{
}

void GeneralReportSheet::writeHeader()
{
    writeApprovalBlock(sheet_, context_.year);
    sheet_.range(u"B17").setValue(QStringLiteral("Информация о землях с/х населения ") + context_.boundaryPlotText.trimmed()
                                  + QStringLiteral(" муниципального района (городского округа)"));
    for (int row : {4, 5, 6, 7, 9, 10, 12, 14, 17}) sheet_.range(rowCells(row, 'B', 'G', u':')).setMergeCells(true);
    sheet_.range(u"B17:C17:D17:E17:F17:G17").setHorizontalAlignment(HAlign::Center).setWrapText(true).setFontBold(true);
    sheet_.range(u"B4;B5;B6;B7;B8;B9;B10;B11;B12;B13;B14;B15;B17").setFontBold(true);
    const QString approval = QStringLiteral("B4;B5;B6;B7;B8;B9;B10;B11;B12;B13;B14");
    sheet_.range(approval).setHorizontalAlignment(HAlign::Right);
    sheet_.range(u"B19").setValue(context_.settlementText);

    sheet_.columns(1).setColumnWidth(1);
    sheet_.range(u"B20").setValue(QStringLiteral("Вид права"));
    sheet_.columns(2).setColumnWidth(std::clamp(context_.rightColumnWidth, 0.0, kMaxWidth));
    for (int i = 0; i < 5; ++i) {
        sheet_.cells(20, 3 + i).setValue(QString::fromUtf8(kAreaTitles[i]));
        sheet_.columns(3 + i).setColumnWidth(std::clamp(2 * context_.areaWidths[static_cast<size_t>(i)], 0.0, kMaxWidth));
    }
    sheet_.range(u"B20;C20;D20;E20;F20;G20")
        .setBorderLineStyle(excel::LineStyle::Continuous)
        .setBorderWeight(excel::BorderWeight::Medium)
        .setHorizontalAlignment(HAlign::Center)
        .setVerticalAlignment(excel::VAlign::Center)
        .setFontName(QStringLiteral("Times New Roman"))
        .setFontSize(12)
        .setInteriorColor(excel::Color::fromBgr(12632256));
    for (int column = 2; column <= 7; ++column) sheet_.columns(column).setHorizontalAlignment(HAlign::Center).setWrapText(true);
    // The centred columns would take the approval block to the middle; it stays on the right.
    sheet_.range(approval).setHorizontalAlignment(HAlign::Right);
}

void GeneralReportSheet::writeFarmTotal(char boldUntil)
{
    sheet_.cells(cursor_, 2).setValue(QStringLiteral("Итого по хозяйству"));
    writeNumbers(sheet_, cursor_, farmSums_);
    sheet_.range(rowCells(cursor_, 'B', boldUntil, u':')).setFontBold(true);
    ++cursor_;
    farmSums_ = {};
}

void GeneralReportSheet::addRow(const GeneralReportRow& row)
{
    if (context_.settlementChosen && row.kolkhozName != previousFarm_) {
        if (!previousFarm_.trimmed().isEmpty()) writeFarmTotal('K');
        sheet_.range(rowCells(cursor_, 'B', 'K', u':'))
            .setMergeCells(true)
            .setHorizontalAlignment(HAlign::Center)
            .setWrapText(true)
            .setFontBold(true);
        sheet_.cells(cursor_, 2).setValue(row.kolkhozName);
        previousFarm_ = row.kolkhozName;
        ++cursor_;
    }
    sheet_.cells(cursor_, 2).setValue(row.rightName);
    for (int i = 0; i < 5; ++i) sheet_.cells(cursor_, 3 + i).setValue(row.areas[static_cast<size_t>(i)].value_or(0));
    sheet_.range(rowCells(cursor_, 'B', 'G', u';'))
        .setBorderLineStyle(excel::LineStyle::Continuous)
        .setBorderWeight(excel::BorderWeight::Medium);
    ++cursor_;
    ++rowsWritten_;
    addAreas(farmSums_, row.areas);
    addAreas(settlementSums_, row.areas);
}

void GeneralReportSheet::finish()
{
    if (!context_.settlementChosen) return;
    ++cursor_; // one empty row before the closing totals
    if (!previousFarm_.trimmed().isEmpty()) writeFarmTotal('G');
    sheet_.cells(cursor_, 2).setValue(QStringLiteral("Итого по сельскому поселению"));
    writeNumbers(sheet_, cursor_, settlementSums_);
    sheet_.range(rowCells(cursor_, 'B', 'G', u':')).setFontBold(true);
}

} // namespace land::reports
