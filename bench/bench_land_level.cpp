// The plot tree's level statement and a plot's history at 10 000 and at 100 000 plots:
//   FIREBIRD_LOCK=/tmp/fblock build/bench/bench_land_level [PAIRS]     (15 pairs by default)
// A level opened as the land card opens it (a DataSet over the level statement, every row
// read) is paired, turn about, with the client library's plain loop over the plainest
// statement the PARENT_ID index serves (the level's rows by equality, or "is null" at the
// top). The levels hold the same rows at both sizes, so a level that scans the table shows
// as a ratio that grows with the table; the growth 100 000 / 10 000 is paired as well. The
// history of a 64-version lineage is timed at both sizes the same way. Databases are
// embedded, or on the server LAND_BENCH_SERVER names (see BenchCommon.h).
#include "BenchCommon.h"
#include "Schema.h"
#include "land/LandQueries.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <cstdlib>
#include <map>
#include <memory>

using namespace land;

namespace {

constexpr qint64 P = 2000000000;
constexpr int kQuarters = 40;
constexpr qint64 kSmallQuarter = P + 1;   // 200 plots (every tenth with a child) and a lineage's live end
constexpr qint64 kPlotWithChild = P + 1000; // one child
constexpr qint64 kChainFirst = P + 900000; // 64 versions, each split from the one before
constexpr int kChain = 64;
constexpr qint64 kFarm = 1;                // the small quarter's 200 plots
const QDate kDate(2024, 6, 1);

struct Plots {
    db::Database db;
    std::unique_ptr<db::Transaction> tx;

