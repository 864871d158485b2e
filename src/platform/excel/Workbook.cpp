/*
 * Builds a workbook in memory and hands it to writeXls for saving. A Range holds a sheet and a
 * list of areas; its setters check their argument, then change the sheet's cells, its row and
 * column formats, sizes or merges. Cells are created on first touch and kept per row in column
 * order, and each refers by index to a format pooled by intern, so equal formats are stored once.
 * Texts and date-times sit in side lists that the cells index. Rows, columns and sheets are
 * numbered from 1, and a refusal is thrown as Error.
 */
#include "platform/excel/Workbook.h"

#include "platform/excel/XlsWriter.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace land::excel {

namespace {

// Being noreturn, it lets the code-to-enum functions below end with a refusal instead of a return
// value.
[[noreturn]] void fail(const QString& message) { throw Error(message.toStdString()); }

void checkCell(int row, int column) {
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        fail(QStringLiteral("Ячейка (%1, %2) вне листа").arg(row).arg(column));
}

// Bounds are inclusive, so rectangles that share a single row and column overlap: rows 1 to 3 and
// rows 3 to 5 of one column do.
bool intersects(const CellRect& a, const CellRect& b) {
    return a.top <= b.bottom && b.top <= a.bottom && a.left <= b.right && b.left <= a.right;
}

// One reference of an address: "B4", "B", "4", with optional '$' marks.
struct Ref {
    // Tells which of the two numbers below is set; the other stays 0 for a whole row or column.
    Range::Kind kind;
    int row = 0, column = 0;
};

// Reads letters, then digits, and refuses whatever is left over. The whole address is passed along
// for the error message alone.
Ref parseRef(QStringView token, QStringView whole) {
    const auto bad = [&] { fail(QStringLiteral("Неверный адрес диапазона: \"%1\"").arg(whole)); };
    QString t = token.trimmed().toString().remove(QLatin1Char('$')).toUpper();
    qsizetype i = 0;
    int column = 0;
    while (i < t.size() && t[i] >= QLatin1Char('A') && t[i] <= QLatin1Char('Z')) {
        // Letters count in base 26 with A as 1, so "AA" is 1 * 26 + 1 = 27. Checking the limit at
        // each letter keeps a long run of letters from overflowing; the digits below are checked
        // the same way.
        column = column * 26 + (t[i].unicode() - 'A' + 1);
        if (column > MaxColumns) bad();
        ++i;
    }
    const qsizetype letters = i;
    int row = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // number, hence the ASCII bound.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        row = row * 10 + (t[i].unicode() - '0');
        if (row > MaxRows) bad();
        ++i;
    }
    const qsizetype digits = i - letters;
    if (i != t.size() || (letters == 0 && digits == 0)) bad();
    // "B0" has a digit but names no row, since rows start at 1.
    if (digits > 0 && row == 0) bad();
    if (letters > 0 && digits > 0) return {Range::Kind::Cells, row, column};
    if (letters > 0) return {Range::Kind::Columns, 0, column};
    return {Range::Kind::Rows, row, 0};
}

} // namespace

HAlign hAlignFromCode(int code) {
    switch (code) {
    case -4131: return HAlign::Left;
    case -4108: return HAlign::Center;
    case -4152: return HAlign::Right;
    case -4130: return HAlign::Justify;
    case -4117: return HAlign::Distributed;
    default:
        // The small codes are taken as the enumerator's own numeric value, so renumbering HAlign
        // would change their meaning. VAlign below depends on its numbers in the same way for 1 to
        // 5.
        if (code >= 1 && code <= 8) return static_cast<HAlign>(code);
    }
    fail(QStringLiteral("Неизвестное горизонтальное выравнивание %1").arg(code));
}

VAlign vAlignFromCode(int code) {
    switch (code) {
    case -4160: return VAlign::Top;
    case -4108: return VAlign::Center;
    case -4107: return VAlign::Bottom;
    case -4130: return VAlign::Justify;
    case -4117: return VAlign::Distributed;
    default:
        if (code >= 1 && code <= 5) return static_cast<VAlign>(code);
    }
    fail(QStringLiteral("Неизвестное вертикальное выравнивание %1").arg(code));
}

