#pragma once

#include <QString>
#include <array>
#include <optional>

namespace land::db { class Query; }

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

} // namespace land::reports
