#include "platform/excel/XlsWriter.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace land::excel {

namespace {

// Little-endian byte builder.
class Bytes {
public:
    // Little-endian values appended whole, not byte by byte: the cells' records are most of
    // a file and this is their path.
    void u8(unsigned v) { d_.append(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v) {
        const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
        d_.append(b, 2);
    }
    void u32(quint32 v) {
        const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
        d_.append(b, 4);
    }
    void f64(double v) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<quint32>(bits & 0xFFFFFFFFu));
        u32(static_cast<quint32>(bits >> 32));
    }
    void utf16(QStringView s) {
        for (QChar c : s) u16(c.unicode());
    }
    void append(const QByteArray& b) { d_.append(b); }
    void zeros(qsizetype n) { d_.append(n, '\0'); }
    void reserve(qsizetype n) { d_.reserve(n); }
    qsizetype size() const { return d_.size(); }
    const QByteArray& data() const { return d_; }
    void patchU16(qsizetype at, unsigned v) {
        d_[at] = static_cast<char>(v & 0xFF);
        d_[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    void patchU32(qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i) d_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

private:
    QByteArray d_;
};

constexpr qsizetype MaxRecordData = 8224;

void record(Bytes& out, unsigned type, const Bytes& body) {
    if (body.size() > MaxRecordData) throw Error("Запись BIFF длиннее 8224 байт");
    out.u16(type);
    out.u16(static_cast<unsigned>(body.size()));
    out.append(body.data());
}

// Strings are always written as 16-bit characters: simple, and Cyrillic needs them anyway.
void shortString(Bytes& b, const QString& s) { // 8-bit length
    b.u8(static_cast<unsigned>(s.size()));
    b.u8(0x01);
    b.utf16(s);
}

void longString(Bytes& b, const QString& s) { // 16-bit length
    b.u16(static_cast<unsigned>(s.size()));
    b.u8(0x01);
    b.utf16(s);
}

enum Rec : unsigned {
    BOF = 0x0809, EOFRec = 0x000A, CODEPAGE = 0x0042, WINDOW1 = 0x003D, DATEMODE = 0x0022, FONT = 0x0031,
    FORMAT = 0x041E, XF = 0x00E0, STYLE = 0x0293, PALETTE = 0x0092, BOUNDSHEET = 0x0085, SST = 0x00FC,
    CONTINUE = 0x003C, EXTSST = 0x00FF, DEFCOLWIDTH = 0x0055, DEFAULTROWHEIGHT = 0x0225, COLINFO = 0x007D,
    DIMENSIONS = 0x0200, ROW = 0x0208, LABELSST = 0x00FD, NUMBER = 0x0203, BLANK = 0x0201, WINDOW2 = 0x023E,
    MERGEDCELLS = 0x00E5
};

void bof(Bytes& out, unsigned kind) {
    Bytes b;
    b.u16(0x0600); // BIFF8
    b.u16(kind);   // 0x0005 globals, 0x0010 worksheet
    b.u16(0x0DBB); // build
    b.u16(0x07CC); // year
    b.u32(0);      // file history
    b.u32(0x06);   // lowest version that can read it
    record(out, BOF, b);
}

void eof(Bytes& out) { record(out, EOFRec, Bytes()); }

// The format's default 56-colour palette (indices 8 to 63).
constexpr std::array<quint32, 56> DefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Fill colours: the palette's own entry when it has the colour, else a slot taken over from the
// end of the palette (black at index 8 is kept for the borders), else the nearest colour.
class Palette {
public:
    Palette() {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            entries_[i] = {static_cast<quint8>(DefaultPalette[i] >> 16), static_cast<quint8>((DefaultPalette[i] >> 8) & 0xFF),
                           static_cast<quint8>(DefaultPalette[i] & 0xFF)};
    }
    unsigned index(Color c) {
        if (auto it = assigned_.find(c); it != assigned_.end()) return it->second;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i] == c && !replaced_[i]) return remember(c, i);
        if (nextFree_ > 0) {
            const std::size_t i = nextFree_--;
            entries_[i] = c;
            replaced_[i] = true;
            return remember(c, i);
        }
        std::size_t best = 0;
        long bestDistance = -1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const long dr = entries_[i].red - c.red, dg = entries_[i].green - c.green, db = entries_[i].blue - c.blue;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
        }
        return static_cast<unsigned>(best + 8);
    }
    void write(Bytes& out) const {
        Bytes b;
        b.u16(static_cast<unsigned>(entries_.size()));
        for (const Color& c : entries_) {
            b.u8(c.red);
            b.u8(c.green);
            b.u8(c.blue);
            b.u8(0);
        }
        record(out, PALETTE, b);
    }

