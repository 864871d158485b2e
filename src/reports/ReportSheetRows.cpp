#include "ReportSheetRows.h"

#include "platform/db/Numeric.h"
#include "platform/db/Query.h"

#include <QStringList>

namespace land::reports {
namespace {

const char* const kAreaColumns[] = {"AREA_CATEGORY", "AREA_GROUP", "AREA_TYPE", "AREA_REGISTRATION1", "AREA_REGISTRATION2"};

std::optional<double> toNumber(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return std::nullopt;
    if (v.userType() == qMetaTypeId<db::Numeric>()) return v.value<db::Numeric>().toDouble();
    return v.toDouble();
}

} // namespace

AreaValues readAreas(db::Query& q, const QString& prefix)
{
    AreaValues values;
    for (size_t i = 0; i < values.size(); ++i) values[i] = toNumber(q.field(prefix + QString::fromLatin1(kAreaColumns[i])));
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

QString rowCells(int row, char first, char last, QChar separator)
{
    QStringList cells;
    for (char c = first; c <= last; ++c) cells << QStringLiteral("%1%2").arg(QLatin1Char(c)).arg(row);
    return cells.join(separator);
}

} // namespace land::reports
