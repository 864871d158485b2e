#include "SyncFixture.h"

#include "platform/db/Database.h"
#include "platform/db/TwoPhase.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace land;
using namespace land::test;

namespace {

using Dump = std::map<QString, QStringList>; // table -> its rows, every column, ordered by ID

Dump dump(TestDatabase& t)
{
    Dump out;
    db::Transaction tx(t.db(), db::TransactionKind::Snapshot);
    for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables()) {
        QStringList& rows = out[d.Name];
        db::Query q(tx, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(d.Name));
        for (q.execute(); !q.eof(); q.next()) {
            QStringList cells;
            for (const QVariant& v : q.row()) cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << cells.join(QLatin1Char('|'));
        }
    }
    tx.commit();
    return out;
}

void expectSame(const Dump& actual, const Dump& expected, const char* what)
{
    for (const auto& [table, rows] : expected)
        EXPECT_EQ(actual.at(table), rows) << what << ": " << table.toStdString();
}

// Rows waiting on both sides: new, changed and deleted, of several tables.
void arrangeWork(TestDatabase& m, TestDatabase& d)
{
    SyncFixture::putObject(m, 9600001, 0, QStringLiteral("new in main"));
    SyncFixture::putObject(d, 9600002, 0, QStringLiteral("new in the district"));
    SyncFixture::putObject(m, 9600003, 2, QStringLiteral("changed in main"));
    SyncFixture::putObject(d, 9600003, 1, QStringLiteral("old"));
    SyncFixture::putObject(m, 9600004, 1, QStringLiteral("deleted in the district"));
    SyncFixture::putObject(d, 9600004, 3, QStringLiteral("deleted in the district"));
    execSql(d, QStringLiteral("UPDATE T_PERSON SET IDENTIFY = 2, FAMILY = FAMILY || '-d'"));
    execSql(m, QStringLiteral("INSERT INTO T_USER (ID, LOGIN, STATUS, LOCAL_PREFIX, IDENTIFY) VALUES (9600005, 'u', 1, 2, 0)"));
}

const char* pointName(db::TwoPhaseTransaction::Point p)
{
    switch (p) {
    case db::TwoPhaseTransaction::Point::FirstPrepared: return "FirstPrepared";
    case db::TwoPhaseTransaction::Point::BothPrepared: return "BothPrepared";
    case db::TwoPhaseTransaction::Point::FirstCommitted: return "FirstCommitted";
    }
    return "";
}

// Every hook goes at the end of a test, whatever it met.
struct Hooks {
    ~Hooks()
    {
        db::TwoPhaseTransaction::setFaultHook({});
        sync::SyncRun::setPhaseHook({});
    }
};

// A second pair of databases where the same work runs without a fault: what every faulted
// run must end with.
class CommitTest : public SyncFixture {
protected:
    explicit CommitTest(TestDatabase::Mode mode = TestDatabase::Mode::Embedded) : SyncFixture(mode)
    {
        populate(refMain);
        populate(refDistrict);
        copyPasswords(main, refMain);
        copyPasswords(district, refDistrict);
        arrangeWork(main, district);
        arrangeWork(refMain, refDistrict);
        before = {dump(main), dump(district)};
        EXPECT_EQ(dump(refMain), before.first) << "both pairs start alike";
        EXPECT_EQ(dump(refDistrict), before.second);
        sync::SyncSettings s = settings(false);
        s.databases = {refMain.connectString(), refDistrict.connectString()};
        sync::SyncRun run;
        EXPECT_EQ(run.run(s), sync::SyncOutcome::Completed) << run.lastError().toStdString();
        expected = {dump(refMain), dump(refDistrict)};
        EXPECT_NE(expected.first, before.first) << "the work changes something";
    }

    // The demo's password forms are salted at random: the pairs take the same ones.
    static void copyPasswords(TestDatabase& from, TestDatabase& to)
    {
        db::Transaction tx(from.db());
        db::Query q(tx, QStringLiteral("SELECT ID, USER_PASSWORD, DB_PASSWORD FROM T_USER"));
        for (q.execute(); !q.eof(); q.next())
            execSql(to, QStringLiteral("UPDATE T_USER SET USER_PASSWORD = :P, DB_PASSWORD = :D WHERE ID = :ID"),
                    {{"ID", q.value(0)}, {"P", q.value(1)}, {"D", q.value(2)}});
        q.close();
        tx.commit();
    }

