#pragma once
// What the benchmarks share: where their databases live, and the figures of paired runs.

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlParams.h"
#include "platform/db/Transaction.h"
#include "platform/db/Win1251.h"

#include <firebird/Interface.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QVariant>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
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

// Milliseconds a call takes.
template <typename F> double millisecondsOf(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// A statement run through the client library alone, as a plain program would: prepared once,
// its named parameters bound from integers and dates by their types, every row fetched into
// the message buffer and nothing else done with it. The peer of the data layer's statements.
class PlainLoop {
public:
    PlainLoop(db::Database& database, db::Transaction& tx, const QString& sql)
        : positional_(db::toPositional(sql)), tra_(tx.handle())
    {
        const QByteArray text = db::win1251::encode(positional_.sql);
        stmt_ = database.attachment()->prepare(&st_, tra_, static_cast<unsigned>(text.size()), text.constData(),
                                               SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        in_ = stmt_->getInputMetadata(&st_);
        out_ = stmt_->getOutputMetadata(&st_);
        inBuf_.resize(in_->getMessageLength(&st_));
        outBuf_.resize(out_->getMessageLength(&st_));
    }
    ~PlainLoop()
    {
        in_->release();
        out_->release();
        stmt_->free(&st_);
        st_.dispose();
    }
    PlainLoop(const PlainLoop&) = delete;
    PlainLoop& operator=(const PlainLoop&) = delete;

    // Binds every parameter of that name (NULL for an invalid value).
    void setParam(const QString& name, const QVariant& v)
    {
        for (unsigned i = 0; i < in_->getCount(&st_); ++i) {
            if (positional_.names[static_cast<qsizetype>(i)].compare(name, Qt::CaseInsensitive) != 0) continue;
            const short isNull = v.isValid() && !v.isNull() ? 0 : -1;
            std::memcpy(&inBuf_[in_->getNullOffset(&st_, i)], &isNull, sizeof isNull);
            if (isNull) continue;
            unsigned char* at = &inBuf_[in_->getOffset(&st_, i)];
            switch (in_->getType(&st_, i) & ~1u) {
            case SQL_TYPE_DATE: {
                const auto d = static_cast<ISC_DATE>(v.toDate().toJulianDay() - 2400001);
                std::memcpy(at, &d, sizeof d);
                break;
            }
            case SQL_SHORT: {
                const auto n = static_cast<short>(v.toInt());
                std::memcpy(at, &n, sizeof n);
                break;
            }
            case SQL_LONG: {
                const auto n = static_cast<ISC_LONG>(v.toInt());
                std::memcpy(at, &n, sizeof n);
                break;
            }
            case SQL_INT64: {
                ISC_INT64 n = v.toLongLong();
                for (int k = in_->getScale(&st_, i); k < 0; ++k) n *= 10;
                std::memcpy(at, &n, sizeof n);
                break;
            }
            case SQL_DOUBLE: {
                const double n = v.toDouble();
                std::memcpy(at, &n, sizeof n);
                break;
            }
            default:
                throw db::DbError(QStringLiteral("PlainLoop: parameter %1 of an unhandled type").arg(name));
            }
        }
    }

    // Opens, fetches every row, closes; the number of rows.
    int run()
    {
        Firebird::IResultSet* rs = stmt_->openCursor(&st_, tra_, in_, inBuf_.data(), out_, 0);
        int rows = 0;
        while (rs->fetchNext(&st_, outBuf_.data()) == Firebird::IStatus::RESULT_OK) ++rows;
        rs->close(&st_);
        return rows;
    }

private:
    db::PositionalSql positional_;
    Firebird::ITransaction* tra_;
    Firebird::ThrowStatusWrapper st_{Firebird::fb_get_master_interface()->getStatus()};
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IMessageMetadata* in_ = nullptr;
    Firebird::IMessageMetadata* out_ = nullptr;
    std::vector<unsigned char> inBuf_, outBuf_;
};

} // namespace land::bench
