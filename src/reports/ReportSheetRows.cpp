/*
 * Reads area and text columns of a query's current row and adds the areas up, keeping NULL apart
 * from 0 until the summing.
 */
#include "ReportSheetRows.h"

#include "platform/db/Numeric.h"
#include "platform/db/Query.h"

namespace land::reports {

AreaValues readAreas(db::Query& q, const QString& prefix)
{
    static const char* const columns[] = {"AREA_CATEGORY", "AREA_GROUP", "AREA_TYPE", "AREA_REGISTRATION1", "AREA_REGISTRATION2"};
    AreaValues values;
    for (size_t i = 0; i < values.size(); ++i) {
        // The prefix goes straight before the name: "L" and "AREA_TYPE" read "LAREA_TYPE". A NULL
        // column leaves its element without a value.
        const QVariant v = q.field(prefix + QString::fromLatin1(columns[i]));
        if (v.isNull()) continue;
        values[i] = v.userType() == qMetaTypeId<db::Numeric>() ? v.value<db::Numeric>().toDouble() : v.toDouble();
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

} // namespace land::reports
