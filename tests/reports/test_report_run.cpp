// The report run end to end on the fixture: the main and free-plots sheets as a reader of the
// file sees them, the map filter, and what a run leaves behind when it fails.
#include "ReportsFixture.h"
#include "core/Access.h"
#include "reports/MapSelectionTable.h"
#include "reports/ReportRun.h"
#include "reports/ReportSheet.h"
#include "support/XlsReadBack.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace land;
using reports::ReportKind;
using test::cellOf;

namespace {

using test::ListSelection;

// Each test sends its inputs through runReport() and then reads the saved .xls back from disk, so
// the checks see the written file and not the model in memory. A run can be judged on three
// results: the path it returns, the paths that opener records, and the numbers that showCount adds
// to counts.
class ReportRunTest : public test::ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        insertReportData();
    }
    reports::ReportInputs inputs() const
    {
        reports::ReportInputs in;
        in.dir = dir.path();
        // A filter travels as a text together with an id in ids. A test that puts one in effect
        // sets both, as the later ones do with settle and ids.settle.
        in.land = QStringLiteral("01:01");
        in.ids.land = 9100;
        return in;
    }
    reports::ReportEnvironment environment(reports::MapSelectionSource* map = nullptr)
    {
        reports::ReportEnvironment env = reportEnvironment(&opener, map);
        // The callback captures this and appends, and nothing here clears counts between runs. A
        // test that compares the counter has to do so after a single run or empty the vector
        // itself.
        env.showCount = [this](int n) { counts.push_back(n); };
        return env;
    }
    // check() goes first, so a run that must be refused stops before execute() does its work. An
    // exception from either call passes straight through to the test, and on success the result is
    // the path of the saved file.
    QString runReport(ReportKind kind, const reports::ReportInputs& in, reports::MapSelectionSource* map = nullptr)
    {
        reports::ReportRun run(kind, kind, in, environment(map));
        run.check();
        return run.execute();
    }
    static QJsonObject sheet(const QString& path, int index = 0)
    {
        return test::readBack(path)[QStringLiteral("sheets")].toArray()[index].toObject();
    }
    // A cell without a "v" becomes an empty string here and 0 in number(), because QJsonValue
    // falls back to those defaults. An expected empty text or zero therefore also matches a cell
    // that is not in the file.
    static QString text(const QJsonObject& s, int row, int column) { return cellOf(s, row, column)[QStringLiteral("v")].toString(); }
    static double number(const QJsonObject& s, int row, int column) { return cellOf(s, row, column)[QStringLiteral("v")].toDouble(); }
    // Columns D, E, F, G and I of a row.
    static std::vector<double> areas(const QJsonObject& s, int row)
    {
        std::vector<double> out;
        // Column 8 is skipped because it holds the cadastral number, which would read as 0 among
        // the areas.
        for (int c : {4, 5, 6, 7, 9}) out.push_back(number(s, row, c));
        return out;
    }
    // The same, for sums of parts that a binary fraction only comes near.
    static void expectAreas(const QJsonObject& s, int row, const std::vector<double>& expected)
    {
        // The loop runs over expected, so a shorter list checks the leading columns alone, while a
        // list of more than five values would index past the end of got.
        const std::vector<double> got = areas(s, row);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << "row " << row << " column " << i;
    }
    int mapTables()
    {
        // Counts tables named T_, two digits, an underscore and any ending. The underscore is a
        // wildcard in SIMILAR TO, hence the escapes; without them names with other characters in
        // those places would count too. The closing % also takes up the blanks that pad the system
        // column.
        db::Query q(core::session().transaction(),
                    QStringLiteral("select count(*) from rdb$relations where rdb$relation_name starting with 'T_' "
                                   "and rdb$relation_name similar to 'T\\_[0-9]{2}\\_%' escape '\\'"));
        q.execute();
        return q.value(0).toInt();
    }
    QTemporaryDir dir;
    test::RecordingOpener opener;
    std::vector<int> counts;
};

} // namespace

