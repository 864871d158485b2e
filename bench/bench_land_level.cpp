// One level of the plot tree (20 000 plots under a quarter) and one farm's plots (20 000 at
// two depths), opened as the land card opens them (a DataSet over the level statement) and
// read by a plain Query loop over the same statement, same database, same run.
//   FIREBIRD_LOCK=/tmp/fblock build/bench/bench_land_level [--benchmark_repetitions=5]
// A database named by LAND_BENCH_DB (with LAND_BENCH_PASSWORD) is used instead of an
// embedded file when set.

#include "Schema.h"
#include "land/LandQueries.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QString>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace land;

namespace {

// Times how one statement, landLevelSelect, is read by a DataSet and by a plain Query over two
// sets of plots: the children of a quarter and the plots of a farm. The fixture writes both sets
// into T_LAND once and commits them; the benchmarks then share its transaction and only read. A
// Level picks the set, and bind() passes it to either reader, so both ask for the same rows.
constexpr int kPlots = 20000;
// The identifiers inserted here count up from this base in ranges that must not meet: plots from P
// + 10 to P + 20009, farm quarters from P + 100000, farm plots from P + 100200 to P + 120199,
// children from P + 500000.
constexpr qint64 P = 2000000000;
constexpr qint64 kQuarter = P + 1;
constexpr qint64 kFarmQuarters = P + 100000; // 200 quarters holding the farm's plots
constexpr qint64 kFarm = 1;
const QDate kDate(2024, 6, 1);

struct Fixture {
    db::ConnectParams params;
    db::Database db;
    std::unique_ptr<db::Transaction> tx;

    Fixture()
    {
        const QString named = qEnvironmentVariable("LAND_BENCH_DB");
        params.database = named.isEmpty() ? QDir::temp().filePath(QStringLiteral("land_bench_level_%1.fdb").arg(getpid()))
                                          : named;
        params.user = QStringLiteral("SYSDBA");
        params.password = qEnvironmentVariable("LAND_BENCH_PASSWORD");
        db.create(params);
        tx = std::make_unique<db::Transaction>(db);
        schema::populate(*tx, false, false);
        // The insert below is prepared against the tables populate leaves behind, so they are
        // committed first.
        tx->commit();

        db::Query ins(*tx, "insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, KOLKHOZ_ID, GUID, "
                           "LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY) values (:ID, :PARENT_ID, :CAD_NUM, "
                           ":AREA, 21, :KOLKHOZ_ID, :GUID, :LOCAL_PREFIX, :BEGIN_DATE, :END_DATE, :STATUS, :IDENTIFY)");
        // Reuses the one prepared insert and sets every parameter on each call, so no value is
        // carried over from the plot before. The index i spreads the data: a GUID on every third
        // plot, prefix 1 on every tenth and 2 on the rest, STATUS alternating.
        auto plot = [&](qint64 id, const QVariant& parent, const QString& cad, const QVariant& farm, int i) {
            ins.setParam("ID", id);
            ins.setParam("PARENT_ID", parent);
            ins.setParam("CAD_NUM", cad);
            ins.setParam("AREA", 10.5 + i % 1000);
            ins.setParam("KOLKHOZ_ID", farm);
            ins.setParam("GUID", i % 3 ? QVariant() : QVariant(QStringLiteral("{BENCH-%1}").arg(id)));
            ins.setParam("LOCAL_PREFIX", i % 10 ? 2 : 1);
            ins.setParam("BEGIN_DATE", QDate(2020, 1, 1));
            ins.setParam("END_DATE", QVariant());
            ins.setParam("STATUS", i % 2);
            ins.setParam("IDENTIFY", 0);
            ins.execute();
        };
        plot(kQuarter, QVariant(), QStringLiteral("61:44:0000001"), QVariant(), 1);
        for (int i = 0; i < kPlots; ++i) {
            const qint64 id = P + 10 + i;
            plot(id, kQuarter, QStringLiteral("61:44:0000001:%1").arg(i + 1), QVariant(), i);
            // Every tenth plot has a child, so both "has children" branches have rows.
            if (i % 10 == 0)
                plot(P + 500000 + i, id, QStringLiteral("61:44:0000001:%1:1").arg(i + 1), QVariant(), i);
        }
        for (int q = 0; q < 200; ++q) {
            plot(kFarmQuarters + q, QVariant(), QStringLiteral("61:45:%1").arg(q + 1, 7, 10, QLatin1Char('0')),
                 QVariant(), q);
            for (int i = 0; i < kPlots / 200; ++i) {
                const int n = q * (kPlots / 200) + i;
                // Half at the second depth, half one level further down.
                const qint64 parent = i % 2 ? kFarmQuarters + 200 + n - 1 : kFarmQuarters + q;
                plot(kFarmQuarters + 200 + n, parent,
                     QStringLiteral("61:45:%1:%2").arg(q + 1, 7, 10, QLatin1Char('0')).arg(i + 1), kFarm, n);
            }
        }
        tx->commit();
    }
    ~Fixture()
    {
        tx.reset();
        // A destructor is noexcept by default, so an exception leaving it would end the process; a
        // failed drop is swallowed instead.
        try {
            db.drop();
        } catch (...) {
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The benchmarks set one of the two and leave the other 0.
struct Level {
    qint64 parent;
    qint64 kolkhoz;
};

template <typename Target>
void bind(Target& t, const Level& l)
{
    t.setParam(QStringLiteral("pParent_ID"), l.parent);
    t.setParam(QStringLiteral("pKolkhoz_ID"), l.kolkhoz);
    t.setParam(QStringLiteral("pDate"), kDate);
    t.setParam(QStringLiteral("pLocal_Prefix"), 2);
    t.setParam(QStringLiteral("pRegion"), 1);
}

void dataSetOpen(benchmark::State& state, Level level)
{
    Fixture& f = fixture();
    int rows = 0;
    for (auto _ : state) {
        db::DataSet ds(*f.tx, QStringLiteral("dstLand"));
        ds.setSelectSql(plots::landLevelSelect());
        bind(ds, level);
        ds.open();
        // Counted inside the timed loop, so the cost of recordCount is part of the result.
        rows = ds.recordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}

void queryLoop(benchmark::State& state, Level level)
{
    Fixture& f = fixture();
    std::vector<std::vector<QVariant>> rows;
    for (auto _ : state) {
        db::Query q(*f.tx, plots::landLevelSelect());
        bind(q, level);
        rows.clear();
        // execute() already stands on the first row, so eof is tested before next(); takeRow() has
        // to come before next() moves on.
        for (q.execute(); !q.eof(); q.next()) rows.push_back(q.takeRow());
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void BM_LevelDataSet(benchmark::State& s) { dataSetOpen(s, {kQuarter, 0}); }
void BM_LevelQuery(benchmark::State& s) { queryLoop(s, {kQuarter, 0}); }
void BM_FarmDataSet(benchmark::State& s) { dataSetOpen(s, {0, kFarm}); }
void BM_FarmQuery(benchmark::State& s) { queryLoop(s, {0, kFarm}); }

} // namespace

BENCHMARK(BM_LevelQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarmQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarmDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