    int resolveLimbo()
    {
        db::Database a;
        db::Database b;
        a.connect(main.params());
        b.connect(district.params());
        return db::resolveLimbo(a, b);
    }

    TestDatabase refMain{TestDatabase::Mode::Embedded};
    TestDatabase refDistrict{TestDatabase::Mode::Embedded};
    std::pair<Dump, Dump> before;
    std::pair<Dump, Dump> expected;
    Hooks hooks;
};

struct FaultCase {
    const char* what;
    db::TwoPhaseTransaction::Point point;
    bool dies;         // the process ends there (nothing is ended) or a failure is thrown
    int limbo;         // transactions the recovery finds prepared
    bool committed;    // the run's work is in both databases once recovered
};

const FaultCase kFaults[] = {
    {"dies with main prepared", db::TwoPhaseTransaction::Point::FirstPrepared, true, 1, false},
    {"fails with main prepared", db::TwoPhaseTransaction::Point::FirstPrepared, false, 0, false},
    {"dies with both prepared", db::TwoPhaseTransaction::Point::BothPrepared, true, 2, false},
    {"dies after main committed", db::TwoPhaseTransaction::Point::FirstCommitted, true, 1, true},
    {"fails with both prepared", db::TwoPhaseTransaction::Point::BothPrepared, false, 0, false},
    {"fails after main committed", db::TwoPhaseTransaction::Point::FirstCommitted, false, 0, true},
};

} // namespace

class FaultTest : public CommitTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, EndsBothSidesAlike)
{
    const FaultCase& c = GetParam();
    db::TwoPhaseTransaction::setFaultHook([&c](db::TwoPhaseTransaction::Point p) {
        if (p != c.point) return;
        if (c.dies) throw db::TwoPhaseTransaction::Abandon();
        throw std::runtime_error("stopped");
    });
    sync::SyncRun run;
    EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::TransferFailed);
    EXPECT_FALSE(run.waitingForConfirmation());
    db::TwoPhaseTransaction::setFaultHook({});

    EXPECT_EQ(resolveLimbo(), c.limbo);
    const auto& after = c.committed ? expected : before;
    expectSame(dump(main), after.first, "main once recovered");
    expectSame(dump(district), after.second, "the district once recovered");

    // The same object runs again and converges; after a committed case it changes nothing.
    ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    expectSame(dump(main), expected.first, "main after the next run");
    expectSame(dump(district), expected.second, "the district after the next run");
    EXPECT_EQ(resolveLimbo(), 0) << "nothing is left prepared";
}

INSTANTIATE_TEST_SUITE_P(CommitPoints, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.dies ? "Dies" : "Fails") + pointName(param.param.point);
                         });

// The next run resolves what a run that died between prepare and commit left, before it
// reads: without that its rows would be locked by the limbo transactions.
TEST_F(CommitTest, NextRunResolvesLimboBeforeItReads)
{
    for (const auto point : {db::TwoPhaseTransaction::Point::FirstPrepared, db::TwoPhaseTransaction::Point::BothPrepared,
                             db::TwoPhaseTransaction::Point::FirstCommitted}) {
        db::TwoPhaseTransaction::setFaultHook([point](db::TwoPhaseTransaction::Point p) {
            if (p == point) throw db::TwoPhaseTransaction::Abandon();
        });
        {
            sync::SyncRun run;
            EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::TransferFailed);
        }
        db::TwoPhaseTransaction::setFaultHook({});
        sync::SyncRun run;
        ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
        expectSame(dump(main), expected.first, "main");
        expectSame(dump(district), expected.second, "the district");
    }
}

// A run stopped after any phase of either pass commits nothing on either side, and the same
// object's next run converges.
TEST_F(CommitTest, StoppedAfterAnyPhaseCommitsNothing)
{
    sync::SyncRun run;
    for (int pass = 1; pass <= 2; ++pass) {
        for (const sync::Phase phase : {sync::Phase::NewRows, sync::Phase::ChangedRows, sync::Phase::DeletedRows}) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << ", phase " << static_cast<int>(phase));
            sync::SyncRun::setPhaseHook([&](int p, sync::Phase f) {
                if (p == pass && f == phase) throw std::runtime_error("stopped");
            });
            EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::TransferFailed);
            sync::SyncRun::setPhaseHook({});
            EXPECT_EQ(resolveLimbo(), 0);
            expectSame(dump(main), before.first, "main after the stop");
            expectSame(dump(district), before.second, "the district after the stop");
        }
    }
    ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    expectSame(dump(main), expected.first, "main after the next run");
    expectSame(dump(district), expected.second, "the district after the next run");
}

