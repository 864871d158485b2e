/*
 * Writes the general report: an approval block, a title and a table of areas by kind of right.
 * When a settlement is chosen, rows are also grouped by farm, with a total for each named farm and
 * one for the settlement; otherwise the table is a plain list. A cursor holds the next free row
 * and moves down as rows are added, so writeHeader, addRow and finish have to run in that order.
 * The statement's rows must arrive grouped by farm for the totals to be right.
 */
#include "GeneralReportSheet.h"

#include "ReportSheet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/excel/Workbook.h"

namespace land::reports {
namespace {

using excel::HAlign;
// The table takes B to G; H to K serve only the wider farm headings and the bold range of farm
// totals.
enum Column { B = 2, C, D, E, F, G, H, I, J, K };
constexpr int kTitleRow = 20;

QString repeated(char c, int n) { return QString(n, QLatin1Char(c)); }

// The block for the head of administration's signature. Each text goes into B, the first cell
// of its merged row, which is the cell a merged area shows.
void writeApprovalBlock(excel::Worksheet& s, int year)
{
    const std::pair<int, QString> lines[] = {
        {4, QStringLiteral("УТВЕРЖДАЮ:")},
        {5, QStringLiteral("Глава администрации")},
        {6, repeated('_', 25) + QStringLiteral("муниципального района (городского округа)")},
        {7, QStringLiteral("Тальмирской области")},
        {9, repeated('_', 66)},
        {10, QStringLiteral("(подпись)") + repeated(' ', 42) + QStringLiteral("(Ф.И.О)") + repeated(' ', 13)},
        {12, repeated(' ', 33) + QStringLiteral("М.П.") + repeated(' ', 34)},
        {14, QStringLiteral("\"") + repeated('_', 7) + QStringLiteral("\"") + repeated('_', 21) + QString::number(year)
                 + QStringLiteral(" г.")},
    };
    for (const auto& [row, text] : lines) sheet::setText(s, row, B, text);
}

// The five values go to C through G. Nothing is skipped, so zeros are written as well.
void writeAreas(excel::Worksheet& s, int row, const AreaSums& values)
{
    for (int i = 0; i < 5; ++i) s.cells(row, C + i).setValue(excel::Value(values[static_cast<size_t>(i)]));
}

// Gathers what the sheet needs from the run, so that GeneralReportSheet itself does not depend on
// ReportContext.
GeneralReportContext contextOf(const ReportContext& c)
{
    GeneralReportContext g;
    g.boundaryPlotText = c.inputs.land;
    g.settlementChosen = c.inputs.settleChosen();
    g.settlementText = g.settlementChosen ? c.inputs.settle : QString();
    g.rightColumnWidth = c.widths.width(0);
    // "SpinEdit2" to "SpinEdit5" and "SpinEdit7", doubled.
    const int options[] = {2, 3, 4, 5, 7};
    for (size_t i = 0; i < 5; ++i) g.areaWidths[i] = c.widths.width(options[i], 2);
    // The year of the day the report is made, not of the working date passed to the query.
    g.year = QDate::currentDate().year();
    return g;
}

} // namespace

// The first 23 parameters are those of the form 2 statement, in the same order, followed by two of
// its own. The call is positional, so the order has to follow the procedure's.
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
    excel::Worksheet& s = sheet_;
    writeApprovalBlock(s, context_.year);
    sheet::setText(s, 17, B, QStringLiteral("Информация о землях с/х населения ") + context_.boundaryPlotText.trimmed()
                                 + QStringLiteral(" муниципального района (городского округа)"));
    // Rows 8, 11, 13 and 15 hold no text and are left unmerged.
    for (int row : {4, 5, 6, 7, 9, 10, 12, 14, 17}) s.range(sheet::address(row, B, G)).setMergeCells(true);
    s.range(sheet::address(17, B, G)).setHorizontalAlignment(HAlign::Center).setWrapText(true).setFontBold(true);
    s.range(u"B4;B5;B6;B7;B8;B9;B10;B11;B12;B13;B14;B15;B17").setFontBold(true);
    const QString approval = QStringLiteral("B4:B14");
    s.range(approval).setHorizontalAlignment(HAlign::Right);
    // Stands directly above the titles and is empty when no settlement was chosen.
    sheet::setText(s, 19, B, context_.settlementText);

