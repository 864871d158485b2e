// The level query of the plot tree on a small tree: which plots a level shows, with which
// picture and parent number, in which order, and the one-row refresh.
#include "LandFixture.h"
#include "land/LandQueries.h"

#include <QSet>
#include <QStringList>

namespace land::test {
namespace {

// Identifiers in the test data start with the number of their district, so adding 501 gives
// 2000000501, a plot of district 2.
constexpr qint64 P = 2000000000; // district 2's prefix
constexpr qint64 kFarm = 1;      // the demo's "Рассвет"
constexpr qint64 kOtherFarm = 2;

// R1 to P12 have no parent, C1 to C4 and DEL hang under R1, G1 and G2 one level lower, and D5, D6
// and D7 are the single children of R5, R6 and R7. Values count on from the last one given, so R2
// is P + 502 and C2 is P + 602. Names added to the first line must not carry it up to P + 601.
enum : qint64 {
    R1 = P + 501, R2, R3, R4, R5, R6, R7, X8, Y9, Z10, R11, P12,
    C1 = P + 601, C2, C3, C4, G1, G2, D5, D6, D7, R2C, F12, DEL,
};

// One listed row reduced to what the cases compare. The defaulted comparison takes in all three
// members, so a wrong picture or parent number fails a case just as a wrong plot does.
struct Node {
    QString cad;
    int image;
    QVariant parentCad; // NULL where the farm view has no visible parent
    bool operator==(const Node&) const = default;
};

// GoogleTest prints a differing row through this operator. A parent number that is NULL is spelled
// out, so the farm's 77:04 reads 77:04/4/NULL in a failure.
std::ostream& operator<<(std::ostream& os, const Node& n)
{
    return os << n.cad.toStdString() << "/" << n.image << "/"
              << (n.parentCad.isNull() ? std::string("NULL") : n.parentCad.toString().toStdString());
}

class LandLevelQuery : public LandFixture {
protected:
    void SetUp() override
    {
        LandFixture::SetUp();
        const QString g = QStringLiteral("{guid}");
        // A changed value here can shift several expected lists, because a child's validity,
        // district and deletion mark also decide its parent's picture. D6 of district 3, for
        // instance, leaves R6 with picture 2 in district 2 but gives it picture 1 for the region.
        // Parents stand before their children.
        insertPlots({
            {.id = R1, .cad = "77:01"},                                          // children
            {.id = R2, .cad = "77:02", .guid = g},                               // children, bound
            {.id = R3, .cad = "77:03", .guid = QString()},                       // GUID '' is not bound
            {.id = R4, .cad = "77:04", .kolkhoz = kFarm, .guid = g},             // leaf, bound, the farm's
            {.id = R5, .cad = "77:05"},                                          // only child deleted
            {.id = R6, .cad = "77:06"},                                          // only child of district 3
            {.id = R7, .cad = "77:07"},                                          // only child ended 2024-01-01
            {.id = X8, .cad = "77:08", .localPrefix = 3},                        // another district
            {.id = Y9, .cad = "77:09", .begin = QDate(2024, 7, 1)},              // not yet valid
            {.id = Z10, .cad = "77:10", .identify = 3},                          // deleted
            {.id = R11, .cad = "77:11", .localPrefix = kRegion, .status = 1},    // the region's
            {.id = P12, .cad = "77:12", .end = QDate(2023, 12, 31)},             // ended
            // Under R1; with the colons these would sort C1, C4, C3, C2.
            {.id = C1, .parent = R1, .cad = "77:01:1:1", .kolkhoz = kFarm, .status = 1},
            {.id = C2, .parent = R1, .cad = "77:01:12", .kolkhoz = kFarm},
            {.id = C3, .parent = R1, .cad = "77:01:1:9", .kolkhoz = kOtherFarm, .guid = g},
            {.id = C4, .parent = R1, .cad = "77:01:1:3", .guid = g},
            {.id = DEL, .parent = R1, .cad = "77:01:1:7", .kolkhoz = kFarm, .identify = 3},
            {.id = G1, .parent = C2, .cad = "77:01:12:1", .kolkhoz = kFarm, .guid = g},
            {.id = G2, .parent = C4, .cad = "77:01:1:3:1"},
            {.id = R2C, .parent = R2, .cad = "77:02:1"},
            {.id = D5, .parent = R5, .cad = "77:05:1", .identify = 3},
            {.id = D6, .parent = R6, .cad = "77:06:1", .localPrefix = 3},
            {.id = D7, .parent = R7, .cad = "77:07:1", .end = QDate(2024, 1, 1)},
            {.id = F12, .parent = P12, .cad = "77:12:1", .kolkhoz = kFarm},      // its parent ended
        });
    }

