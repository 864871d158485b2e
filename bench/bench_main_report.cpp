// The main report at 5 000 and at 50 000 holder rows (1 000 and 10 000 plots, a right with five
// holders each), the two sizes turn about: the time from "Сформировать отчет" to the saved file,
// its growth from the smaller to the larger size (10 for a cost linear in the rows), and the
// shares of its parts:
//   FIREBIRD_LOCK=/tmp/fblock build/bench/bench_main_report [PAIRS]      (3 pairs by default)
//   procedure   PR_REPORT's rows fetched, nothing written
//   row loop    the same rows written into the sheet model, less the procedure
//   writer      the report run as the button starts it (rows, sheet, file), less the two
// Databases are embedded, or on the server LAND_BENCH_SERVER names (see BenchCommon.h).

#include "BenchCommon.h"
#include "Schema.h"
#include "reports/MainReport.h"
#include "reports/ReportRun.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/excel/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

using namespace land;

namespace {

constexpr int kHolders = 5;
constexpr qint64 kRoot = 9000000000; // beyond the demo districts' prefixed identifiers
const QDate kDate(2024, 6, 1);

struct Fixture {
    db::ConnectParams params;
    db::Database db;
    std::unique_ptr<db::Transaction> tx;
    std::map<QString, std::unique_ptr<db::Query>> prepared;

    explicit Fixture(int plots)
    {
        params = bench::benchDatabase(QStringLiteral("report_%1").arg(plots));
        db.create(params);
        tx = std::make_unique<db::Transaction>(db);
        schema::populate(*tx, true, false);
        tx->commit();
        auto run = [&](const QString& sql, std::initializer_list<std::pair<const char*, QVariant>> values) {
            auto& q = prepared[sql];
            if (!q) q = std::make_unique<db::Query>(*tx, sql);
            for (const auto& [name, value] : values) q->setParam(QString::fromLatin1(name), value);
            q->execute();
        };
        run("insert into T_LAND (ID, CAD_NUM, AREA, UNIT_TYPE_ID, BEGIN_DATE) values (:ID, 'B', 1, 21, '2020-01-01')",
            {{"ID", kRoot}});
        qint64 next = kRoot + 1;
        for (int i = 0; i < plots; ++i) {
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
        prepared.clear();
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

int procedure(Fixture& f)
{
    const reports::ReportParams params = reports::buildReportParams(f.inputs(QDir::tempPath()), kDate);
    db::Query q(*f.tx, reports::mainReportStatement());
    params.bind(q);
    int rows = 0;
    for (q.execute(); !q.eof(); q.next()) ++rows;
    return rows;
}

void procedureAndRows(Fixture& f)
{
    const reports::ReportInputs in = f.inputs(QDir::tempPath());
    const reports::ReportParams params = reports::buildReportParams(in, kDate);
    const reports::ReportWidths widths;
    excel::Workbook book;
    reports::RowProgress progress(*f.tx, {});
    reports::ReportContext context{*f.tx, in, params, widths, book, progress, nullptr};
    db::Query q(*f.tx, reports::mainReportStatement());
    params.bind(q);
    q.execute();
    reports::writeMainReport(context, &q);
}

void wholeRun(Fixture& f, const QString& dir)
{
    reports::ReportEnvironment env;
    env.database = &f.db;
    env.transaction = f.tx.get();
    env.dbUser = QStringLiteral("SYSDBA");
    env.workingDate = kDate;
    env.checkAccess = [](const QString&, int) { return true; };
    reports::ReportRun run(reports::ReportKind::Main, reports::ReportKind::Main, f.inputs(dir), env);
    run.check();
    run.execute();
}

struct Times {
    std::vector<double> procedure, rows, whole;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    std::map<int, std::unique_ptr<Fixture>> sizes; // holder rows -> database
    for (int plots : {1000, 10000}) sizes[plots * kHolders] = std::make_unique<Fixture>(plots);
    std::map<int, Times> times;
    for (auto& [holders, f] : sizes) {
        const int rows = procedure(*f); // warm-up, and the rows are there
        if (rows != holders) {
            std::fprintf(stderr, "bench_main_report: %d rows from the procedure, not %d\n", rows, holders);
            return 1;
        }
        wholeRun(*f, dir.path());
    }
    for (int i = 0; i < pairs; ++i)
        for (int holders : i % 2 ? std::vector<int>{50000, 5000} : std::vector<int>{5000, 50000}) {
            Fixture& f = *sizes[holders];
            Times& t = times[holders];
            t.procedure.push_back(bench::millisecondsOf([&] { procedure(f); }));
            t.rows.push_back(bench::millisecondsOf([&] { procedureAndRows(f); }));
            t.whole.push_back(bench::millisecondsOf([&] { wholeRun(f, dir.path()); }));
        }
    std::printf("the main report, %d pairs of runs turn about\n", pairs);
    for (auto& [holders, t] : times) {
        const double whole = bench::medianOf(t.whole), proc = bench::medianOf(t.procedure),
                     rows = bench::medianOf(t.rows);
        std::printf("%d holder rows: %.0f ms to the saved file (median); procedure %.0f%%, row loop %.0f%%, "
                    "writer %.0f%%\n", holders, whole, 100 * proc / whole, 100 * std::max(rows - proc, 0.0) / whole,
                    100 * std::max(whole - rows, 0.0) / whole);
    }
    bench::printPairs("growth 50 000 / 5 000 holder rows, to the saved file", "ms", times[50000].whole, times[5000].whole);
    bench::printPairs("growth 50 000 / 5 000 holder rows, the procedure", "ms", times[50000].procedure,
                      times[5000].procedure);
    sizes.clear();
    return 0;
}
