/*
 * Turns the rows of PR_REPORT into one sheet: the chosen filters, a settlement heading, eleven
 * column titles, then the holders' rows broken up by bold totals. writeMainReport drives it,
 * skipping rows outside the map selection, working out the areas to be summed and passing both to
 * MainSheet::add, which notices a new farm or kind of right by comparing names with the row
 * before. The rows must therefore arrive grouped, since nothing here sorts them, and finish must
 * follow the last add to write the closing totals.
 */
#include "MainReport.h"

#include "ReportSheet.h"
#include "ReportSheetRows.h"
#include "platform/db/Query.h"

#include <array>

namespace land::reports {

namespace {

using excel::Worksheet;

enum Column { B = 2, C, D, E, F, G, H, I, J, K, L };
constexpr int kTitleRow = 20;
constexpr int kFirstDataRow = 21;

// The five area columns of the result, and where their sums stand.
constexpr std::array<int, 5> kAreaColumns = {D, E, F, G, I};
using Sums = std::array<double, 5>;

void writeFilterBlock(Worksheet& s, const ReportInputs& in)
{
    using namespace sheet;
    const ReportFilterIds& ids = in.ids;
    // The term of the encumbrance, shown once an encumbrance and a unit are chosen.
    const QString chargeTerm = holdsText(in.chargeType) && holdsText(in.periodUnitType)
                                   ? in.period + QLatin1Char(' ') + in.periodUnitType
                                   : QString();
    writeFilterLines(s, 2, {
        {"Землепользователь физ. лицо:", filterText(in.person, ids.person)},
        {"Землепользователь юр. лицо:", filterText(in.enterprise, ids.enterprise)},
        {"Вид права:", filterText(in.rightType, ids.rightType)},
        {"Разрешенное использование:", filterText(in.permittedUseType, ids.permittedUseType)},
        {"Категория земель:", filterText(in.landCategory, ids.landCategory)},
        {"Группа земель:", filterText(in.landGroup, ids.landGroup)},
        {"Вид угодий:", filterText(in.landType, ids.landType)},
        {"Переведенные участки из категории в категорию:", tick(in.translateCategory)},
        {"Площадь земельных участков:", areaText(in)},
        {"Обременение:", filterText(in.chargeType, ids.chargeType)},
        {"Срок обременения:", chargeTerm},
        {"Не прошли процедуру оформления:", tick(in.notRegistrationType)},
        {"Вид регистрации:", filterText(in.registrationType, ids.registrationType)},
        {"Включенные в реестр инвестиционно-привлекательных земель:", tick(in.isInvestment)},
        {"Объект недвижимости:", filterText(in.object, ids.object)},
        {"Землепользователи физические лица:", tick(in.isPerson)},
        {"Землепользователи юридические лица:", tick(in.isEnterprise)},
    });
}

void writeTitles(Worksheet& s, const ReportInputs& in, const ReportWidths& widths)
{
    sheet::mergedHeading(s.range(QStringLiteral("B19:L19")));
    sheet::setText(s, 19, B, in.settleChosen() ? in.settle : QString());
    s.columns(1).setColumnWidth(1);
    static const char* const titles[] = {
        "Вид права", "Правообладатель", "Общая площадь земель сельхоз назначения, га", "Площадь с/х угодий, га",
        "Площадь пашни, га", "Прошедшие гос кадастровый учет, га", "Кадастровый номер земельного участка",
        "Прошедшие регистрацию в УФРС, га",
        "Правоустанавливающий документ(свидетельство, договор аренды)№,дата,на какой срок заключен",
        "Наименование арендатора", "Документ права"};
    for (int i = 0; i < 11; ++i) {
        sheet::setText(s, kTitleRow, B + i, QString::fromUtf8(titles[i]));
        s.columns(B + i).setColumnWidth(widths.width(i));
    }
    sheet::styleTitles(s.range(QStringLiteral("B20:L20")));
    sheet::centreAndWrapColumns(s, B, L);
}

// Holds the state between rows: the names of the open farm and kind of right, and one set of sums
// for each level of total. A set is cleared only when its own total is written.
class MainSheet {
public:
    explicit MainSheet(ReportContext& context)
        : rows_(context.workbook, kTitleRow, B, L, kFirstDataRow), settled_(context.inputs.settleChosen())
    {
    }

    // The cells are filled from r and the totals from areas. The two can differ in arable land, so
    // the figures printed in column F need not add up to the total under them.
    void add(const std::vector<QVariant>& r, const Sums& areas)
    {
        const QString kolkhoz = r[15].toString();
        const QString right = r[0].toString();
        // The kind's total goes out before the farm's, and only then comes the new heading, so
        // both stand under the old farm. closeRightGroup clears rightName_, so the check further
        // down does not write a second, zero total.
        if (settled_ && kolkhoz != farm_) {
            closeRightGroup();
            if (!farm_.isEmpty()) total("Итого по хозяйству", farmSums_);
            sheet::mergedHeading(rows_.sheet().range(sheet::address(rows_.row(), B, K)));
            sheet::setText(rows_.sheet(), rows_.row(), B, kolkhoz);
            farm_ = kolkhoz;
            rows_.next();
        }
        if (!rightName_.trimmed().isEmpty() && right != rightName_) {
            total("Итого", rightSums_);
            rightName_ = right;
        }
        Worksheet& s = rows_.sheet();
        const int row = rows_.row();
        sheet::setText(s, row, B, r[0]);
        sheet::setText(s, row, C, r[1]);
        // Values 5 to 9 of the row go to D, E, F, G and I; H is skipped because it holds the
        // cadastral number.
        for (size_t i = 0; i < kAreaColumns.size(); ++i) sheet::setNumber(s, row, kAreaColumns[i], r[5 + i]);
        sheet::setText(s, row, H, r[10]);
        sheet::setText(s, row, J, r[11]);
        sheet::setText(s, row, K, r[12]);
        sheet::setText(s, row, L, r[13]);
        sheet::borderCells(s.range(sheet::address(row, B, L)));
        rows_.next();
        for (size_t i = 0; i < areas.size(); ++i) {
            rightSums_[i] += areas[i];
            farmSums_[i] += areas[i];
            settleSums_[i] += areas[i];
        }
        rightName_ = right;
    }