namespace {

struct LossCase {
    const char* what;
    int pass;
    sync::Phase phase;
    bool killMain; // else the district's attachment goes
};

const LossCase kLosses[] = {
    {"main lost after pass 1's new rows", 1, sync::Phase::NewRows, true},
    {"district lost after pass 1's changed rows", 1, sync::Phase::ChangedRows, false},
    {"district lost after pass 2's new rows", 2, sync::Phase::NewRows, false},
    {"main lost after pass 2's deleted rows", 2, sync::Phase::DeletedRows, true},
};

qint64 connectionOf(TestDatabase& t)
{
    db::Transaction tx(t.db());
    db::Query q(tx, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    q.execute();
    const qint64 id = q.value(0).toLongLong();
    q.close();
    tx.commit();
    return id;
}

// Deletes every user attachment of the database but the test's own.
void killOthers(TestDatabase& t, qint64 keep)
{
    db::Database killer;
    killer.connect(t.params());
    db::Transaction tx(killer);
    db::Query q(tx, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"
                                   " AND MON$ATTACHMENT_ID <> :KEEP AND MON$SYSTEM_FLAG = 0"));
    q.setParam(QStringLiteral("KEEP"), keep);
    q.execute();
    tx.commit();
    killer.disconnect();
}

} // namespace

TEST_F(CommitTest, LostConnectionDuringAPassCommitsNothing)
{
    const qint64 ownMain = connectionOf(main);
    const qint64 ownDistrict = connectionOf(district);
    for (const LossCase& c : kLosses) {
        SCOPED_TRACE(c.what);
        sync::SyncRun::setPhaseHook([&](int pass, sync::Phase phase) {
            if (pass == c.pass && phase == c.phase) {
                if (c.killMain) killOthers(main, ownMain);
                else killOthers(district, ownDistrict);
            }
        });
        sync::SyncRun run;
        EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::TransferFailed);
        EXPECT_FALSE(run.userMessage().isEmpty());
        sync::SyncRun::setPhaseHook({});
        EXPECT_EQ(resolveLimbo(), 0);
        expectSame(dump(main), before.first, "main after the loss");
        expectSame(dump(district), before.second, "the district after the loss");
    }
    // The same object then converges.
    sync::SyncRun run;
    sync::SyncRun::setPhaseHook([&](int pass, sync::Phase phase) {
        if (pass == 2 && phase == sync::Phase::ChangedRows) killOthers(district, ownDistrict);
    });
    EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::TransferFailed);
    sync::SyncRun::setPhaseHook({});
    ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    expectSame(dump(main), expected.first, "main after the next run");
    expectSame(dump(district), expected.second, "the district after the next run");
}

namespace {

struct ReusedCase {
    const char* what;
    bool regional;
    bool newInDistrict; // else the new row is main's and the district holds the other
};

const ReusedCase kReused[] = {
    {"district workstation, district row new", false, true},
    {"district workstation, main row new", false, false},
    {"regional workstation, district row new", true, true},
    {"regional workstation, main row new", true, false},
};

} // namespace