    // Left at its defaults this asks for the top level of district 2 on the working date: parent 0
    // stands for no parent and kolkhoz 0 for no farm. The expected lists need a working date after
    // D7's end on 2024-01-01 and before Y9's begin on 2024-07-01.
    struct Level {
        qint64 parent = 0;
        qint64 kolkhoz = 0;
        int localPrefix = kDistrict;
        QDate date = workDate();
    };

    // Sets the five parameters that the level query and the refresh query share; the refresh takes
    // the plot's ID besides. pRegion stays the same whatever prefix the level asks for: the
    // region's own R11 shows in district 2 as well, while a level with the region's prefix takes
    // in district 3 too.
    static void bind(db::Query& q, const Level& l)
    {
        q.setParam(QStringLiteral("pParent_ID"), l.parent);
        q.setParam(QStringLiteral("pKolkhoz_ID"), l.kolkhoz);
        q.setParam(QStringLiteral("pDate"), l.date);
        q.setParam(QStringLiteral("pLocal_Prefix"), l.localPrefix);
        q.setParam(QStringLiteral("pRegion"), kRegion);
    }

    // Keeps the rows in the order the query returns them, so comparing the vectors tests the order
    // along with the contents. PARENT_CAD_NUM stays a QVariant, as a string would lose the
    // difference between NULL and empty.
    std::vector<Node> nodes(const Level& l)
    {
        db::Query q(core::session().transaction(), plots::landLevelSelect());
        bind(q, l);
        q.execute();
        std::vector<Node> out;
        for (; !q.eof(); q.next())
            out.push_back({q.field("CAD_NUM").toString(), q.field("IMAGE_INDEX").toInt(), q.field("PARENT_CAD_NUM")});
        return out;
    }
};

// The picture joins two facts: 1 has visible children, 2 has none, and 3 and 4 are the same pair
// for a plot with a GUID. R2 has a child and a GUID, hence 3. In the farm's flat list children do
// not count, so C2 gets 2 there but 1 on the level under R1.
TEST_F(LandLevelQuery, ListsEachLevelWithItsPicturesInDigitOrder)
{
    // Tree levels give an empty string as the parent's number, while the farm's list gives NULL
    // for a plot without a visible parent. F12 shows the latter: its parent P12 ended on
    // 2023-12-31, so the number is NULL on the working date and 77:12 on 2023-06-01.
    const QVariant none;
    const QString empty;
    struct Case {
        const char* what;
        Level level;
        std::vector<Node> expected;
    };
    // Rows sort by their digits as text. Under R1 the keys are 770111, 770112, 770113 and 770119,
    // which puts 77:01:12 second; in the farm's list 7701121 comes before 7704 although it is the
    // larger number.
    const Case cases[] = {
        {"top level of district 2",
         {},
         {{"77:01", 1, empty}, {"77:02", 3, empty}, {"77:03", 2, empty}, {"77:04", 4, empty},
          {"77:05", 2, empty}, {"77:06", 2, empty}, {"77:07", 2, empty}, {"77:11", 2, empty}}},
        {"top level for the region: district 3's rows and children count",
         {.localPrefix = kRegion},
         {{"77:01", 1, empty}, {"77:02", 3, empty}, {"77:03", 2, empty}, {"77:04", 4, empty},
          {"77:05", 2, empty}, {"77:06", 1, empty}, {"77:07", 2, empty}, {"77:08", 2, empty},
          {"77:11", 2, empty}}},
        {"top level on a date when R7's child was valid and R12 not yet ended",
         {.date = QDate(2023, 6, 1)},
         {{"77:01", 1, empty}, {"77:02", 3, empty}, {"77:03", 2, empty}, {"77:04", 4, empty},
          {"77:05", 2, empty}, {"77:06", 2, empty}, {"77:07", 1, empty}, {"77:11", 2, empty},
          {"77:12", 1, empty}}},
        {"second level: by digits, not by the colons",
         {.parent = R1},
         {{"77:01:1:1", 2, empty}, {"77:01:12", 1, empty}, {"77:01:1:3", 3, empty}, {"77:01:1:9", 4, empty}}},
        {"third level", {.parent = C2}, {{"77:01:12:1", 4, empty}}},
        {"children deleted, of another district or ended: an empty level", {.parent = R5}, {}},
        {"a leaf's level", {.parent = C1}, {}},
        {"the farm: every depth, flat, pictures 2 or 4, the visible parent's number",
         {.parent = 0, .kolkhoz = kFarm},
         {{"77:01:1:1", 2, "77:01"}, {"77:01:12", 2, "77:01"}, {"77:01:12:1", 4, "77:01:12"},
          {"77:04", 4, none}, {"77:12:1", 2, none}}},
        {"the farm ignores the level", {.parent = R1, .kolkhoz = kFarm},
         {{"77:01:1:1", 2, "77:01"}, {"77:01:12", 2, "77:01"}, {"77:01:12:1", 4, "77:01:12"},
          {"77:04", 4, none}, {"77:12:1", 2, none}}},
        {"the farm on a date when R12 was valid", {.kolkhoz = kFarm, .date = QDate(2023, 6, 1)},
         {{"77:01:1:1", 2, "77:01"}, {"77:01:12", 2, "77:01"}, {"77:01:12:1", 4, "77:01:12"},
          {"77:04", 4, none}, {"77:12:1", 2, "77:12"}}},
        {"another farm", {.kolkhoz = kOtherFarm}, {{"77:01:1:9", 4, "77:01"}}},
    };
    // The checks in this loop are not fatal, so the remaining cases still run, and the trace names
    // the one that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Node> got = nodes(c.level);
        EXPECT_EQ(got, c.expected);
        // The comparison above fails on a repeated row as well; the set adds which plot came
        // twice, as happens when a join multiplies rows.
        QSet<QString> seen;
        for (const Node& n : got) {
            EXPECT_FALSE(seen.contains(n.cad)) << "twice: " << n;
            seen.insert(n.cad);
        }
        EXPECT_EQ(seen.size(), static_cast<qsizetype>(got.size())) << "a plot listed twice";
    }
}

// The names are compared as a list, so a column that is moved, added or renamed fails here. The
// order matters wherever rows are taken by position, as the refresh test does with row().
TEST_F(LandLevelQuery, HasTheNineteenColumnsInTheirOrder)
{
    db::Query q(core::session().transaction(), plots::landLevelSelect());
    bind(q, {});
    q.execute();
    QStringList names;
    for (const db::Column& c : q.columns()) names << c.name;
    EXPECT_EQ(names, QStringList({"ID", "PARENT_ID", "CAD_NUM", "AREA", "UNIT_TYPE_ID", "STATUS", "LOCAL_PREFIX",
                                  "BEGIN_DATE", "END_DATE", "GUID", "KOLKHOZ_ID", "CAD_NUM_SORT", "KOLKHOZ_NAME",
                                  "UNIT_TYPE", "IMAGE_INDEX", "PARENT_CAD_NUM", "IDENTIFY", "INTERNAL_ID1",
                                  "INTERNAL_ID2"}));
    // The reads below need a row, hence the fatal check. The first one is R1, whose 77:01 without
    // the colon gives the key 7701.
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field("CAD_NUM_SORT").toString(), QStringLiteral("7701"));
    EXPECT_FALSE(q.field("UNIT_TYPE").toString().isEmpty()) << "the unit's short name";
}