// Unlike the alignments, each accepted code is listed, so the numbers behind LineStyle may change
// freely. A code outside the list is refused, not drawn as some default line.
LineStyle lineStyleFromCode(int code) {
    switch (code) {
    case -4142:
    case 0: return LineStyle::None;
    case 1: return LineStyle::Continuous;
    case -4115: return LineStyle::Dash;
    case -4118: return LineStyle::Dot;
    case -4119: return LineStyle::Double;
    case 4: return LineStyle::DashDot;
    case 5: return LineStyle::DashDotDot;
    default: break;
    }
    fail(QStringLiteral("Неизвестный тип линии %1").arg(code));
}

BorderWeight borderWeightFromCode(int code) {
    switch (code) {
    case 1: return BorderWeight::Hairline;
    case 2: return BorderWeight::Thin;
    case 3:
    case -4138: return BorderWeight::Medium;
    case 4: return BorderWeight::Thick;
    default: break;
    }
    fail(QStringLiteral("Неизвестная толщина линии %1").arg(code));
}

// The lowest byte becomes the first component: 0x0000FF gives {255, 0, 0}. Bits above the lowest
// 24 are dropped.
Color Color::fromBgr(qint64 value) {
    return {static_cast<quint8>(value & 0xFF), static_cast<quint8>((value >> 8) & 0xFF),
            static_cast<quint8>((value >> 16) & 0xFF)};
}

// An invalid or null variant becomes an empty value. Numbers all become double, so integers beyond
// 2^53 may be rounded; types not listed, such as bool, go in as their text.
Value Value::fromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::QString: return Value(value.toString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return Value(value.toDouble());
    case QMetaType::QDate: return Value(value.toDate());
    case QMetaType::QDateTime: return Value(value.toDateTime());
    default: return Value(value.toString());
    }
}

// Returns an empty string for a value of another type, without converting; number() likewise
// returns 0 for whatever is not a number.
QString Value::text() const {
    const auto* s = std::get_if<QString>(&data_);
    return s ? *s : QString();
}

double Value::number() const {
    const auto* d = std::get_if<double>(&data_);
    return d ? *d : 0.0;
}

// Spreadsheet day numbers include a 29 February 1900 that never existed, as number 60. Counted
// from 30.12.1899, 01.03.1900 is day 61 and stays so; earlier dates move down by one, so
// 28.02.1900 goes from 60 to 59 and 01.01.1900 from 2 to 1.
double dateSerial(const QDate& date) {
    qint64 days = QDate(1899, 12, 30).daysTo(date);
    if (days < 61) --days;
    // An invalid date ends here as well: daysTo gives 0 for it, which the step above makes -1.
    if (days < 1) fail(QStringLiteral("Дата %1 раньше 1900 года").arg(date.toString(Qt::ISODate)));
    return static_cast<double>(days);
}

// The time is the fraction of a day, so noon adds 0.5. Date and time are taken as the value shows
// them, with no change of time zone.
double dateSerial(const QDateTime& dateTime) {
    return dateSerial(dateTime.date()) + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}

// ---- Range ----

template <typename Change> Range& Range::format(Change change) {
    // Applies one change to everything the range covers. Cell areas create the cells they lack;
    // whole rows and columns record a format for cells still to come and update the existing ones,
    // so that formatting a column does not fill the sheet with cells.
    Worksheet& ws = *sheet_;
    // Cells that shared a format share the changed one: each is worked out once.
    std::unordered_map<quint32, quint32> changed;
    auto apply = [&](Worksheet::StoredCell& cell) {
        // The map goes from the old format index to the new one. With 1000 cells sharing two
        // formats, change and intern run twice.
        auto [it, inserted] = changed.try_emplace(cell.format, 0);
        if (inserted) {
            // Works on a copy, because the pooled format may still be used by cells outside this
            // range.
            Format f = *ws.formatList_[cell.format];
            change(f);
            it->second = ws.intern(f);
        }
        cell.format = it->second;
    };
    for (const Area& a : areas_) {
        const CellRect& r = a.rect;
        switch (a.kind) {
        case Kind::Cells:
            for (int row = r.top; row <= r.bottom; ++row)
                for (int col = r.left; col <= r.right; ++col) apply(ws.touch(row, col));
            break;
        case Kind::Columns:
            for (int col = r.left; col <= r.right; ++col) {
                // An entry made here starts from the default Format. touch reads it later, when a
                // cell of this column is first created.
                auto it = ws.columnFormats_.try_emplace(col).first;
                change(it->second);
            }
            for (auto& row : ws.rows_)
                for (auto& cell : row)
                    if (cell.column >= r.left && cell.column <= r.right) apply(cell);
            break;
        case Kind::Rows:
            for (int row = r.top; row <= r.bottom; ++row) {
                auto it = ws.rowFormats_.try_emplace(row).first;
                change(it->second);
            }
            // rows_ reaches only as far as the last row touched, so the loop stops there even when
            // the range goes on to the sheet's end.
            for (int row = r.top; row <= std::min(r.bottom, ws.lastCellRow()); ++row)
                for (auto& cell : ws.rows_[static_cast<size_t>(row - 1)]) apply(cell);
            break;
        }
    }
    return *this;
}

