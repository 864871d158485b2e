#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace land::db { class Query; }
namespace land::excel { class Worksheet; }

namespace land::reports {

// The five areas in hectares every report sheet sums, in the order of their columns:
// the agricultural land, the agricultural grounds, the arable land, cadastral registration,
// registration of the right.
using AreaValues = std::array<std::optional<double>, 5>;
using AreaSums = std::array<double, 5>;

// Reads AREA_CATEGORY ... AREA_REGISTRATION2 under the given prefix ("" or "L") by name;
// an empty value stays empty.
AreaValues readAreas(db::Query& q, const QString& prefix);
// A text column by name; an empty value reads as empty text.
QString readText(db::Query& q, const QString& column);

void addAreas(AreaSums& sums, const AreaValues& values);

// The cell range "B21:C21:...:K21" (joined by ':') or "B21;C21;...;G21" (by ';') of one row:
// the sheets name a row's cells one by one, as their layout gives them.
QString rowCells(int row, char first, char last, QChar separator);

} // namespace land::reports
