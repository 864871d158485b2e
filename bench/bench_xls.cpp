// The sheet writer against libxlsxwriter writing the same cells, each in a process of its own,
// turn about, so that each one's peak resident size is its own and a drifting machine weighs
// on both alike:
//   build/bench/bench_xls [PAIRS]          (7 pairs by default)
// 100 000 rows of 10 cells as a report has them: a right's name, a holder's name, four areas,
// a cadastral number, a count, a lease's text and a date; names, numbers and texts mostly
// distinct. Prints each pair, then the medians and the median and range of the paired ratios
// (ours / libxlsxwriter) of wall time and of peak resident size.
#include "BenchCommon.h"
#include "platform/excel/Workbook.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

constexpr int kRows = 100000;

const char* const kRights[] = {"Общая долевая собственность", "Собственность", "Аренда", "Постоянное пользование",
                               "Пожизненное наследуемое владение", "Безвозмездное пользование"};
const char* const kFamilies[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Волков", "Соколов",
                                 "Лебедев", "Козлов", "Новиков", "Морозов", "Егоров", "Павлов", "Семенов", "Голубев",
                                 "Виноградов", "Богданов", "Воробьев", "Федоров", "Михайлов", "Беляев", "Тарасов",
                                 "Белов", "Комаров", "Орлов", "Киселев", "Макаров", "Андреев", "Ковалев"};
const char* const kNames[] = {"Александр", "Сергей", "Владимир", "Николай", "Иван", "Алексей", "Андрей", "Дмитрий",
                              "Михаил", "Юрий", "Виктор", "Петр", "Анатолий", "Василий", "Геннадий", "Олег"};
const char* const kPatronymics[] = {"Александрович", "Сергеевич", "Владимирович", "Николаевич", "Иванович",
                                    "Алексеевич", "Андреевич", "Петрович", "Михайлович", "Васильевич", "Юрьевич"};

template <size_t N> const char* pick(const char* const (&list)[N], unsigned n) { return list[n % N]; }

// One report row's cells, the same for both writers.
struct Row {
    QString right, owner, cadNum, lease;
    double areas[4];
    double count;
    QDate date;
};

Row row(int r)
{
    const unsigned h = static_cast<unsigned>(r) * 2654435761u;
    Row x;
    x.right = QString::fromUtf8(pick(kRights, h >> 7));
    x.owner = QStringLiteral("%1 %2 %3 (%4)")
                  .arg(QString::fromUtf8(pick(kFamilies, h >> 3)), QString::fromUtf8(pick(kNames, h >> 11)),
                       QString::fromUtf8(pick(kPatronymics, h >> 17)))
                  .arg(r % 5000 + 1); // a holder holds two dozen plots at most
    x.cadNum = QStringLiteral("61:02:%1:%2").arg(1000 + r / 400, 7, 10, QLatin1Char('0')).arg(r % 400 + 1);
    x.lease = QStringLiteral("Договор аренды №%1 от %2 на %3 лет")
                  .arg(10000 + r)
                  .arg(QDate(2005, 1, 1).addDays(r % 5000).toString(QStringLiteral("dd.MM.yyyy")))
                  .arg(5 + r % 45);
    for (int i = 0; i < 4; ++i) x.areas[i] = static_cast<double>((h >> (i * 5)) % 100000u) / 1000.0;
    x.count = r % 37 + 1;
    x.date = QDate(2010, 1, 1).addDays(r % 4000);
    return x;
}

void writeOurs(const QString& path)
{
    land::excel::Workbook book;
    // A sheet of the format holds 65 536 rows; the rest go on a second one, as a report's do.
    land::excel::Worksheet* ws = &book.sheet(1);
    for (int i = 0, r = 1; i < kRows; ++i, ++r) {
        if (r > land::excel::MaxRows) {
            ws = &book.addSheet();
            r = 1;
        }
        const Row x = row(i);
        ws->cells(r, 1).setValue(x.right);
        ws->cells(r, 2).setValue(x.owner);
        for (int c = 0; c < 4; ++c) ws->cells(r, 3 + c).setValue(x.areas[c]);
        ws->cells(r, 7).setValue(x.cadNum);
        ws->cells(r, 8).setValue(x.count);
        ws->cells(r, 9).setValue(x.lease);
        ws->cells(r, 10).setValue(x.date);
    }
    book.saveAs(path);
}

void writeTheirs(const QString& path)
{
    lxw_workbook* wb = workbook_new(path.toLocal8Bit().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    for (int r = 0; r < kRows; ++r) {
        const Row x = row(r);
        worksheet_write_string(ws, r, 0, x.right.toUtf8().constData(), nullptr);
        worksheet_write_string(ws, r, 1, x.owner.toUtf8().constData(), nullptr);
        for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_number(ws, r, 2 + c, x.areas[c], nullptr);
        worksheet_write_string(ws, r, 6, x.cadNum.toUtf8().constData(), nullptr);
        worksheet_write_number(ws, r, 7, x.count, nullptr);
        worksheet_write_string(ws, r, 8, x.lease.toUtf8().constData(), nullptr);
        lxw_datetime dt{x.date.year(), static_cast<uint8_t>(x.date.month()), static_cast<uint8_t>(x.date.day()), 0, 0, 0};
        worksheet_write_datetime(ws, r, 9, &dt, dateFormat);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) std::exit(1);
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
};

// One side in a child process of this program: its wall time and its own peak resident size.
Run runChild(const char* self, const char* side, const QString& path)
{
    const QByteArray file = path.toLocal8Bit();
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, "--run", side, file.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run{static_cast<double>(t.nsecsElapsed()) / 1e9, static_cast<double>(usage.ru_maxrss) / 1024.0};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_xls: the %s side failed\n", side);
        std::exit(1);
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
        const QString path = QString::fromLocal8Bit(argv[3]);
        std::strcmp(argv[2], "ours") == 0 ? writeOurs(path) : writeTheirs(path);
        return 0;
    }
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.xls")), theirs = dir.filePath(QStringLiteral("theirs.xlsx"));
    runChild(argv[0], "ours", ours); // warm-up: the file cache and the libraries
    runChild(argv[0], "theirs", theirs);
    std::vector<double> ourTime, theirTime, ourPeak, theirPeak;
    for (int i = 0; i < pairs; ++i) {
        // Turn about: the side that goes first changes every pair.
        Run a, b;
        if (i % 2 == 0) {
            a = runChild(argv[0], "ours", ours);
            b = runChild(argv[0], "theirs", theirs);
        } else {
            b = runChild(argv[0], "theirs", theirs);
            a = runChild(argv[0], "ours", ours);
        }
        std::printf("pair %d: ours %.3f s %.1f MiB, libxlsxwriter %.3f s %.1f MiB\n", i + 1, a.seconds, a.peakMiB,
                    b.seconds, b.peakMiB);
        ourTime.push_back(a.seconds), theirTime.push_back(b.seconds);
        ourPeak.push_back(a.peakMiB), theirPeak.push_back(b.peakMiB);
    }
    std::printf("100 000 rows x 10 cells; A = ours (.xls), B = libxlsxwriter (.xlsx), each in its own process\n");
    land::bench::printPairs("wall time", "s", ourTime, theirTime);
    land::bench::printPairs("peak resident size", "MiB", ourPeak, theirPeak);
    return 0;
}
