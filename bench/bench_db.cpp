// Data layer against the client library used directly, same binary, same database, same run:
// a full fetch, the first rows of an open, and inserts; the *Paired cases run the two turn
// about and print the median of the ratios (data layer / plain loop) and their range.
//   FIREBIRD_LOCK=/tmp/fblock build/bench/bench_db [--benchmark_filter=Paired]
// A database named by LAND_BENCH_DB (e.g. localhost/3050:/tmp/b.fdb, with LAND_BENCH_PASSWORD)
// is used instead of an embedded file when set.

#include "BenchCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/Win1251.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <firebird/Interface.h>
#include <malloc.h>

#include <QDate>
#include <QElapsedTimer>
#include <QDir>
#include <QString>
#include <cstring>
#include <memory>

using namespace land::db;
using namespace Firebird;

namespace {

// Times the same fetches and inserts through two routes: raw client library calls over a message
// buffer, and the data layer's DataSet and Query. A shared fixture creates the database and
// commits its rows when first asked for; the benchmarks ask before their timed loops, so the
// filling is not measured. The full fetches and the inserts make a connection of their own on
// every run, while the first-rows and open cases borrow the fixture's connection and transaction.
// Insert runs end in a rollback, so each starts from an empty BENCH_INS.
constexpr int kRows = 100000;
constexpr int kInserts = 10000;
// plainFetch reads the cells by position, 0 for ID to 9 for STATUS, and sizes its offset tables
// for ten columns. A change to this list has to be made there and in PlainRow too.
const char* kSelect = "select ID, PARENT_ID, CAD_NUM, NAME, NOTES, BEGIN_DATE, END_DATE, AREA, SHARE_VALUE, STATUS from BENCH";

// Owns the database for the life of the process: the constructor creates and fills it, the
// destructor drops it. That holds for a database named by LAND_BENCH_DB as well, so the name must
// be one that may be created and then deleted.
struct Fixture {
    QString path;
    ConnectParams params;
    Database db;
    std::unique_ptr<Transaction> tx;