// A refreshed row must equal the one the level shows, so both queries get the same parameters and
// the picture and parent number belong to the same view. The cases take a plot with children, a
// bound leaf, a second-level plot and two from the farm's list: G1 with a parent number and F12
// without.
TEST_F(LandLevelQuery, RefreshRereadsTheOneRowWithTheLevelsColumns)
{
    struct Case {
        qint64 id;
        Level level;
    };
    const Case cases[] = {{R1, {}}, {R4, {}}, {C4, {.parent = R1}}, {G1, {.kolkhoz = kFarm}}, {F12, {.kolkhoz = kFarm}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        db::Query level(core::session().transaction(), plots::landLevelSelect());
        bind(level, c.level);
        level.execute();
        std::vector<QVariant> expected;
        for (; !level.eof(); level.next())
            if (level.field("ID").toLongLong() == c.id) expected = level.row();
        // A plot missing from the level would leave nothing to compare the refresh with, so the
        // test stops here.
        ASSERT_FALSE(expected.empty());

        db::Query refresh(core::session().transaction(), plots::landRefreshSelect());
        bind(refresh, c.level);
        refresh.setParam(QStringLiteral("ID"), c.id);
        refresh.execute();
        ASSERT_FALSE(refresh.eof());
        EXPECT_EQ(refresh.columns().size(), level.columns().size());
        EXPECT_EQ(refresh.row(), expected);
        EXPECT_FALSE(refresh.next()) << "more than one row";
    }
}

TEST_F(LandLevelQuery, ParentOfPlotReadsParentAndNumber)
{
    db::Query q(core::session().transaction(), plots::parentOfPlotSql());
    q.setParam(QStringLiteral("pID"), G1);
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field("PARENT_ID").toLongLong(), C2);
    EXPECT_EQ(q.field("CAD_NUM").toString(), QStringLiteral("77:01:12:1"));
    // The query object is executed again with another pID, which replaces the result for G1. R1
    // was inserted without a parent, so PARENT_ID is NULL and not 0, although 0 is what the level
    // query takes for the top.
    q.setParam(QStringLiteral("pID"), R1);
    q.execute();
    EXPECT_TRUE(q.field("PARENT_ID").isNull());
}

} // namespace
} // namespace land::test