private:
    unsigned remember(Color c, std::size_t i) {
        assigned_[c] = static_cast<unsigned>(i + 8);
        return static_cast<unsigned>(i + 8);
    }
    std::array<Color, 56> entries_{};
    std::array<bool, 56> replaced_{};
    std::size_t nextFree_ = 55; // palette positions 55 down to 1 may be taken over
    std::map<Color, unsigned> assigned_;
};

unsigned biffLine(const Border& b) {
    const bool heavy = b.weight == BorderWeight::Medium || b.weight == BorderWeight::Thick;
    switch (b.style) {
    case LineStyle::None: return 0;
    case LineStyle::Continuous:
        switch (b.weight) {
        case BorderWeight::Hairline: return 7;
        case BorderWeight::Thin: return 1;
        case BorderWeight::Medium: return 2;
        case BorderWeight::Thick: return 5;
        }
        return 1;
    case LineStyle::Dash: return heavy ? 8 : 3;
    case LineStyle::Dot: return 4;
    case LineStyle::Double: return 6;
    case LineStyle::DashDot: return heavy ? 10 : 9;
    case LineStyle::DashDotDot: return heavy ? 12 : 11;
    }
    return 0;
}

// Column width in 1/256 of a digit, the cell padding included, as spreadsheets store it
// (7-pixel digits and 5 pixels of padding for the default font).
unsigned columnUnits(double characters) {
    if (characters <= 0) return 0;
    return static_cast<unsigned>(std::min(65535.0, std::floor((characters * 7 + 5) / 7 * 256)));
}

struct FontKey {
    QString name;
    unsigned twips;
    bool bold, italic;
    friend bool operator==(const FontKey&, const FontKey&) = default;
};

// The workbook-wide tables the cells refer to, filled while the sheets are scanned.
class Globals {
public:
    Globals() {
        xfIndex(Format()); // the default cell format is XF 15
    }

    // A cell's format is its sheet's pooled one: neighbours mostly share it.
    unsigned xfIndex(const Format* f) {
        if (f != lastPooled_) {
            lastPooled_ = f;
            lastPooledXf_ = xfIndex(*f);
        }
        return lastPooledXf_;
    }

    unsigned xfIndex(const Format& f) {
        // Neighbouring cells mostly share a format: the last one's record is not built again.
        if (lastFormat_ && *lastFormat_ == f) return lastXf_;
        const unsigned index = buildXf(f);
        lastFormat_ = f;
        lastXf_ = index;
        return index;
    }

    unsigned buildXf(const Format& f) {
        Bytes b;
        b.u16(fontIndex(f));
        b.u16(formatIndex(f.numberFormat));
        b.u16(0x0001); // locked, cell XF, parent style 0
        b.u8((static_cast<unsigned>(f.hAlign) - 1) | (f.wrap ? 0x08u : 0u) | ((static_cast<unsigned>(f.vAlign) - 1) << 4));
        b.u8(0);    // rotation
        b.u8(0);    // indent, shrink, reading order
        b.u8(0xFC); // every attribute group is this XF's own
        const unsigned l = biffLine(f.left), r = biffLine(f.right), t = biffLine(f.top), bo = biffLine(f.bottom);
        const auto colour = [](unsigned line) { return line ? 8u : 0u; };
        b.u32(l | (r << 4) | (t << 8) | (bo << 12) | (colour(l) << 16) | (colour(r) << 23));
        quint32 second = colour(t) | (colour(bo) << 7);
        unsigned fore = 0x40, back = 0x41;
        if (f.fill) {
            second |= 1u << 26; // solid pattern
            fore = palette_.index(*f.fill);
            back = 0x40;
        }
        b.u32(second);
        b.u16(fore | (back << 7));
        auto [it, inserted] = xfs_.try_emplace(b.data(), static_cast<unsigned>(15 + xfOrder_.size()));
        if (inserted) {
            // Every format is met while the sheets are scanned, before the globals are written.
            if (frozen_) throw Error("Формат ячейки не попал в таблицу форматов книги");
            xfOrder_.push_back(b.data());
        }
        if (it->second > 4050) throw Error("Слишком много разных форматов ячеек");
        return it->second;
    }