TEST_F(ReportRunTest, MainSheetGroupsByKindOfRightWithTotals)
{
    reports::ReportInputs in = inputs();
    in.isPerson = true;
    in.isEnterprise = true;
    // The text is set but ids.rightType is not, so the filter is not in effect and cell (4, 3)
    // must stay empty further down.
    in.rightType = QStringLiteral("typed, never picked");
    const QString path = runReport(ReportKind::Main, in);
    EXPECT_EQ(opener.opened, QStringList{path});
    const QJsonObject s = sheet(path);

    EXPECT_EQ(text(s, 2, 2), QStringLiteral("Землепользователь физ. лицо:"));
    EXPECT_EQ(text(s, 18, 2), QStringLiteral("Землепользователи юридические лица:"));
    EXPECT_EQ(text(s, 17, 3), QStringLiteral(" + "));
    EXPECT_TRUE(cellOf(s, 2, 2)[QStringLiteral("bold")].toBool());
    EXPECT_EQ(text(s, 4, 3), QString()); // a filter not in effect is not shown
    EXPECT_EQ(text(s, 20, 2), QStringLiteral("Вид права"));
    EXPECT_EQ(text(s, 20, 12), QStringLiteral("Документ права"));
    const QJsonObject title = cellOf(s, 20, 4);
    EXPECT_EQ(title[QStringLiteral("font")].toString(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(title[QStringLiteral("size")].toDouble(), 12);
    EXPECT_EQ(title[QStringLiteral("fill")].toArray(), (QJsonArray{192, 192, 192}));
    EXPECT_EQ(title[QStringLiteral("border")].toArray(), (QJsonArray{2, 2, 2, 2}));
    // A merge reads back as first row, last row, first column, last column, counted from 1 like
    // the cells. This one is row 19 over columns B to L. CellRect in the sheet tests has another
    // order: row, column, row, column.
    EXPECT_TRUE(s[QStringLiteral("merges")].toArray().contains(QJsonArray{19, 19, 2, 12}));

    // By kind of right: "Безвозмездное пользование", "Общая долевая собственность",
    // "Собственность" (two holders), each closed by its total.
    EXPECT_EQ(text(s, 21, 2), QStringLiteral("Безвозмездное пользование"));
    EXPECT_EQ(text(s, 21, 3), QStringLiteral("ООО Нива"));
    EXPECT_EQ(text(s, 22, 2), QStringLiteral("Итого"));
    EXPECT_EQ(areas(s, 22), (std::vector<double>{0, 1, 0, 0, 0}));
    // The blank after the name belongs to the expected text; the comparison is exact and trims
    // nothing.
    EXPECT_EQ(text(s, 23, 3), QStringLiteral("Петров Петр "));
    EXPECT_EQ(text(s, 23, 8), QStringLiteral("01:01:02"));
    EXPECT_EQ(text(s, 23, 10), QStringLiteral("*"));
    EXPECT_EQ(areas(s, 24), (std::vector<double>{0, 5, 0, 0, 5}));
    EXPECT_EQ(text(s, 25, 2), QStringLiteral("Собственность"));
    EXPECT_EQ(text(s, 25, 10), QStringLiteral("Договор аренды №12  от 2010-03-01"));
    EXPECT_EQ(text(s, 25, 11), QStringLiteral("ООО Лизинг"));
    EXPECT_EQ(text(s, 27, 2), QStringLiteral("Итого"));
    // Both rows show the plot's 4 ha of arable land; the total takes the holders' parts of it,
    // 5 and 2 of the plot's 10 ha.
    EXPECT_EQ(number(s, 25, 6), 4);
    EXPECT_EQ(number(s, 26, 6), 4);
    // The third sum is 4 * 5/10 + 4 * 2/10 = 2 + 0.8 = 2.8, not the 8 that adding the two shown
    // cells would give. Fractions like 0.8 are not exact in binary, so this row goes through
    // expectAreas() while the whole numbers above are compared directly.
    expectAreas(s, 27, {7, 7, 2.8, 7, 0});
    EXPECT_TRUE(cellOf(s, 27, 4)[QStringLiteral("bold")].toBool());
    EXPECT_EQ(cellOf(s, 25, 2)[QStringLiteral("border")].toArray(), (QJsonArray{2, 2, 2, 2}));
    // The last row is the total of the last kind: 21-22, 23-24 and 25-27 are the three groups.
    // With no settlement chosen, no farm or settlement total follows.
    EXPECT_EQ(s[QStringLiteral("nrows")].toInt(), 27);
    // Rows read: the counter starts at 0, counts each one and ends at 0.
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 3, 4, 0}));
}

