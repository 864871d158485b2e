// The persons card's list over 10 000 and 300 000 persons: time to the first painted rows of its
// grid against the engine's own time to deliver the first 1000 rows, memory after opening,
// the whole list read as before (open, then every row), a sort and a field search.
//   FIREBIRD_LOCK=/tmp/fblock build/bench/bench_person_list [--benchmark_repetitions=3]
// Each size has a database of its own, filled once per run: embedded, or on the server that
// LAND_BENCH_SERVER names (see BenchCommon.h). The field search puts its hit at the start, in
// the middle and at the end, and skips ahead to it as the card does; its paired run sets that
// against reading the list down to the hit, whose floor is the engine's own time to deliver
// every row.

#include "BenchCommon.h"
#include "Schema.h"
#include "forms/ListSortSearch.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/SqlParams.h"
#include "platform/db/Transaction.h"
#include "platform/db/Win1251.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "subjects/Uni_Person.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <firebird/Interface.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <unistd.h>

using namespace land;
using namespace Firebird;

namespace {

const QDate kDate(2024, 6, 1);
const char* const kFamilies[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Волков"};

// Where a searched person lies in the list: its row and its family name, one of each.
struct Sought {
    QString family;
    int tenths; // of the list: 0 the start, 5 the middle, 10 the end
    int row(int persons) const { return tenths == 10 ? persons - 1 : persons * tenths / 10 + (tenths == 0 ? 10 : 0); }
};
const Sought kSought[] = {{QStringLiteral("Искомыйвначале"), 0}, {QStringLiteral("Искомыйвсередине"), 5},
                          {QStringLiteral("Искомыйвконце"), 10}};

struct Fixture {
    db::ConnectParams params;
    db::Database db;
    std::unique_ptr<db::Transaction> tx;

    explicit Fixture(int persons)
    {
        params = bench::benchDatabase(QStringLiteral("persons_%1").arg(persons));
        db.create(params);
        tx = std::make_unique<db::Transaction>(db);
        schema::populate(*tx, false, false);
        tx->commit();
        db::Query ins(*tx, "insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, BIRTHDAY, BIRTHPLACE, LOCAL_PREFIX, "
                           "BEGIN_DATE, STATUS, IDENTIFY) values (:ID, :FAMILY, :NAME, :LAST_NAME, :BIRTHDAY, "
                           ":BIRTHPLACE, :LOCAL_PREFIX, :BEGIN_DATE, :STATUS, 0)");
        for (int i = 0; i < persons; ++i) {
            ins.setParam("ID", qint64(3000000000) + i);
            // Three persons carry a searched name: near the start, in the middle and last.
            const QString* sought = nullptr;
            for (const Sought& w : kSought)
                if (i == w.row(persons)) sought = &w.family;
            ins.setParam("FAMILY", sought ? *sought : QString::fromUtf8(kFamilies[i % 7]) + QString::number(i % 1000));
            ins.setParam("NAME", QStringLiteral("Александр"));
            ins.setParam("LAST_NAME", QStringLiteral("Сергеевич"));
            ins.setParam("BIRTHDAY", QDate(1950, 1, 1).addDays(i % 20000));
            ins.setParam("BIRTHPLACE", QStringLiteral("с. Николаевка"));
            ins.setParam("LOCAL_PREFIX", 1 + i % 3);
            ins.setParam("BEGIN_DATE", QDate(2020, 1, 1));
            ins.setParam("STATUS", i % 3);
            ins.execute();
        }
        db::Query district(*tx, "insert into T_NAME_LOCAL_PREFIX (ID, NAME, LOCAL_PREFIX) values (:ID, :NAME, :ID)");
        for (int d = 1; d <= 3; ++d) {
            district.setParam("ID", d);
            district.setParam("NAME", QStringLiteral("Район №%1").arg(d));
            district.execute();
        }
        tx->commit();
    }
    ~Fixture()
    {
        tx.reset();
        db.drop();
    }
};

// Dropped before main returns, while the engine is still there.
std::map<int, std::unique_ptr<Fixture>>& fixtures()
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    return made;
}

Fixture& fixture(int persons)
{
    auto& f = fixtures()[persons];
    if (!f) f = std::make_unique<Fixture>(persons);
    return *f;
}

void bindList(db::DataSet& ds)
{
    ds.setParam("pDate", kDate);
    ds.setParam("pPerson_ID", 0);
    ds.setParam("pLocal_Prefix", 0);
}

// The list as the card shows it: its columns, the district's and the status's names looked up,
// in a grid as wide as the card's, painted offscreen.
struct Card {
    db::DataSet districts;
    db::DataSet statuses;
    db::DataSet ds;
    ui::DataSource source{&ds};
    ui::DbGrid grid;
    explicit Card(db::Transaction& tx) : districts(tx, "dstLocal_Prefix"), statuses(tx, "dstStatus"), ds(tx, "dstPerson")
    {
        districts.setSelectSql("select ID, NAME, LOCAL_PREFIX from T_NAME_LOCAL_PREFIX");
        districts.open();
        statuses.setSelectSql("select 0 as ID, cast('Новый' as varchar(14)) as NAME from RDB$DATABASE union all "
                              "select 1, 'Активный' from RDB$DATABASE union all "
                              "select 2, 'Подтвержденный' from RDB$DATABASE union all "
                              "select 3, 'Архивный' from RDB$DATABASE");
        statuses.open();
        ds.setSelectSql(subjects::TfPerson::personSelect());
        ds.addLookupField("lpLocal_Prefix", "LOCAL_PREFIX", districts, "LOCAL_PREFIX", "NAME");
        ds.addLookupField("lpStatus", "STATUS", statuses, "ID", "NAME");
        bindList(ds);
        grid.bind(&source);
        std::vector<ui::GridColumn> columns;
        for (const char* f : {"FAMILY", "NAME", "LAST_NAME", "BIRTHDAY", "BIRTHPLACE", "lpLocal_Prefix", "BEGIN_DATE",
                              "END_DATE", "lpStatus"}) {
            ui::GridColumn c;
            c.field = QString::fromLatin1(f);
            columns.push_back(c);
        }
        grid.setColumns(columns);
        grid.resize(1000, 600);
        grid.show();
    }
    // Into an opaque image, as a window's backing store holds it (a grab's pixmap has alpha).
    void paint()
    {
        if (image.size() != grid.size()) image = QImage(grid.size(), QImage::Format_RGB32);
        grid.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    QImage image;
};

double megabytes(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

QString sortedSelect()
{
    return subjects::TfPerson::personSelect() + QLatin1Char('\n')
        + forms::ListSortSearch::orderClause(QStringLiteral("Order by "), {1});
}

// The engine alone: the statement prepared, its first 1000 rows fetched and left in the message.
class EngineReader {
public:
    EngineReader(Fixture& f, const QString& select)
        : p_(db::toPositional(select)), sql_(db::win1251::encode(p_.sql)), att_(f.db.attachment()), tra_(f.tx->handle())
    {
    }
    ~EngineReader() { st_.dispose(); }

    int firstRows(int limit = 1000)
    {
        IStatement* stmt = att_->prepare(&st_, tra_, static_cast<unsigned>(sql_.size()), sql_.constData(),
                                         SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* in = stmt->getInputMetadata(&st_);
        IMessageMetadata* out = stmt->getOutputMetadata(&st_);
        std::vector<unsigned char> inBuf(in->getMessageLength(&st_)), outBuf(out->getMessageLength(&st_));
        for (unsigned i = 0; i < in->getCount(&st_); ++i) {
            const short notNull = 0;
            std::memcpy(&inBuf[in->getNullOffset(&st_, i)], &notNull, 2);
            unsigned char* at = &inBuf[in->getOffset(&st_, i)];
            if (p_.names[static_cast<qsizetype>(i)] == QLatin1String("PDATE")) {
                const ISC_DATE d = static_cast<ISC_DATE>(kDate.toJulianDay() - 2400001);
                std::memcpy(at, &d, sizeof d);
            } else {
                std::memset(at, 0, in->getLength(&st_, i)); // zero in any numeric type
            }
        }
        IResultSet* rs = stmt->openCursor(&st_, tra_, in, inBuf.data(), out, 0);
        int fetched = 0;
        while (fetched < limit && rs->fetchNext(&st_, outBuf.data()) == IStatus::RESULT_OK) ++fetched;
        rs->close(&st_);
        in->release();
        out->release();
        stmt->free(&st_);
        return fetched;
    }

private:
    db::PositionalSql p_;
    QByteArray sql_;
    IAttachment* att_;
    ITransaction* tra_;
    ThrowStatusWrapper st_{fb_get_master_interface()->getStatus()};
};

void engineFirstRows(benchmark::State& state, const QString& select)
{
    EngineReader engine(fixture(static_cast<int>(state.range(0))), select);
    int fetched = 0;
    for (auto _ : state) fetched = engine.firstRows();
    state.counters["rows"] = fetched;
}

void BM_EngineFirstRows(benchmark::State& state) { engineFirstRows(state, subjects::TfPerson::personSelect()); }
void BM_EngineSortedFirstRows(benchmark::State& state) { engineFirstRows(state, sortedSelect()); }

// The engine delivering every row of the list: the floor under reading the list down to a row.
void BM_EngineAllRows(benchmark::State& state)
{
    EngineReader engine(fixture(static_cast<int>(state.range(0))), subjects::TfPerson::personSelect());
    int fetched = 0;
    for (auto _ : state) fetched = engine.firstRows(std::numeric_limits<int>::max());
    state.counters["rows"] = fetched;
}

// The list's dataset alone, no grid: what the data layer adds to the engine's first rows.
void BM_DataSetFirstChunk(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    db::DataSet ds(*f.tx, "dstPerson");
    ds.setSelectSql(subjects::TfPerson::personSelect());
    bindList(ds);
    for (auto _ : state) {
        ds.close();
        ds.open();
    }
    state.counters["rows"] = ds.fetchedCount();
}

// The opened card painted again, as on a scroll or an expose: the grid's drawing alone.
void BM_CardRepaint(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    Card card(*f.tx);
    card.ds.open();
    card.paint();
    for (auto _ : state) card.paint();
    state.counters["cells"] = card.grid.gridModel().shownCount() * (card.grid.rowAt(card.grid.viewport()->height() - 1) + 1);
}

// The card opened and painted; with `all`, every row read as every opening did before.
void openCard(benchmark::State& state, bool all)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    size_t used = 0;
    int rows = 0;
    qint64 openNs = 0;
    Card card(*f.tx); // the card is made once at start; its list opens each time it is shown
    for (auto _ : state) {
        state.PauseTiming();
        card.ds.close();
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        card.ds.open();
        if (all) card.ds.fetchAll();
        openNs += t.nsecsElapsed();
        card.paint();
        state.PauseTiming();
        used = mallinfo2().uordblks - before;
        rows = card.ds.fetchedCount();
        state.ResumeTiming();
    }
    state.counters["read_ms"] = static_cast<double>(openNs) / 1e6 / static_cast<double>(state.iterations());
    state.counters["MB"] = megabytes(used);
    state.counters["rows"] = rows;
    state.counters["bytes_per_row"] = static_cast<double>(used) / std::max(rows, 1);
}

// The two side by side, turn about in each iteration, so that a loaded machine weighs on both
// alike: the card's first paint (open, then paint) against the engine's first 1000 rows.
void BM_CardFirstPaintVsEngine(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    EngineReader engine(f, subjects::TfPerson::personSelect());
    Card card(*f.tx);
    std::vector<double> cardMs, engineMs, openMs;
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    auto ms = [](const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; };
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        engine.firstRows();
        engineMs.push_back(ms(t));
        card.ds.close();
        t.restart();
        card.ds.open();
        openMs.push_back(ms(t));
        card.paint();
        cardMs.push_back(ms(t));
    }
    state.counters["card_ms"] = median(cardMs);
    state.counters["engine_ms"] = median(engineMs);
    state.counters["open_ms"] = median(openMs); // the dataset, the grid's reset and its column widths
    state.counters["ratio"] = median(cardMs) / median(engineMs);
}

// What the user waits for: the first chunk, painted.
void BM_CardFirstPaint(benchmark::State& state) { openCard(state, false); }
void BM_CardAllRows(benchmark::State& state) { openCard(state, true); }

// "Упорядочить по полю" Фамилия: the list reopened with the order clause, then painted.
void BM_CardSort(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    Card card(*f.tx);
    card.ds.open();
    const QString sorted = sortedSelect();
    for (auto _ : state) {
        card.ds.close();
        card.ds.setSelectSql(sorted);
        card.ds.open();
        card.paint();
    }
}

// "Поиск по полю" Фамилия: the hits' statement as the card builds it.
void searchesFamily(db::DataSet& hits)
{
    const forms::ListSearchSpec spec = subjects::TfPerson::searchSpec();
    hits.setSelectSql(spec.findSelect + spec.conditionPrefix + "upper(FAMILY) like upper(:ppp1) escape '\\'");
}

// One search step as the card runs it: the hits' statement, then the list positioned on the
// first hit (reading the list down to it, or skipping ahead to it), then painted; milliseconds.
double searchOnce(Card& card, db::DataSet& hits, const Sought& sought, bool skipAhead)
{
    card.ds.close();
    card.ds.open();
    card.paint();
    QElapsedTimer t;
    t.start();
    hits.close();
    bindList(hits);
    hits.setParam("ppp1", QStringLiteral("%") + sought.family.toLower() + QStringLiteral("%"));
    hits.open();
    db::LocateOptions o;
    o.skipAhead = skipAhead;
    const bool found = card.ds.locate("ID", hits.field("ID").value(), o);
    card.paint();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    return found ? ms : -1;
}

// The search step skipping ahead to the hit against the same step reading the list down to it,
// turn about, with the hit at the start, in the middle and at the end of 300 000 persons.
void BM_CardFieldSearchPaired(benchmark::State& state)
{
    const int persons = static_cast<int>(state.range(0));
    Fixture& f = fixture(persons);
    Card card(*f.tx);
    db::DataSet hits(*f.tx, "dstFind");
    searchesFamily(hits);
    for (auto _ : state) {
        for (const Sought& w : kSought) {
            std::vector<double> skip, read;
            for (int pair = 0; pair < 7; ++pair) {
                skip.push_back(searchOnce(card, hits, w, true));
                read.push_back(searchOnce(card, hits, w, false));
            }
            bench::printPairs(QStringLiteral("search, hit at %1/10 of %2, skipping ahead (A) vs reading down (B)")
                                  .arg(w.tenths).arg(persons).toStdString(),
                              "ms", skip, read);
        }
    }
}

// "Поиск по полю" Фамилия as the card runs it: the hits' statement, then the list positioned
// on the first hit, which lies at the start, in the middle or at the end of the list (the
// second argument: 0, 5 or 10 tenths). The list is open on its first rows, as the card shows it.
void BM_CardFieldSearch(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    const Sought* sought = nullptr;
    for (const Sought& w : kSought)
        if (w.tenths == state.range(1)) sought = &w;
    Card card(*f.tx);
    db::DataSet hits(*f.tx, "dstFind");
    searchesFamily(hits);
    for (auto _ : state) {
        const double ms = searchOnce(card, hits, *sought, true);
        if (ms < 0) state.SkipWithError("no hit");
        state.SetIterationTime(ms / 1000);
    }
    state.counters["row"] = card.ds.recNo();
}

} // namespace

BENCHMARK(BM_EngineFirstRows)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineAllRows)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSortedFirstRows)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetFirstChunk)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardRepaint)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardFirstPaintVsEngine)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardFirstPaint)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardAllRows)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardSort)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardFieldSearch)->ArgsProduct({{10000, 300000}, {0, 5, 10}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardFieldSearchPaired)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures().clear();
    return 0;
}
