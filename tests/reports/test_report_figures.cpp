// The reports' figures on small registers worked out by hand, run as the analyst the reports
// are for and read back from the saved files by an independent reader: plot areas that a
// binary fraction only comes near, totals over plots their holders share, two farms in one
// settlement, and the one commit of a long run.
#include "ReportsFixture.h"
#include "reports/Form2ReportSheet.h"
#include "reports/FreePlotsReport.h"
#include "reports/GeneralReportSheet.h"
#include "reports/MainReport.h"
#include "support/XlsReadBack.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <set>

using namespace land;
using reports::ReportKind;
using test::cellOf;

namespace {

constexpr qint64 kRoot = 8000;
constexpr qint64 kDistrict = 8100;
constexpr qint64 kPerson = 8301;
constexpr qint64 kEnterprise = 8302;

class ReportFigures : public test::ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        core::session().installation.regionRootLandId = kRoot;
        insertPlots({{kRoot, {}, "88"}, {kDistrict, kRoot, "88:01"}});
        sql("insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, BEGIN_DATE) values (8301, 'Сидоров', 'Олег', 'Ильич', '2000-01-01')");
        sql("insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, BEGIN_DATE) values (8303, 'Котова', 'Вера', 'Павловна', '2000-01-01')");
        sql("insert into T_ENTERPRISE (ID, FULL_NAME, BEGIN_DATE) values (8302, 'СПК Родина', '2000-01-01')");
    }

    // A plot below the district with its area in a unit, agricultural or not, and its arable land.
    void plot(qint64 id, const char* cad, double area, int unit, int category, double arable = 0, QVariant kolkhoz = {},
              qint64 parent = kDistrict, QVariant guid = {})
    {
        run(QStringLiteral("insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, KOLKHOZ_ID, GUID, LOCAL_PREFIX, "
                           "BEGIN_DATE) values (:ID, :P, :CAD, :A, :U, :K, :G, 2, DATE '2020-01-01')"),
            {{"ID", id}, {"P", parent}, {"CAD", QString::fromUtf8(cad)}, {"A", area}, {"U", unit}, {"K", kolkhoz}, {"G", guid}});
        if (category)
            run(QStringLiteral("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, LAND_CATEGORY_ID, LAND_GROUP_ID, IS_INVESTMENT, "
                               "BEGIN_DATE) values (:ID, :ID, :C, 1, 0, DATE '2020-01-01')"),
                {{"ID", id}, {"C", category}});
        if (arable > 0)
            run(QStringLiteral("insert into T_LAND_LAND_TYPE (ID, LAND_ID, LAND_TYPE_ID, AREA, UNIT_TYPE_ID, BEGIN_DATE) "
                               "values (:ID, :ID, 1, :A, 21, DATE '2020-01-01')"),
                {{"ID", id}, {"A", arable}});
    }
    // A right of a kind on a plot (link and right take the plot's identifier plus an offset).
    void right(qint64 id, qint64 land, int kind, bool registered = false)
    {
        run(QStringLiteral("insert into T_RIGHT (ID, RIGHT_TYPE_ID, BEGIN_DATE) values (:ID, :K, DATE '2020-01-01')"), {{"ID", id}, {"K", kind}});
        run(QStringLiteral("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, BEGIN_DATE) values (:ID, :ID, :L, DATE '2020-01-01')"),
            {{"ID", id}, {"L", land}});
        if (registered)
            run(QStringLiteral("insert into T_RIGHT_REGISTRATION_TYPE (ID, RIGHT_ID, REGISTRATION_TYPE_ID, BEGIN_DATE) "
                               "values (:ID, :ID, 1, DATE '2020-01-01')"),
                {{"ID", id}});
    }
    // A holder row of a right: a share of the plot, or an area of its own in hectares.
    void holder(qint64 id, qint64 rightId, qint64 subject, bool person, QVariant num, QVariant den, QVariant area = {})
    {
        run(QStringLiteral("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, OWNER_TYPE, PERSON_ID, ENTERPRISE_ID, AREA, UNIT_TYPE_ID, "
                           "SHARE_NUMERATOR, SHARE_DENOMINATOR, BEGIN_DATE) values (:ID, :R, :T, :P, :E, :A, 21, :N, :D, DATE '2020-01-01')"),
            {{"ID", id}, {"R", rightId}, {"T", person ? QStringLiteral("Физическое лицо") : QStringLiteral("Юридическое лицо")},
             {"P", person ? QVariant(subject) : QVariant()}, {"E", person ? QVariant() : QVariant(subject)}, {"A", area},
             {"N", num}, {"D", den}});
    }

    reports::ReportInputs inputs(qint64 boundary = kDistrict) const
    {
        reports::ReportInputs in;
        in.dir = dir.path();
        in.land = QStringLiteral("88:01");
        in.ids.land = static_cast<double>(boundary);
        in.landParentId = static_cast<double>(kRoot);
        return in;
    }
    QJsonObject runSheet(ReportKind kind, const reports::ReportInputs& in, reports::MapSelectionSource* map = nullptr)
    {
        reports::ReportRun run(kind, kind, in, reportEnvironment(&opener, map));
        run.check();
        return test::readBack(run.execute())[QStringLiteral("sheets")].toArray()[0].toObject();
    }
    static QString text(const QJsonObject& s, int row, int column) { return cellOf(s, row, column)[QStringLiteral("v")].toString(); }
    static double number(const QJsonObject& s, int row, int column) { return cellOf(s, row, column)[QStringLiteral("v")].toDouble(); }
    // "label: n|n|n|n|n" of a row, the five area columns starting at the given one (form 2's and
    // the main sheet's registration of the right stands apart, in the fifth of them).
    static QString line(const QJsonObject& s, int row, int labelColumn, const std::vector<int>& columns)
    {
        QStringList v;
        for (int c : columns) v << QString::number(number(s, row, c));
        return text(s, row, labelColumn) + QStringLiteral(": ") + v.join(QLatin1Char('|'));
    }
    // Every total row of a sheet: its arable land is at most its agricultural land.
    static void expectArableWithinTotals(const QJsonObject& s, int labelColumn, int agricultural, int arable, const char* sheetName)
    {
        int totals = 0;
        for (int row = 1; row <= s[QStringLiteral("nrows")].toInt(); ++row) {
            if (!text(s, row, labelColumn).startsWith(QStringLiteral("Итого"))) continue;
            ++totals;
            EXPECT_LE(number(s, row, arable), number(s, row, agricultural) + 1e-9) << sheetName << " row " << row;
        }
        EXPECT_GT(totals, 0) << sheetName;
    }
    // Whether the work pending in the program's transaction is visible from another attachment.
    bool committed(const QString& marker)
    {
        db_->tx().commit();
        db::Query q(db_->tx(), QStringLiteral("select count(*) from T_SETTLE where NAME = :N"));
        q.setParam(QStringLiteral("N"), marker);
        q.execute();
        const bool seen = q.value(0).toInt() > 0;
        q.close();
        db_->tx().commit();
        return seen;
    }

    QTemporaryDir dir;
    test::RecordingOpener opener;
};

} // namespace

