/*
 * Puts pairs of T_OBJECT rows with chosen IDENTIFY states into the main and district databases,
 * runs the synchronisation with settings(true) and checks what happens to the conflicts it lists.
 * A case's position in kCases fixes its record ID, and arrange, choose and verify all walk the
 * table in that same order. The calls go arrange, run, choose, confirm, verify; further tests
 * break the confirmation by a held row or a simulated crash and expect the same final rows. The
 * last two look at the ticks and cell texts of the conflict list itself.
 */
#include "SyncFixture.h"

#include "platform/db/TwoPhase.h"

#include <algorithm>

using namespace land;
using namespace land::test;

namespace {

// Serves as input and as expectation: a state of kNone means no row is put on that side, an
// after-value of kNone means the row must be absent.
constexpr int kNone = -1;

struct ReviewCase {
    const char* what;
    int mainState;
    int districtState;
    sync::Side choice;
    int mainAfter;       // IDENTIFY after the confirmation, kNone when gone
    int districtAfter;
    const char* values;  // whose NAME both surviving rows hold
};

// The chosen side wins as a whole, deletion included: with 2 in main and 3 in the district,
// choosing Main brings both rows to 1 with main's name, choosing District removes both. The
// exception is a main row at 2 with no district row: choosing the missing side deletes nothing and
// main stays at 2, so that record is still undecided afterwards.
const std::vector<ReviewCase> kCases = {
    {"changed on both, main chosen", 2, 2, sync::Side::Main, 1, 1, "main"},
    {"changed on both, district chosen", 2, 2, sync::Side::District, 1, 1, "district"},
    {"changed in main, deleted in the district, main chosen", 2, 3, sync::Side::Main, 1, 1, "main"},
    {"changed in main, deleted in the district, district chosen", 2, 3, sync::Side::District, kNone, kNone, ""},
    {"deleted in main, changed in the district, main chosen", 3, 2, sync::Side::Main, kNone, kNone, ""},
    {"deleted in main, changed in the district, district chosen", 3, 2, sync::Side::District, 1, 1, "district"},
    {"deleted in main, synchronised in the district, main chosen", 3, 1, sync::Side::Main, kNone, kNone, ""},
    {"deleted in main, synchronised in the district, district chosen", 3, 1, sync::Side::District, 1, 1, "district"},
    {"synchronised in main, deleted in the district, main chosen", 1, 3, sync::Side::Main, 1, 1, "main"},
    {"synchronised in main, deleted in the district, district chosen", 1, 3, sync::Side::District, kNone, kNone, ""},
    {"changed in main, missing in the district, main chosen", 2, kNone, sync::Side::Main, 1, 1, "main"},
    {"changed in main, missing in the district, missing chosen", 2, kNone, sync::Side::District, 2, kNone, ""},
    {"deleted in main, missing in the district, main chosen", 3, kNone, sync::Side::Main, kNone, kNone, ""},
};

class ReviewTest : public SyncFixture {
protected:
    // The counter grows before its first use, so the first case gets ID 9500001 and the thirteenth
    // 9500013. Adding or moving a case shifts the IDs after it, including the one a test below
    // locks by number.
    void arrange()
    {
        qint64 id = 9500000;
        for (const ReviewCase& c : kCases) {
            ++id;
            if (c.mainState != kNone) putObject(main, id, c.mainState, QStringLiteral("main"));
            if (c.districtState != kNone) putObject(district, id, c.districtState, QStringLiteral("district"));
        }
    }

    // Finds each record by ID, so the order in which the run lists its conflicts does not matter.
    void choose(sync::SyncRun& run)
    {
        qint64 id = 9500000;
        for (const ReviewCase& c : kCases) {
            ++id;
            const auto& all = run.conflicts();
            const auto k = std::find_if(all.begin(), all.end(),
                                        [id](const sync::Conflict& x) { return x.id.toLongLong() == id; });
            // A fatal assertion leaves just this helper, not the calling test, so the later cases
            // would keep their default choice.
            ASSERT_NE(k, all.end()) << c.what;
            run.choose(static_cast<std::size_t>(k - all.begin()), c.choice);
        }
    }

    void verify()
    {
        qint64 id = 9500000;
        for (const ReviewCase& c : kCases) {
            ++id;
            SCOPED_TRACE(c.what);
            const auto m = identifyOf(main, QStringLiteral("T_OBJECT"), id);
            const auto d = identifyOf(district, QStringLiteral("T_OBJECT"), id);
            // A missing row gives an empty optional, which value_or turns into kNone, so absence
            // and state are checked by one comparison.
            EXPECT_EQ(m.value_or(kNone), c.mainAfter);
            EXPECT_EQ(d.value_or(kNone), c.districtAfter);
            // Names are compared when the case names an owner and both rows survive; an empty
            // values string skips this.
            if (*c.values && m && d) {
                EXPECT_EQ(nameOf(main, id), QString::fromLatin1(c.values));
                EXPECT_EQ(nameOf(district, id), QString::fromLatin1(c.values));
            }
        }
    }
};

} // namespace

