// The sheet writer against libxlsxwriter writing the same cells, and against a bare encoding of
// the cells (their BIFF8 records alone, no model, no formats), in one binary and one run:
//   build/bench/bench_xls [--benchmark_filter=...]
// 100 000 rows of 10 cells: numbers, Cyrillic texts and dates. Each case reports its peak
// resident memory growth ("rss_growth_mb") besides the time.
#include "platform/excel/Workbook.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <sys/resource.h>
#include <xlsxwriter.h>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 10;

const QString& text(int row)
{
    static const QString names[] = {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("ООО «Нива»"),
                                    QStringLiteral("Общая долевая собственность"), QStringLiteral("Колхоз «Рассвет»")};
    return names[row % 4];
}

QDate date(int row) { return QDate(2010, 1, 1).addDays(row % 4000); }

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Columns: 1-4 numbers, 5-8 texts, 9-10 dates.
void BM_SheetWriter(benchmark::State& state)
{
    QTemporaryDir dir;
    const double before = peakRssMb();
    for (auto _ : state) {
        land::excel::Workbook book;
        // A sheet of the format holds 65 536 rows; the rest go on a second one, as a report's do.
        land::excel::Worksheet* ws = &book.sheet(1);
        for (int i = 1, r = 1; i <= kRows; ++i, ++r) {
            if (r > land::excel::MaxRows) {
                ws = &book.addSheet();
                r = 1;
            }
            for (int c = 1; c <= 4; ++c) ws->cells(r, c).setValue(land::excel::Value(i * 1.5 + c));
            for (int c = 5; c <= 8; ++c) ws->cells(r, c).setValue(land::excel::Value(text(i + c)));
            for (int c = 9; c <= 10; ++c) ws->cells(r, c).setValue(land::excel::Value(date(i + c)));
        }
        book.saveAs(dir.filePath(QStringLiteral("ours.xls")));
    }
    state.counters["rss_growth_mb"] = peakRssMb() - before;
}

void BM_LibXlsxWriter(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("theirs.xlsx")).toLocal8Bit();
    const double before = peakRssMb();
    for (auto _ : state) {
        lxw_workbook* wb = workbook_new(path.constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* dateFormat = workbook_add_format(wb);
        format_set_num_format(dateFormat, "dd.mm.yyyy");
        for (int r = 0; r < kRows; ++r) {
            for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_number(ws, r, c, (r + 1) * 1.5 + c + 1, nullptr);
            for (lxw_col_t c = 4; c < 8; ++c) worksheet_write_string(ws, r, c, text(r + c + 2).toUtf8().constData(), nullptr);
            for (lxw_col_t c = 8; c < 10; ++c) {
                const QDate d = date(r + c + 2);
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws, r, c, &dt, dateFormat);
            }
        }
        workbook_close(wb);
    }
    state.counters["rss_growth_mb"] = peakRssMb() - before;
}

// The cells' records and nothing else: what any BIFF8 writer has to produce for them.
void BM_BareEncoding(benchmark::State& state)
{
    const double before = peakRssMb();
    for (auto _ : state) {
        QByteArray out;
        out.reserve(kRows * kColumns * 18);
        auto record = [&](quint16 type, const char* body, int size) {
            char head[4] = {char(type & 0xFF), char(type >> 8), char(size & 0xFF), char(size >> 8)};
            out.append(head, 4);
            out.append(body, size);
        };
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                char body[14];
                const quint16 row = static_cast<quint16>(r), col = static_cast<quint16>(c), xf = 15;
                std::memcpy(body, &row, 2);
                std::memcpy(body + 2, &col, 2);
                std::memcpy(body + 4, &xf, 2);
                if (c >= 4 && c < 8) {
                    const quint32 sst = static_cast<quint32>((r + c) % 4);
                    std::memcpy(body + 6, &sst, 4);
                    record(0x00FD, body, 10);
                } else {
                    const double v = c < 4 ? (r + 1) * 1.5 + c + 1
                                           : static_cast<double>(QDate(1899, 12, 30).daysTo(date(r + c + 2)));
                    std::memcpy(body + 6, &v, 8);
                    record(0x0203, body, 14);
                }
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rss_growth_mb"] = peakRssMb() - before;
}

} // namespace

BENCHMARK(BM_BareEncoding)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibXlsxWriter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SheetWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
