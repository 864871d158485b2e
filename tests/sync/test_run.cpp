/*
 * Checks synchronisation runs as a whole: that a second run has nothing left to do, that a failed
 * run leaves both databases as they were, and that a run with undecided conflicts refuses to start
 * over. The tests compare snapshots of the IDENTIFY states of the replicated tables, taken before
 * and after a run, and several reuse one SyncRun object to show that it recovers from a failure.
 * The last two tests cover the helpers that read the district number and tell the main database
 * from the district one.
 */
#include "SyncFixture.h"

#include <map>

using namespace land;
using namespace land::test;

namespace {

// (table, ID) -> IDENTIFY of every replicated row of a database.
std::map<std::pair<QString, qint64>, int> states(TestDatabase& t)
{
    std::map<std::pair<QString, qint64>, int> out;
    db::Transaction tx(t.db());
    for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables()) {
        // The table name is put into the text because SQL parameters can stand for values but not
        // for identifiers.
        db::Query q(tx, QStringLiteral("SELECT ID, IDENTIFY FROM %1").arg(d.Name));
        for (q.execute(); !q.eof(); q.next()) out[{d.Name, q.value(0).toLongLong()}] = q.value(1).toInt();
    }
    tx.commit();
    return out;
}

} // namespace

TEST_F(SyncFixture, SecondRunFindsNothingToDo)
{
    // The rows cover a new one from main, a changed one that main lacks, and a deletion in main
    // (3) of a row the district holds as synchronised (1). The person update adds changed rows in
    // a second table.
    putObject(main, 9700001, 0, QStringLiteral("a"));
    putObject(district, 9700002, 2, QStringLiteral("b"));
    putObject(district, 9700003, 1, QStringLiteral("c"));
    putObject(main, 9700003, 3, QStringLiteral("c"));
    execSql(district, QStringLiteral("UPDATE T_PERSON SET IDENTIFY = 2, FAMILY = FAMILY || '-d'"));
    {
        sync::SyncRun run;
        ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
        EXPECT_FALSE(run.waitingForConfirmation());
    }
    const auto mainAfter = states(main);
    const auto districtAfter = states(district);
    EXPECT_EQ(mainAfter, districtAfter) << "both databases hold the same rows";
    // Main's map is enough here, since the check above already found the district's equal to it.
    for (const auto& [key, state] : mainAfter) EXPECT_EQ(state, 1) << key.first.toStdString() << " " << key.second;
    {
        sync::SyncRun run;
        // The second run is made with settings(true), so a record still in dispute would appear in
        // the list instead of being settled silently.
        ASSERT_EQ(run.run(settings(true)), sync::SyncOutcome::Completed);
        EXPECT_TRUE(run.conflicts().empty());
    }
    EXPECT_EQ(states(main), mainAfter);
    EXPECT_EQ(states(district), districtAfter);
}

// A row held by another connection stops the passes at once. Nothing of the run is
// committed on either side, no row of it stays locked, the user reads the table and the row,
// and the next run carries everything.
TEST_F(SyncFixture, FailureCommitsNothingAndTheNextRunCarriesAll)
{
    execSql(main, QStringLiteral("INSERT INTO T_USER (ID, LOGIN, STATUS, LOCAL_PREFIX, IDENTIFY) VALUES (9800001, 'u', 1, 2, 0)"));
    putObject(main, 9800002, 0, QStringLiteral("held"));
    execSql(main, QStringLiteral("INSERT INTO T_LAND (ID, CAD_NUM, STATUS, LOCAL_PREFIX, IDENTIFY) VALUES (9800003, 'x', 1, 2, 0)"));
    // Taken before the row is locked; after the failure both databases must match these maps
    // exactly.
    const auto mainBefore = states(main);
    const auto districtBefore = states(district);

    db::Database other;
    // The lock is on the source side. A run writes there too, because it sets the carried row's
    // IDENTIFY to 1, and that write meets the lock.
    other.connect(main.params());
    auto holder = std::make_unique<db::Transaction>(other, db::TransactionKind::Snapshot);
    {
        db::Query lock(*holder, QStringLiteral("UPDATE T_OBJECT SET NOTES = 'held' WHERE ID = 9800002"));
        lock.execute();
    }
    {
        sync::SyncRun run;
        EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::TransferFailed);
        EXPECT_FALSE(run.waitingForConfirmation()) << "nothing waits: both connections closed";
        EXPECT_TRUE(run.userMessage().contains(QStringLiteral("T_OBJECT"))) << run.userMessage().toStdString();
        EXPECT_TRUE(run.userMessage().contains(QStringLiteral("9800002")));
        EXPECT_FALSE(run.lastError().isEmpty());
        EXPECT_EQ(states(main), mainBefore) << "the user carried before the failure is not marked";
        EXPECT_EQ(states(district), districtBefore) << "nor is it in the district";
        // The run's row locks went with it: another workstation writes its rows at once.
        EXPECT_NO_THROW(execSql(main, QStringLiteral("UPDATE T_USER SET LOGIN = 'u' WHERE ID = 9800001")));
        // The transaction ends before its connection closes, and both are gone before the run is
        // repeated.
        holder->rollback();
        holder.reset();
        other.disconnect();
        // The same object runs again on fresh connections.
        ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    }
    // A missing row gives an empty optional, which is not equal to 1, so these lines check
    // presence and state together.
    EXPECT_EQ(identifyOf(main, QStringLiteral("T_USER"), 9800001), 1);
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_USER"), 9800001), 1);
    EXPECT_EQ(identifyOf(main, QStringLiteral("T_OBJECT"), 9800002), 1);
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_OBJECT"), 9800002), 1);
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_LAND"), 9800003), 1);
    EXPECT_EQ(states(main), states(district));
}

