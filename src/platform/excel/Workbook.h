#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <deque>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace land::excel {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The format's limits: rows and columns are 1-based in this model, as in automation.
inline constexpr int MaxRows = 65536;
inline constexpr int MaxColumns = 256;
inline constexpr int MaxTextLength = 32767;

// The codes are those automation uses, so a number a report passes converts directly.
enum class HAlign { General = 1, Left = 2, Center = 3, Right = 4, Fill = 5, Justify = 6, CenterAcross = 7, Distributed = 8 };
enum class VAlign { Top = 1, Center = 2, Bottom = 3, Justify = 4, Distributed = 5 };
enum class LineStyle { None = 0, Continuous = 1, Dash = 2, Dot = 3, Double = 4, DashDot = 5, DashDotDot = 6 };
enum class BorderWeight { Hairline = 1, Thin = 2, Medium = 3, Thick = 4 };

// Maps automation's numeric codes (including the negative "xl" constants) to the enums;
// throws Error for a code that names nothing.
HAlign hAlignFromCode(int code);
VAlign vAlignFromCode(int code);
LineStyle lineStyleFromCode(int code);
BorderWeight borderWeightFromCode(int code);

struct Color {
    quint8 red = 0, green = 0, blue = 0;
    // Automation passes colours as one number with red in the lowest byte (12632256 is grey 192).
    static Color fromBgr(qint64 value);
    qint64 toBgr() const { return red | (green << 8) | (blue << 16); }
    friend bool operator==(const Color&, const Color&) = default;
    friend auto operator<=>(const Color&, const Color&) = default;
};

struct Border {
    LineStyle style = LineStyle::None;
    BorderWeight weight = BorderWeight::Thin;
    friend bool operator==(const Border&, const Border&) = default;
    friend auto operator<=>(const Border&, const Border&) = default;
};

// Everything a cell shows besides its value. Equal formats share one XF record in the file.
struct Format {
    QString fontName = QStringLiteral("Arial");
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    Border left, right, top, bottom;
    std::optional<Color> fill;
    QString numberFormat; // empty: "General"
    friend bool operator==(const Format&, const Format&) = default;
};

inline constexpr auto DefaultDateFormat = "DD.MM.YYYY";
inline constexpr auto DefaultDateTimeFormat = "DD.MM.YYYY hh:mm:ss";

// A cell's value: nothing, text, a number, a date or a date and time.
class Value {
public:
    using Data = std::variant<std::monostate, QString, double, QDate, QDateTime>;
    Value() = default;
    Value(QString text) : data_(std::move(text)) {}
    Value(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    Value(double number) : data_(number) {}
    Value(int number) : data_(static_cast<double>(number)) {}
    Value(qint64 number) : data_(static_cast<double>(number)) {}
    Value(QDate date) : data_(date) {}
    Value(QDateTime dateTime) : data_(std::move(dateTime)) {}
    // A null or invalid variant is empty; numbers become doubles, dates stay dates, the rest text.
    static Value fromVariant(const QVariant& value);

    bool isEmpty() const { return std::holds_alternative<std::monostate>(data_); }
    bool isText() const { return std::holds_alternative<QString>(data_); }
    bool isNumber() const { return std::holds_alternative<double>(data_); }
    bool isDate() const { return std::holds_alternative<QDate>(data_) || std::holds_alternative<QDateTime>(data_); }
    QString text() const;   // empty unless text
    double number() const;  // 0 unless a number
    const Data& data() const { return data_; }
    friend bool operator==(const Value&, const Value&) = default;

private:
    Data data_;
};

// Days since 1899-12-30 with the time as the fraction, as spreadsheets count (serials below 61
// are one day off because the format counts a 29 February 1900 that never was).
// Computed from the calendar date and the clock time alone: no time zone is consulted.
double dateSerial(const QDateTime& dateTime);
double dateSerial(const QDate& date);

struct CellRect {
    int top = 1, left = 1, bottom = 1, right = 1; // inclusive, 1-based
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

class Worksheet;

// A set of cells of one sheet: one or more rectangular areas, whole columns or whole rows.
// Cheap to copy; it refers to its sheet, which must outlive it. Setters apply to every cell
// of every area and return the range so that calls chain.
class Range {
public:
    enum class Kind { Cells, Columns, Rows };
    struct Area {
        Kind kind = Kind::Cells;
        CellRect rect;
    };

    Range& setValue(const Value& value);
    Value value() const; // of the first area's top-left cell

    Range& setMergeCells(bool merge);
    Range& setHorizontalAlignment(HAlign align);
    Range& setVerticalAlignment(VAlign align);
    Range& setWrapText(bool wrap);
    Range& setFontName(const QString& name);
    Range& setFontSize(double points);
    Range& setFontBold(bool bold);
    Range& setFontItalic(bool italic);
    // Like automation's Borders collection: every edge of every cell. Setting a weight on cells
    // without a line gives them a continuous one, as a spreadsheet does.
    Range& setBorderLineStyle(LineStyle style);
    Range& setBorderWeight(BorderWeight weight);
    Range& setInteriorColor(Color color);
    Range& clearInteriorColor();
    Range& setNumberFormat(const QString& format);
    // Width in characters of the columns the range spans; height in points of its rows.
    Range& setColumnWidth(double characters);
    Range& setRowHeight(double points);

