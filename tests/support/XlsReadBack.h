#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace land::test {

// Reads a saved .xls with xlrd, an implementation of the format independent of ours, and
// returns what it understood: per sheet its cells with types, values and formatting, merges,
// column infos and row infos. rows: the 1-based rows whose cells to report, all when empty
// (big sheets take long otherwise).
QJsonObject readBack(const QString& path, const QList<int>& rows = {});

// The cell "row,column" of a sheet of readBack's answer.
QJsonObject cellOf(const QJsonObject& sheet, int row, int column);

// xlrd's cell types.
constexpr int XlText = 1, XlNumber = 2, XlDate = 3, XlBlank = 6;

} // namespace land::test
