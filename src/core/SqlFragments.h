#pragma once

#include <QString>

// Pieces of statement text that many lists share. Only names of the program's own columns and
// parameters go into them; values always travel as parameters.
namespace land::core {

// A row is valid on the date when neither bound excludes it (an empty bound excludes nothing).
inline QString ValidityWindow(const QString& alias = {}, const QString& dateParam = QStringLiteral(":pDate"))
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("((%1BEGIN_DATE is null or %1BEGIN_DATE <= %2) and (%1END_DATE is null or %1END_DATE >= %2))")
        .arg(a, dateParam);
}

// The rows of the user's district, of the region and without a district; a user of the region
// sees every row. Binds :pLocal_Prefix (the user's district) and :pRegion (the region's code).
inline QString DistrictVisibility(const QString& alias = {})
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("(%1LOCAL_PREFIX is null or %1LOCAL_PREFIX = :pLocal_Prefix or %1LOCAL_PREFIX = :pRegion "
                          "or cast(:pLocal_Prefix as integer) = cast(:pRegion as integer))").arg(a);
}

} // namespace land::core
