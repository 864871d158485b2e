/*
 * Reads area and text columns from the report's rows and works out what those rows add to the
 * totals. readAreas keeps NULL as an empty value, and addAreas counts it as 0. ArableShares
 * divides a plot's arable land among its holders, using one prepared query and a cache of plot
 * hectares; its transaction must outlive it.
 */
#include "ReportSheetRows.h"

#include "platform/db/Numeric.h"
#include "platform/db/Query.h"

#include <cmath>

namespace land::reports {

namespace {

// A figure the server gives as an exact decimal or as a float.
double numberOf(const QVariant& v)
{
    return v.userType() == qMetaTypeId<db::Numeric>() ? v.value<db::Numeric>().toDouble() : v.toDouble();
}

} // namespace

AreaValues readAreas(db::Query& q, const QString& prefix)
{
    static const char* const columns[] = {"AREA_CATEGORY", "AREA_GROUP", "AREA_TYPE", "AREA_REGISTRATION1", "AREA_REGISTRATION2"};
    AreaValues values;
    // The names stand in the order of the array's five places; prefix "L" makes the first one
    // "LAREA_CATEGORY".
    for (size_t i = 0; i < values.size(); ++i) {
        const QVariant v = q.field(prefix + QString::fromLatin1(columns[i]));
        if (v.isNull()) continue;
        values[i] = numberOf(v);
    }
    return values;
}

QString readText(db::Query& q, const QString& column)
{
    const QVariant v = q.field(column);
    return v.isNull() ? QString() : v.toString();
}

void addAreas(AreaSums& sums, const AreaValues& values)
{
    for (size_t i = 0; i < sums.size(); ++i) sums[i] += values[i].value_or(0);
}

ArableShares::ArableShares(db::Transaction& transaction) : tx_(transaction) {}

// Defined here because destroying plot_ needs the complete db::Query, which the header only
// declares.
ArableShares::~ArableShares() = default;

std::optional<double> ArableShares::hectares(qint64 landId)
{
    const auto known = known_.find(landId);
    if (known != known_.end()) return known->second;
    // The plot's hectares as the report procedures keep them.
    if (!plot_)
        plot_ = std::make_unique<db::Query>(tx_, QStringLiteral("select cast(l.AREA * k.KOEF as numeric(18,5)) from T_LAND l "
                                                                "left join PR_UNIT_KOEF(l.UNIT_TYPE_ID, 21) k on 1 = 1 "
                                                                "where l.ID = :pLand_ID"));
    plot_->setParam(QStringLiteral("pLand_ID"), landId);
    plot_->execute();
    std::optional<double> ha;
    // No row and a NULL product both leave ha empty.
    if (!plot_->eof() && !plot_->value(0).isNull()) {
        ha = numberOf(plot_->value(0));
    }
    plot_->close();
    // An empty result is cached too, so a plot without hectares is not queried again.
    known_.emplace(landId, ha);
    return ha;
}

double ArableShares::of(const QVariant& landId, double arable, double agricultural)
{
    if (landId.isNull() || arable == 0 || agricultural == 0) return 0;
    const std::optional<double> ha = hectares(landId.toLongLong());
    if (!ha || *ha <= 0) return 0;
    // Kept to five decimals, as the report's hectares are.
    return std::round(arable * agricultural / *ha * 1e5) / 1e5;
}

} // namespace land::reports