    // With a settlement the totals close from the inside out: kind, farm, settlement. The
    // settlement total is written even when no row was added, then with zeros.
    void finish()
    {
        // The row after the data is the last kind's total, or stays empty without one.
        if (!rightName_.trimmed().isEmpty()) total("Итого", rightSums_);
        else rows_.next();
        if (settled_) {
            if (!farm_.trimmed().isEmpty()) total("Итого по хозяйству", farmSums_);
            total("Итого по сельскому поселению", settleSums_);
        }
    }

private:
    void closeRightGroup()
    {
        if (rightName_.trimmed().isEmpty()) return;
        total("Итого", rightSums_);
        rightName_.clear();
    }

    // Writes one bold row and empties the sums it was given, which is how the next group starts
    // from zero: after areas of 2.5 and 1.5 it writes 4, and a following row of 3 begins a sum of
    // 3. The other levels keep their sums.
    void total(const char* label, Sums& sums)
    {
        Worksheet& s = rows_.sheet();
        const int row = rows_.row();
        sheet::setText(s, row, B, QString::fromUtf8(label));
        for (size_t i = 0; i < sums.size(); ++i) s.cells(row, kAreaColumns[i]).setValue(excel::Value(sums[i]));
        s.range(sheet::address(row, B, L)).setFontBold(true);
        sums.fill(0);
        rows_.next();
    }

    ReportRows rows_;
    bool settled_;
    QString farm_;
    QString rightName_;
    Sums rightSums_{}, farmSums_{}, settleSums_{};
};

} // namespace

// The rows are read by position, so this column order binds add and writeMainReport: 0 is the kind
// of right, 3 the plot, 5 to 9 the areas, 15 the farm and 16 the map object. A new column belongs
// at the end.
QString mainReportStatement()
{
    return QStringLiteral(
        "select RIGHT_NAME, OWNER_NAME, RIGHT_OWNER_ID, LAND_ID, KOLKHOZ_ID, AREA_CATEGORY, AREA_GROUP, AREA_TYPE, "
        "AREA_REGISTRATION1, AREA_REGISTRATION2, CAD_NUM, LEASE, LEASE_OWNER, DOC_RIGHT, SETTLE_NAME, KOLKHOZ_NAME, FGUID "
        "from PR_REPORT(:pDate, :pPerson_ID, :pEnterprise_ID, :p, :pRight_Type_ID, :pCharge_Type_ID, :pPeriod, :pArea, "
        ":pPermitted_Use_Type_ID, :pLand_Category_ID, :pLand_Group_ID, :pLand_Type_ID, :pNot_Registration_Type, "
        ":pRegistration_Type_ID, :pObject_ID, :pLand_ID, :pUnit_Type_ID, :pArea_Cond, :pIs_Investment, "
        ":pTranslate_Category, :pSettle_ID, :pIs_Person, :pIs_Enterprise)");
}

void writeMainReport(ReportContext& context, db::Query* rows)
{
    Worksheet& s = context.workbook.sheet(1);
    writeFilterBlock(s, context.inputs);
    writeTitles(s, context.inputs, context.widths);
    MainSheet main(context);
    ArableShares shares(context.transaction);
    context.progress.start();
    for (; rows && !rows->eof(); rows->next()) {
        const std::vector<QVariant>& r = rows->row();
        if (context.selected(r[16])) {
            Sums areas{};
            // A null area counts as 0 in the totals, whereas the cell is filled from the raw
            // value.
            for (size_t i = 0; i < areas.size(); ++i) areas[i] = r[5 + i].isNull() ? 0 : r[5 + i].toDouble();
            // Index 2 is AREA_TYPE, shown as arable land. It is replaced only after the loop has
            // filled the array, because the call takes both that area and the one in areas[0].
            areas[2] = shares.of(r[3], areas[2], areas[0]);
            main.add(r, areas);
        }
        context.progress.row();
    }
    main.finish();
    context.progress.finish();
}

ReportDefinition mainReport()
{
    ReportDefinition d;
    d.rights = {{QStringLiteral("PR_REPORT"), 5}};
    // The query is closed only after the sheet is complete, as rows are fetched while it is being
    // written.
    d.build = [](ReportContext& context) {
        db::Query q(context.transaction, mainReportStatement());
        context.params.bind(q);
        q.execute();
        writeMainReport(context, &q);
        q.close();
    };
    return d;
}

} // namespace land::reports
