// The synchronisation of 10 000 new persons and 10 000 new plots through a server on loopback,
// against a plain copy of the same rows between the same two databases with the client API
// (select the source rows, insert each into the target, mark each in the source).
//   LAND_BENCH_SERVER=localhost/PORT LAND_BENCH_PASSWORD=... LAND_BENCH_DATA=/dir/the/server/writes
//   build/bench/bench_sync [--benchmark_repetitions=3]
// The server is a private one (scripts/fb-private); the bench makes both databases there, with
// the synchronisation account (LAND_SYNC, password LAND_BENCH_SYNC_PASSWORD or a random one).

#include "Schema.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sync/SyncRun.h"
#include "sync/SyncRules.h"
#include "sync/SyncTables.h"

#include <benchmark/benchmark.h>
#include <QRandomGenerator>

#include <QDate>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace land;

namespace {

// Rows made per table. There are two tables, so one pass moves 20 000 rows, which is why both
// benchmarks report iterations * 2 * kRows items.
constexpr int kRows = 10000;
// The bench's rows take IDs 2000500000 to 2000509999 in both tables. reset() finds them by ID >=
// kFirstId alone, so rows with lower IDs are left as they are.
constexpr qint64 kFirstId = 2000500000;
const char* const kTables[] = {"T_PERSON", "T_LAND"};

// A variable that is set but empty counts as missing and gives the fallback, which is read as
// Latin-1.
QString env(const char* name, const char* fallback = "")
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

db::ConnectParams sysdba(const QString& database)
{
    return {database, QStringLiteral("SYSDBA"), env("LAND_BENCH_PASSWORD"), {}};
}

// The account lives only on the bench's own server: without a setting it gets a fresh random
// password each run.
QString syncPassword()
{
    // The static keeps one password for the whole process: the accounts set up in both databases
    // and each later login must agree on it, and a second random draw would not match.
    static const QString password = [] {
        const QString set = qEnvironmentVariable("LAND_BENCH_SYNC_PASSWORD");
        if (!set.isEmpty()) return set;
        return QStringLiteral("s") + QString::number(QRandomGenerator::system()->generate64(), 16);
    }();
    return password;
}

// Runs inside the caller's transaction and leaves the commit to the caller.
void exec(db::Transaction& tx, const QString& sql)
{
    db::Query q(tx, sql);
    q.execute();
}

// Owns the pair of databases for the life of the process: the constructor creates both and fills
// the district, the destructor drops them. The admin connections stay open in between and serve
// reset().
struct Databases {
    QString main;
    QString district;
    db::Database mainAdmin;
    db::Database districtAdmin;

    Databases()
    {
        const QString dir = env("LAND_BENCH_DATA", "/tmp");
        // The process ID in the name keeps two runs on one server apart. With server
        // localhost/4000, directory /tmp and process 4321, main becomes
        // localhost/4000:/tmp/bench_sync_4321_main.fdb.
        const QString stem = QStringLiteral("%1:%2/bench_sync_%3").arg(env("LAND_BENCH_SERVER")).arg(dir).arg(getpid());
        main = stem + QStringLiteral("_main.fdb");
        district = stem + QStringLiteral("_district.fdb");
        // The pairs hold pointers, so although each pair is copied, the loop opens the members
        // themselves.
        for (auto [name, admin] : {std::pair{&main, &mainAdmin}, std::pair{&district, &districtAdmin}}) {
            admin->create(sysdba(*name));
            db::Transaction tx(*admin);
            schema::populate(tx, false, false);
            schema::setUpSyncAccount(tx, {QStringLiteral("LAND_SYNC"), syncPassword()}, true);
        }
        db::Transaction tx(districtAdmin);
        // Both inserts are built once and rebound for each row. IDENTIFY starts at 0, the value by
        // which the plain copy picks the rows still to be moved.
        db::Query person(tx, QStringLiteral("insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, BIRTHDAY, LOCAL_PREFIX, BEGIN_DATE,"
                                            " STATUS, IDENTIFY) values (:ID, :F, :N, :L, :B, 2, :D, 1, 0)"));
        db::Query plot(tx, QStringLiteral("insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE,"
                                          " STATUS, IDENTIFY) values (:ID, :P, :C, :A, 21, 2, :D, 1, 0)"));
        for (int i = 0; i < kRows; ++i) {
            person.setParam(QStringLiteral("ID"), kFirstId + i);
            person.setParam(QStringLiteral("F"), QStringLiteral("Фамилия %1").arg(i));
            person.setParam(QStringLiteral("N"), QStringLiteral("Имя"));
            person.setParam(QStringLiteral("L"), QStringLiteral("Отчество"));
            person.setParam(QStringLiteral("B"), QDate(1950, 1, 1).addDays(i));
            person.setParam(QStringLiteral("D"), QDate(2020, 1, 1));
            person.execute();
            plot.setParam(QStringLiteral("ID"), kFirstId + i);
            // Every tenth plot is a root with a null parent, and the nine after it hang from it.
            // For i = 37 the parent is kFirstId + 30; a parent has the lower ID, so it is inserted
            // before its children.
            plot.setParam(QStringLiteral("P"), i % 10 ? QVariant(kFirstId + i - i % 10) : QVariant());
            // The quotient and remainder together give each plot its own number: i = 1234 becomes
            // 36:12:12:34.
            plot.setParam(QStringLiteral("C"), QStringLiteral("36:12:%1:%2").arg(i / 100).arg(i % 100));
            plot.setParam(QStringLiteral("A"), 12.5 + i);
            plot.setParam(QStringLiteral("D"), QDate(2020, 1, 1));
            plot.execute();
        }
        tx.commit();
    }
    ~Databases()
    {
        mainAdmin.drop();
        districtAdmin.drop();
    }