// Checks the value and all areas before touching a cell, so a refused call leaves the sheet as it
// was.
Range& Range::setValue(const Value& value) {
    if (const auto* s = std::get_if<QString>(&value.data()); s && s->size() > MaxTextLength)
        fail(QStringLiteral("Текст ячейки длиннее %1 знаков").arg(MaxTextLength));
    if (value.isNumber() && !std::isfinite(value.number())) fail(QStringLiteral("Число ячейки не конечно"));
    if (value.isDate()) {
        const auto& d = value.data();
        // Called for its exception only: a date without a serial number is refused now instead of
        // when the workbook is written.
        if (std::holds_alternative<QDate>(d)) dateSerial(std::get<QDate>(d));
        else dateSerial(std::get<QDateTime>(d));
    }
    for (const Area& a : areas_)
        if (a.kind != Kind::Cells) fail(QStringLiteral("Значение нельзя записать в целые строки или столбцы"));
    for (const Area& a : areas_)
        for (int row = a.rect.top; row <= a.rect.bottom; ++row)
            for (int col = a.rect.left; col <= a.rect.right; ++col) {
                // The reference stays good through the steps below, since neither store nor intern
                // adds cells; the next touch may move the row's cells.
                Worksheet::StoredCell& c = sheet_->touch(row, col);
                sheet_->store(c, value);
                // A date given to a cell without a number format shows as a date, as in a spreadsheet.
                if (value.isDate() && sheet_->formatList_[c.format]->numberFormat.isEmpty()) {
                    Format f = *sheet_->formatList_[c.format];
                    f.numberFormat = QString::fromLatin1(
                        std::holds_alternative<QDate>(value.data()) ? DefaultDateFormat : DefaultDateTimeFormat);
                    c.format = sheet_->intern(f);
                }
            }
    return *this;
}

// Reads the top-left cell of the first area, so a range over "B2:C4,E5" gives the value of B2.
Value Range::value() const {
    const CellRect& r = areas_.front().rect;
    return sheet_->value(r.top, r.left);
}

// Each area is merged on its own. Whole rows and columns are merged without creating their cells,
// which would otherwise mean one for every position on the sheet.
Range& Range::setMergeCells(bool merge) {
    for (const Area& a : areas_) {
        if (merge)
            sheet_->merge(a.rect, a.kind == Kind::Cells);
        else
            sheet_->unmerge(a.rect);
    }
    return *this;
}