// A database restored from an older copy issues an ID again: the run stops and names the
// table, the ID and both versions' districts; neither record is overwritten.
TEST_F(SyncFixture, ReusedIdStopsTheRunAndOverwritesNothing)
{
    qint64 id = 9650000;
    for (const ReusedCase& c : kReused) {
        SCOPED_TRACE(c.what);
        ++id;
        TestDatabase& fresh = c.newInDistrict ? district : main;
        TestDatabase& settled = c.newInDistrict ? main : district;
        putObject(settled, id, 1, QStringLiteral("settled person"), kRegion);
        putObject(fresh, id, 0, QStringLiteral("another person"), kDistrict);
        const Dump mainBefore = dump(main);
        const Dump districtBefore = dump(district);

        sync::SyncRun run;
        EXPECT_EQ(run.run(settings(c.regional)), sync::SyncOutcome::TransferFailed);
        const QString message = run.userMessage();
        EXPECT_TRUE(message.contains(QStringLiteral("T_OBJECT"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("ID %1").arg(id))) << message.toStdString();
        const QString freshSide = c.newInDistrict ? QStringLiteral("района") : QStringLiteral("главной");
        const QString settledSide = c.newInDistrict ? QStringLiteral("главной") : QStringLiteral("района");
        EXPECT_TRUE(message.contains(QStringLiteral("базы %1: %2").arg(freshSide).arg(kDistrict))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("базы %1: %2").arg(settledSide).arg(kRegion))) << message.toStdString();
        EXPECT_EQ(dump(main), mainBefore);
        EXPECT_EQ(dump(district), districtBefore);
        EXPECT_EQ(nameOf(settled, id), QStringLiteral("settled person"));
        // Out of the way for the next case.
        execSql(fresh, QStringLiteral("DELETE FROM T_OBJECT WHERE ID = :ID"), {{"ID", id}});
        execSql(settled, QStringLiteral("DELETE FROM T_OBJECT WHERE ID = :ID"), {{"ID", id}});
    }
}

namespace {

// The point in the middle of the passes where a child may die: nothing is prepared yet.
const char* const kPass2ChangedRows = "Pass2ChangedRows";

// The child's side of KillTest: one run through the server that stops at its commit point,
// says so on its output and waits there to be killed.
TEST(KilledRunChild, StopsAtItsPointAndWaits)
{
    const QByteArray point = qgetenv("LAND_KILL_POINT");
    if (point.isEmpty()) GTEST_SKIP() << "the child process of KillTest";
    const auto stopHere = [] {
        std::fputs("\nat-point\n", stdout);
        std::fflush(stdout);
        for (;;) pause();
    };
    db::TwoPhaseTransaction::setFaultHook([&](db::TwoPhaseTransaction::Point p) {
        if (point == pointName(p)) stopHere();
    });
    sync::SyncRun::setPhaseHook([&](int pass, sync::Phase phase) {
        if (point == kPass2ChangedRows && pass == 2 && phase == sync::Phase::ChangedRows) stopHere();
    });
    sync::SyncRun run;
    run.run(SyncFixture::settingsFor(qEnvironmentVariable("LAND_KILL_MAIN"), qEnvironmentVariable("LAND_KILL_DISTRICT"),
                                     false));
    FAIL() << "the run went past its point: " << run.lastError().toStdString();
}

// This test program again, as a child that runs KilledRunChild with the given environment;
// its output comes back through the pipe.
pid_t spawnChild(const std::map<std::string, std::string>& env, int& output,
                 const char* which = "--gtest_filter=KilledRunChild.*")
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = which;
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    output = fds[0];
    return pid;
}

// Reads the child's output until it says it stands at its point; false on its end or a minute.
bool waitForPoint(int output)
{
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        pollfd p{output, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, n);
        if (seen.contains("\nat-point\n")) return true;
    }
    return false;
}

// The description rows of our two-phase commits by state (1 limbo, 2 committed, 3 rolled back).
std::map<int, int> preparedStates(TestDatabase& t)
{
    std::map<int, int> out;
    db::Transaction tx(t.db());
    db::Query q(tx, QStringLiteral("SELECT RDB$TRANSACTION_STATE, COUNT(*) FROM RDB$TRANSACTIONS"
                                   " WHERE CAST(RDB$TRANSACTION_DESCRIPTION AS VARCHAR(1000) CHARACTER SET OCTETS)"
                                   " STARTING WITH 'LAND2PC ' GROUP BY 1"));
    for (q.execute(); !q.eof(); q.next()) out[q.value(0).toInt()] = q.value(1).toInt();
    q.close();
    tx.commit();
    return out;
}