TEST_F(ReviewTest, ConfirmationAppliesTheChosenVersionOfEachRecord)
{
    arrange();
    sync::SyncRun run;
    ASSERT_EQ(run.run(settings(true)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    ASSERT_TRUE(run.waitingForConfirmation());
    // None of the state pairs in kCases may be settled by the run alone, so the list must be as
    // long as the table.
    EXPECT_EQ(run.conflicts().size(), kCases.size());
    choose(run);
    run.confirm();
    EXPECT_FALSE(run.waitingForConfirmation());
    EXPECT_TRUE(run.conflicts().empty());
    verify();
}

// A statement refused during the confirmation keeps the list, the choices and the
// connections; confirming again after the obstacle is gone applies everything once.
TEST_F(ReviewTest, FailedConfirmationCanBeRepeated)
{
    arrange();
    sync::SyncRun run;
    ASSERT_EQ(run.run(settings(true)), sync::SyncOutcome::Completed);
    choose(run);

    // Another connection holds the district's copy of the last "changed on both" record.
    db::Database other;
    other.connect(district.params());
    // The update is never committed, so its row lock lasts as long as this transaction. It sits in
    // a pointer so that it can be rolled back and destroyed before its connection is closed.
    auto holder = std::make_unique<db::Transaction>(other, db::TransactionKind::Snapshot);
    {
        db::Query lock(*holder, QStringLiteral("UPDATE T_OBJECT SET NOTES = 'held' WHERE ID = 9500001"));
        lock.execute();
    }
    EXPECT_THROW(run.confirm(), db::DbError);
    EXPECT_TRUE(run.userMessage().contains(QStringLiteral("T_OBJECT, запись ID 9500001"))) << run.userMessage().toStdString();
    EXPECT_TRUE(run.waitingForConfirmation());
    EXPECT_EQ(run.conflicts().size(), kCases.size());
    holder->rollback();
    holder.reset();
    other.disconnect();

    // choose is not called again: the expected rows come out right only if the choices outlived
    // the failed attempt.
    run.confirm();
    EXPECT_FALSE(run.waitingForConfirmation());
    verify();
}

// A confirmation cut where a dying process would leave it: the next run ends what was
// prepared alike on both sides, so the choices are applied on both or on neither.
TEST_F(ReviewTest, ConfirmationCutAtACommitPointEndsAlikeOnBothSides)
{
    struct Cut {
        db::TwoPhaseTransaction::Point point;
        bool applied; // the choices are in both databases once the next run recovered them
    };
    // The first commit is the turning point. Before it both sides can still be rolled back, so the
    // old states return; after it one side already holds the choices and recovery has to commit
    // the other.
    for (const Cut cut : {Cut{db::TwoPhaseTransaction::Point::FirstPrepared, false},
                          Cut{db::TwoPhaseTransaction::Point::BothPrepared, false},
                          Cut{db::TwoPhaseTransaction::Point::FirstCommitted, true}}) {
        SCOPED_TRACE(static_cast<int>(cut.point));
        // The passes of the loop reuse the same IDs, so rows left by the previous cut must go
        // before arrange puts them again.
        for (TestDatabase* t : {&main, &district})
            execSql(*t, QStringLiteral("DELETE FROM T_OBJECT WHERE ID > 9500000 AND ID < 9600000"));
        arrange();
        sync::SyncRun run;
        ASSERT_EQ(run.run(settings(true)), sync::SyncOutcome::Completed);
        choose(run);
        // The hook is set on the class and not on this run, so it stays in force until it is
        // replaced. It throws at the one point under test and lets the others pass.
        db::TwoPhaseTransaction::setFaultHook([&cut](db::TwoPhaseTransaction::Point p) {
            if (p == cut.point) throw db::TwoPhaseTransaction::Abandon();
        });
        EXPECT_ANY_THROW(run.confirm());
        // Cleared before anything else commits, or the recovery and the second confirm below could
        // be cut as well. The check above is non-fatal, so this line is reached even when it
        // fails.
        db::TwoPhaseTransaction::setFaultHook({});
        EXPECT_FALSE(run.waitingForConfirmation()) << "the run went with its connections";

        // The same object runs again, and this run first has to finish what the cut left prepared.
        ASSERT_EQ(run.run(settings(true)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
        if (cut.applied) {
            // Only the records the choices left undecided are listed again.
            EXPECT_LT(run.conflicts().size(), kCases.size());
        } else {
            ASSERT_EQ(run.conflicts().size(), kCases.size()) << "every record waits again";
            choose(run);
            run.confirm();
            EXPECT_FALSE(run.waitingForConfirmation());
        }
        // Both branches must end in the same rows, whether recovery applied the choices or they
        // were made a second time.
        verify();
    }
}

// Clicks on the tick cells of either grid, each with the side ticked after it.
TEST_F(SyncFixture, ATickClickTogglesBetweenTheTwoVersions)
{
    putObject(main, 9600101, 2, QStringLiteral("main"));
    putObject(district, 9600101, 2, QStringLiteral("district"));
    sync::SyncRun run;
    ASSERT_EQ(run.run(settings(true)), sync::SyncOutcome::Completed);
    ASSERT_EQ(run.conflicts().size(), 1u);
    // The steps build on each other, starting from the main version ticked by default. Clicking
    // the ticked side moves the tick across, clicking the unticked side brings it over, so the
    // order of the rows matters.
    const struct {
        sync::Side clicked;
        sync::Side ticked;
    } clicks[] = {
        {sync::Side::Main, sync::Side::District},     // the ticked main version passes it on
        {sync::Side::Main, sync::Side::Main},         // the unticked one takes it back
        {sync::Side::District, sync::Side::District}, // the district's unticked version takes it
        {sync::Side::District, sync::Side::Main},     // and passes it on again
    };
    for (const auto& click : clicks) {
        run.toggle(0, click.clicked);
        const sync::Conflict& c = run.conflicts()[0];
        EXPECT_EQ(c.chosen, click.ticked);
        const bool mainTicked = click.ticked == sync::Side::Main;
        // The first cell is the tick: a single blank when that side is chosen, empty when it is
        // not.
        EXPECT_EQ(c.gridCells(sync::Side::Main)[0], mainTicked ? QStringLiteral(" ") : QString());
        EXPECT_EQ(c.gridCells(sync::Side::District)[0], mainTicked ? QString() : QStringLiteral(" "));
    }
}

TEST_F(ReviewTest, GridCellsShowBothVersionsWithTheMainOneTicked)
{
    putObject(main, 9600001, 2, QStringLiteral("main"));
    putObject(district, 9600001, 3, QStringLiteral("it's district"));
    putObject(main, 9600002, 2, QStringLiteral("lonely"));
    sync::SyncRun run;
    ASSERT_EQ(run.run(settings(true)), sync::SyncOutcome::Completed);
    ASSERT_EQ(run.conflicts().size(), 2u);
    // The table name is given in lower case with blanks around it and must still match T_OBJECT.
    const int i = run.findConflict(QStringLiteral(" t_object "), QStringLiteral("9600001"), sync::Side::District);
    ASSERT_GE(i, 0);
    const sync::Conflict& c = run.conflicts()[static_cast<std::size_t>(i)];
    // Texts and dates stand in single quotes, numbers and NULL do not. The apostrophe in "it's
    // district" is expected as it is, not doubled, so this is text to read and not SQL.
    const QString text = QStringLiteral("OBJECT_TYPE_ID=1, CAD_NUM='17:2:9600001', NAME='%1', NOTES=NULL, "
                                        "LOCAL_PREFIX=2, BEGIN_DATE='01.01.2020', END_DATE=NULL, STATUS=1, "
                                        "INTERNAL_ID=9600001");
    // The cells are tick, table, ID, values and operation. State 2 reads as an edit, and the
    // district's state 3 below as a deletion that still shows the row's values.
    EXPECT_EQ(c.gridCells(sync::Side::Main),
              QStringList({QStringLiteral(" "), QStringLiteral("T_OBJECT"), QStringLiteral("9600001"),
                           text.arg(QStringLiteral("main")), QStringLiteral("редактирование")}));
    EXPECT_EQ(c.gridCells(sync::Side::District),
              QStringList({QString(), QStringLiteral("T_OBJECT"), QStringLiteral("9600001"),
                           text.arg(QStringLiteral("it's district")), QStringLiteral("удаление")}));

    // The search goes by the main side, because the district has no row and its ID cell is empty.
    const int j = run.findConflict(QStringLiteral("T_OBJECT"), QStringLiteral("9600002"), sync::Side::Main);
    ASSERT_GE(j, 0);
    EXPECT_EQ(run.conflicts()[static_cast<std::size_t>(j)].gridCells(sync::Side::District),
              QStringList({QString(), QStringLiteral("T_OBJECT"), QString(), QString(), QString()}));
    // A side without a row can be chosen too, and the tick then moves to its otherwise empty line.
    run.choose(static_cast<std::size_t>(j), sync::Side::District);
    EXPECT_EQ(run.conflicts()[static_cast<std::size_t>(j)].gridCells(sync::Side::Main).at(0), QString());
    EXPECT_EQ(run.conflicts()[static_cast<std::size_t>(j)].gridCells(sync::Side::District).at(0), QStringLiteral(" "));
}