// 7000 m2, 70 ares and 70 sotkas are 0.7 ha, though none of their factors is a binary
// fraction; 3000 m2 are 0.3 ha. Each comparison of every report keeps exactly the plots the
// decimal figures say, and the free-plots sheet shows their hectares as they are.
TEST_F(ReportFigures, AreaFiltersCompareTheDecimalHectares)
{
    sql("insert into T_UNIT_TYPE (ID, PARENT_ID, FULL_NAME, SHORT_NAME, IS_VISIBLE, ORIGIN) values (8801, 15, 'Ар', 'а', 1, 0)");
    sql("insert into T_UNIT_TYPE (ID, PARENT_ID, FULL_NAME, SHORT_NAME, IS_VISIBLE, ORIGIN) values (8802, 15, 'Сотка', 'сот', 1, 0)");
    sql("insert into T_UNIT_TYPE (ID, PARENT_ID, FULL_NAME, SHORT_NAME, IS_VISIBLE, ORIGIN) values (8803, 15, 'Метр квадратный', 'кв м', 1, 0)");
    sql("insert into T_UNIT (ID, FIRST_UNIT_TYPE_ID, SECOND_UNIT_TYPE_ID, KOEF) values (8811, 8801, 21, 0.01)");
    sql("insert into T_UNIT (ID, FIRST_UNIT_TYPE_ID, SECOND_UNIT_TYPE_ID, KOEF) values (8812, 8802, 21, 0.01)");
    // Kept the other way round: the factor to hectares is its inverse.
    sql("insert into T_UNIT (ID, FIRST_UNIT_TYPE_ID, SECOND_UNIT_TYPE_ID, KOEF) values (8813, 21, 8803, 10000)");
    struct Plot {
        qint64 id;
        const char* cad;
        double area;
        int unit;
    };
    const Plot plots[] = {{8101, "88:01:1", 7000, 18}, {8102, "88:01:2", 70, 8801}, {8103, "88:01:3", 70, 8802},
                          {8104, "88:01:4", 7000, 8803}, {8105, "88:01:5", 0.7, 21}, {8106, "88:01:6", 3000, 18}};
    // The same plots twice: held (kinds 3, reported by all three procedures) and free.
    insertPlots({{8200, kRoot, "88:02"}});
    for (const Plot& p : plots) {
        plot(p.id, p.cad, p.area, p.unit, 1);
        right(p.id, p.id, 3);
        holder(p.id, p.id, kPerson, true, 1, 1);
        plot(p.id + 100, p.cad, p.area, p.unit, 1, 0, {}, 8200);
    }
    core::session().transaction().commitRetaining();
    connectAs(QStringLiteral("analyst"));

    const std::set<QString> all = {"88:01:1", "88:01:2", "88:01:3", "88:01:4", "88:01:5", "88:01:6"};
    const std::set<QString> tenths7 = {"88:01:1", "88:01:2", "88:01:3", "88:01:4", "88:01:5"};
    struct Case {
        const char* cond;
        const char* area;
        std::set<QString> kept;
    };
    const Case cases[] = {
        {"=", "0.7", tenths7}, {"<=", "0.7", all}, {">=", "0.7", tenths7}, {">", "0.7", {}},
        {"<", "0.7", {"88:01:6"}}, {"=", "0,3", {"88:01:6"}}, {">", "0.3", tenths7}, {"<=", "0.3", {"88:01:6"}},
    };
    auto cadsOf = [](db::Query& q, const char* column) {
        std::set<QString> out;
        for (q.execute(); !q.eof(); q.next()) out.insert(q.field(QString::fromLatin1(column)).toString());
        q.close();
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cond) + " " + c.area);
        reports::ReportInputs in = inputs();
        in.areaCond = QString::fromLatin1(c.cond);
        in.area = QString::fromLatin1(c.area);
        const reports::ReportParams params = reports::buildReportParams(in, workDate());
        db::Transaction& tx = core::session().transaction();

        db::Query main(tx, reports::mainReportStatement());
        params.bind(main);
        EXPECT_EQ(cadsOf(main, "CAD_NUM"), c.kept) << "main";
        db::Query form2(tx, reports::form2ReportStatement());
        params.bind(form2);
        EXPECT_EQ(cadsOf(form2, "CAD_NUM"), c.kept) << "form 2";
        // The general report sums the holders' hectares of the plots it keeps.
        double expected = 0;
        for (const Plot& p : plots)
            if (c.kept.count(QString::fromLatin1(p.cad))) expected += p.id == 8106 ? 0.3 : 0.7;
        db::Query general(tx, reports::generalReportStatement());
        params.bind(general);
        double sum = 0;
        for (general.execute(); !general.eof(); general.next()) sum += general.field(QStringLiteral("LAREA_CATEGORY")).toDouble();
        general.close();
        EXPECT_NEAR(sum, expected, 1e-9) << "general";

        reports::ReportInputs freeIn = in;
        freeIn.ids.land = 8200;
        const reports::ReportParams freeParams = reports::buildReportParams(freeIn, workDate());
        db::Query free(tx, reports::freePlotsStatement());
        freeParams.bind(free);
        std::set<QString> freeKept = cadsOf(free, "CAD_NUM");
        freeKept.erase(QStringLiteral("88:02")); // the boundary plot itself, which has no area
        EXPECT_EQ(freeKept, c.kept) << "free plots";
    }

    const QJsonObject s = runSheet(ReportKind::FreePlots, inputs(8200));
    for (int row = 13; row <= 18; ++row)
        EXPECT_EQ(number(s, row, 3), text(s, row, 2) == QStringLiteral("88:01:6") ? 0.3 : 0.7) << text(s, row, 2).toStdString();
}