int syncAttachments(TestDatabase& t)
{
    db::Transaction tx(t.db());
    db::Query q(tx, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$USER = 'DEMO_CONTROLLER'"));
    q.execute();
    const int n = q.value(0).toInt();
    q.close();
    tx.commit();
    return n;
}

struct KillCase {
    const char* point; // a commit point's name, or kPass2ChangedRows
    std::map<int, int> limboMain, limboDistrict;     // what the engine keeps once the child is gone
    std::map<int, int> endedMain, endedDistrict;     // and once the recovery ended them
    bool committed;
};

// What the engine keeps of a prepared transaction: a limbo row while undecided; its own commit
// erases the row, a commit through the recovery keeps it marked committed, a rollback keeps it
// marked rolled back. The recovery decides by exactly that.
const KillCase kKills[] = {
    {kPass2ChangedRows, {}, {}, {}, {}, false},
    {"FirstPrepared", {{1, 1}}, {}, {{3, 1}}, {}, false},
    {"BothPrepared", {{1, 1}}, {{1, 1}}, {{3, 1}}, {{3, 1}}, false},
    {"FirstCommitted", {}, {{1, 1}}, {}, {{2, 1}}, true},
};

} // namespace

// A real process killed (SIGKILL) at a commit point of its run, through the server: the
// next run resolves what it left and both databases end as a fault-free run leaves them.
class KillTest : public CommitTest, public ::testing::WithParamInterface<KillCase> {
protected:
    KillTest() : CommitTest(serverWhenThere()) {}
};

TEST_P(KillTest, TheNextRunConverges)
{
    LAND_REQUIRE_SERVER();
    const KillCase& c = GetParam();
    int output = -1;
    const pid_t child = spawnChild({{"LAND_KILL_POINT", c.point},
                                    {"LAND_KILL_MAIN", main.connectString().toStdString()},
                                    {"LAND_KILL_DISTRICT", district.connectString().toStdString()}},
                                   output);
    ASSERT_GT(child, 0);
    const bool reached = waitForPoint(output);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(output);
    ASSERT_TRUE(reached) << "the child never reached its point";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The server ends a dead client's attachments once it notices the closed connection.
    for (int i = 0; i < 300 && (syncAttachments(main) > 0 || syncAttachments(district) > 0); ++i) QThread::msleep(100);
    ASSERT_EQ(syncAttachments(main) + syncAttachments(district), 0);

    EXPECT_EQ(preparedStates(main), c.limboMain);
    EXPECT_EQ(preparedStates(district), c.limboDistrict);
    const auto inLimbo = [](const std::map<int, int>& states) { return states.contains(1) ? states.at(1) : 0; };
    EXPECT_EQ(resolveLimbo(), inLimbo(c.limboMain) + inLimbo(c.limboDistrict));
    EXPECT_EQ(preparedStates(main), c.endedMain);
    EXPECT_EQ(preparedStates(district), c.endedDistrict);
    const auto& recovered = c.committed ? expected : before;
    expectSame(dump(main), recovered.first, "main once recovered");
    expectSame(dump(district), recovered.second, "the district once recovered");

    sync::SyncRun run;
    ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.lastError().toStdString();
    expectSame(dump(main), expected.first, "main after the next run");
    expectSame(dump(district), expected.second, "the district after the next run");
    EXPECT_EQ(resolveLimbo(), 0) << "nothing is left prepared";
}

INSTANTIATE_TEST_SUITE_P(CommitPoints, KillTest, ::testing::ValuesIn(kKills),
                         [](const ::testing::TestParamInfo<KillCase>& param) { return std::string(param.param.point); });

namespace {

// The child's side of LostPeerTest: a long run on a pair of its own through the same server,
// so that the server is busy with another run while the test's run loses its peer.
TEST(BusyRunChild, KeepsTheServerBusy)
{
    const QString mainDb = qEnvironmentVariable("LAND_BUSY_MAIN");
    if (mainDb.isEmpty()) GTEST_SKIP() << "the child process of LostPeerTest";
    std::fputs("\nat-point\n", stdout);
    std::fflush(stdout);
    for (;;) {
        sync::SyncRun run;
        run.run(SyncFixture::settingsFor(mainDb, qEnvironmentVariable("LAND_BUSY_DISTRICT"), false));
    }
}

struct LostPeerCase {
    const char* what;
    int pass;                       // 0: at a commit point instead
    sync::Phase phase;
    db::TwoPhaseTransaction::Point point;
    bool killMain;                  // else the district's attachment goes
    bool mainWritten;               // the main database holds the run once the loss is known
};

const LostPeerCase kLostPeers[] = {
    {"district lost after pass 1's new rows", 1, sync::Phase::NewRows, {}, false, false},
    {"main lost after pass 1's deleted rows", 1, sync::Phase::DeletedRows, {}, true, false},
    {"district lost after pass 2's changed rows", 2, sync::Phase::ChangedRows, {}, false, false},
    {"district lost with both sides prepared", 0, {}, db::TwoPhaseTransaction::Point::BothPrepared, false, true},
    {"district lost after main committed", 0, {}, db::TwoPhaseTransaction::Point::FirstCommitted, false, true},
    {"main lost with main prepared", 0, {}, db::TwoPhaseTransaction::Point::FirstPrepared, true, false},
};

} // namespace