    explicit Plots(int total)
    {
        db.create(bench::benchDatabase(QStringLiteral("level_%1").arg(total)));
        tx = std::make_unique<db::Transaction>(db);
        schema::populate(*tx, false, false);
        tx->commit();
        db::Query ins(*tx, "insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, KOLKHOZ_ID, GUID, "
                           "INTERNAL_ID1, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY) values (:ID, :PARENT_ID, "
                           ":CAD_NUM, :AREA, 21, :KOLKHOZ_ID, :GUID, :INTERNAL_ID1, :LOCAL_PREFIX, :BEGIN_DATE, "
                           ":END_DATE, :STATUS, 0)");
        int made = 0;
        auto plot = [&](qint64 id, const QVariant& parent, const QString& cad, const QVariant& farm,
                        const QVariant& from = {}, const QVariant& end = {}, int status = -1) {
            ins.setParam("ID", id);
            ins.setParam("PARENT_ID", parent);
            ins.setParam("CAD_NUM", cad);
            ins.setParam("AREA", 10.5 + made % 1000);
            ins.setParam("KOLKHOZ_ID", farm);
            ins.setParam("GUID", made % 3 ? QVariant() : QVariant(QStringLiteral("{BENCH-%1}").arg(id)));
            ins.setParam("INTERNAL_ID1", from);
            ins.setParam("LOCAL_PREFIX", made % 10 ? 2 : 1);
            ins.setParam("BEGIN_DATE", QDate(2020, 1, 1).addDays(made % 1000));
            ins.setParam("END_DATE", end);
            ins.setParam("STATUS", status >= 0 ? status : made % 2);
            ins.execute();
            ++made;
        };
        for (int q = 0; q < kQuarters; ++q)
            plot(P + 1 + q, QVariant(), QStringLiteral("61:44:%1").arg(q + 1, 7, 10, QLatin1Char('0')), QVariant());
        for (int i = 0; i < 200; ++i) {
            plot(P + 1000 + i, kSmallQuarter, QStringLiteral("61:44:0000001:%1").arg(i + 1), kFarm);
            if (i % 10 == 0) plot(P + 200000 + i, P + 1000 + i, QStringLiteral("61:44:0000001:%1:1").arg(i + 1), QVariant());
        }
        for (int k = 0; k < kChain; ++k) {
            const bool live = k == kChain - 1;
            plot(kChainFirst + k, kSmallQuarter, QStringLiteral("61:44:0000001:9%1").arg(k), QVariant(),
                 k ? QVariant(kChainFirst + k - 1) : QVariant(), live ? QVariant() : QVariant(QDate(2019, 1, 1).addDays(k)),
                 live ? 1 : 3);
        }
        // The rest of the table under the other quarters.
        for (qint64 id = P + 1000000; made < total; ++id) {
            const qint64 quarter = P + 2 + id % (kQuarters - 1);
            plot(id, quarter, QStringLiteral("61:44:%1:%2").arg(quarter - P, 7, 10, QLatin1Char('0')).arg(id - P), QVariant());
        }
        tx->commit();
    }
    ~Plots()
    {
        tx.reset();
        try {
            db.drop();
        } catch (...) {
        }
    }
};

struct Level {
    const char* name;
    qint64 parent;
    qint64 kolkhoz;
    const char* plain; // the plainest statement for the same rows
};

const Level kLevels[] = {
    {"the top level (40 quarters)", 0, 0, "select l.ID, l.PARENT_ID, l.CAD_NUM from T_LAND l where l.PARENT_ID is null"},
    {"a quarter (200 plots and a live version)", kSmallQuarter, 0,
     "select l.ID, l.PARENT_ID, l.CAD_NUM from T_LAND l where l.PARENT_ID = :pParent_ID"},
    {"a plot's one child", kPlotWithChild, 0,
     "select l.ID, l.PARENT_ID, l.CAD_NUM from T_LAND l where l.PARENT_ID = :pParent_ID"},
    {"a farm's 200 plots", 0, kFarm, "select l.ID, l.PARENT_ID, l.CAD_NUM from T_LAND l where l.KOLKHOZ_ID = :pKolkhoz_ID"},
};

template <typename Target> void bind(Target& t, const Level& l)
{
    t.setParam(QStringLiteral("pParent_ID"), l.parent);
    t.setParam(QStringLiteral("pKolkhoz_ID"), l.kolkhoz);
    t.setParam(QStringLiteral("pDate"), kDate);
    t.setParam(QStringLiteral("pLocal_Prefix"), 2);
    t.setParam(QStringLiteral("pRegion"), 1);
}

// The card's way: its one level list reopened on the level statement, every row read.
double cardLevel(db::DataSet& ds, const Level& l, int* rows)
{
    return bench::millisecondsOf([&] {
        ds.close();
        bind(ds, l);
        ds.open();
        *rows = ds.recordCount();
    });
}

double plainLevel(bench::PlainLoop& loop, const Level& l)
{
    bind(loop, l);
    return bench::millisecondsOf([&] { loop.run(); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::map<int, std::unique_ptr<Plots>> sizes;
    for (int n : {10000, 100000}) sizes[n] = std::make_unique<Plots>(n);
    std::printf("A/B pairs turn about, %d of each; A = the land card's level (DataSet, every row), "
                "B = the client library's plain loop over the plainest indexed statement\n", pairs);

    for (const Level& l : kLevels) {
        std::map<int, std::vector<double>> card, plain;
        int rows = 0;
        for (auto& [n, p] : sizes) {
            bench::PlainLoop loop(p->db, *p->tx, QString::fromLatin1(l.plain));
            db::DataSet ds(*p->tx, QStringLiteral("dstLand"));
            ds.setSelectSql(plots::landLevelSelect());
            cardLevel(ds, l, &rows), plainLevel(loop, l); // warm-up
            for (int i = 0; i < pairs; ++i) {
                if (i % 2) {
                    plain[n].push_back(plainLevel(loop, l));
                    card[n].push_back(cardLevel(ds, l, &rows));
                } else {
                    card[n].push_back(cardLevel(ds, l, &rows));
                    plain[n].push_back(plainLevel(loop, l));
                }
            }
        }
        std::printf("\n%s: %d rows\n", l.name, rows);
        for (auto& [n, _] : sizes)
            bench::printPairs(QStringLiteral("  %1 plots, card/plain").arg(n).toStdString(), "ms", card[n], plain[n]);
        bench::printPairs("  growth of the card's level, 100 000 / 10 000 plots", "ms", card[100000], card[10000]);
    }

    // The history: the live end of a 64-version lineage, at both sizes turn about.
    std::map<int, std::vector<double>> history;
    std::map<int, std::unique_ptr<bench::PlainLoop>> loops;
    for (auto& [n, p] : sizes) {
        loops[n] = std::make_unique<bench::PlainLoop>(p->db, *p->tx,
                                                      QStringLiteral("select * from pr_REC_LAND_HISTORY(:I, :P)"));
        loops[n]->setParam(QStringLiteral("I"), kChainFirst + kChain - 1);
        loops[n]->setParam(QStringLiteral("P"), kChainFirst + kChain - 1);
        if (const int rows = loops[n]->run(); rows != kChain) {
            std::fprintf(stderr, "bench_land_level: the history has %d rows, not %d\n", rows, kChain);
            return 1;
        }
    }
    for (int i = 0; i < pairs; ++i)
        for (int n : i % 2 ? std::vector<int>{100000, 10000} : std::vector<int>{10000, 100000})
            history[n].push_back(bench::millisecondsOf([&] { loops[n]->run(); }));
    std::printf("\nthe history of a 64-version lineage (goal: under 50 ms at 100 000 plots)\n");
    bench::printPairs("  100 000 / 10 000 plots", "ms", history[100000], history[10000]);
    loops.clear();
    sizes.clear();
    return 0;
}