    // Back to the start: the rows new in the district, none in main.
    void reset()
    {
        // Each side commits on its own, because the timed code works through other connections
        // that see only committed rows. Both benchmarks call this with the clock paused, so
        // restoring the start state is not measured.
        for (const char* t : kTables) {
            db::Transaction m(mainAdmin);
            exec(m, QStringLiteral("delete from %1 where ID >= %2").arg(QString::fromLatin1(t)).arg(kFirstId));
            m.commit();
            db::Transaction d(districtAdmin);
            exec(d, QStringLiteral("update %1 set IDENTIFY = 0 where ID >= %2").arg(QString::fromLatin1(t)).arg(kFirstId));
            d.commit();
        }
    }
};

Databases& databases()
{
    // Built on first use and shared by both benchmarks. They fetch it before their timing loop, so
    // creating and filling the databases stays out of the measured time; a run whose filter
    // selects no benchmark creates nothing.
    static Databases d;
    return d;
}

void BM_Synchronisation(benchmark::State& state)
{
    Databases& d = databases();
    sync::SyncSettings s;
    // Main comes first and the district second.
    s.databases = {d.main, d.district};
    s.account = QStringLiteral("LAND_SYNC");
    s.password = syncPassword();
    s.options = {2, 1, 2, QLocale()};
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
        sync::SyncRun run;
        // A run that does not complete is reported as an error with its message, so its time does
        // not pass for a result.
        if (run.run(s) != sync::SyncOutcome::Completed) state.SkipWithError(run.lastError().toUtf8().constData());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kRows);
}

// The same rows, copied the plain way: one select per table, then per row an insert into main
// and an update of the district's mark; each side committed once.
void BM_PlainCopy(benchmark::State& state)
{
    Databases& d = databases();
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
        // Connecting and committing fall inside the measured time. The databases are declared
        // before the transactions so that they are destroyed after them.
        db::Database source;
        db::Database target;
        source.connect({d.district, QStringLiteral("LAND_SYNC"), syncPassword(), {}});
        target.connect({d.main, QStringLiteral("LAND_SYNC"), syncPassword(), {}});
        db::Transaction stx(source, db::TransactionKind::Snapshot);
        db::Transaction ttx(target, db::TransactionKind::Snapshot);
        // The account's writes need its mark, as the run's do.
        for (db::Transaction* tx : {&stx, &ttx}) exec(*tx, QStringLiteral("insert into T_WORKFLOW_MARK (MARK) values ('SYNC')"));
        for (const char* name : kTables) {
            const sync::SyncTableDescriptor& t = *sync::findTable(QString::fromLatin1(name));
            QStringList columns;
            for (const sync::SyncColumn& c : t.Columns) columns << c.name;
            // The select names the columns in the descriptor's order, so position i in a fetched
            // row belongs to columns[i]; the insert and the ID lookup below depend on that.
            db::Query select(stx, QStringLiteral("select %1 from %2 where IDENTIFY = 0").arg(columns.join(", "), t.Name));
            std::vector<std::vector<QVariant>> rows;
            // All rows are read into memory and the cursor is closed before the marking updates
            // the same table in the same transaction.
            for (select.execute(); !select.eof(); select.next()) rows.push_back(select.row());
            select.close();
            QStringList params;
            for (const QString& c : columns) params << QLatin1Char(':') + c;
            db::Query insert(ttx, QStringLiteral("insert into %1 (%2) values (%3)").arg(t.Name, columns.join(", "), params.join(", ")));
            db::Query mark(stx, QStringLiteral("update %1 set IDENTIFY = 1 where ID = :ID").arg(t.Name));
            for (const auto& row : rows) {
                // Parameters carry the column names. IDENTIFY is the one value not copied: it
                // arrives in main as 1, matching the mark the district row gets below.
                for (qsizetype i = 0; i < columns.size(); ++i)
                    insert.setParam(columns[i], columns[i] == QLatin1String("IDENTIFY") ? QVariant(1) : row[i]);
                insert.execute();
                mark.setParam(QStringLiteral("ID"), row[static_cast<std::size_t>(t.idIndex())]);
                mark.execute();
            }
        }
        // The target commits first. If the second commit fails, the district rows stay unmarked
        // although main has them; the other order could leave rows marked but never stored.
        ttx.commit();
        stx.commit();
    }
    state.SetItemsProcessed(state.iterations() * 2 * kRows);
}

// One iteration is fixed because each needs a full reset; more samples come from repetitions.
// Cases run in the order registered, and each begins from reset(), so the second does not inherit
// the first one's rows.
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Synchronisation)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Checked before any benchmark starts, so a missing server ends the program with code 2 and no
    // database is made.
    if (qEnvironmentVariable("LAND_BENCH_SERVER").isEmpty()) {
        std::fputs("bench_sync: set LAND_BENCH_SERVER, LAND_BENCH_PASSWORD and LAND_BENCH_DATA (see the file's head)\n", stderr);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