TEST_F(SyncFixture, UnreachableDatabaseLeavesNothingOpenOrWritten)
{
    putObject(main, 9900001, 0, QStringLiteral("a"));
    // The folder does not exist, so no database can be opened or created under this path.
    const QString missing = QDir::tempPath() + QStringLiteral("/no-such-folder-land/none.fdb");
    {
        auto s = settings(false);
        s.databases.main = missing;
        sync::SyncRun run;
        // The outcome tells which of the two databases could not be reached; the block below
        // expects the district's own value.
        EXPECT_EQ(run.run(s), sync::SyncOutcome::MainUnreachable);
        EXPECT_FALSE(run.waitingForConfirmation());
    }
    {
        auto s = settings(false);
        s.databases.district = missing;
        sync::SyncRun run;
        EXPECT_EQ(run.run(s), sync::SyncOutcome::DistrictUnreachable);
        // The same object runs again with the right database and connects afresh.
        EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed);
    }
    // The row was put once, before both failures, and arrives with the one run that completes.
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_OBJECT"), 9900001), 1);
}

TEST_F(SyncFixture, SecondRunWhileConflictsWaitDoesNothing)
{
    putObject(main, 9910001, 2, QStringLiteral("main"));
    putObject(district, 9910001, 2, QStringLiteral("district"));
    sync::SyncRun run;
    ASSERT_EQ(run.run(settings(true)), sync::SyncOutcome::Completed);
    ASSERT_TRUE(run.waitingForConfirmation());
    // The refusal has an outcome of its own, and the waiting conflict must still be listed after
    // it.
    EXPECT_EQ(run.run(settings(true)), sync::SyncOutcome::StillWaiting);
    EXPECT_EQ(run.conflicts().size(), 1u);
}

TEST(SyncHelpers, DistrictComesFromTheListTextBeforeTheFirstBlank)
{
    // Text without a blank is taken whole, as in "15". A leading blank leaves nothing before it,
    // and "2x" is not a number although it starts with one, so both must throw.
    EXPECT_EQ(sync::districtFromListText(QStringLiteral("2    Северный район")), 2);
    EXPECT_EQ(sync::districtFromListText(QStringLiteral("15")), 15);
    for (const char* bad : {"", "    Северный", "район 2", "2x  район"})
        EXPECT_THROW(sync::districtFromListText(QString::fromUtf8(bad)), std::invalid_argument) << bad;
}

TEST(SyncHelpers, ServerKeyTellsWhichConnectionIsTheMainOne)
{
    // With a key that names the second argument, blanks around it ignored, that argument is the
    // main database. With a blank key the roles swap and the third argument is the main one.
    const auto toMain = sync::chooseDatabases(QStringLiteral(" srv:/main.fdb "), QStringLiteral("srv:/main.fdb"),
                                              QStringLiteral("srv:/d2.fdb"));
    EXPECT_EQ(toMain.main, QStringLiteral("srv:/main.fdb"));
    EXPECT_EQ(toMain.district, QStringLiteral("srv:/d2.fdb"));
    const auto toDistrict = sync::chooseDatabases(QStringLiteral("  "), QStringLiteral("srv:/d2.fdb"),
                                                  QStringLiteral("srv:/main.fdb"));
    EXPECT_EQ(toDistrict.main, QStringLiteral("srv:/main.fdb"));
    EXPECT_EQ(toDistrict.district, QStringLiteral("srv:/d2.fdb"));
}
