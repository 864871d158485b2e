/*
 * Holds the cell formatting and filter-block helpers the reports share, and the row cursor that
 * carries long reports over several sheets. The helpers keep no state. ReportRows does: it
 * remembers the first sheet as the pattern for titles, widths and column styles, and moves sheet()
 * and row() together in next(). A caller writes the current row first, then calls next(), and asks
 * for sheet() again because it may have changed.
 */
#include "ReportSheet.h"

#include "ReportParams.h"

namespace land::reports {
namespace sheet {

QString columnLetters(int column)
{
    QString out;
    // Letters have no zero digit, hence the c - 1 in both places: 26 gives "Z", while 28 gives
    // "B", then c = 1 gives "A", so "AB". A column of 0 or less gives an empty text.
    for (int c = column; c > 0; c = (c - 1) / 26) out.prepend(QChar(u'A' + (c - 1) % 26));
    return out;
}

QString address(int row, int firstColumn, int lastColumn)
{
    return columnLetters(firstColumn) + QString::number(row) + QLatin1Char(':') + columnLetters(lastColumn)
           + QString::number(row);
}

void styleTitles(excel::Range range)
{
    range.setBorderLineStyle(excel::lineStyleFromCode(1))
        .setBorderWeight(excel::borderWeightFromCode(3))
        .setHorizontalAlignment(excel::hAlignFromCode(3))
        .setVerticalAlignment(excel::vAlignFromCode(2))
        .setFontName(QStringLiteral("Times New Roman"))
        .setFontSize(12)
        .setInteriorColor(excel::Color::fromBgr(12632256));
}

void centreAndWrapColumns(excel::Worksheet& sheet, int firstColumn, int lastColumn)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        sheet.columns(c).setHorizontalAlignment(excel::hAlignFromCode(3)).setWrapText(true);
}

void borderCells(excel::Range range)
{
    range.setBorderLineStyle(excel::lineStyleFromCode(1)).setBorderWeight(excel::borderWeightFromCode(3));
}

void mergedHeading(excel::Range range)
{
    range.setMergeCells(true).setHorizontalAlignment(excel::hAlignFromCode(3)).setWrapText(true).setFontBold(true);
}

void setText(excel::Worksheet& sheet, int row, int column, const QString& value)
{
    sheet.cells(row, column).setValue(excel::Value(value));
}

void setText(excel::Worksheet& sheet, int row, int column, const QVariant& value)
{
    // Both branches are QString, so this calls the QString overload and not itself.
    setText(sheet, row, column, value.isNull() ? QString() : value.toString());
}

void setNumber(excel::Worksheet& sheet, int row, int column, const QVariant& value)
{
    if (value.isNull()) return;
    sheet.cells(row, column).setValue(excel::Value(value.toDouble()));
}

void writeFilterLines(excel::Worksheet& sheet, int firstRow, std::initializer_list<FilterLine> lines)
{
    int row = firstRow;
    for (const FilterLine& line : lines) {
        setText(sheet, row, 2, QString::fromUtf8(line.label));
        if (!line.value.isEmpty()) setText(sheet, row, 3, line.value);
        ++row;
    }
    // row stands one past the last line: three lines from row 5 leave it at 8 and rows 5 to 7 turn
    // bold. An empty list is skipped, as its range would end above its start.
    if (row > firstRow) sheet.cells(firstRow, 2, row - 1, 2).setFontBold(true);
}

QString tick(bool ticked) { return ticked ? QStringLiteral(" + ") : QString(); }

QString areaText(const ReportInputs& in)
{
    if (!holdsText(in.area)) return {};
    return in.areaCond + QLatin1Char(' ') + in.area + QStringLiteral(" га");
}

QString filterText(const QString& text, double id) { return id > 0 ? text : QString(); }

} // namespace sheet

ReportRows::ReportRows(excel::Workbook& workbook, int titleRow, int firstColumn, int lastColumn, int firstRow)
    : workbook_(workbook), first_(&workbook.sheet(1)), sheet_(first_), titleRow_(titleRow), firstColumn_(firstColumn),
      lastColumn_(lastColumn), row_(firstRow)
{
}

void ReportRows::next()
{
    ++row_;
    // Row MaxRows itself is still used; the change of sheet comes one past it.
    if (row_ > excel::MaxRows) continueOnNewSheet();
}

void ReportRows::continueOnNewSheet()
{
    excel::Worksheet& next = workbook_.addSheet();
    // Widths and styles are read from the first sheet at the moment of overflow, so layout done
    // after the constructor is carried over too.
    for (const auto& [column, width] : first_->columnWidths()) next.columns(column).setColumnWidth(width);
    // The whole-column styles first, so the copied titles keep their own formats over them.
    for (const auto& [column, format] : first_->columnFormats()) {
        excel::Range r = next.columns(column);
        r.setHorizontalAlignment(format.hAlign).setVerticalAlignment(format.vAlign).setWrapText(format.wrap);
    }
    for (int c = firstColumn_; c <= lastColumn_; ++c) {
        // The source is first_ even for a third sheet, because titleRow_ is a row of the first
        // sheet; on further sheets the titles stand in row 1 and data starts in row 2.
        next.cells(1, c).setValue(first_->value(titleRow_, c));
        sheet::styleTitles(next.cells(1, c));
    }
    if (const auto h = first_->rowHeight(titleRow_)) next.rows(1).setRowHeight(*h);
    sheet_ = &next;
    row_ = 2;
}

} // namespace land::reports