    const std::vector<Area>& areas() const { return areas_; }
    Worksheet& sheet() const { return *sheet_; }

private:
    friend class Worksheet;
    Range(Worksheet& sheet, std::vector<Area> areas) : sheet_(&sheet), areas_(std::move(areas)) {}
    template <typename Change> Range& format(Change change);

    Worksheet* sheet_;
    std::vector<Area> areas_;
};

class Worksheet {
public:
    explicit Worksheet(QString name);
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    const QString& name() const { return name_; }
    void setName(const QString& name);

    // Automation-like addressing; all throw Error for a reference outside the sheet.
    Range cells(int row, int column);
    Range cells(int top, int left, int bottom, int right);
    // "B4", "B4:G4", the chain "B4:C4:D4" (its bounding box), "B:B", "K:L", "5:5", and several
    // areas joined by ';' or ',' ("B4;B5;B7", "A2:A3;B2:B3").
    Range range(QStringView address);
    Range columns(int first, int last);
    Range columns(int column) { return columns(column, column); }
    Range rows(int first, int last);
    Range rows(int row) { return rows(row, row); }

    // Read access for the writer and for tests. A cell refers to its format in the sheet's
    // pool of distinct formats: a report has a few dozen of them over many thousand cells.
    struct Cell {
        Value value;
        const Format* format = nullptr;
    };
    std::optional<Cell> cell(int row, int column) const;
    Value value(int row, int column) const;
    // The format a cell has, or would get when written: its own, else its row's, its column's.
    Format format(int row, int column) const;

    // A stored cell, 16 bytes: a report has a million of them. Texts and dates with a time stand
    // in the sheet's own lists; the cell holds their index.
    enum class Kind : quint8 { Empty, EmptyText, Text, Number, Date, DateTime };
    struct StoredCell {
        quint16 column = 0;
        Kind kind = Kind::Empty;
        quint32 format = 0; // index into the pool
        union {
            double number = 0;
            qint64 day;     // Date: the Julian day
            quint64 index;  // Text, DateTime: into the sheet's lists
        };
    };
    // The cells of a row, by column; null when the row has none.
    const std::vector<StoredCell>* rowCells(int row) const;
    int lastCellRow() const { return static_cast<int>(rows_.size()); } // the last row with a cell, 0 for none
    qsizetype cellCount() const { return cellCount_; }
    const Format& formatOf(const StoredCell& c) const { return *formatList_[c.format]; }
    const QString& textOf(const StoredCell& c) const { return texts_[c.index]; }
    Value valueOf(const StoredCell& c) const;

    const std::vector<CellRect>& merges() const { return merges_; }
    std::optional<double> columnWidth(int column) const;
    std::optional<double> rowHeight(int row) const;
    const std::map<int, double>& columnWidths() const { return columnWidths_; }
    const std::map<int, double>& rowHeights() const { return rowHeights_; }
    const std::map<int, Format>& columnFormats() const { return columnFormats_; }
    const std::map<int, Format>& rowFormats() const { return rowFormats_; }

private:
    friend class Range;
    StoredCell& touch(int row, int column);
    const StoredCell* find(int row, int column) const;
    void store(StoredCell& c, const Value& value);
    // The pool's index of a format, added when it is new.
    quint32 intern(const Format& format);
    void merge(const CellRect& rect, bool fillCells);
    void unmerge(const CellRect& rect);

    QString name_;
    std::vector<std::vector<StoredCell>> rows_; // row - 1 -> its cells by column
    qsizetype cellCount_ = 0;
    std::deque<QString> texts_; // grows without moving what it holds
    std::deque<QDateTime> dateTimes_;
    std::vector<CellRect> merges_;
    std::map<int, double> columnWidths_;
    std::map<int, double> rowHeights_;
    std::map<int, Format> columnFormats_;
    std::map<int, Format> rowFormats_;
    std::deque<Format> formats_; // stable addresses
    std::vector<const Format*> formatList_;
    std::unordered_multimap<size_t, quint32> formatIndex_;
};

// Opens a saved file for the user. The desktop implementation hands it to the default
// application; tests give one that records the call.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual bool open(const QString& path) = 0;
};

class DesktopFileOpener : public FileOpener {
public:
    bool open(const QString& path) override;
};

class Workbook {
public:
    // A new workbook has one sheet, "Лист1", as a spreadsheet's new workbook has.
    Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    Worksheet& addSheet(const QString& name = {});
    // 1-based, like Worksheets(1); throws Error when there is no such sheet.
    Worksheet& sheet(int index);
    const Worksheet& sheet(int index) const;
    int sheetCount() const { return static_cast<int>(sheets_.size()); }

    // The whole file: a BIFF8 workbook stream inside a compound document.
    QByteArray toXls() const;
    // Writes the file (through a temporary file, so a failed save leaves no half file) and
    // remembers its path. Throws Error when it cannot be written. The file is written sheet by
    // sheet: no more than one sheet's records stand in memory beside the workbook.
    void saveAs(const QString& path);
    const QString& savedPath() const { return savedPath_; }
    // "Visible": shows the saved file with the opener; throws Error before any save.
    bool show(FileOpener& opener) const;

private:
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    QString savedPath_;
};

} // namespace land::excel