Range& Range::setHorizontalAlignment(HAlign align) {
    return format([=](Format& f) { f.hAlign = align; });
}
Range& Range::setVerticalAlignment(VAlign align) {
    return format([=](Format& f) { f.vAlign = align; });
}
Range& Range::setWrapText(bool wrap) {
    return format([=](Format& f) { f.wrap = wrap; });
}
Range& Range::setFontName(const QString& name) {
    if (name.isEmpty() || name.size() > 31) fail(QStringLiteral("Неверное имя шрифта \"%1\"").arg(name));
    return format([&](Format& f) { f.fontName = name; });
}
Range& Range::setFontSize(double points) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The width and height checks below use the same form.
    if (!(points >= 1 && points <= 409)) fail(QStringLiteral("Неверный размер шрифта %1").arg(points));
    return format([=](Format& f) { f.fontSize = points; });
}
Range& Range::setFontBold(bool bold) {
    return format([=](Format& f) { f.bold = bold; });
}
Range& Range::setFontItalic(bool italic) {
    return format([=](Format& f) { f.italic = italic; });
}
// Sets the four sides of each cell, so the lines inside the range are drawn as well as its
// outline. The weight already set is kept.
Range& Range::setBorderLineStyle(LineStyle style) {
    return format([=](Format& f) {
        for (Border* b : {&f.left, &f.right, &f.top, &f.bottom}) b->style = style;
    });
}
Range& Range::setBorderWeight(BorderWeight weight) {
    return format([=](Format& f) {
        for (Border* b : {&f.left, &f.right, &f.top, &f.bottom}) {
            b->weight = weight;
            // A weight alone would show nothing on a side without a line, so it brings a
            // continuous one; a style chosen earlier stays.
            if (b->style == LineStyle::None) b->style = LineStyle::Continuous;
        }
    });
}
Range& Range::setInteriorColor(Color color) {
    return format([=](Format& f) { f.fill = color; });
}
Range& Range::clearInteriorColor() {
    return format([](Format& f) { f.fill.reset(); });
}
// An empty format makes the cell count as unformatted again, so the next date written to it by
// setValue gets the default date format.
Range& Range::setNumberFormat(const QString& numberFormat) {
    if (numberFormat.size() > 255) fail(QStringLiteral("Формат числа длиннее 255 знаков"));
    return format([&](Format& f) { f.numberFormat = numberFormat; });
}

// Widths belong to whole columns: a range over B2:C4 sets columns B and C for all rows. Zero is
// accepted.
Range& Range::setColumnWidth(double characters) {
    if (!(characters >= 0 && characters <= 255)) fail(QStringLiteral("Неверная ширина столбца %1").arg(characters));
    for (const Area& a : areas_)
        for (int col = a.rect.left; col <= a.rect.right; ++col) sheet_->columnWidths_[col] = characters;
    return *this;
}

// As with widths, the height goes to the whole row, whichever columns the range covers.
Range& Range::setRowHeight(double points) {
    if (!(points >= 0 && points <= 409)) fail(QStringLiteral("Неверная высота строки %1").arg(points));
    for (const Area& a : areas_)
        for (int row = a.rect.top; row <= a.rect.bottom; ++row) sheet_->rowHeights_[row] = points;
    return *this;
}

// ---- Worksheet ----

namespace {
void checkSheetName(const QString& name) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    if (name.isEmpty() || name.size() > 31 || std::any_of(name.begin(), name.end(), [](QChar c) {
            return forbidden.contains(c);
        }))
        fail(QStringLiteral("Неверное имя листа \"%1\"").arg(name));
}
} // namespace

Worksheet::Worksheet(QString name) : name_(std::move(name)) { checkSheetName(name_); }

void Worksheet::setName(const QString& name) {
    // Checked before the assignment, so a refused name leaves the old one in place.
    checkSheetName(name);
    name_ = name;
}

Range Worksheet::cells(int row, int column) { return cells(row, column, row, column); }

// The corners may come in any order: (4, 3, 2, 2) gives rows 2 to 4 and columns 2 to 3.
Range Worksheet::cells(int top, int left, int bottom, int right) {
    checkCell(top, left);
    checkCell(bottom, right);
    CellRect r{std::min(top, bottom), std::min(left, right), std::max(top, bottom), std::max(left, right)};
    return Range(*this, {Range::Area{Range::Kind::Cells, r}});
}