TEST_F(ReportRunTest, MainSheetWithASettlementHasFarmsAndTheSettlementTotal)
{
    reports::ReportInputs in = inputs();
    in.settle = QStringLiteral("Луговое сельское поселение");
    in.ids.settle = 1;
    const QJsonObject s = sheet(runReport(ReportKind::Main, in));
    EXPECT_EQ(text(s, 19, 2), QStringLiteral("Луговое сельское поселение"));
    EXPECT_EQ(text(s, 21, 2), QStringLiteral("Колхоз \"Рассвет\""));
    EXPECT_TRUE(s[QStringLiteral("merges")].toArray().contains(QJsonArray{21, 21, 2, 11}));
    EXPECT_EQ(text(s, 24, 2), QStringLiteral("Итого"));
    EXPECT_EQ(text(s, 25, 2), QStringLiteral("Итого по хозяйству"));
    EXPECT_EQ(text(s, 26, 2), QStringLiteral("Итого по сельскому поселению"));
    // The settlement has one farm with one kind of right, so the kind, farm and settlement totals
    // must all carry the same sums. A level that was added twice or not reset would show here.
    for (int row : {24, 25, 26}) expectAreas(s, row, {7, 7, 2.8, 7, 0});
}

TEST_F(ReportRunTest, MainSheetWithoutRowsStillClosesTheSettlement)
{
    reports::ReportInputs in = inputs();
    in.settle = QStringLiteral("Заречное сельское поселение");
    in.ids.settle = 2;
    in.person = QStringLiteral("Иванов Иван Иванович"); // holds nothing in that settlement
    in.ids.person = 9201;
    const QJsonObject s = sheet(runReport(ReportKind::Main, in));
    EXPECT_EQ(text(s, 2, 3), QStringLiteral("Иванов Иван Иванович"));
    // Without data, row 21 stays blank and the closing total goes into row 22, not directly under
    // the titles in row 20.
    EXPECT_EQ(text(s, 21, 2), QString());
    EXPECT_EQ(text(s, 22, 2), QStringLiteral("Итого по сельскому поселению"));
    EXPECT_EQ(areas(s, 22), (std::vector<double>{0, 0, 0, 0, 0}));
}

TEST_F(ReportRunTest, TheMapSelectionLimitsTheRowsAndItsTableGoes)
{
    reports::ReportInputs in = inputs();
    in.karta = true;
    // The selection names plots by a key in braces, not by number. Plot 9102 keeps the first two
    // groups of the unfiltered sheet; the group of two holders with its total falls away, so 27
    // rows become 24.
    ListSelection selection({QStringLiteral("{G-9102}")});
    const QJsonObject s = sheet(runReport(ReportKind::Main, in, &selection));
    EXPECT_EQ(text(s, 21, 3), QStringLiteral("ООО Нива"));
    EXPECT_EQ(text(s, 23, 3), QStringLiteral("Петров Петр "));
    EXPECT_EQ(s[QStringLiteral("nrows")].toInt(), 24);
    // The six calls are the starting 0, one for each of the four rows read and the closing 0, the
    // same as without the map.
    EXPECT_EQ(counts.size(), 6u); // rows left out count as read
    EXPECT_EQ(mapTables(), 0);
}

