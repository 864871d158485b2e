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

} // namespace land::core