// Areas are separated by ';' or ','. "B2:C4,E5" gives two areas, and "C4:B2" means the same as
// "B2:C4". Empty pieces are kept in the split so that parseRef refuses "A1,,B2" instead of
// skipping the gap.
Range Worksheet::range(QStringView address) {
    std::vector<Range::Area> areas;
    for (QStringView part : address.tokenize(u';', Qt::KeepEmptyParts)) {
        for (QStringView sub : part.tokenize(u',', Qt::KeepEmptyParts)) {
            std::optional<Range::Kind> kind;
            // Starts inside out, beyond the sheet on one side and 0 on the other, so the first
            // reference sets all the bounds it names.
            CellRect r{MaxRows + 1, MaxColumns + 1, 0, 0};
            for (QStringView token : sub.tokenize(u':', Qt::KeepEmptyParts)) {
                const Ref ref = parseRef(token, address);
                // Both ends must be of one kind: "A1:B" mixes a cell with a column and is refused.
                if (kind && *kind != ref.kind)
                    fail(QStringLiteral("Неверный адрес диапазона: \"%1\"").arg(address));
                kind = ref.kind;
                if (ref.kind != Range::Kind::Columns) {
                    r.top = std::min(r.top, ref.row);
                    r.bottom = std::max(r.bottom, ref.row);
                }
                if (ref.kind != Range::Kind::Rows) {
                    r.left = std::min(r.left, ref.column);
                    r.right = std::max(r.right, ref.column);
                }
            }
            // A lone column or row reference ("B" or "5") is no address; "B:B" and "5:5" are.
            if (*kind != Range::Kind::Cells && !sub.contains(u':'))
                fail(QStringLiteral("Неверный адрес диапазона: \"%1\"").arg(address));
            // parseRef gave no rows for a column reference, so the area is stretched over the
            // sheet's full height; rows get the full width in the same way.
            if (*kind == Range::Kind::Columns) r.top = 1, r.bottom = MaxRows;
            if (*kind == Range::Kind::Rows) r.left = 1, r.right = MaxColumns;
            areas.push_back({*kind, r});
        }
    }
    return Range(*this, std::move(areas));
}

Range Worksheet::columns(int first, int last) {
    checkCell(1, first);
    checkCell(1, last);
    return Range(*this, {Range::Area{Range::Kind::Columns, {1, std::min(first, last), MaxRows, std::max(first, last)}}});
}

Range Worksheet::rows(int first, int last) {
    checkCell(first, 1);
    checkCell(last, 1);
    return Range(*this, {Range::Area{Range::Kind::Rows, {std::min(first, last), 1, std::max(first, last), MaxColumns}}});
}

// Returns null both for a row past the last one stored and for a stored row without cells, so a
// caller has one case to test.
const std::vector<Worksheet::StoredCell>* Worksheet::rowCells(int row) const {
    if (row < 1 || row > lastCellRow()) return nullptr;
    const auto& cells = rows_[static_cast<size_t>(row - 1)];
    return cells.empty() ? nullptr : &cells;
}

// The binary search relies on each row being sorted by column, which touch keeps up.
const Worksheet::StoredCell* Worksheet::find(int row, int column) const {
    const auto* cells = rowCells(row);
    if (!cells) return nullptr;
    auto it = std::lower_bound(cells->begin(), cells->end(), column,
                               [](const StoredCell& c, int col) { return c.column < col; });
    return it != cells->end() && it->column == column ? &*it : nullptr;
}

Value Worksheet::valueOf(const StoredCell& c) const {
    switch (c.kind) {
    case Kind::Empty: return Value();
    // An empty text stays distinct from an empty cell: it reads back as a text value.
    case Kind::EmptyText: return Value(QString());
    case Kind::Text: return Value(texts_[c.index]);
    case Kind::Number: return Value(c.number);
    case Kind::Date: return Value(QDate::fromJulianDay(c.day));
    case Kind::DateTime: return Value(dateTimes_[c.index]);
    }
    return Value();
}

void Worksheet::store(StoredCell& c, const Value& value) {
    // A cell written again reuses its text's or its time's place in the list.
    const auto slot = [&](auto& list, Kind kind, auto item) {
        // Decides by the cell's old kind, so c.kind may be set only after slot has run; set
        // earlier, a number turned into text would use an index that was never its own.
        if (c.kind == kind) {
            list[c.index] = std::move(item);
        } else {
            c.index = list.size();
            list.push_back(std::move(item));
        }
    };
    const auto& d = value.data();
    if (const auto* s = std::get_if<QString>(&d)) {
        if (s->isEmpty()) {
            c.kind = Kind::EmptyText;
            return;
        }
        slot(texts_, Kind::Text, *s);
        c.kind = Kind::Text;
    } else if (const auto* n = std::get_if<double>(&d)) {
        c.kind = Kind::Number;
        c.number = *n;
    } else if (const auto* day = std::get_if<QDate>(&d)) {
        c.kind = Kind::Date;
        c.day = day->toJulianDay();
    } else if (const auto* dt = std::get_if<QDateTime>(&d)) {
        slot(dateTimes_, Kind::DateTime, *dt);
        c.kind = Kind::DateTime;
    } else {
        c.kind = Kind::Empty;
    }
}