TEST_F(ReportRunTest, ARunThatCannotStartOrEndLeavesNoTableNorFile)
{
    reports::ReportInputs in = inputs();
    in.karta = true;
    ListSelection closed({QStringLiteral("{G-9101}")});
    closed.fail = true;
    try {
        runReport(ReportKind::Main, in, &closed);
        // Reached only if no exception came. The failure is not fatal, so the checks for a
        // leftover table and file below still run. An exception of another type is not caught and
        // fails the test.
        ADD_FAILURE() << "a map that cannot answer made a report";
    } catch (const reports::ReportRefused& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Нет выделенных участков!"));
    }
    EXPECT_EQ(mapTables(), 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // The folder goes between the guards and the save: the save fails, the table still goes.
    ListSelection some({QStringLiteral("{G-9101}")});
    // The run is built by hand because runReport() calls check() and execute() back to back, and
    // the folder has to disappear between the two.
    reports::ReportRun run(ReportKind::Main, ReportKind::Main, in, environment(&some));
    run.check();
    ASSERT_TRUE(dir.remove());
    EXPECT_ANY_THROW(run.execute());
    EXPECT_EQ(mapTables(), 0);
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(ReportRunTest, NothingSelectedOnTheMapGivesReportsWithoutPlots)
{
    reports::ReportInputs in = inputs();
    in.karta = true;
    // An empty selection is a valid answer, unlike the failing source of the previous test: the
    // run goes through and saves a sheet that ends with its column titles, row 20 for the main
    // report and row 12 for the free plots.
    ListSelection none({});
    const QJsonObject main = sheet(runReport(ReportKind::Main, in, &none));
    EXPECT_EQ(text(main, 20, 2), QStringLiteral("Вид права"));
    EXPECT_EQ(main[QStringLiteral("nrows")].toInt(), 20);
    const QJsonObject free = sheet(runReport(ReportKind::FreePlots, in, &none));
    EXPECT_EQ(free[QStringLiteral("nrows")].toInt(), 12);
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(mapTables(), 0);
}

TEST_F(ReportRunTest, FreePlotsAreThoseThatNeverHadARight)
{
    // 9106 is free and agricultural; 9107 had a link that was deleted, 9105 one that ended
    // before the working date: neither is free.
    insertPlots({{9106, 9100, "01:01:06", 2}, {9107, 9100, "01:01:07", 2}});
    sql("update T_LAND set AREA = 3 where ID = 9106");
    sql("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, LAND_CATEGORY_ID, LAND_GROUP_ID, IS_INVESTMENT, BEGIN_DATE, IDENTIFY) "
        "values (9917, 9106, 1, 2, 0, '2020-01-01', 0)");
    sql("insert into T_LAND_LAND_TYPE (ID, LAND_ID, LAND_TYPE_ID, AREA, UNIT_TYPE_ID, BEGIN_DATE) values (9924, 9106, 2, 3, 21, '2020-01-01')");
    // The link carries IDENTIFY 3, which makes it the deleted one named above. The plot must stay
    // out of the list all the same, since a right once held is enough.
    sql("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, BEGIN_DATE, IDENTIFY) values (9509, 9408, 9107, '2020-01-01', 3)");
    core::session().transaction().commitRetaining();

    const QJsonObject s = sheet(runReport(ReportKind::FreePlots, inputs()));
    EXPECT_EQ(text(s, 2, 2), QStringLiteral("СВОБОДНЫЕ ЗЕМЕЛЬНЫЕ УЧАСТКИ"));
    EXPECT_EQ(text(s, 12, 3), QStringLiteral("Площадь,га"));
    // By settlement, farm and number: the boundary plot (no farm), 9106, 9103 (no
    // characteristic at all). The deleted plot 9104 and the plots with rights are not free.
    EXPECT_EQ(text(s, 13, 2), QStringLiteral("01:01"));
    EXPECT_EQ(number(s, 13, 3), 1.5);
    EXPECT_EQ(text(s, 14, 2), QStringLiteral("01:01:06"));
    EXPECT_EQ(number(s, 14, 3), 3);
    EXPECT_EQ(text(s, 14, 4), QStringLiteral("Земли сельскохозяйственного назначения"));
    EXPECT_EQ(text(s, 14, 5), QStringLiteral("Пахотные земли"));
    EXPECT_EQ(text(s, 14, 6), QStringLiteral("Сенокосы"));
    EXPECT_EQ(text(s, 15, 2), QStringLiteral("01:01:03"));
    EXPECT_EQ(text(s, 15, 4), QString());
    EXPECT_EQ(s[QStringLiteral("nrows")].toInt(), 15);
    const QJsonObject cols = s[QStringLiteral("cols")].toObject();
    // The .xls format keeps a column width in 1/256 of a character, so the division brings it back
    // to characters. The integer division drops the small remainder that the format adds.
    EXPECT_EQ(cols[QStringLiteral("2")].toObject()[QStringLiteral("width")].toInt() / 256, 60);

    reports::ReportInputs byType = inputs();
    byType.landType = QStringLiteral("Сенокосы");
    byType.ids.landType = 2;
    const QJsonObject t = sheet(runReport(ReportKind::FreePlots, byType));
    EXPECT_EQ(text(t, 6, 3), QStringLiteral("Сенокосы"));
    EXPECT_EQ(text(t, 13, 2), QStringLiteral("01:01:06"));
    EXPECT_EQ(t[QStringLiteral("nrows")].toInt(), 13);
}

TEST_F(ReportRunTest, FreePlotsWithASettlementHeadEachFarm)
{
    reports::ReportInputs in = inputs();
    in.settle = QStringLiteral("Луговое сельское поселение");
    in.ids.settle = 1;
    const QJsonObject s = sheet(runReport(ReportKind::FreePlots, in));
    // The name of the settlement stands above the titles in row 12 and the farm heads its plots in
    // row 13. The boundary plot, first in the list without a settlement, has no farm and does not
    // appear.
    EXPECT_EQ(text(s, 11, 2), QStringLiteral("Луговое сельское поселение"));
    EXPECT_EQ(text(s, 13, 2), QStringLiteral("Колхоз \"Рассвет\""));
    EXPECT_TRUE(s[QStringLiteral("merges")].toArray().contains(QJsonArray{13, 13, 2, 6}));
    EXPECT_EQ(text(s, 14, 2), QStringLiteral("01:01:03"));
    EXPECT_EQ(s[QStringLiteral("nrows")].toInt(), 14);
}

TEST(ReportRows, ALongReportGoesOnOnAFurtherSheetWithItsTitles)
{
    excel::Workbook book;
    excel::Worksheet& first = book.sheet(1);
    first.cells(12, 2).setValue(excel::Value(QStringLiteral("Кадастровый номер")));
    first.columns(2).setColumnWidth(60);
    // The titles are in row 12 and the data starts in row 13, so the first sheet holds MaxRows -
    // 12 values, 0 to MaxRows - 13. The loop writes three more, which go to rows 2 to 4 of the
    // second sheet under the repeated titles and leave row() at 5.
    reports::ReportRows rows(book, 12, 2, 2, 13);
    for (int i = 0; i < excel::MaxRows - 12 + 3; ++i) {
        // sheet() and row() are asked again for each value, because next() may have moved on to
        // another sheet. A reference kept from before the loop would go on writing to the first
        // one.
        rows.sheet().cells(rows.row(), 2).setValue(excel::Value(static_cast<double>(i)));
        rows.next();
    }
    ASSERT_EQ(book.sheetCount(), 2);
    excel::Worksheet& second = book.sheet(2);
    EXPECT_EQ(second.value(1, 2).text(), QStringLiteral("Кадастровый номер"));
    EXPECT_EQ(second.columnWidth(2), 60);
    EXPECT_EQ(first.value(excel::MaxRows, 2).number(), excel::MaxRows - 13);
    EXPECT_EQ(second.value(2, 2).number(), excel::MaxRows - 12);
    EXPECT_EQ(second.value(4, 2).number(), excel::MaxRows - 10);
    EXPECT_EQ(rows.row(), 5);
}