    // A text cell met while the sheets are scanned: its place in the string table.
    // The texts are the sheets' own, which outlive the writing: the table refers to them.
    void addString(QStringView s) {
        ++sstTotal_;
        if (strings_.find(s) != strings_.end()) return;
        strings_.insert(s, static_cast<unsigned>(stringOrder_.size()));
        stringOrder_.push_back(s);
        sstBytes_ += 3 + 2 * s.size();
    }
    unsigned sstIndex(QStringView s) const {
        auto it = strings_.constFind(s);
        if (it == strings_.constEnd()) throw Error("Текст ячейки не попал в таблицу строк книги");
        return *it;
    }

    // The formats and texts of a sheet, read before any record is written.
    void scan(const Worksheet& ws) {
        for (const auto& [c, f] : ws.columnFormats()) xfIndex(f);
        for (const auto& [r, f] : ws.rowFormats()) xfIndex(f);
        for (int row = 1; row <= ws.lastCellRow(); ++row)
            if (const auto* cells = ws.rowCells(row))
                for (const Worksheet::StoredCell& c : *cells) {
                    xfIndex(&ws.formatOf(c));
                    if (c.kind == Worksheet::Kind::Text) addString(ws.textOf(c));
                }
    }
    void freeze() { frozen_ = true; }

    // Everything of the globals substream; returns the positions of the sheets' offsets to patch.
    std::vector<qsizetype> write(Bytes& out, const std::vector<const Worksheet*>& sheets) const {
        bof(out, 0x0005);
        Bytes cp;
        cp.u16(1200); // UTF-16
        record(out, CODEPAGE, cp);
        Bytes w1;
        for (unsigned v : {0x0000u, 0x0000u, 0x4000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u}) w1.u16(v);
        record(out, WINDOW1, w1);
        Bytes dm;
        dm.u16(0); // dates count from 1900
        record(out, DATEMODE, dm);

        // Font index 4 does not exist in the format; the default font fills 0 to 3.
        for (int i = 0; i < 4; ++i) writeFont(out, fonts_.front());
        for (std::size_t i = 1; i < fonts_.size(); ++i) writeFont(out, fonts_[i]);

        for (const auto& [code, text] : customFormats_) {
            Bytes b;
            b.u16(code);
            longString(b, text);
            record(out, FORMAT, b);
        }

        for (int i = 0; i < 15; ++i) { // the style XFs the format requires
            Bytes b;
            b.u16(0);
            b.u16(0);
            b.u16(0xFFF5); // locked, style XF, no parent
            b.u8(0x20);    // general, bottom
            b.u8(0);
            b.u8(0);
            b.u8(i == 0 ? 0x00 : 0xF4);
            b.u32(0);
            b.u32(0);
            b.u16(0x40 | (0x41 << 7));
            record(out, XF, b);
        }
        for (const QByteArray& xf : xfOrder_) {
            Bytes b;
            b.append(xf);
            record(out, XF, b);
        }
        Bytes style;
        style.u16(0x8000); // built-in "Normal" on style XF 0
        style.u8(0);
        style.u8(0xFF);
        record(out, STYLE, style);
        palette_.write(out);

        std::vector<qsizetype> offsets;
        for (const Worksheet* s : sheets) {
            Bytes b;
            offsets.push_back(out.size() + 4);
            b.u32(0); // patched once the sheet's position is known
            b.u16(0); // visible worksheet
            shortString(b, s->name());
            record(out, BOUNDSHEET, b);
        }
        writeSst(out);
        eof(out);
        return offsets;
    }

private:
    unsigned fontIndex(const Format& f) {
        const FontKey key{f.fontName, static_cast<unsigned>(std::lround(f.fontSize * 20)), f.bold, f.italic};
        auto it = std::find(fonts_.begin(), fonts_.end(), key);
        if (it == fonts_.end()) {
            fonts_.push_back(key);
            it = fonts_.end() - 1;
        }
        const auto i = static_cast<unsigned>(it - fonts_.begin());
        return i == 0 ? 0 : i + 4;
    }

