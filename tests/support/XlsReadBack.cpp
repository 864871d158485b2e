/*
 * Reads an .xls file back for checking by running an embedded Python script on it and parsing the
 * JSON the script prints. readBack() returns the workbook with its list of sheets, and cellOf()
 * picks one cell out of such a sheet. Rows and columns count from 1 on the C++ side; the script
 * converts from xlrd's zero-based indexes.
 */
#include "XlsReadBack.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace land::test {

namespace {

// The reader, run by Debian's own python3 (its xlrd reads .xls with the formatting).
const char* const Dumper = R"PY(
import sys, json, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = {"datemode": b.datemode, "codepage": b.codepage, "sheets": []}
only = [int(x) - 1 for x in sys.argv[2].split(",")] if len(sys.argv) > 2 else None
for sh in b.sheets():
    cells = {}
    for r in (only if only is not None else range(sh.nrows)):
        if r >= sh.nrows:
            continue
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            xf = b.xf_list[cell.xf_index]
            font = b.font_list[xf.font_index]
            d = {"t": cell.ctype, "v": cell.value,
                 "fmt": b.format_map[xf.format_key].format_str,
                 "bold": bool(font.bold), "italic": bool(font.italic), "font": font.name,
                 "size": font.height / 20.0,
                 "h": xf.alignment.hor_align, "vert": xf.alignment.vert_align,
                 "wrap": bool(xf.alignment.text_wrapped),
                 "border": [xf.border.left_line_style, xf.border.right_line_style,
                            xf.border.top_line_style, xf.border.bottom_line_style],
                 "fill": None}
            if xf.background.fill_pattern == 1:
                d["fill"] = list(b.colour_map[xf.background.pattern_colour_index])
            if cell.ctype == xlrd.XL_CELL_DATE:
                d["date"] = xlrd.xldate.xldate_as_datetime(cell.value, b.datemode).isoformat()
            cells["%d,%d" % (r + 1, c + 1)] = d
    cols = {}
    for c, ci in sh.colinfo_map.items():
        xf = b.xf_list[ci.xf_index]
        cols[str(c + 1)] = {"width": ci.width, "hidden": bool(ci.hidden), "h": xf.alignment.hor_align,
                            "wrap": bool(xf.alignment.text_wrapped)}
    rows = {}
    for r, ri in sh.rowinfo_map.items():
        rows[str(r + 1)] = {"height": ri.height, "custom": bool(ri.height_mismatch),
                            "bold": bool(b.font_list[b.xf_list[ri.xf_index].font_index].bold) if ri.has_default_xf_index else None}
    out["sheets"].append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols, "cells": cells,
                          "merges": [[m[0] + 1, m[1], m[2] + 1, m[3]] for m in sh.merged_cells],
                          "cols": cols, "rows": rows})
print(json.dumps(out))
)PY";

} // namespace

// The row numbers narrow just the cells, in every sheet; column, row and merge data stay complete,
// and numbers past a sheet's end are skipped. Merges come as first row, last row, first column,
// last column: xlrd's half-open 0, 2, 0, 3 becomes 1, 2, 1, 3.
QJsonObject readBack(const QString& path, const QList<int>& rows) {
    QStringList args{QStringLiteral("-c"), QString::fromUtf8(Dumper), path};
    if (!rows.isEmpty()) {
        QStringList list;
        for (int r : rows) list << QString::number(r);
        // Rows 2 and 5 become the single argument 2,5; without this argument the script reads all
        // rows.
        args << list.join(QLatin1Char(','));
    }
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    // The limit is two minutes. These checks are non-fatal, so after a timeout or a failed start
    // the function goes on, and output that does not parse ends as an empty object.
    EXPECT_TRUE(p.waitForFinished(120000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parse);
    EXPECT_EQ(parse.error, QJsonParseError::NoError) << err.toStdString();
    return doc.object();
}

// Row 3, column 2 is looked up under the key "3,2". The script leaves out empty cells, so they
// give an empty object, as does a position outside the sheet.
QJsonObject cellOf(const QJsonObject& sheet, int row, int column) {
    return sheet[QStringLiteral("cells")].toObject()[QStringLiteral("%1,%2").arg(row).arg(column)].toObject();
}


} // namespace land::test