    Fixture()
    {
        const QString named = qEnvironmentVariable("LAND_BENCH_DB");
        // The process id in the default name keeps two runs at the same time from sharing a file.
        path = named.isEmpty() ? QDir::temp().filePath(QStringLiteral("land_bench_%1.fdb").arg(getpid())) : named;
        params.database = path;
        params.user = QStringLiteral("SYSDBA");
        params.password = qEnvironmentVariable("LAND_BENCH_PASSWORD");
        db.create(params);
        tx = std::make_unique<Transaction>(db);
        Query ddl(*tx, "create table BENCH (ID bigint not null primary key, PARENT_ID bigint, CAD_NUM varchar(40), "
                       "NAME varchar(200), NOTES varchar(200), BEGIN_DATE date, END_DATE date, AREA numeric(18,3), "
                       "SHARE_VALUE numeric(18,5), STATUS smallint)");
        ddl.execute();
        Query t2(*tx, "create table BENCH_INS (ID bigint not null, NAME varchar(200), BEGIN_DATE date, AREA numeric(18,3))");
        t2.execute();
        // The tables have to be committed before the insert below is prepared against them.
        tx->commit();
        Query ins(*tx, "insert into BENCH values (:ID, :PARENT_ID, :CAD_NUM, :NAME, :NOTES, :BEGIN_DATE, :END_DATE, "
                       ":AREA, :SHARE_VALUE, :STATUS)");
        for (int i = 0; i < kRows; ++i) {
            ins.setParam("ID", qint64(51000000000) + i);
            // Rows whose number divides by 7 have no parent, the others point at row i / 7: row 15
            // gets 51000000002, row 14 gets NULL. NOTES and END_DATE mix in NULLs in the same way,
            // so both routes meet empty cells.
            ins.setParam("PARENT_ID", i % 7 ? QVariant(qint64(51000000000) + i / 7) : QVariant());
            // Row 12345 becomes 36:12:123:45.
            ins.setParam("CAD_NUM", QStringLiteral("36:12:%1:%2").arg(i / 100).arg(i % 100));
            ins.setParam("NAME", QStringLiteral("Участок сельхозназначения №%1").arg(i));
            ins.setParam("NOTES", i % 3 ? QVariant(QStringLiteral("Примечание к участку %1").arg(i)) : QVariant());
            ins.setParam("BEGIN_DATE", QDate(2000, 1, 1).addDays(i % 9000));
            ins.setParam("END_DATE", i % 5 ? QVariant() : QVariant(QDate(2030, 1, 1)));
            ins.setParam("AREA", 1234.567 + i);
            ins.setParam("SHARE_VALUE", 0.12345);
            ins.setParam("STATUS", i % 4);
            ins.execute();
        }
        // The fetches run on attachments of their own, which see the rows only once they are
        // committed.
        tx->commit();
    }
    ~Fixture()
    {
        // The transaction works on the attachment that the drop closes, so it has to be gone
        // first.
        tx.reset();
        db.drop();
    }
};

Fixture& fixture()
{
    // Built at the first call and kept until the process exits, so benchmarks that the library
    // calls several times share one filled database.
    static Fixture f;
    return f;
}

// What a hand-written loop keeps of a row.
struct PlainRow {
    qint64 id = 0, parentId = 0;
    // Only the parent keeps a null flag. A NULL elsewhere leaves the member's default: a null
    // string, an invalid date or 0.
    bool parentNull = true;
    QString cadNum, name, notes;
    QDate beginDate, endDate;
    // Raw scaled integers, not converted: AREA 1234.567 is held as 1234567 (three decimals),
    // SHARE_VALUE 0.12345 as 12345 (five).
    qint64 area = 0, share = 0;
    int status = 0;
};

// Reads a varchar cell: a two-byte length, then that many bytes with no terminator to rely on. The
// caller checks for NULL first, since a NULL cell's bytes mean nothing.
QString text(const unsigned char* buf, IMessageMetadata* m, ThrowStatusWrapper* st, unsigned i)
{
    const unsigned char* at = buf + m->getOffset(st, i);
    unsigned short len;
    std::memcpy(&len, at, 2);
    return win1251::decode(reinterpret_cast<const char*>(at + 2), len);
}

// The fixture's database attached as a hand-written client attaches it.
IAttachment* plainAttach(Fixture& f, IProvider* prov, ThrowStatusWrapper& st)
{
    IXpbBuilder* dpb = fb_get_master_interface()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    const QByteArray pw = f.params.password.toUtf8();
    if (!pw.isEmpty()) dpb->insertString(&st, isc_dpb_password, pw.constData());
    // Text crosses in this character set, which is what text() decodes and plainInserts encodes;
    // the three have to agree.
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
    // An embedded path is limited to the in-process engine; any other path goes to a server and
    // needs the authentication plugins named.
    dpb->insertString(&st, isc_dpb_config,
                      Database::isEmbeddedPath(f.path) ? "Providers=Engine12" : "AuthClient=Srp256,Srp");
    const QByteArray file = f.path.toUtf8();
    IAttachment* att = prov->attachDatabase(&st, file.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    // The attach call reads the builder's own buffer, so the builder is disposed of only
    // afterwards.
    dpb->dispose();
    return att;
}

// One complete client session: attach, prepare, fetch and convert every row, detach. The vector is
// cleared but keeps its capacity, so runs after the first do not pay for its growth again.
void plainFetch(std::vector<PlainRow>& out)
{
    Fixture& f = fixture();
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IProvider* prov = master->getDispatcher();
    IAttachment* att = plainAttach(f, prov, st);
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    // Length 0 means the text ends at its terminating zero. The prefetch flag brings the column
    // metadata back with the prepare, sparing a further round trip.
    IStatement* stmt = att->prepare(&st, tra, 0, kSelect, SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    // One message buffer serves every row; each fetch overwrites it, so a cell must be copied out
    // before the next.
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    std::vector<unsigned> off(10), nul(10);
    for (unsigned i = 0; i < 10; ++i) {
        off[i] = meta->getOffset(&st, i);
        nul[i] = meta->getNullOffset(&st, i);
    }
    // The null indicator is a short beside the data, non-zero for NULL. The helpers copy with
    // memcpy because the byte buffer promises no alignment for wider types.
    auto isNull = [&](unsigned i) { short n; std::memcpy(&n, &buf[nul[i]], 2); return n != 0; };
    auto i64 = [&](unsigned i) { qint64 v; std::memcpy(&v, &buf[off[i]], 8); return v; };
    // ISC_DATE counts days from 17 November 1858, and 2400001 turns it into a Julian day: 51544 +
    // 2400001 = 2451545, which is 1 January 2000.
    auto date = [&](unsigned i) { ISC_DATE d; std::memcpy(&d, &buf[off[i]], 4); return QDate::fromJulianDay(d + 2400001); };
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    out.clear();
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
        PlainRow r;
        r.id = i64(0);
        r.parentNull = isNull(1);
        if (!r.parentNull) r.parentId = i64(1);
        if (!isNull(2)) r.cadNum = text(buf.data(), meta, &st, 2);
        if (!isNull(3)) r.name = text(buf.data(), meta, &st, 3);
        if (!isNull(4)) r.notes = text(buf.data(), meta, &st, 4);
        if (!isNull(5)) r.beginDate = date(5);
        if (!isNull(6)) r.endDate = date(6);
        if (!isNull(7)) r.area = i64(7);
        if (!isNull(8)) r.share = i64(8);
        // STATUS is read without a null check, as the fixture gives every row a value from 0 to 3.
        short s;
        std::memcpy(&s, &buf[off[9]], 2);
        r.status = s;
        out.push_back(std::move(r));
    }
    // Released from the inside out: cursor, metadata, statement, transaction, attachment,
    // provider.
    rs->close(&st);
    meta->release();
    stmt->free(&st);
    tra->commit(&st);
    att->detach(&st);
    prov->release();
    st.dispose();
}

void BM_PlainFetch(benchmark::State& state)
{
    fixture();
    std::vector<PlainRow> rows;
    for (auto _ : state) {
        plainFetch(rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void BM_DataSetFetch(benchmark::State& state)
{
    Fixture& f = fixture();
    size_t bytesPerRow = 0;
    for (auto _ : state) {
        // A connection of its own each time, as the plain loop makes.
        Database db;
        db.connect(f.params);
        Transaction tx(db);
        DataSet ds(tx, "dstBench");
        ds.setSelectSql(kSelect);
        state.PauseTiming();
        // Heap in use before the open, read with the clock stopped. The growth up to the end of
        // fetchAll, divided by the rows, is the figure reported; the last iteration's value
        // stands.
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        ds.open();
        ds.fetchAll();
        state.PauseTiming();
        bytesPerRow = (mallinfo2().uordblks - before) / static_cast<size_t>(ds.fetchedCount());
        // The clock runs again before the scope ends, so destroying the dataset, transaction and
        // connection is timed, as the plain loop's cleanup is.
        state.ResumeTiming();
        benchmark::DoNotOptimize(ds.fetchedCount());
    }
    state.counters["bytes_per_row"] = static_cast<double>(bytesPerRow);
}

// The first 1000 rows: the client library alone, on an open connection.
void BM_PlainFirstRows(benchmark::State& state)
{
    Fixture& f = fixture();
    IAttachment* att = f.db.attachment();
    // Borrowed from the fixture: neither may be committed, detached or released here, since later
    // benchmarks use them.
    ITransaction* tra = f.tx->handle();
    ThrowStatusWrapper st(fb_get_master_interface()->getStatus());
    for (auto _ : state) {
        IStatement* stmt = att->prepare(&st, tra, 0, kSelect, SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = stmt->getOutputMetadata(&st);
        std::vector<unsigned char> buf(meta->getMessageLength(&st));
        IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
        // The limit is tested before the fetch, so no 1001st row is asked for. The rows stay
        // unconverted in the buffer.
        int n = 0;
        while (n < 1000 && rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) ++n;
        rs->close(&st);
        meta->release();
        stmt->free(&st);
        benchmark::DoNotOptimize(n);
    }
    st.dispose();
}

// A dataset's open on the same connection: its first chunk (1000 rows), and what it holds.
void BM_DataSetOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    size_t held = 0;
    for (auto _ : state) {
        DataSet ds(*f.tx, "dstBench");
        ds.setSelectSql(kSelect);
        state.PauseTiming();
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        ds.open();
        state.PauseTiming();
        // Taken while the dataset is still alive, so it counts what the open holds on to, not what
        // it used in passing.
        held = mallinfo2().uordblks - before;
        state.ResumeTiming();
        benchmark::DoNotOptimize(ds.fetchedCount());
    }
    state.counters["open_KB"] = static_cast<double>(held) / 1024.0;
}

// Prepares once and rewrites one message buffer for each row, on an attachment of its own. It must
// insert the same values as queryInserts, or the paired ratio compares different work.
void plainInserts(Fixture& f)
{
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IProvider* prov = master->getDispatcher();
    IAttachment* att = plainAttach(f, prov, st);
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    IStatement* stmt = att->prepare(&st, tra, 0, "insert into BENCH_INS values (?, ?, ?, ?)", SQL_DIALECT_V6, 0);
    IMessageMetadata* in = stmt->getInputMetadata(&st);
    IMetadataBuilder* b = in->getBuilder(&st);
    // Redeclares the name parameter as a nullable varchar, the low bit marking nullable, which
    // fixes the length-prefixed layout written below. Offsets and buffer size have to come from
    // the rebuilt metadata, and execute is given that same object.
    b->setType(&st, 1, SQL_VARYING | 1);
    b->setCharSet(&st, 1, 52);
    IMessageMetadata* meta = b->getMetadata(&st);
    b->release();
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    const unsigned o0 = meta->getOffset(&st, 0), o1 = meta->getOffset(&st, 1), o2 = meta->getOffset(&st, 2),
                   o3 = meta->getOffset(&st, 3);
    // No value is NULL in any row, so the indicators are cleared once and the loop leaves them
    // alone.
    for (unsigned i = 0; i < 4; ++i) { short z = 0; std::memcpy(&buf[meta->getNullOffset(&st, i)], &z, 2); }
    for (int i = 0; i < kInserts; ++i) {
        const qint64 id = 51000000000LL + i;
        std::memcpy(&buf[o0], &id, 8);
        const QByteArray name = win1251::encode(QStringLiteral("Участок №%1").arg(i));
        const unsigned short len = static_cast<unsigned short>(name.size());
        // The length bounds the name, so bytes left over from a longer earlier one are ignored.
        // The longest, for row 9999, is 13 bytes in a single-byte encoding, well inside the
        // column's 200.
        std::memcpy(&buf[o1], &len, 2);
        std::memcpy(&buf[o1 + 2], name.constData(), len);
        // The reverse of the shift in plainFetch: Julian day 2451545 is stored as 51544.
        const ISC_DATE d = static_cast<ISC_DATE>(QDate(2000, 1, 1).addDays(i % 9000).toJulianDay() - 2400001);
        std::memcpy(&buf[o2], &d, 4);
        // Already scaled by 1000: row 5 sends 1234572, which the column holds as 1234.572.
        const qint64 area = 1234567 + i;
        std::memcpy(&buf[o3], &area, 8);
        stmt->execute(&st, tra, meta, buf.data(), nullptr, nullptr);
    }
    meta->release();
    in->release();
    stmt->free(&st);
    // Undone, so rows do not pile up from run to run.
    tra->rollback(&st);
    att->detach(&st);
    prov->release();
    st.dispose();
}

void BM_PlainInsert(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) plainInserts(f);
}

// The data layer's side of plainInserts: own connection, one statement, the same values, and a
// rollback at the end.
void queryInserts(Fixture& f)
{
    Database db;
    db.connect(f.params);
    Transaction tx(db);
    Query ins(tx, "insert into BENCH_INS values (:ID, :NAME, :BEGIN_DATE, :AREA)");
    for (int i = 0; i < kInserts; ++i) {
        ins.setParam("ID", 51000000000LL + i);
        ins.setParam("NAME", QStringLiteral("Участок №%1").arg(i));
        ins.setParam("BEGIN_DATE", QDate(2000, 1, 1).addDays(i % 9000));
        // Numeric takes the scaled integer and its number of decimals, so row 0 is 1234.567, the
        // same value the plain loop sends, with no floating point in between.
        ins.setParam("AREA", QVariant::fromValue(Numeric(1234567 + i, 3)));
        ins.execute();
    }
    tx.rollback();
}

void BM_QueryInsert(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) queryInserts(f);
}

// Each pair of benchmarks again, the two turn about (the one that goes first changes every
// iteration) so that a loaded machine weighs on both alike; the counters are the median of the
// data layer's time over the loop's and the range of those ratios.
template <typename Plain, typename Ours>
void paired(benchmark::State& state, Plain plain, Ours ours)
{
    // Every iteration adds one time to each vector, whichever side went first, so equal indexes
    // belong to the same iteration; pairedRatios depends on that.
    std::vector<double> plainMs, oursMs;
    int turn = 0;
    for (auto _ : state) {
        // Turn 0 runs the plain side first, turn 1 the data layer; over 11 iterations the plain
        // side leads six times and the other five.
        if (turn++ % 2) {
            oursMs.push_back(land::bench::millisecondsOf(ours));
            plainMs.push_back(land::bench::millisecondsOf(plain));
        } else {
            plainMs.push_back(land::bench::millisecondsOf(plain));
            oursMs.push_back(land::bench::millisecondsOf(ours));
        }
    }
    // The data layer's times are the numerator: 12 ms against 10 ms gives 1.2, and a figure above
    // 1 means the data layer was slower.
    const land::bench::PairedRatios r = land::bench::pairedRatios(oursMs, plainMs);
    state.counters["ratio"] = r.median;
    state.counters["ratio_min"] = r.min;
    state.counters["ratio_max"] = r.max;
}

// The data layer converts a cell when it is read, the plain loop every cell while it fetches:
// so the data layer's side reads every cell once after the fetch, and both do the same work.
void BM_FetchPaired(benchmark::State& state)
{
    Fixture& f = fixture();
    // Kept outside the pairs so that its capacity lasts from one plainFetch to the next.
    std::vector<PlainRow> rows;
    paired(state, [&] { plainFetch(rows); }, [&] {
        Database db;
        db.connect(f.params);
        Transaction tx(db);
        DataSet ds(tx, "dstBench");
        ds.setSelectSql(kSelect);
        ds.open();
        ds.fetchAll();
        // With the fixture's 100000 rows of ten columns this reads a million cells; DoNotOptimize
        // keeps the compiler from discarding the reads.
        for (int r = 0; r < ds.fetchedCount(); ++r)
            for (int c = 0; c < ds.fieldCount(); ++c) benchmark::DoNotOptimize(ds.value(r, c));
    });
}

void BM_InsertPaired(benchmark::State& state)
{
    Fixture& f = fixture();
    paired(state, [&] { plainInserts(f); }, [&] { queryInserts(f); });
}

} // namespace

BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFirstRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryInsert)->Unit(benchmark::kMillisecond);
// The count is fixed because the library would otherwise choose it from the running time. With an
// odd number of ratios the median is one that was measured, the sixth of 11 in order, not a mean
// of two.
BENCHMARK(BM_FetchPaired)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(BM_InsertPaired)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK_MAIN();