// One settlement with two farms. Альфа: a plot of 12.5 ha, 10 of it arable, held by two
// persons at a half each under a registered right. Бета: a plot of 8 ha, 6 arable, half of it
// held by a person, and a plot of 5 ha that is not agricultural land, 3 arable, held whole by
// a legal entity. Every row shows its plot's whole arable land; every total counts each
// plot's arable land in its holders' part: Альфа 10, Бета 3 (the half of 6, and nothing of the
// plot outside agricultural land), the settlement 13.
TEST_F(ReportFigures, TotalsCountEachPlotOnceAndEachFarmForItself)
{
    sql("insert into T_SETTLE (ID, NAME, NAME_LOCAL_PREFIX_ID) values (8001, 'Ясное сельское поселение', 2)");
    sql("insert into T_KOLKHOZ (ID, NAME, SETTLE_ID) values (8011, 'Колхоз Альфа', 8001)");
    sql("insert into T_KOLKHOZ (ID, NAME, SETTLE_ID) values (8012, 'Колхоз Бета', 8001)");
    plot(8101, "88:01:1", 12.5, 21, 1, 10, 8011);
    plot(8102, "88:01:2", 8, 21, 1, 6, 8012);
    plot(8103, "88:01:3", 5, 21, 2, 3, 8012);
    right(8101, 8101, 3, true);
    holder(8101, 8101, kPerson, true, 1, 2);
    holder(8102, 8101, 8303, true, 1, 2);
    right(8102, 8102, 3);
    holder(8103, 8102, kPerson, true, 1, 2);
    right(8103, 8103, 3);
    holder(8104, 8103, kEnterprise, false, 1, 1);
    core::session().transaction().commitRetaining();
    connectAs(QStringLiteral("analyst"));

    reports::ReportInputs in = inputs();
    in.settle = QStringLiteral("Ясное сельское поселение");
    in.ids.settle = 8001;

    const std::vector<int> mainAreas = {4, 5, 6, 7, 9};
    const QJsonObject m = runSheet(ReportKind::Main, in);
    QStringList mainLines;
    for (int row = 21; row <= 31; ++row) mainLines << line(m, row, 2, mainAreas);
    // Within a farm the two holders of one kind come in the server's order: their rows are
    // told apart only by the holder's column.
    EXPECT_EQ(mainLines, (QStringList{
                             "Колхоз Альфа: 0|0|0|0|0",
                             "Собственность: 6.25|6.25|10|6.25|0",
                             "Собственность: 6.25|6.25|10|6.25|0",
                             "Итого: 12.5|12.5|10|12.5|0",
                             "Итого по хозяйству: 12.5|12.5|10|12.5|0",
                             "Колхоз Бета: 0|0|0|0|0",
                             text(m, 27, 3) == QStringLiteral("СПК Родина") ? "Собственность: 0|5|3|0|0" : "Собственность: 4|4|6|0|0",
                             text(m, 28, 3) == QStringLiteral("СПК Родина") ? "Собственность: 0|5|3|0|0" : "Собственность: 4|4|6|0|0",
                             "Итого: 4|9|3|0|0",
                             "Итого по хозяйству: 4|9|3|0|0",
                             "Итого по сельскому поселению: 16.5|21.5|13|12.5|0",
                         }));
    EXPECT_EQ(m[QStringLiteral("nrows")].toInt(), 31);
    expectArableWithinTotals(m, 2, 4, 6, "main");

    const QJsonObject g = runSheet(ReportKind::General, in);
    QStringList generalLines;
    for (int row = 21; row <= 28; ++row) generalLines << line(g, row, 2, {3, 4, 5, 6, 7});
    EXPECT_EQ(generalLines, (QStringList{
                                "Колхоз Альфа: 0|0|0|0|0",
                                "Собственность: 12.5|12.5|10|12.5|0",
                                "Итого по хозяйству: 12.5|12.5|10|12.5|0",
                                "Колхоз Бета: 0|0|0|0|0",
                                "Собственность: 4|9|3|0|0",
                                ": 0|0|0|0|0",
                                "Итого по хозяйству: 4|9|3|0|0",
                                "Итого по сельскому поселению: 16.5|21.5|13|12.5|0",
                            }));
    // Each of the general report's rows is itself a total.
    for (int row : {22, 23, 25, 27, 28}) EXPECT_LE(number(g, row, 5), number(g, row, 3)) << "general row " << row;

    const QJsonObject f = runSheet(ReportKind::Form2, in);
    EXPECT_EQ(text(f, 4, 1), QStringLiteral("Ясное сельское поселение"));
    const std::vector<int> form2Areas = {4, 5, 6, 7, 8};
    EXPECT_EQ((QStringList{line(f, 9, 1, form2Areas), line(f, 10, 1, form2Areas), line(f, 11, 1, form2Areas)}),
              (QStringList{"Итого: 16.5|21.5|13|12.5|0", "Итого по сельскому поселению: 16.5|21.5|13|12.5|0",
                           "Итого по району: 16.5|21.5|13|12.5|0"}));
    expectArableWithinTotals(f, 1, 4, 6, "form 2");
}

