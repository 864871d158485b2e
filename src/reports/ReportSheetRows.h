#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <map>
#include <memory>
#include <optional>

namespace land::db { class Query; class Transaction; }

namespace land::reports {

// The five areas in hectares the summing sheets carry, in the order of their columns: the
// agricultural land, the agricultural grounds, the arable land, the cadastral registration and
// the registration of the right. An empty value stays empty.
using AreaValues = std::array<std::optional<double>, 5>;
using AreaSums = std::array<double, 5>;

// AREA_CATEGORY ... AREA_REGISTRATION2 of the current row by name, under a prefix ("" or "L").
AreaValues readAreas(db::Query& q, const QString& prefix);
// A text column of the current row by name; an empty value reads as empty text.
QString readText(db::Query& q, const QString& column);
// Adds the values to the sums, an empty value as 0.
void addAreas(AreaSums& sums, const AreaValues& values);

// A holder row shows its plot's whole arable land, so every holder of a plot repeats it. A
// total adds instead the holder's part of it: the arable land in the proportion of the holder's
// agricultural hectares to the plot's hectares. Holders who share a plot then count it once
// between them, and no total shows more arable than agricultural land. Each plot's hectares
// are read once per report.
class ArableShares {
public:
    explicit ArableShares(db::Transaction& transaction);
    ~ArableShares();
    // The part of a row's arable land its totals add; 0 without a plot or its hectares.
    double of(const QVariant& landId, double arable, double agricultural);

private:
    std::optional<double> hectares(qint64 landId);

    db::Transaction& tx_;
    std::unique_ptr<db::Query> plot_;
    std::map<qint64, std::optional<double>> known_;
};

} // namespace land::reports
