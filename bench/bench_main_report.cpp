// The main report over 50 000 holder rows (10 000 plots, a right with five holders each): the
// time from "Сформировать отчет" to the saved file, and its parts, in one run:
//   FIREBIRD_LOCK=/tmp/fblock build/bench/bench_main_report
//   BM_Procedure        PR_REPORT's rows fetched, nothing written
//   BM_ProcedureAndRows the same rows written into the sheet model (the row loop), no file
//   BM_WholeRun         the report run as the button starts it: rows, sheet, file
// The row loop's share is the second less the first; the writer's the third less the second.

#include "Schema.h"
#include "reports/MainReport.h"
#include "reports/ReportRun.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/excel/Workbook.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

using namespace land;

namespace {

constexpr int kPlots = 10000;
constexpr int kHolders = 5;
constexpr qint64 kRoot = 9000000000; // beyond the demo districts' prefixed identifiers
const QDate kDate(2024, 6, 1);

struct Fixture {
    db::ConnectParams params;
    db::Database db;
    std::unique_ptr<db::Transaction> tx;

    Fixture()
    {
        params.database = QDir::temp().filePath(QStringLiteral("land_bench_report_%1.fdb").arg(getpid()));
        params.user = QStringLiteral("SYSDBA");
        db.create(params);
        tx = std::make_unique<db::Transaction>(db);
        schema::populate(*tx, true, false);
        tx->commit();
        auto run = [&](const QString& sql, std::initializer_list<std::pair<const char*, QVariant>> values) {
            static std::map<QString, std::unique_ptr<db::Query>> prepared;
            auto& q = prepared[sql];
            if (!q) q = std::make_unique<db::Query>(*tx, sql);
            for (const auto& [name, value] : values) q->setParam(QString::fromLatin1(name), value);
            q->execute();
        };
        run("insert into T_LAND (ID, CAD_NUM, AREA, UNIT_TYPE_ID, BEGIN_DATE) values (:ID, 'B', 1, 21, '2020-01-01')",
            {{"ID", kRoot}});
        qint64 next = kRoot + 1;
        for (int i = 0; i < kPlots; ++i) {
            const qint64 plot = next++, right = next++, link = next++;
            run("insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, BEGIN_DATE) "
                "values (:ID, :PARENT, :CAD, :AREA, 21, '2020-01-01')",
                {{"ID", plot}, {"PARENT", kRoot}, {"CAD", QStringLiteral("99:01:%1").arg(i)}, {"AREA", 10.0 + i % 50}});
            run("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, LAND_CATEGORY_ID, LAND_GROUP_ID, BEGIN_DATE) "
                "values (:ID, :LAND, 1, 1, '2020-01-01')", {{"ID", next++}, {"LAND", plot}});
            run("insert into T_RIGHT (ID, RIGHT_TYPE_ID, BEGIN_DATE) values (:ID, :KIND, '2020-01-01')",
                {{"ID", right}, {"KIND", i % 2 ? 3 : 4}});
            run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, BEGIN_DATE) values (:ID, :RIGHT, :LAND, '2020-01-01')",
                {{"ID", link}, {"RIGHT", right}, {"LAND", plot}});
            for (int h = 0; h < kHolders; ++h) {
                const qint64 person = next++;
                run("insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, BEGIN_DATE) "
                    "values (:ID, 'Иванов', 'Иван', 'Иванович', '2000-01-01')", {{"ID", person}});
                run("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, OWNER_TYPE, PERSON_ID, SHARE_NUMERATOR, "
                    "SHARE_DENOMINATOR, BEGIN_DATE) values (:ID, :LINK, 'Физическое лицо', :PERSON, 1, 5, '2020-01-01')",
                    {{"ID", next++}, {"LINK", link}, {"PERSON", person}});
            }
        }
        tx->commit();
        // A workstation runs the report on its own attachment, whose procedures are compiled
        // over the tables as they are; this one compiled them over empty tables.
        tx.reset();
        db.disconnect();
        db.connect(params);
        tx = std::make_unique<db::Transaction>(db);
    }
    ~Fixture()
    {
        tx.reset();
        try { db.drop(); } catch (const std::exception&) {}
    }
    reports::ReportInputs inputs(const QString& dir) const
    {
        reports::ReportInputs in;
        in.dir = dir;
        in.land = QStringLiteral("B");
        in.ids.land = static_cast<double>(kRoot);
        return in;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_Procedure(benchmark::State& state)
{
    Fixture& f = fixture();
    const reports::ReportParams params = reports::buildReportParams(f.inputs(QDir::tempPath()), kDate);
    for (auto _ : state) {
        db::Query q(*f.tx, reports::mainReportStatement());
        params.bind(q);
        int rows = 0;
        for (q.execute(); !q.eof(); q.next()) ++rows;
        state.counters["rows"] = rows;
    }
}

void BM_ProcedureAndRows(benchmark::State& state)
{
    Fixture& f = fixture();
    const reports::ReportInputs in = f.inputs(QDir::tempPath());
    const reports::ReportParams params = reports::buildReportParams(in, kDate);
    const reports::ReportWidths widths;
    for (auto _ : state) {
        excel::Workbook book;
        reports::RowProgress progress(*f.tx, {});
        reports::ReportContext context{*f.tx, in, params, widths, book, progress, nullptr};
        db::Query q(*f.tx, reports::mainReportStatement());
        params.bind(q);
        q.execute();
        reports::writeMainReport(context, &q);
        benchmark::DoNotOptimize(book.sheet(1).cellCount());
    }
}

void BM_WholeRun(benchmark::State& state)
{
    Fixture& f = fixture();
    QTemporaryDir dir;
    for (auto _ : state) {
        reports::ReportEnvironment env;
        env.database = &f.db;
        env.transaction = f.tx.get();
        env.dbUser = QStringLiteral("SYSDBA");
        env.workingDate = kDate;
        env.checkAccess = [](const QString&, int) { return true; };
        reports::ReportRun run(reports::ReportKind::Main, reports::ReportKind::Main, f.inputs(dir.path()), env);
        run.check();
        benchmark::DoNotOptimize(run.execute());
    }
}

} // namespace

BENCHMARK(BM_Procedure)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ProcedureAndRows)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
