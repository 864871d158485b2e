/*
 * Checks which records a synchronisation run carries, deletes, leaves alone or holds back for
 * review, judged by the IDENTIFY states of the two copies. Two tables hold the expected endings,
 * one for settings(false), where each conflict is settled at once, and one for settings(true),
 * where disputed records are listed. One parametrised test walks the table that fits its
 * parameter, first through the run's conflict list and then, once the run is destroyed, through
 * both databases. The remaining tests cover an ID collision, the district filter and the exact
 * form of the values.
 */
#include "SyncFixture.h"

#include <algorithm>

using namespace land;
using namespace land::test;

namespace {

constexpr int kNone = -1; // no row on that side

struct TransferCase {
    const char* what;
    int mainState;
    int districtState;
    int mainAfter;       // IDENTIFY after the run, or kNone when the row is gone
    int districtAfter;
    const char* values;  // whose NAME both surviving rows hold: "main" or "district"
    // Null and empty differ: null means the record must not be listed, an empty text means it is
    // listed but this side has nothing to report. A deletion in main against a synchronised
    // district row therefore has "удаление" here and "" for the district.
    const char* mainOperation = nullptr; // set: the record waits for review with these operations
    const char* districtOperation = nullptr;
};

// No case names an operation, so nothing may wait. Main wins where both sides changed: 2 against 2
// ends as 1 and 1 with main's name, and 3 against 2 removes both rows. A deletion in the district
// loses to a change in main, so 2 against 3 brings the row back.
const std::vector<TransferCase> kDistrictWorkstation = {
    {"new in main", 0, kNone, 1, 1, "main"},
    {"new in the district", kNone, 0, 1, 1, "district"},
    {"changed in main", 2, 1, 1, 1, "main"},
    {"changed in the district", 1, 2, 1, 1, "district"},
    {"changed on both sides: main wins", 2, 2, 1, 1, "main"},
    {"deleted in main", 3, 1, kNone, kNone, ""},
    {"deleted in the district", 1, 3, kNone, kNone, ""},
    {"deleted on both sides", 3, 3, kNone, kNone, ""},
    {"changed in main, deleted in the district: lives again", 2, 3, 1, 1, "main"},
    {"deleted in main, changed in the district: main wins", 3, 2, kNone, kNone, ""},
    {"changed in main, missing in the district: arrives whole", 2, kNone, 1, 1, "main"},
    {"deleted in main, missing in the district", 3, kNone, kNone, kNone, ""},
    {"synchronised on both sides: untouched", 1, 1, 1, 1, ""},
};

// New rows, a change against a synchronised row and a deletion on both sides are settled without
// asking. A deletion on one side waits even when the other copy is merely synchronised (3 against
// 1), and so does a changed row the district lacks. Listed records keep the states they started
// with, so their after-values repeat the first two.
const std::vector<TransferCase> kRegionalWorkstation = {
    {"new in main", 0, kNone, 1, 1, "main"},
    {"new in the district", kNone, 0, 1, 1, "district"},
    {"changed in main only", 2, 1, 1, 1, "main"},
    {"changed in the district only", 1, 2, 1, 1, "district"},
    {"deleted on both sides", 3, 3, kNone, kNone, ""},
    {"changed on both sides", 2, 2, 2, 2, "", "редактирование", "редактирование"},
    {"changed in main, deleted in the district", 2, 3, 2, 3, "", "редактирование", "удаление"},
    {"deleted in main, changed in the district", 3, 2, 3, 2, "", "удаление", "редактирование"},
    {"deleted in main, synchronised in the district", 3, 1, 3, 1, "", "удаление", ""},
    {"synchronised in main, deleted in the district", 1, 3, 1, 3, "", "", "удаление"},
    {"changed in main, missing in the district", 2, kNone, 2, kNone, "", "редактирование", ""},
    {"deleted in the district, missing in main", kNone, 3, kNone, 3, "", "", "удаление"},
};

// The parameter is the flag passed to settings: true for the regional table, false for the
// district one.
class TransferTest : public SyncFixture, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(TransferTest, EachRecordEndsByItsStatesOnBothSides)
{
    const bool regional = GetParam();
    const auto& cases = regional ? kRegionalWorkstation : kDistrictWorkstation;
    // The counter restarts at this number before each walk through the table, so a case has the
    // same ID in all three loops; the first is 9100001.
    qint64 id = 9100000;
    for (const TransferCase& c : cases) {
        ++id;
        if (c.mainState != kNone) putObject(main, id, c.mainState, QStringLiteral("main"));
        if (c.districtState != kNone) putObject(district, id, c.districtState, QStringLiteral("district"));
    }
    {
        sync::SyncRun run;
        ASSERT_EQ(run.run(settings(regional)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
        // The search below stops at the first match, so a record listed twice would show up only
        // as a list longer than this count.
        std::size_t listed = 0;
        id = 9100000;
        for (const TransferCase& c : cases) {
            ++id;
            SCOPED_TRACE(c.what);
            const auto& all = run.conflicts();
            const auto k = std::find_if(all.begin(), all.end(),
                                        [id](const sync::Conflict& x) { return x.id.toLongLong() == id; });
            // Works both ways: a record that should wait must be listed, and a settled one must
            // not be.
            ASSERT_EQ(k != all.end(), c.mainOperation != nullptr);
            if (k == all.end()) continue;
            ++listed;
            EXPECT_EQ(k->main.operation, QString::fromUtf8(c.mainOperation));
            EXPECT_EQ(k->district.operation, QString::fromUtf8(c.districtOperation));
            EXPECT_EQ(k->main.exists, c.mainState != kNone);
            EXPECT_EQ(k->district.exists, c.districtState != kNone);
            // Main is the default choice, even where main has no row.
            EXPECT_EQ(k->chosen, sync::Side::Main);
        }
        EXPECT_EQ(run.conflicts().size(), listed) << "each record is listed once, pass 2 adds none";
        EXPECT_EQ(run.waitingForConfirmation(), listed > 0);
    } // a run left unconfirmed closes: the decided part commits, the listed records stay as they were

    id = 9100000;
    for (const TransferCase& c : cases) {
        ++id;
        SCOPED_TRACE(c.what);
        const auto m = identifyOf(main, QStringLiteral("T_OBJECT"), id);
        const auto d = identifyOf(district, QStringLiteral("T_OBJECT"), id);
        EXPECT_EQ(m.value_or(kNone), c.mainAfter);
        EXPECT_EQ(d.value_or(kNone), c.districtAfter);
        if (c.mainOperation == nullptr && m && d) {
            // An empty owner: each side keeps its own values.
            EXPECT_EQ(nameOf(main, id), *c.values ? QString::fromLatin1(c.values) : QStringLiteral("main"));
            EXPECT_EQ(nameOf(district, id), *c.values ? QString::fromLatin1(c.values) : QStringLiteral("district"));
        }
        // The sides are checked apart because a listed record may exist on one side only, as with
        // 2 in main and no district row.
        if (c.mainOperation != nullptr) {
            if (m) {
                EXPECT_EQ(nameOf(main, id), QStringLiteral("main"));
            }
            if (d) {
                EXPECT_EQ(nameOf(district, id), QStringLiteral("district"));
            }
        }
    }
}

// The generator names the two instances, so a failure report says which table was in use.
INSTANTIATE_TEST_SUITE_P(Workstations, TransferTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Regional" : "District"; });

// A new row whose ID the target already holds as a different record stops the run; the
// source row keeps its state and nothing of the other record is overwritten.
TEST_F(SyncFixture, NewRowCollidingWithANewTargetRowStopsTheRun)
{
    // State 0 on both sides means two records created independently under one ID. Unlike 2 against
    // 2, which main wins with these settings, this is not two versions of one record, so the run
    // must fail.
    putObject(main, 9200001, 0, QStringLiteral("main"));
    putObject(district, 9200001, 0, QStringLiteral("district"));
    sync::SyncRun run;
    EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::TransferFailed);
    EXPECT_FALSE(run.waitingForConfirmation());
    EXPECT_EQ(identifyOf(main, QStringLiteral("T_OBJECT"), 9200001), 0);
    EXPECT_EQ(nameOf(district, 9200001), QStringLiteral("district"));
}

TEST_F(SyncFixture, DistrictFilterTakesOnlyTheRunsDistrictTheRegionAndNone)
{
    // Four otherwise similar new rows that differ in their district: the run's own, the region,
    // none (NULL) and a foreign one.
    putObject(main, 9300001, 0, QStringLiteral("own"), kDistrict);
    putObject(main, 9300002, 0, QStringLiteral("region"), kRegion);
    putObject(main, 9300003, 0, QStringLiteral("none"), QVariant());
    putObject(main, 9300004, 0, QStringLiteral("other"), kOtherDistrict);
    // Persons travel whatever their district.
    execSql(main, QStringLiteral("INSERT INTO T_PERSON (ID, FAMILY, LOCAL_PREFIX, STATUS, IDENTIFY) "
                                 "VALUES (9300005, 'Other', :LP, 1, 0)"),
            {{"LP", kOtherDistrict}});
    {
        sync::SyncRun run;
        ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    }
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_OBJECT"), 9300001), 1);
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_OBJECT"), 9300002), 1);
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_OBJECT"), 9300003), 1);
    EXPECT_FALSE(identifyOf(district, QStringLiteral("T_OBJECT"), 9300004));
    // The row left out keeps state 0 in main. Marking it as synchronised would hide it from the
    // later run that should carry it.
    EXPECT_EQ(identifyOf(main, QStringLiteral("T_OBJECT"), 9300004), 0);
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_PERSON"), 9300005), 1);

    // A run for the region itself takes every district's rows.
    {
        sync::SyncRun run;
        // The earlier run left the foreign row new, so this one can still pick it up.
        ASSERT_EQ(run.run(settings(false, kRegion)), sync::SyncOutcome::Completed);
    }
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_OBJECT"), 9300004), 1);
}

// Values keep their exact form across: blank texts become NULL, other texts stay as typed,
// decimals keep their three digits, dates their day.
TEST_F(SyncFixture, ValuesTravelExactlyAndBlankTextsAsNull)
{
    // The outer blanks, apostrophe, double quotes, comma and Cyrillic letters would be changed or
    // break the statement if the value were trimmed or pasted into SQL text.
    const QString apostrophes = QStringLiteral("  O'Brien, \"поле\", 5  ");
    execSql(district,
            QStringLiteral("INSERT INTO T_LAND (ID, PARENT_ID, CAD_NUM, AREA, GUID, BEGIN_DATE, STATUS, LOCAL_PREFIX, "
                           "IDENTIFY) VALUES (9400001, NULL, :CAD, :AREA, :GUID, :BD, 1, :LP, 0)"),
            {{"CAD", apostrophes}, {"AREA", QVariant::fromValue(db::Numeric(12345, 3))}, {"GUID", QStringLiteral(" \t ")},
             {"BD", QDate(2021, 3, 4)}, {"LP", kDistrict}});
    // This row goes the other way, from main to the district, and its LAND_ID names a land that so
    // far exists only in the district. One run has to carry both.
    execSql(main, QStringLiteral("INSERT INTO T_LAND_USE (ID, LAND_ID, FACTUAL_USE, STATUS, LOCAL_PREFIX, IDENTIFY) "
                                 "VALUES (9400002, 9400001, '   ', 1, :LP, 0)"),
            {{"LP", kDistrict}});
    {
        sync::SyncRun run;
        ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    }
    EXPECT_EQ(fieldOf(main, QStringLiteral("T_LAND"), 9400001, QStringLiteral("CAD_NUM"))->toString(), apostrophes);
    // Compared as a Numeric and not as a floating-point number, so a rounding error could not
    // pass.
    EXPECT_EQ(fieldOf(main, QStringLiteral("T_LAND"), 9400001, QStringLiteral("AREA"))->value<db::Numeric>(),
              db::Numeric(12345, 3));
    // The GUID was blank text turned into NULL on the way; PARENT_ID below was NULL from the start
    // and must stay so.
    EXPECT_TRUE(fieldOf(main, QStringLiteral("T_LAND"), 9400001, QStringLiteral("GUID"))->isNull());
    EXPECT_TRUE(fieldOf(main, QStringLiteral("T_LAND"), 9400001, QStringLiteral("PARENT_ID"))->isNull());
    EXPECT_EQ(fieldOf(main, QStringLiteral("T_LAND"), 9400001, QStringLiteral("BEGIN_DATE"))->toDate(), QDate(2021, 3, 4));
    // The same blank rule in the other direction, read in the district, where the row arrived.
    EXPECT_TRUE(fieldOf(district, QStringLiteral("T_LAND_USE"), 9400002, QStringLiteral("FACTUAL_USE"))->isNull());
}