// The shared transaction is committed with retaining once, when the 1000th row is read: by the
// main report whatever becomes of the row, by the free-plots report only when the map leaves
// that row out.
TEST_F(ReportFigures, ALongRunCommitsOnceAtItsThousandthRow)
{
    plot(8101, "88:01:1", 1000, 21, 1);
    right(8101, 8101, 3);
    db::Query owners(core::session().transaction(),
                     QStringLiteral("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, OWNER_TYPE, PERSON_ID, SHARE_NUMERATOR, "
                                    "SHARE_DENOMINATOR, BEGIN_DATE) values (:ID, 8101, 'Физическое лицо', 8301, 1, 1000, DATE '2020-01-01')"));
    for (qint64 i = 1; i <= 999; ++i) {
        owners.setParam(QStringLiteral("ID"), 810000 + i);
        owners.execute();
    }
    insertPlots({{8200, kRoot, "Я"}});
    QStringList guids;
    db::Query plots(core::session().transaction(),
                    QStringLiteral("insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, GUID, LOCAL_PREFIX, BEGIN_DATE) "
                                   "values (:ID, 8200, :CAD, 1, 21, :G, 2, DATE '2020-01-01')"));
    for (int i = 1; i <= 1000; ++i) {
        const QString guid = QStringLiteral("{F-%1}").arg(i);
        plots.setParam(QStringLiteral("ID"), 820000 + i);
        plots.setParam(QStringLiteral("CAD"), QStringLiteral("F:%1").arg(i, 4, 10, QLatin1Char('0')));
        plots.setParam(QStringLiteral("G"), guid);
        plots.execute();
        guids << guid;
    }
    core::session().transaction().commitRetaining();

    // A row written in the program's transaction and left pending, to see when it is committed.
    qint64 marks = 8990;
    auto mark = [&](const QString& name) {
        run(QStringLiteral("insert into T_SETTLE (ID, NAME, NAME_LOCAL_PREFIX_ID) values (:ID, :N, 2)"), {{"ID", ++marks}, {"N", name}});
    };
    // 999 holder rows, then the 1000th: only the second run commits what is pending.
    mark(QStringLiteral("до 999"));
    (void)runSheet(ReportKind::Main, inputs());
    EXPECT_FALSE(committed(QStringLiteral("до 999")));
    owners.setParam(QStringLiteral("ID"), 811000);
    owners.execute();
    (void)runSheet(ReportKind::Main, inputs());
    EXPECT_TRUE(committed(QStringLiteral("до 999")));

    // Free plots F:0001 to F:1000, then the boundary, all selected but the boundary (which has
    // no GUID): the 1000th row is written and nothing is committed.
    reports::ReportInputs free = inputs(8200);
    free.karta = true;
    mark(QStringLiteral("все выбраны"));
    test::ListSelection every(guids);
    const QJsonObject s = runSheet(ReportKind::FreePlots, free, &every);
    EXPECT_EQ(text(s, 1012, 2), QStringLiteral("F:1000"));
    EXPECT_FALSE(committed(QStringLiteral("все выбраны")));
    // F:1000 left out of the selection: its row, the 1000th read, brings the commit.
    guids.removeLast();
    test::ListSelection allButLast(guids);
    (void)runSheet(ReportKind::FreePlots, free, &allButLast);
    EXPECT_TRUE(committed(QStringLiteral("все выбраны")));
}