// A run whose attachment the server deletes, while the server is busy with another district's
// run, ends with its failure within the bound in every phase, says what was written, and the
// same object's next run converges.
class LostPeerTest : public CommitTest, public ::testing::WithParamInterface<LostPeerCase> {
protected:
    LostPeerTest() : CommitTest(serverWhenThere()) {}
};

TEST_P(LostPeerTest, EndsWithinTheBoundWhileTheServerIsBusy)
{
    LAND_REQUIRE_SERVER();
    TestDatabase busyMain;
    TestDatabase busyDistrict;
    populate(busyMain);
    populate(busyDistrict);
    execSql(busyMain, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 30000) DO BEGIN"
        " INSERT INTO T_OBJECT (ID, OBJECT_TYPE_ID, NAME, LOCAL_PREFIX, STATUS, IDENTIFY) VALUES (9800000 + :I, 1, 'busy', 2, 1, 0);"
        " I = I + 1; END END"));
    int output = -1;
    const pid_t child = spawnChild({{"LAND_BUSY_MAIN", busyMain.connectString().toStdString()},
                                    {"LAND_BUSY_DISTRICT", busyDistrict.connectString().toStdString()}},
                                   output, "--gtest_filter=BusyRunChild.*");
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitForPoint(output));
    QThread::msleep(500);

    const qint64 ownMain = connectionOf(main);
    const qint64 ownDistrict = connectionOf(district);
    constexpr std::chrono::milliseconds kBound{4000};
    const LostPeerCase& c = GetParam();
    {
        const auto cut = [&] {
            if (c.killMain) killOthers(main, ownMain);
            else killOthers(district, ownDistrict);
        };
        sync::SyncRun::setPhaseHook([&](int pass, sync::Phase phase) {
            if (c.pass == pass && phase == c.phase) cut();
        });
        db::TwoPhaseTransaction::setFaultHook([&](db::TwoPhaseTransaction::Point p) {
            if (c.pass == 0 && p == c.point) cut();
        });
        sync::SyncSettings s = settings(false);
        s.responseTimeout = kBound;
        QElapsedTimer clock;
        clock.start();
        sync::SyncRun run;
        EXPECT_EQ(run.run(s), sync::SyncOutcome::TransferFailed);
        EXPECT_LT(clock.elapsed(), 3 * kBound.count()) << "the run waited past its bound";
        sync::SyncRun::setPhaseHook({});
        db::TwoPhaseTransaction::setFaultHook({});
        const QString said = run.userMessage();
        EXPECT_EQ(said.contains(QStringLiteral("Главная база записала")), c.mainWritten) << said.toStdString();
        // A main side cut while prepared stays locked in limbo until the next run resolves it.
        if (c.pass != 0 || !c.killMain)
            expectSame(dump(main), c.mainWritten ? expected.first : before.first, "main after the loss");

        // Usable at once: the same object runs again, and converges.
        ASSERT_EQ(run.run(s), sync::SyncOutcome::Completed) << run.lastError().toStdString();
        expectSame(dump(main), expected.first, "main after the next run");
        expectSame(dump(district), expected.second, "the district after the next run");
        EXPECT_EQ(resolveLimbo(), 0);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(output);
    for (int i = 0; i < 300 && (syncAttachments(busyMain) > 0 || syncAttachments(busyDistrict) > 0); ++i)
        QThread::msleep(100);
}

INSTANTIATE_TEST_SUITE_P(Cuts, LostPeerTest, ::testing::ValuesIn(kLostPeers),
                         [](const ::testing::TestParamInfo<LostPeerCase>& param) { return caseName(param.param.what); });

namespace {

// True when every replicated row of the database can be read.
bool readable(TestDatabase& t)
{
    try {
        dump(t);
        return true;
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("limbo"))) << e.text().toStdString();
        return false;
    }
}

} // namespace

