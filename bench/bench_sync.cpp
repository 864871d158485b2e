// The synchronisation of new and of changed rows (persons and plots, half each) through a server
// on loopback, against a plain copy of the same rows between the same two databases with the
// client API, paired turn about in one run: each pair runs the copy, the copy that marks the
// source with one statement per table, and the synchronisation, in an order that rotates from
// pair to pair, each from the same starting state. Reported per size and kind: the median of
// each side over the pairs, the synchronisation's ratio to both copies, and its time per row.
//   LAND_BENCH_SERVER=localhost/PORT LAND_BENCH_PASSWORD=... LAND_BENCH_DATA=/dir/the/server/writes
//   [LAND_BENCH_PAIRS=5] build/bench/bench_sync [--benchmark_filter=...]
// The server is a private one (scripts/fb-private); the bench makes both databases there with the
// demo's accounts, and every side connects as the demo controller does (own account, own role),
// with the synchronisation's mark set through its procedure.

#include "BenchCommon.h"
#include "Schema.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sync/SyncRun.h"
#include "sync/SyncRules.h"
#include "sync/SyncTables.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace land;

namespace {

constexpr qint64 kFirstId = 2000500000;
constexpr qint64 kLastId = kFirstId + 999999; // the demo's own rows lie outside
const char* const kTables[] = {"T_PERSON", "T_LAND"};
const char* const kRole = "RDB$CONTROLLER";

enum class Kind { NewRows, ChangedRows };

// A variable that is set but empty counts as missing and gives the fallback, which is read as
// Latin-1.
QString env(const char* name, const char* fallback = "")
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

int pairs()
{
    return std::max(5, env("LAND_BENCH_PAIRS", "5").toInt());
}

db::ConnectParams sysdba(const QString& database)
{
    return {database, QStringLiteral("SYSDBA"), env("LAND_BENCH_PASSWORD"), {}};
}

schema::DemoAccount controller()
{
    for (const schema::DemoAccount& a : schema::demoAccounts())
        if (a.login == QLatin1String("controller")) return a;
    return {};
}

db::ConnectParams asController(const QString& database)
{
    const schema::DemoAccount a = controller();
    return {database, a.dbUser, a.dbPassword, QString::fromLatin1(kRole)};
}

void exec(db::Transaction& tx, const QString& sql)
{
    db::Query q(tx, sql);
    q.setParamCheck(false);
    q.execute();
}

QString table(const char* name)
{
    return QString::fromLatin1(name);
}

// A main and a district database holding the demo, all of it synchronised, and `rows` rows of
// the bench (half persons, half plots) in the district.
struct Databases {
    QString main;
    QString district;
    db::Database mainAdmin;
    db::Database districtAdmin;
    int rows;

    explicit Databases(int count) : rows(count)
    {
        const QString dir = env("LAND_BENCH_DATA", "/tmp");
        const QString stem =
            QStringLiteral("%1:%2/bench_sync_%3_%4").arg(env("LAND_BENCH_SERVER"), dir).arg(getpid()).arg(count);
        main = stem + QStringLiteral("_main.fdb");
        district = stem + QStringLiteral("_district.fdb");
        for (auto [name, admin] : {std::pair{&main, &mainAdmin}, std::pair{&district, &districtAdmin}}) {
            admin->create(sysdba(*name));
            db::Transaction tx(*admin);
            schema::populate(tx, true, true);
            for (const sync::SyncTableDescriptor& d : sync::ReplicatedTables())
                exec(tx, QStringLiteral("update %1 set IDENTIFY = 1").arg(d.Name));
            tx.commit();
        }
        db::Transaction tx(districtAdmin);
        exec(tx, QStringLiteral(
            "execute block as declare i integer = 0; begin while (i < %1) do begin"
            " insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, BIRTHDAY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY)"
            " values (%2 + :i, 'Фамилия ' || :i, 'Имя', 'Отчество', dateadd(:i day to date '1950-01-01'), 2,"
            " date '2020-01-01', 1, 0);"
            " insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY)"
            " values (%2 + :i, iif(mod(:i, 10) = 0, null, %2 + :i - mod(:i, 10)), '36:12:' || (:i / 100) || ':' || mod(:i, 100),"
            " 12.5 + :i, 21, 2, date '2020-01-01', 1, 0);"
            " i = i + 1; end end").arg(count / 2).arg(kFirstId));
        tx.commit();
    }
    ~Databases()
    {
        try {
            mainAdmin.drop();
            districtAdmin.drop();
        } catch (...) {
        }
    }

    // The starting state of a kind: new rows are the district's only; changed rows are on both
    // sides, changed in the district.
    void reset(Kind kind)
    {
        for (const char* t : kTables) {
            db::Transaction m(mainAdmin);
            db::Transaction d(districtAdmin);
            if (kind == Kind::NewRows) {
                exec(m, QStringLiteral("delete from %1 where ID between %2 and %3").arg(table(t)).arg(kFirstId).arg(kLastId));
                exec(d, QStringLiteral("update %1 set IDENTIFY = 0 where ID between %2 and %3").arg(table(t)).arg(kFirstId).arg(kLastId));
            } else {
                // The same rows in main, synchronised (copied once); the district's changed since.
                if (!copied_) copyAcross(t);
                exec(m, QStringLiteral("update %1 set IDENTIFY = 1 where ID between %2 and %3").arg(table(t)).arg(kFirstId).arg(kLastId));
                exec(d, QStringLiteral("update %1 set IDENTIFY = 2 where ID between %2 and %3").arg(table(t)).arg(kFirstId).arg(kLastId));
            }
            m.commit();
            d.commit();
        }
        copied_ = kind == Kind::ChangedRows;
    }

private:
    bool copied_ = false;