    unsigned formatIndex(const QString& numberFormat) {
        static const QHash<QString, unsigned> builtIn = {
            {QString(), 0},          {QStringLiteral("General"), 0}, {QStringLiteral("0"), 1},
            {QStringLiteral("0.00"), 2}, {QStringLiteral("#,##0"), 3},   {QStringLiteral("#,##0.00"), 4},
            {QStringLiteral("0%"), 9},  {QStringLiteral("0.00%"), 10},  {QStringLiteral("@"), 49}};
        if (auto it = builtIn.find(numberFormat); it != builtIn.end()) return it.value();
        for (const auto& [code, text] : customFormats_)
            if (text == numberFormat) return code;
        const unsigned code = 164 + static_cast<unsigned>(customFormats_.size());
        customFormats_.emplace_back(code, numberFormat);
        return code;
    }

    static void writeFont(Bytes& out, const FontKey& f) {
        Bytes b;
        b.u16(f.twips);
        b.u16((f.bold ? 0x01u : 0u) | (f.italic ? 0x02u : 0u));
        b.u16(0x7FFF); // automatic colour
        b.u16(f.bold ? 700 : 400);
        b.u16(0);   // no super/subscript
        b.u8(0);    // no underline
        b.u8(0);    // family
        b.u8(204);  // Cyrillic character set
        b.u8(0);
        shortString(b, f.name);
        record(out, FONT, b);
    }

    // The string table with its CONTINUE records: a string's header never splits, and each
    // continued part of a string starts again with its flags byte. EXTSST indexes every
    // bucket's first string by its stream position.
    void writeSst(Bytes& out) const {
        const unsigned perBucket = std::max(8u, static_cast<unsigned>((stringOrder_.size() + 127) / 128));
        std::vector<std::pair<qsizetype, qsizetype>> buckets; // (stream position, offset in record)
        // Records are written in place, their length patched when the next one begins: the
        // table is the largest thing in the globals and is built once.
        // Room for the whole table at once (each CONTINUE adds a header and a flags byte).
        out.reserve(out.size() + sstBytes_ + (sstBytes_ / MaxRecordData + 2) * 8);
        qsizetype head = out.size(); // the open record's header
        const auto open = [&](unsigned type) {
            head = out.size();
            out.u16(type);
            out.u16(0);
        };
        const auto length = [&] { return out.size() - head - 4; };
        const auto close = [&] { out.patchU16(head + 2, static_cast<unsigned>(length())); };
        open(SST);
        out.u32(sstTotal_);
        out.u32(static_cast<quint32>(stringOrder_.size()));
        for (std::size_t i = 0; i < stringOrder_.size(); ++i) {
            const QStringView s = stringOrder_[i];
            if (length() + 3 + (s.isEmpty() ? 0 : 2) > MaxRecordData) {
                close();
                open(CONTINUE);
            }
            if (i % perBucket == 0) buckets.emplace_back(out.size(), 4 + length());
            out.u16(static_cast<unsigned>(s.size()));
            out.u8(0x01);
            qsizetype done = 0;
            while (true) {
                const qsizetype room = (MaxRecordData - length()) / 2;
                const qsizetype n = std::min(room, s.size() - done);
                out.utf16(s.mid(done, n));
                done += n;
                if (done >= s.size()) break;
                close();
                open(CONTINUE);
                out.u8(0x01);
            }
        }
        close();
        Bytes ext;
        ext.u16(perBucket);
        for (const auto& [position, offset] : buckets) {
            ext.u32(static_cast<quint32>(position));
            ext.u16(static_cast<unsigned>(offset));
            ext.u16(0);
        }
        record(out, EXTSST, ext);
    }

    const Format* lastPooled_ = nullptr;
    unsigned lastPooledXf_ = 15;
    std::optional<Format> lastFormat_;
    unsigned lastXf_ = 15;
    std::vector<FontKey> fonts_{FontKey{QStringLiteral("Arial"), 200, false, false}};
    std::vector<std::pair<unsigned, QString>> customFormats_;
    std::map<QByteArray, unsigned> xfs_;
    std::vector<QByteArray> xfOrder_;
    Palette palette_;
    bool frozen_ = false;
    QHash<QStringView, unsigned> strings_;
    std::vector<QStringView> stringOrder_;
    qsizetype sstBytes_ = 0;
    quint32 sstTotal_ = 0;
};