// A run that dies inside its commit leaves its rows locked in limbo. The next run of any
// district ends what it finds in the main database before it reads, so the region's readers
// are free again; the cut district's own limbo waits for a run with its partner, and a run
// against another main database says which district's run must finish it.
class LimboTest : public CommitTest, public ::testing::WithParamInterface<db::TwoPhaseTransaction::Point> {};

TEST_P(LimboTest, TheNextRunOfAnyDistrictFreesTheRegionsReaders)
{
    const auto point = GetParam();
    const bool mainCommitted = point == db::TwoPhaseTransaction::Point::FirstCommitted;
    db::TwoPhaseTransaction::setFaultHook([point](db::TwoPhaseTransaction::Point p) {
        if (p == point) throw db::TwoPhaseTransaction::Abandon();
    });
    {
        sync::SyncRun run;
        EXPECT_EQ(run.run(settings(false)), sync::SyncOutcome::TransferFailed);
    }
    db::TwoPhaseTransaction::setFaultHook({});
    EXPECT_EQ(readable(main), mainCommitted) << "the cut run holds main's rows";
    EXPECT_EQ(readable(district), point == db::TwoPhaseTransaction::Point::FirstPrepared)
        << "a prepared district side holds the district's rows";

    TestDatabase other{TestDatabase::Mode::Embedded};
    populate(other);
    {
        sync::SyncRun run;
        sync::SyncSettings s = settingsFor(main.connectString(), other.connectString(), false, kOtherDistrict);
        ASSERT_EQ(run.run(s), sync::SyncOutcome::Completed) << run.userMessage().toStdString();
    }
    ASSERT_TRUE(readable(main));
    expectSame(dump(main), mainCommitted ? expected.first : before.first, "main once another district ran");

    if (mainCommitted) {
        // The district's side waits for the main database it was committed with.
        TestDatabase otherMain{TestDatabase::Mode::Embedded};
        populate(otherMain);
        sync::SyncRun run;
        EXPECT_EQ(run.run(settingsFor(otherMain.connectString(), district.connectString(), false)),
                  sync::SyncOutcome::TransferFailed);
        const QString said = run.userMessage();
        EXPECT_TRUE(said.contains(QStringLiteral("района %1").arg(kDistrict))) << said.toStdString();
        EXPECT_FALSE(readable(district));
    }
    sync::SyncRun run;
    ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.userMessage().toStdString();
    expectSame(dump(main), expected.first, "main after the district's own run");
    expectSame(dump(district), expected.second, "the district after its own run");
    EXPECT_EQ(resolveLimbo(), 0);
}

INSTANTIATE_TEST_SUITE_P(CommitPoints, LimboTest,
                         ::testing::Values(db::TwoPhaseTransaction::Point::FirstPrepared,
                                           db::TwoPhaseTransaction::Point::BothPrepared,
                                           db::TwoPhaseTransaction::Point::FirstCommitted),
                         [](const ::testing::TestParamInfo<db::TwoPhaseTransaction::Point>& param) {
                             return std::string(pointName(param.param));
                         });

// A run of the same district started while another is still at work (a second workstation, or
// a run cut off whose attachment the server has not ended yet) stops at the first row the
// other holds and says so, writing nothing; the other run ends as if alone.
TEST_F(CommitTest, ARunMeetingAnotherRunSaysSo)
{
    {
        QString said;
        sync::SyncOutcome second = sync::SyncOutcome::Completed;
        bool met = false;
        sync::SyncRun::setPhaseHook([&](int pass, sync::Phase phase) {
            if (met || pass != 2 || phase != sync::Phase::NewRows) return;
            met = true;
            sync::SyncRun other;
            second = other.run(settings(false));
            said = other.userMessage();
        });
        sync::SyncRun run;
        ASSERT_EQ(run.run(settings(false)), sync::SyncOutcome::Completed) << run.userMessage().toStdString();
        sync::SyncRun::setPhaseHook({});
        EXPECT_EQ(second, sync::SyncOutcome::TransferFailed);
        EXPECT_TRUE(said.contains(QStringLiteral("другой синхронизацией"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("уже есть"))) << said.toStdString();
        expectSame(dump(main), expected.first, "main");
        expectSame(dump(district), expected.second, "the district");
        EXPECT_EQ(resolveLimbo(), 0);
    }
}