namespace land::test {
namespace {

// The demo's tree as the land card first shows it to a user of the Северный district.
class DemoLandTree : public CoreFixture {
protected:
    // The class builds on CoreFixture directly, so the plots come from the demo data and not from
    // the rows inserted for LandLevelQuery. The fixed date keeps the lists independent of the
    // working date.
    std::vector<std::pair<QString, int>> level(qint64 parent, qint64 kolkhoz)
    {
        db::Query q(core::session().transaction(), plots::landLevelSelect());
        q.setParam(QStringLiteral("pParent_ID"), parent);
        q.setParam(QStringLiteral("pKolkhoz_ID"), kolkhoz);
        q.setParam(QStringLiteral("pDate"), QDate(2024, 6, 1));
        q.setParam(QStringLiteral("pLocal_Prefix"), 2);
        q.setParam(QStringLiteral("pRegion"), 1);
        q.execute();
        std::vector<std::pair<QString, int>> out;
        for (; !q.eof(); q.next()) out.emplace_back(q.field("CAD_NUM").toString(), q.field("IMAGE_INDEX").toInt());
        return out;
    }
};

// The identifiers are those of demo plots: 2000000011 lists the children of 99:01:0000001,
// 2000000016 those of 99:01:0000002, and 2000000017 is 99:01:0000002:1, whose picture 1 announces
// the two children found by the check after it.
TEST_F(DemoLandTree, QuartersPlotsAndTheFarmAreThere)
{
    using Level = std::vector<std::pair<QString, int>>;
    EXPECT_EQ(level(0, 0), (Level{{"99", 1}, {"99:00:0000001", 1}, {"99:01:0000001", 1}, {"99:01:0000002", 1},
                                  {"99:01:0000003", 1}}));
    EXPECT_EQ(level(2000000011, 0), (Level{{"99:01:0000001:1", 4}, {"99:01:0000001:2", 2}, {"99:01:0000001:3", 2},
                                           {"99:01:0000001:4", 2}}));
    EXPECT_EQ(level(2000000016, 0), (Level{{"99:01:0000002:1", 1}, {"99:01:0000002:2", 2}, {"99:01:0000002:3", 2}}));
    EXPECT_EQ(level(2000000017, 0), (Level{{"99:01:0000002:1:1", 2}, {"99:01:0000002:1:2", 2}}));
    // Looks for four plots by number, so the farm may list others besides. The generator check at
    // the end uses a step of 0, which reads the current value of G_LAND without using one up.
    const Level farm = level(0, 1);
    for (const char* cad : {"99:01:0000001:1", "99:01:0000001:2", "99:01:0000001:4", "99:01:0000002:1:1"})
        EXPECT_NE(std::find_if(farm.begin(), farm.end(), [&](const auto& n) { return n.first == QLatin1String(cad); }),
                  farm.end())
            << cad;
    // New plots take identifiers past the demo's.
    EXPECT_GT(scalar("select gen_id(G_LAND, 0) from rdb$database").toLongLong(), 25);
}

} // namespace
} // namespace land::test