// ---- Row heights ----
//
// A spreadsheet application fits a row to wrapped texts when a person types them, but a file
// is shown with the heights it stores: a row stored at the default height shows only one line
// of a wrapped title. So the writer measures each row's texts against their columns and stores
// the height they need. The measure is an estimate from character classes, as no font files
// are read here: widths in units of the default font's digit width (Arial 10).

constexpr double kDefaultRowPoints = 12.75;
constexpr double kDefaultColumnChars = 8.43;

double charWidth(QChar c) {
    static const QString narrow = QStringLiteral(" .,:;'!|iljtfrI()[]-");
    static const QString wide = QStringLiteral("mwMWШЩЖЮФЫмшщжюфыQ@%");
    if (narrow.contains(c)) return 0.55;
    if (wide.contains(c)) return 1.45;
    if (c.isUpper()) return 1.2;
    return 1.0;
}

// Relative to Arial 10: the size and, roughly, the face and the weight.
double fontScale(const Format& f) {
    double scale = f.fontSize / 10.0;
    if (f.fontName.contains(QStringLiteral("Times"), Qt::CaseInsensitive)) scale *= 0.92;
    if (f.bold) scale *= 1.08;
    return scale;
}

// Lines a text wraps to in a width of `room` digit widths, words kept whole where they fit.
// One pass over the characters: rows of long texts are many, and no piece is copied.
int wrappedLines(const QString& text, double room, double scale) {
    const double space = charWidth(QLatin1Char(' ')) * scale;
    int lines = 1;
    double used = 0;  // on the current line, up to the current word
    double word = 0;  // the current word so far
    auto endWord = [&] {
        if (used > 0 && used + space + word > room) {
            ++lines;
            used = 0;
        } else if (used > 0) {
            used += space;
        }
        // A word wider than the column breaks where the column ends.
        while (word > room && room > 0) {
            word -= room;
            ++lines;
        }
        used += word;
        word = 0;
    };
    bool inWord = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            if (inWord) endWord();
            inWord = false;
            ++lines;
            used = 0;
        } else if (c == QLatin1Char(' ')) {
            if (inWord) endWord();
            else if (used > 0) used += space;
            inWord = false;
        } else {
            word += charWidth(c) * scale;
            inWord = true;
        }
    }
    if (inWord) endWord();
    return lines;
}

double columnChars(const Worksheet& ws, int column) {
    return ws.columnWidth(column).value_or(kDefaultColumnChars);
}

// The height a row's cells need, or nothing when the default height holds them.
std::optional<double> fittedRowHeight(const Worksheet& ws, int row, const std::map<std::pair<int, int>, int>& spans) {
    double points = kDefaultRowPoints;
    const auto* cells = ws.rowCells(row);
    if (!cells) return std::nullopt;
    for (const Worksheet::StoredCell& cell : *cells) {
        if (cell.kind != Worksheet::Kind::Text) continue;
        const QString& text = ws.textOf(cell);
        int lastColumn = cell.column;
        if (auto span = spans.find({row, cell.column}); span != spans.end()) {
            if (span->second < 0) continue; // a merge over several rows keeps its own height
            lastColumn = span->second;
        }
        const Format& format = ws.formatOf(cell);
        const double scale = fontScale(format);
        int lines = 1;
        if (format.wrap) {
            double room = 0;
            for (int col = cell.column; col <= lastColumn; ++col) room += columnChars(ws, col);
            lines = wrappedLines(text, std::max(room - 0.7, 0.5), scale);
        }
        points = std::max(points, lines * kDefaultRowPoints * format.fontSize / 10.0);
    }
    if (points <= kDefaultRowPoints) return std::nullopt;
    return std::min(points, 409.0);
}