std::optional<Worksheet::Cell> Worksheet::cell(int row, int column) const {
    const StoredCell* c = find(row, column);
    if (!c) return std::nullopt;
    return Cell{valueOf(*c), formatList_[c->format]};
}

Value Worksheet::value(int row, int column) const {
    const StoredCell* c = find(row, column);
    return c ? valueOf(*c) : Value();
}

// An existing cell's own format comes first, then its row's, then its column's, then the default.
// Where a formatted row and column cross without a cell, the row therefore wins.
Format Worksheet::format(int row, int column) const {
    if (const StoredCell* c = find(row, column)) return *formatList_[c->format];
    if (auto it = rowFormats_.find(row); it != rowFormats_.end()) return it->second;
    if (auto it = columnFormats_.find(column); it != columnFormats_.end()) return it->second;
    return {};
}

std::optional<double> Worksheet::columnWidth(int column) const {
    auto it = columnWidths_.find(column);
    return it == columnWidths_.end() ? std::nullopt : std::optional<double>(it->second);
}

std::optional<double> Worksheet::rowHeight(int row) const {
    auto it = rowHeights_.find(row);
    return it == rowHeights_.end() ? std::nullopt : std::optional<double>(it->second);
}

// Returns the cell, creating it in column order when missing. The reference is good only until the
// next call that adds a cell, as an insertion can move the row's cells and a new row can move the
// rows.
Worksheet::StoredCell& Worksheet::touch(int row, int column) {
    checkCell(row, column);
    if (row > lastCellRow()) rows_.resize(static_cast<size_t>(row));
    auto& cells = rows_[static_cast<size_t>(row - 1)];
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const StoredCell& c, int col) { return c.column < col; });
    if (it != cells.end() && it->column == column) return *it;
    // Kept as an offset because reserve may move the storage and leave the iterator dangling.
    const auto at = it - cells.begin();
    // A report's rows are alike: a new row makes room for as many cells as the row above has.
    if (cells.empty() && row > 1) cells.reserve(rows_[static_cast<size_t>(row - 2)].size());
    StoredCell c;
    c.column = static_cast<quint16>(column);
    c.format = intern(format(row, column)); // the row's or the column's
    ++cellCount_;
    return *cells.insert(cells.begin() + at, c);
}

// Returns the index of an equal pooled format, adding it when there is none. Indices stay valid
// because the list is only appended to; formatList_ keeps pointers into formats_, so that
// container must not move its elements.
quint32 Worksheet::intern(const Format& f) {
    size_t h = qHash(f.fontName) ^ (qHash(f.numberFormat) << 1);
    const auto mix = [&h](size_t v) { h = h * 31 + v; };
    // Sizes that differ by less than a hundredth may share a hash, which costs only a comparison:
    // the equality test below decides.
    mix(static_cast<size_t>(f.fontSize * 100));
    mix(static_cast<size_t>(f.bold) | (static_cast<size_t>(f.italic) << 1) | (static_cast<size_t>(f.wrap) << 2));
    mix(static_cast<size_t>(f.hAlign) * 16 + static_cast<size_t>(f.vAlign));
    for (const Border* b : {&f.left, &f.right, &f.top, &f.bottom})
        mix(static_cast<size_t>(b->style) * 8 + static_cast<size_t>(b->weight));
    // The added 1 keeps a black fill, whose number is 0, from hashing like no fill.
    mix(f.fill ? static_cast<size_t>(f.fill->toBgr()) + 1 : 0);
    for (auto [it, end] = formatIndex_.equal_range(h); it != end; ++it)
        if (*formatList_[it->second] == f) return it->second;
    const auto index = static_cast<quint32>(formatList_.size());
    formatList_.push_back(&formats_.emplace_back(f));
    formatIndex_.emplace(h, index);
    return index;
}