    void copyAcross(const char* name)
    {
        db::Transaction s(districtAdmin);
        db::Transaction t(mainAdmin);
        const sync::SyncTableDescriptor& d = *sync::findTable(table(name));
        db::Query select(s, QStringLiteral("select %1 from %2 where ID between %3 and %4").arg(columns(d), d.Name).arg(kFirstId).arg(kLastId));
        db::Query insert(t, sync::insertSql(d));
        for (select.execute(); !select.eof(); select.next()) {
            const auto row = select.row();
            for (std::size_t i = 0; i < d.Columns.size(); ++i)
                if (d.Columns[i].kind != sync::LiteralKind::Constant)
                    insert.setParam(sync::paramName(d.Columns[i]), sync::writtenValue(d.Columns[i], row[i]));
            insert.execute();
        }
        select.close();
        t.commit();
        s.commit();
    }

public:
    static QString columns(const sync::SyncTableDescriptor& d)
    {
        QStringList names;
        for (const sync::SyncColumn& c : d.Columns) names << c.name;
        return names.join(QStringLiteral(", "));
    }
};

// The plain copy: one select per table, then per row the target's insert (new rows) or update
// (changed rows) and, unless `markOnce`, the source's mark by ID; with `markOnce` one update per
// table marks the source. Each side committed once.
void plainCopy(Databases& d, Kind kind, bool markOnce)
{
    db::Database source;
    db::Database target;
    source.connect(asController(d.district));
    target.connect(asController(d.main));
    db::Transaction stx(source, db::TransactionKind::Snapshot);
    db::Transaction ttx(target, db::TransactionKind::Snapshot);
    for (db::Transaction* tx : {&stx, &ttx}) exec(*tx, QStringLiteral("execute procedure PR_SYNC_BEGIN"));
    const int state = kind == Kind::NewRows ? 0 : 2;
    for (const char* name : kTables) {
        const sync::SyncTableDescriptor& t = *sync::findTable(table(name));
        db::Query select(stx, QStringLiteral("select %1 from %2 where IDENTIFY = %3").arg(Databases::columns(t), t.Name).arg(state));
        std::vector<std::vector<QVariant>> rows;
        for (select.execute(); !select.eof(); select.next()) rows.push_back(select.row());
        select.close();
        db::Query write(ttx, kind == Kind::NewRows ? sync::insertSql(t) : sync::overwriteSql(t));
        db::Query mark(stx, sync::markSql(t));
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < t.Columns.size(); ++i) {
                const sync::SyncColumn& c = t.Columns[i];
                if (c.kind == sync::LiteralKind::Constant || (kind == Kind::ChangedRows && c.name == QLatin1String("ID")))
                    continue;
                write.setParam(sync::paramName(c), sync::writtenValue(c, row[i]));
            }
            if (kind == Kind::ChangedRows) write.setParam(QStringLiteral("P_ID"), row[static_cast<std::size_t>(t.idIndex())]);
            write.execute();
            if (!markOnce) {
                mark.setParam(QStringLiteral("P_ID"), row[static_cast<std::size_t>(t.idIndex())]);
                mark.execute();
            }
        }
        if (markOnce) exec(stx, QStringLiteral("update %1 set IDENTIFY = 1 where IDENTIFY = %2").arg(t.Name).arg(state));
    }
    ttx.commit();
    stx.commit();
}

bool synchronise(Databases& d, QString& error)
{
    sync::SyncSettings s;
    s.databases = {d.main, d.district};
    const db::ConnectParams own = asController(d.main);
    s.account = own.user;
    s.password = own.password;
    s.role = own.role;
    s.options = {2, 1, 2, QLocale()}; // a district's workstation: the run decides every record
    sync::SyncRun run;
    if (run.run(s) == sync::SyncOutcome::Completed) return true;
    error = run.lastError();
    return false;
}

void BM_Pairs(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const Kind kind = state.range(1) == 0 ? Kind::NewRows : Kind::ChangedRows;
    Databases d(rows);
    QString error;
    struct Side {
        const char* name;
        std::function<bool()> run;
        std::vector<double> ms;
    };
    std::vector<Side> sides = {
        {"copy", [&] { plainCopy(d, kind, false); return true; }, {}},
        {"copy_mark_once", [&] { plainCopy(d, kind, true); return true; }, {}},
        {"sync", [&] { return synchronise(d, error); }, {}},
    };
    for (auto _ : state) {
        for (int pair = 0; pair < pairs(); ++pair) {
            // Turn about: each pair starts with the next side.
            for (std::size_t k = 0; k < sides.size(); ++k) {
                Side& side = sides[(static_cast<std::size_t>(pair) + k) % sides.size()];
                d.reset(kind);
                QElapsedTimer clock;
                clock.start();
                if (!side.run()) {
                    state.SkipWithError(error.toUtf8().constData());
                    return;
                }
                side.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            }
        }
    }
    const double copy = bench::medianOf(sides[0].ms);
    const double copyOnce = bench::medianOf(sides[1].ms);
    const double run = bench::medianOf(sides[2].ms);
    state.counters["copy_ms"] = copy;
    state.counters["copy_mark_once_ms"] = copyOnce;
    state.counters["sync_ms"] = run;
    state.counters["sync_per_copy"] = run / copy;
    state.counters["sync_per_copy_mark_once"] = run / copyOnce;
    state.counters["sync_us_per_row"] = run * 1000.0 / rows;
    state.counters["copy_us_per_row"] = copy * 1000.0 / rows;
    state.counters["pairs"] = pairs();
}

// rows, kind (0 new, 1 changed)
BENCHMARK(BM_Pairs)
    ->ArgsProduct({{2000, 20000, 100000}, {0, 1}})
    ->ArgNames({"rows", "changed"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