// One sheet's substream; the cells' XF and string indices are taken from the globals. `flush`
// takes the records made so far whenever a block of rows is done, so they need not all stand
// in memory; it gets the rest at the end.
void sheetStream(const Worksheet& ws, bool first, Globals& g, const std::function<void(Bytes&)>& flush) {
    Bytes out;
    bof(out, 0x0010);
    Bytes dcw;
    dcw.u16(8);
    record(out, DEFCOLWIDTH, dcw);
    Bytes drh;
    drh.u16(0);
    drh.u16(255);
    record(out, DEFAULTROWHEIGHT, drh);

    // Columns with a width or a format of their own, in runs of equal settings.
    std::map<int, std::pair<unsigned, unsigned>> columns; // column -> (width units, xf)
    for (const auto& [c, w] : ws.columnWidths()) columns[c] = {columnUnits(w), 15};
    for (const auto& [c, f] : ws.columnFormats()) {
        auto it = columns.try_emplace(c, columnUnits(8.43), 15).first;
        it->second.second = g.xfIndex(f);
    }
    for (auto it = columns.begin(); it != columns.end();) {
        auto end = std::next(it);
        int last = it->first;
        while (end != columns.end() && end->first == last + 1 && end->second == it->second) last = (end++)->first;
        Bytes b;
        b.u16(static_cast<unsigned>(it->first - 1));
        b.u16(static_cast<unsigned>(last - 1));
        b.u16(it->second.first);
        b.u16(it->second.second);
        b.u16(it->second.first == 0 ? 0x0001 : 0x0000); // zero width hides the column
        b.u16(0);
        record(out, COLINFO, b);
        it = end;
    }

    Bytes dim;
    // Rows that carry something: cells, a height or a format.
    std::map<int, std::pair<int, int>> rows; // row -> (first column, last column), 0 when no cells
    int minCol = MaxColumns, maxCol = 1;
    for (int row = 1; row <= ws.lastCellRow(); ++row)
        if (const auto* cells = ws.rowCells(row)) {
            rows.try_emplace(row, cells->front().column, cells->back().column);
            minCol = std::min<int>(minCol, cells->front().column);
            maxCol = std::max<int>(maxCol, cells->back().column);
        }
    if (rows.empty()) {
        dim.u32(0), dim.u32(0), dim.u16(0), dim.u16(0);
    } else {
        dim.u32(static_cast<quint32>(rows.begin()->first - 1));
        dim.u32(static_cast<quint32>(rows.rbegin()->first));
        dim.u16(static_cast<unsigned>(minCol - 1));
        dim.u16(static_cast<unsigned>(maxCol));
    }
    dim.u16(0);
    record(out, DIMENSIONS, dim);
    for (const auto& entry : ws.rowHeights()) rows.try_emplace(entry.first, 0, 0);
    for (const auto& entry : ws.rowFormats()) rows.try_emplace(entry.first, 0, 0);

    // Merged anchors: the last column of a one-row merge, -1 for a merge over several rows.
    std::map<std::pair<int, int>, int> spans;
    for (const CellRect& m : ws.merges()) spans[{m.top, m.left}] = m.bottom == m.top ? m.right : -1;

    // Rows in blocks of 32, each block's ROW records before its cells, as spreadsheets write them.
    for (auto block = rows.begin(); block != rows.end();) {
        const int blockEnd = (block->first - 1) / 32 * 32 + 32;
        auto stop = block;
        while (stop != rows.end() && stop->first <= blockEnd) ++stop;
        for (auto it = block; it != stop; ++it) {
            const int row = it->first;
            Bytes b;
            b.u16(static_cast<unsigned>(row - 1));
            b.u16(it->second.first ? static_cast<unsigned>(it->second.first - 1) : 0);
            b.u16(it->second.first ? static_cast<unsigned>(it->second.second) : 0);
            // The height the report set, else the one its texts need.
            auto height = ws.rowHeight(row);
            if (!height && it->second.first) height = fittedRowHeight(ws, row, spans);
            b.u16(height ? static_cast<unsigned>(std::lround(*height * 20)) : 255);
            b.u16(0);
            b.u16(0);
            unsigned flags = 0x0100;
            if (height) flags |= 0x0040 | (*height == 0 ? 0x0020 : 0);
            unsigned xf = 15;
            if (auto f = ws.rowFormats().find(row); f != ws.rowFormats().end()) {
                flags |= 0x0080;
                xf = g.xfIndex(f->second);
            }
            b.u16(flags);
            b.u16(xf);
            record(out, ROW, b);
        }
        for (auto it = block; it != stop; ++it) {
            const auto* cells = ws.rowCells(it->first);
            if (!cells) continue;
            for (const Worksheet::StoredCell& cell : *cells) {
                Bytes b;
                b.u16(static_cast<unsigned>(it->first - 1));
                b.u16(static_cast<unsigned>(cell.column - 1));
                b.u16(g.xfIndex(&ws.formatOf(cell)));
                switch (cell.kind) {
                case Worksheet::Kind::Text:
                    b.u32(g.sstIndex(ws.textOf(cell)));
                    record(out, LABELSST, b);
                    break;
                case Worksheet::Kind::Number:
                    b.f64(cell.number);
                    record(out, NUMBER, b);
                    break;
                case Worksheet::Kind::Date:
                case Worksheet::Kind::DateTime: {
                    const Value v = ws.valueOf(cell);
                    const auto& d = v.data();
                    b.f64(std::holds_alternative<QDate>(d) ? dateSerial(std::get<QDate>(d)) : dateSerial(std::get<QDateTime>(d)));
                    record(out, NUMBER, b);
                    break;
                }
                case Worksheet::Kind::Empty:
                case Worksheet::Kind::EmptyText:
                    record(out, BLANK, b); // empty text shows as an empty cell, as in a spreadsheet
                    break;
                }
            }
        }
        block = stop;
        if (out.size() >= (1 << 20)) flush(out);
    }

    Bytes w2;
    w2.u16(first ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; the first sheet selected
    w2.u16(0);
    w2.u16(0);
    w2.u32(0x40);
    w2.u16(0);
    w2.u16(0);
    w2.u32(0);
    record(out, WINDOW2, w2);

    const auto& merges = ws.merges();
    for (std::size_t i = 0; i < merges.size(); i += 1026) {
        const std::size_t n = std::min<std::size_t>(1026, merges.size() - i);
        Bytes b;
        b.u16(static_cast<unsigned>(n));
        for (std::size_t k = i; k < i + n; ++k) {
            b.u16(static_cast<unsigned>(merges[k].top - 1));
            b.u16(static_cast<unsigned>(merges[k].bottom - 1));
            b.u16(static_cast<unsigned>(merges[k].left - 1));
            b.u16(static_cast<unsigned>(merges[k].right - 1));
        }
        record(out, MERGEDCELLS, b);
    }
    eof(out);
    flush(out);
}

} // namespace

