#pragma once
// What the benchmarks share: where their databases live, and the figures of paired runs.

#include "platform/db/Database.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace land::bench {

// A database of the benchmark's own: an embedded file in the temporary folder, or, with
// LAND_BENCH_SERVER=host/port (and LAND_BENCH_PASSWORD, LAND_BENCH_DATA = a folder the server
// writes), a file on that server, so the figures include the wire as the users' do.
inline db::ConnectParams benchDatabase(const QString& stem)
{
    db::ConnectParams p;
    const QString file = QStringLiteral("land_bench_%1_%2.fdb").arg(stem).arg(getpid());
    const QString server = qEnvironmentVariable("LAND_BENCH_SERVER");
    if (server.isEmpty()) {
        p.database = QDir::temp().filePath(file);
    } else {
        const QString dir = qEnvironmentVariable("LAND_BENCH_DATA", QStringLiteral("/tmp"));
        p.database = server + QLatin1Char(':') + QDir(dir).filePath(file);
        p.password = qEnvironmentVariable("LAND_BENCH_PASSWORD");
    }
    p.user = QStringLiteral("SYSDBA");
    return p;
}

// The figures of pairs measured turn about: the median and the range of the ratios A/B.
struct PairedRatios {
    double median = 0, min = 0, max = 0;
};

inline double medianOf(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline PairedRatios pairedRatios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (b[i] > 0) r.push_back(a[i] / b[i]);
    if (r.empty()) return {};
    return {medianOf(r), *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end())};
}

// "name: A 12.3 ms, B 10.1 ms (medians); A/B median 1.22, range 1.10-1.31 over 9 pairs"
inline void printPairs(const std::string& name, const char* unit, const std::vector<double>& a,
                       const std::vector<double>& b)
{
    const PairedRatios r = pairedRatios(a, b);
    std::printf("%s: A %.3g %s, B %.3g %s (medians); A/B median %.3f, range %.3f-%.3f over %zu pairs\n", name.c_str(),
                medianOf(a), unit, medianOf(b), unit, r.median, r.min, r.max, std::min(a.size(), b.size()));
    std::fflush(stdout);
}

} // namespace land::bench