    s.columns(1).setColumnWidth(1);
    static const char* const titles[] = {"Вид права", "Общая площадь земель сельхоз назначения, га", "Площадь с/х угодий, га",
                                         "Площадь пашни, га", "Прошедшие гос кадастровый учет, га",
                                         "Прошедшие регистрацию в УФРС, га"};
    for (int i = 0; i < 6; ++i) {
        sheet::setText(s, kTitleRow, B + i, QString::fromUtf8(titles[i]));
        // Index 0 is the kind of right with its own width; indexes 1 to 5 take areaWidths 0 to 4.
        s.columns(B + i).setColumnWidth(i == 0 ? context_.rightColumnWidth : context_.areaWidths[static_cast<size_t>(i - 1)]);
    }
    sheet::styleTitles(s.range(sheet::address(kTitleRow, B, G)));
    sheet::centreAndWrapColumns(s, B, G);
    // Centring the columns would move the approval block to the middle; it stays on the right.
    s.range(approval).setHorizontalAlignment(HAlign::Right);
}

// Writes the farm's total at the cursor, moves down and clears the farm's sums. The caller chooses
// how far the bold reaches: K between farms, G for the last one.
void GeneralReportSheet::writeFarmTotal(int boldUntil)
{
    sheet::setText(sheet_, cursor_, B, QStringLiteral("Итого по хозяйству"));
    writeAreas(sheet_, cursor_, farmSums_);
    sheet_.range(sheet::address(cursor_, B, boldUntil)).setFontBold(true);
    ++cursor_;
    farmSums_ = {};
}

void GeneralReportSheet::addRow(const GeneralReportRow& row)
{
    // A change of name closes the previous farm before the new heading is written, so the total
    // lands under its own rows. Without a chosen settlement this is skipped and no farm heading
    // appears.
    if (context_.settlementChosen && row.kolkhozName != previousFarm_) {
        if (!previousFarm_.trimmed().isEmpty()) writeFarmTotal(K);
        sheet::mergedHeading(sheet_.range(sheet::address(cursor_, B, K)));
        sheet::setText(sheet_, cursor_, B, row.kolkhozName);
        previousFarm_ = row.kolkhozName;
        ++cursor_;
    }
    sheet::setText(sheet_, cursor_, B, row.rightName);
    // The row's areas pass through a set of zeroed sums because writeAreas takes sums, so all five
    // cells get a value.
    AreaSums values{};
    addAreas(values, row.areas);
    writeAreas(sheet_, cursor_, values);
    sheet::borderCells(sheet_.range(sheet::address(cursor_, B, G)));
    ++cursor_;
    ++rowsWritten_;
    // The farm sums are cleared at each farm total, while the settlement sums run on to finish.
    addAreas(farmSums_, row.areas);
    addAreas(settlementSums_, row.areas);
}

void GeneralReportSheet::finish()
{
    // Without a settlement the list ends with its last row and has no totals.
    if (!context_.settlementChosen) return;
    ++cursor_; // one empty row before the closing totals
    // If the last data row is 30, the empty row is 31, the farm's total goes to 32 and the
    // settlement's to 33.
    if (!previousFarm_.trimmed().isEmpty()) writeFarmTotal(G);
    sheet::setText(sheet_, cursor_, B, QStringLiteral("Итого по сельскому поселению"));
    writeAreas(sheet_, cursor_, settlementSums_);
    sheet_.range(sheet::address(cursor_, B, G)).setFontBold(true);
}

ReportDefinition generalReport()
{
    ReportDefinition d;
    d.rights = {{QStringLiteral("PR_REPORT1"), 5}};
    d.fileSuffix = QStringLiteral("_Общий отчет.xls");
    d.build = [](ReportContext& context) {
        db::Query q(context.transaction, generalReportStatement());
        context.params.bind(q);
        q.execute();
        GeneralReportSheet sheet(context.workbook.sheet(1), contextOf(context));
        sheet.writeHeader();
        // No status count and no turn of the message loop in this run: only the one commit
        // after the 1000th row written.
        for (; !q.eof(); q.next()) {
            sheet.addRow(GeneralReportRow::read(q));
            // The count grows by one per row, so the equality holds exactly once. The commit has
            // to be a retaining one, because the query is still being read and a plain commit
            // would close its cursor.
            if (sheet.rowsWritten() == 1000) context.transaction.commitRetaining();
        }
        sheet.finish();
        q.close();
    };
    return d;
}

} // namespace land::reports