void writeWorkbookStream(const std::vector<const Worksheet*>& sheets, QIODevice& out, qint64 at) {
    if (sheets.empty()) throw Error("В книге нет листов");
    const auto put = [&](const QByteArray& bytes) {
        if (out.write(bytes) != bytes.size()) throw Error("Не удалось записать книгу");
    };
    Globals g;
    for (const Worksheet* s : sheets) g.scan(*s);
    g.freeze();
    std::vector<qsizetype> offsets;
    qint64 position = 0;
    {
        Bytes globals;
        offsets = g.write(globals, sheets);
        put(globals.data());
        position = globals.size();
    }
    // Each sheet's records are made and written a block of rows at a time; the sheets'
    // positions in the globals are filled in at the end.
    std::vector<quint32> positions;
    const auto flush = [&](Bytes& part) {
        put(part.data());
        position += part.size();
        part = Bytes();
    };
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        positions.push_back(static_cast<quint32>(position));
        sheetStream(*sheets[i], i == 0, g, flush);
    }
    const qint64 end = out.pos();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const quint32 v = positions[i];
        const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                               static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
        if (!out.seek(at + offsets[i]) || out.write(bytes, 4) != 4) throw Error("Не удалось записать книгу");
    }
    if (!out.seek(end)) throw Error("Не удалось записать книгу");
}

QByteArray workbookStream(const std::vector<const Worksheet*>& sheets) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeWorkbookStream(sheets, buffer, 0);
    return buffer.data();
}

void writeXls(const std::vector<const Worksheet*>& sheets, QIODevice& out) {
    // The header names the stream's size: a place for it first, the header itself at the end.
    const qint64 start = out.pos();
    const qsizetype headSize = compoundFrame(0).head.size();
    if (out.write(QByteArray(headSize, '\0')) != headSize) throw Error("Не удалось записать книгу");
    writeWorkbookStream(sheets, out, start + headSize);
    const qsizetype streamSize = static_cast<qsizetype>(out.pos() - start - headSize);
    const CompoundFrame frame = compoundFrame(streamSize);
    if (out.write(QByteArray(frame.padding, '\0')) != frame.padding || out.write(frame.tail) != frame.tail.size()
        || !out.seek(start) || out.write(frame.head) != frame.head.size())
        throw Error("Не удалось записать книгу");
}