void Worksheet::merge(const CellRect& rect, bool fillCells) {
    // A single cell is left alone before any merge is dropped, so a merge that contains it
    // survives.
    if (rect.top == rect.bottom && rect.left == rect.right) return;
    // A new merge replaces those it overlaps, as a spreadsheet does.
    std::erase_if(merges_, [&](const CellRect& m) { return intersects(m, rect); });
    merges_.push_back(rect);
    if (!fillCells) return;
    // As in a spreadsheet, the merged cell is the top-left one: the others take its format
    // (so a border or fill covers the whole area) and lose their values.
    const quint32 shown = touch(rect.top, rect.left).format;
    for (int row = rect.top; row <= rect.bottom; ++row)
        for (int col = rect.left; col <= rect.right; ++col)
            if (row != rect.top || col != rect.left) {
                StoredCell& c = touch(row, col);
                store(c, Value());
                c.format = shown;
            }
}

// Removes a merge entirely even when rect covers only part of it. Values cleared by the merge do
// not come back.
void Worksheet::unmerge(const CellRect& rect) {
    std::erase_if(merges_, [&](const CellRect& m) { return intersects(m, rect); });
}

// ---- Workbook ----

bool DesktopFileOpener::open(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

Workbook::Workbook() { addSheet(); }

// Names are compared without regard to case. The sheets are held by pointer, so the returned
// reference survives later additions.
Worksheet& Workbook::addSheet(const QString& name) {
    QString n = name;
    const auto taken = [&](const QString& candidate) {
        return std::any_of(sheets_.begin(), sheets_.end(), [&](const auto& s) {
            return s->name().compare(candidate, Qt::CaseInsensitive) == 0;
        });
    };
    if (n.isEmpty()) {
        // Starts at the new sheet's position and moves up past taken names: with "Лист1" and
        // "Лист3" present it tries 3, then settles on 4.
        int i = sheetCount() + 1;
        while (taken(QStringLiteral("Лист%1").arg(i))) ++i;
        n = QStringLiteral("Лист%1").arg(i);
    } else if (taken(n)) {
        fail(QStringLiteral("Лист \"%1\" уже есть").arg(n));
    }
    sheets_.push_back(std::make_unique<Worksheet>(n));
    return *sheets_.back();
}

Worksheet& Workbook::sheet(int index) {
    // Reuses the const overload's range check; casting const away is allowed here because this
    // object is not const.
    return const_cast<Worksheet&>(std::as_const(*this).sheet(index));
}

const Worksheet& Workbook::sheet(int index) const {
    if (index < 1 || index > sheetCount()) fail(QStringLiteral("Нет листа номер %1").arg(index));
    return *sheets_[static_cast<std::size_t>(index - 1)];
}

QByteArray Workbook::toXls() const {
    std::vector<const Worksheet*> list;
    for (const auto& s : sheets_) list.push_back(s.get());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeXls(list, buffer);
    return buffer.data();
}

// QSaveFile writes to a temporary file and replaces the target at commit, so a failure before that
// leaves an existing file at the path unchanged.
void Workbook::saveAs(const QString& path) {
    std::vector<const Worksheet*> list;
    for (const auto& s : sheets_) list.push_back(s.get());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Не удалось сохранить книгу \"%1\": %2").arg(path, file.errorString()));
    try {
        writeXls(list, file);
    } catch (const Error&) {
        // A file that could not be written says so; a workbook the format cannot hold says why.
        const bool written = file.error() == QFileDevice::NoError;
        // Read before cancelWriting, which sets an error of its own and would hide the cause.
        const QString reason = file.errorString();
        file.cancelWriting();
        if (!written) fail(QStringLiteral("Не удалось сохранить книгу \"%1\": %2").arg(path, reason));
        throw;
    }
    if (!file.commit()) fail(QStringLiteral("Не удалось сохранить книгу \"%1\": %2").arg(path, file.errorString()));
    // Set only after a successful commit, so show() opens the last copy that was really saved;
    // changes made since then are not in it.
    savedPath_ = path;
}

bool Workbook::show(FileOpener& opener) const {
    if (savedPath_.isEmpty()) fail(QStringLiteral("Книга ещё не сохранена"));
    return opener.open(savedPath_);
}

} // namespace land::excel
