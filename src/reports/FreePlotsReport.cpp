/*
 * Runs one client query for the plots that have no row in T_LAND_RIGHT and lays the result out as
 * a bordered five-column table under a block of filter lines. The build function hands the bound
 * and executed query to writeRows after writeHeader has filled the top of the sheet. Rows are read
 * by position, so the select list, the sort order and the row indexes must change together. The
 * filters sit in the SQL, where 0 turns one off; the map selection is checked row by row while
 * writing.
 */
#include "FreePlotsReport.h"

#include "ReportSheet.h"
#include "core/SqlFragments.h"
#include "platform/db/Query.h"

namespace land::reports {

namespace {

using excel::Worksheet;
enum Column { B = 2, C, D, E, F };
constexpr int kTitleRow = 12;

QString valid(const char* alias) { return core::ValidityWindow(QString::fromLatin1(alias), QStringLiteral("cast(:pDate as date)")); }
// The same parameter stands in the statement several times, so each use carries the same cast and
// a test such as "= 0" has a definite type.
QString id(const char* param) { return QStringLiteral("cast(:%1 as numeric(15,0))").arg(QString::fromLatin1(param)); }
QString flag(const char* param) { return QStringLiteral("cast(:%1 as integer)").arg(QString::fromLatin1(param)); }

void writeHeader(Worksheet& s, const ReportInputs& in)
{
    using namespace sheet;
    const ReportFilterIds& ids = in.ids;
    setText(s, 2, B, QStringLiteral("СВОБОДНЫЕ ЗЕМЕЛЬНЫЕ УЧАСТКИ"));
    s.cells(2, B).setFontBold(true);
    writeFilterLines(s, 3, {
        {"Разрешенное использование:", filterText(in.permittedUseType, ids.permittedUseType)},
        {"Категория земель:", filterText(in.landCategory, ids.landCategory)},
        {"Группа земель:", filterText(in.landGroup, ids.landGroup)},
        {"Вид угодий:", filterText(in.landType, ids.landType)},
        {"Переведенные участки из категории в категорию:", tick(in.translateCategory)},
        {"Площадь земельных участков:", areaText(in)},
        {"Включенные в реестр инвестиционно-привлекательных земель:", tick(in.isInvestment)},
        {"Объект недвижимости:", filterText(in.object, ids.object)},
    });
    mergedHeading(s.range(QStringLiteral("B11:K11")));
    setText(s, 11, B, in.settleChosen() ? in.settle : QString());
    const std::pair<const char*, int> titles[] = {
        {"Кадастровый номер", 60}, {"Площадь,га", 20}, {"Категория земель", 60}, {"Группа земель", 60}, {"Вид угодий", 60}};
    int column = B;
    for (const auto& [title, width] : titles) {
        setText(s, kTitleRow, column, QString::fromUtf8(title));
        s.columns(column).setColumnWidth(width);
        ++column;
    }
    styleTitles(s.range(QStringLiteral("B12:F12")));
    centreAndWrapColumns(s, B, F);
}

// Takes a query that is already executed; with a null pointer or an empty result it writes no rows
// and only starts and finishes the progress.
void writeRows(ReportContext& context, db::Query* rows)
{
    ReportRows out(context.workbook, kTitleRow, B, F, kTitleRow + 1);
    const bool settled = context.inputs.settleChosen();
    QString farm;
    context.progress.start();
    for (; rows && !rows->eof(); rows->next()) {
        const std::vector<QVariant>& r = rows->row();
        // Index 9 is FGUID, the last selected column. The check comes before the heading, so a
        // farm whose plots are all dropped gets no heading row.
        if (!context.selected(r[9])) {
            // A dropped row is the only one that may bring the run's commit.
            context.progress.row(true);
            continue;
        }
        // Rows come sorted by settlement and farm, so a change of name marks a new farm. The
        // variable starts empty, so leading rows without a farm name print no heading.
        if (settled && r[8].toString() != farm) {
            sheet::mergedHeading(out.sheet().range(sheet::address(out.row(), B, F)));
            sheet::setText(out.sheet(), out.row(), B, r[8]);
            farm = r[8].toString();
            out.next();
        }
        Worksheet& s = out.sheet();
        sheet::setText(s, out.row(), B, r[0]);
        sheet::setNumber(s, out.row(), C, r[1]);
        sheet::setText(s, out.row(), D, r[2]);
        sheet::setText(s, out.row(), E, r[3]);
        sheet::setText(s, out.row(), F, r[4]);
        sheet::borderCells(s.range(sheet::address(out.row(), B, F)));
        out.next();
        context.progress.row(false);
    }
    context.progress.finish();
}

} // namespace

QString freePlotsStatement()
{
    // Free: the plot never had a link to a right, whatever its dates or state. The kinds of
    // land are the plot's own land-type rows. The hectares are kept at five decimals, as the
    // other reports keep them, so a factor without an exact binary form tips no comparison.
    const QString area = QStringLiteral("cast(:pArea as numeric(15,3))");
    // Without a conversion factor the outer join leaves KOEF null and the area with it: such a
    // plot can be listed while the area filter is off, but meets no comparison once it is on.
    const QString landArea = QStringLiteral("cast(l.AREA * k.KOEF as numeric(18,5))");
    const QString cond = QStringLiteral("cast(:pArea_Cond as varchar(2))");
    // The land types are folded into one text by a subquery, since joining them would repeat the
    // plot for each type.
    QString sql = QStringLiteral(
        "select l.CAD_NUM, %1 as LAND_AREA, c.NAME as LAND_CATEGORY, g.NAME as LAND_GROUP, "
        "(select cast(list(t.NAME, ', ') as varchar(4000)) from T_LAND_LAND_TYPE lt "
        "  join T_LAND_TYPE t on t.ID = lt.LAND_TYPE_ID "
        "  where lt.LAND_ID = l.ID and lt.IDENTIFY <> 3 and %2) as LAND_TYPE, "
        "l.ID, l.KOLKHOZ_ID, s.NAME as SETTLE_NAME, ko.NAME as KOLKHOZ_NAME, l.GUID as FGUID "
        "from PR_REC_LAND(%3) l "
        "left join PR_UNIT_KOEF(l.UNIT_TYPE_ID, 21) k on 1 = 1 "
        "left join T_LAND_CHARACTERISTIC lc on lc.LAND_ID = l.ID and lc.IDENTIFY <> 3 "
        "left join T_LAND_CATEGORY c on c.ID = lc.LAND_CATEGORY_ID "
        "left join T_LAND_GROUP g on g.ID = lc.LAND_GROUP_ID "
        "left join T_KOLKHOZ ko on ko.ID = l.KOLKHOZ_ID "
        "left join T_SETTLE s on s.ID = ko.SETTLE_ID ")
                      .arg(landArea, valid("lt"), id("pLand_ID"));
    sql += QStringLiteral("where not exists (select 1 from T_LAND_RIGHT lr where lr.LAND_ID = l.ID) ");
    // An area of 0 switches the comparison off. With 2.5 and >= a plot of 2.50000 stays and one of
    // 2.49999 goes; a sign outside the five listed, with a non-zero area, leaves no rows.
    sql += QStringLiteral("and (%1 = 0 or (%2 = '>' and %3 > %1) or (%2 = '<' and %3 < %1) or (%2 = '=' and %3 = %1) "
                          "or (%2 = '>=' and %3 >= %1) or (%2 = '<=' and %3 <= %1)) ")
               .arg(area, cond, landArea);
    sql += QStringLiteral("and (%1 = 0 or exists (select 1 from T_LAND_USE u where u.LAND_ID = l.ID "
                          "and u.PERMITTED_USE_TYPE_ID = %1 and u.IDENTIFY <> 3 and %2)) ")
               .arg(id("pPermitted_Use_Type_ID"), valid("u"));
    sql += QStringLiteral("and (%1 = 0 or lc.LAND_CATEGORY_ID = %1) ").arg(id("pLand_Category_ID"));
    sql += QStringLiteral("and (%1 = 0 or lc.LAND_GROUP_ID = %1) ").arg(id("pLand_Group_ID"));
    sql += QStringLiteral("and (%1 = 0 or lc.IS_INVESTMENT = 1) ").arg(flag("pIs_Investment"));
    // lc2 has no date condition, so earlier or later rows count: a plot whose category is 1 on the
    // report date passes if another of its rows holds 2. A null category on either side makes the
    // inequality unknown and does not count.
    sql += QStringLiteral("and (%1 = 0 or exists (select 1 from T_LAND_CHARACTERISTIC lc2 where lc2.LAND_ID = l.ID "
                          "and lc2.IDENTIFY <> 3 and lc2.LAND_CATEGORY_ID <> lc.LAND_CATEGORY_ID)) ")
               .arg(flag("pTranslate_Category"));
    sql += QStringLiteral("and (%1 = 0 or exists (select 1 from T_LAND_LAND_TYPE lt2 where lt2.LAND_ID = l.ID "
                          "and lt2.LAND_TYPE_ID = %1 and lt2.IDENTIFY <> 3 and %2)) ")
               .arg(id("pLand_Type_ID"), valid("lt2"));
    sql += QStringLiteral("and (%1 = 0 or exists (select 1 from T_LAND_OBJECT o where o.LAND_ID = l.ID "
                          "and o.OBJECT_ID = %1 and o.IDENTIFY <> 3 and %2)) ")
               .arg(id("pObject_ID"), valid("o"));
    sql += QStringLiteral("and %1 and %2 ").arg(valid("l"), valid("lc"));
    // The settlement is reached through the plot's farm, so choosing one also leaves out plots
    // without a farm.
    sql += QStringLiteral("and (%1 = 0 or s.ID = %1) ").arg(id("pSettle_ID"));
    // The numbers are positions in the select list: 8 is SETTLE_NAME, 9 KOLKHOZ_NAME and 1
    // CAD_NUM. The farm headings rely on this order, and a column inserted earlier in the list
    // would shift it.
    sql += QStringLiteral("order by 8, 9, 1");
    return sql;
}

ReportDefinition freePlotsReport()
{
    ReportDefinition d;
    d.rights = {{QStringLiteral("PR_REC_LAND"), 5},       {QStringLiteral("T_LAND_CHARACTERISTIC"), 1},
                {QStringLiteral("T_LAND_CATEGORY"), 1},   {QStringLiteral("T_LAND_GROUP"), 1},
                {QStringLiteral("T_LAND_TYPE"), 1},       {QStringLiteral("PR_UNIT_KOEF"), 5},
                // The kinds of land come from the plot's land-type rows.
                {QStringLiteral("T_LAND_LAND_TYPE"), 1}};
    // The parameters are bound before execution, and the query stays open until writeRows has read
    // the last row.
    d.build = [](ReportContext& context) {
        db::Query q(context.transaction, freePlotsStatement());
        context.params.bind(q);
        q.execute();
        writeHeader(context.workbook.sheet(1), context.inputs);
        writeRows(context, &q);
        q.close();
    };
    return d;
}

} // namespace land::reports