// ---- compound document ----

namespace {
constexpr quint32 FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr qsizetype SectorSize = 512;

void directoryEntry(Bytes& b, const QString& name, unsigned type, quint32 child, quint32 start, quint32 size) {
    const qsizetype before = b.size();
    b.utf16(name);
    b.zeros(64 - name.size() * 2);
    b.u16(name.isEmpty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
    b.u8(type);
    b.u8(1);        // black
    b.u32(NoStream); // left sibling
    b.u32(NoStream); // right sibling
    b.u32(child);
    b.zeros(16);    // class id
    b.u32(0);       // state bits
    b.zeros(16);    // times
    b.u32(start);
    b.u32(size);
    b.u32(0);
    Q_ASSERT(b.size() - before == 128);
}
} // namespace

CompoundFrame compoundFrame(qsizetype streamSize) {
    // A stream under the cutoff is padded up to it, so no short-sector stream is needed.
    const qsizetype size = std::max<qsizetype>(streamSize, 4096);
    const auto streamSectors = static_cast<quint32>((size + SectorSize - 1) / SectorSize);

    // Layout: the stream, one directory sector, the FAT, then the DIFAT sectors when the header's
    // 109 FAT slots are not enough. The FAT covers its own sectors, so find the fixed point.
    quint32 fatSectors = 1, difatSectors = 0;
    while (true) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 needFat = (total + 127) / 128;
        const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const quint32 dirSector = streamSectors;
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    std::vector<quint32> fat(static_cast<std::size_t>(fatSectors) * 128, FreeSect);
    for (quint32 i = 0; i < streamSectors; ++i) fat[i] = i + 1 < streamSectors ? i + 1 : EndOfChain;
    fat[dirSector] = EndOfChain;
    for (quint32 i = 0; i < fatSectors; ++i) fat[firstFat + i] = FatSect;
    for (quint32 i = 0; i < difatSectors; ++i) fat[firstDifat + i] = DifSect;

    Bytes out;
    out.append(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.zeros(16);
    out.u16(0x003E);
    out.u16(0x0003);
    out.u16(0xFFFE);
    out.u16(9); // 512-byte sectors
    out.u16(6); // 64-byte short sectors
    out.zeros(6);
    out.u32(0); // directory sectors (version 3: 0)
    out.u32(fatSectors);
    out.u32(dirSector);
    out.u32(0);
    out.u32(4096);
    out.u32(EndOfChain); // no short-sector table
    out.u32(0);
    out.u32(difatSectors ? firstDifat : EndOfChain);
    out.u32(difatSectors);
    for (quint32 i = 0; i < 109; ++i) out.u32(i < fatSectors ? firstFat + i : FreeSect);

    CompoundFrame frame;
    frame.head = out.data();
    frame.padding = static_cast<qsizetype>(streamSectors) * SectorSize - streamSize;
    out = Bytes();

    Bytes dir;
    directoryEntry(dir, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    directoryEntry(dir, QStringLiteral("Workbook"), 2, NoStream, 0, static_cast<quint32>(size));
    directoryEntry(dir, QString(), 0, NoStream, 0, 0);
    directoryEntry(dir, QString(), 0, NoStream, 0, 0);
    out.append(dir.data());

    for (quint32 v : fat) out.u32(v);

    // DIFAT sectors: 127 FAT sector numbers each, then the next DIFAT sector.
    quint32 listed = std::min<quint32>(fatSectors, 109);
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (int k = 0; k < 127; ++k) out.u32(listed < fatSectors ? firstFat + listed++ : FreeSect);
        out.u32(d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
    }
    frame.tail = out.data();
    return frame;
}

QByteArray compoundFile(const QByteArray& stream) {
    const CompoundFrame frame = compoundFrame(stream.size());
    QByteArray out = frame.head;
    out.append(stream);
    out.append(frame.padding, '\0');
    out.append(frame.tail);
    return out;
}

} // namespace land::excel
