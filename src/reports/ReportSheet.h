#pragma once

#include "platform/excel/Workbook.h"

#include <QString>
#include <QVariant>
#include <initializer_list>

namespace land::reports {

struct ReportInputs;

// The pieces of sheet layout the reports share.
namespace sheet {

// "B20:L20" and the like, from 1-based columns.
QString columnLetters(int column);
QString address(int row, int firstColumn, int lastColumn);

// The column-title row: borders (line style 1, weight 3), centred both ways, "Times New Roman"
// 12, light grey.
void styleTitles(excel::Range range);
// Whole columns centred and wrapping their text, one after the other.
void centreAndWrapColumns(excel::Worksheet& sheet, int firstColumn, int lastColumn);
// The borders of a data row.
void borderCells(excel::Range range);
// A merged heading across the range: centred, wrapped, bold.
void mergedHeading(excel::Range range);

// A text cell; NULL is an empty text.
void setText(excel::Worksheet& sheet, int row, int column, const QVariant& value);
void setText(excel::Worksheet& sheet, int row, int column, const QString& value);
// A number cell; NULL leaves the cell empty.
void setNumber(excel::Worksheet& sheet, int row, int column, const QVariant& value);

// A filter block: each label in column B and its value, when there is one, in column C, from
// firstRow down; the labels then bold.
struct FilterLine {
    const char* label;
    QString value;
};
void writeFilterLines(excel::Worksheet& sheet, int firstRow, std::initializer_list<FilterLine> lines);

// " + " for a ticked box, else nothing.
QString tick(bool ticked);
// "<comparison> <area> га" when an area is given, else nothing.
QString areaText(const ReportInputs& in);
// The text a filter line shows: the edit's text when its filter is in effect (a picked
// identifier behind it), else nothing, so the block says what the report really filtered on.
QString filterText(const QString& text, double id);

} // namespace sheet

// The rows a report writes below its column titles. When a sheet is full, the rows go on on a
// further sheet that starts with the same titles, widths and column styles.
class ReportRows {
public:
    ReportRows(excel::Workbook& workbook, int titleRow, int firstColumn, int lastColumn, int firstRow);
    excel::Worksheet& sheet() { return *sheet_; }
    int row() const { return row_; }
    // Moves to the next row, starting a further sheet when this one has no more.
    void next();

private:
    void continueOnNewSheet();

    excel::Workbook& workbook_;
    excel::Worksheet* first_;
    excel::Worksheet* sheet_;
    int titleRow_;
    int firstColumn_;
    int lastColumn_;
    int row_;
};

} // namespace land::reports
