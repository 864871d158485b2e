/*
 * Keeps rows as runs of tagged bytes in large memory blocks and turns single cells back into
 * QVariants on demand. RowWriter produces the bytes of one row; RowStore copies them into a block
 * and keeps one pointer per row in its index. Nothing records where a cell starts or how many a
 * row has, so a reader walks from the first tag and the caller supplies the column numbers. Values
 * without a packed form live in a side list that the rows refer to by position, so rows and list
 * are emptied together.
 */
#include "RowBuffer.h"

#include "Numeric.h"
#include "Win1251.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstring>

namespace land::db {
namespace {

// Every tag fixes the size of what follows it, except the two texts and the binary, which carry
// their own length. A new tag needs matching cases in skip() and read(), or every later cell of
// the row is read from the wrong place.
enum Tag : std::uint8_t {
    kNull, kFalse, kTrue, kInt32, kInt64, kReal, kNumeric, kDate, kTime, kDateTime,
    kText1251, kTextUtf8, kBinary, kBoxed,
};

// Rows of up to a quarter of this, 16384 bytes, share blocks; see store().
constexpr std::size_t kBlockSize = 64 * 1024;

// Cells follow one another without padding, so a number may start at any address; copying its
// bytes avoids an unaligned read.
template <typename T>
T load(const std::uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Lengths of texts and binary values: seven bits a byte, low bits first.
std::size_t readLength(const std::uint8_t*& p)
{
    // The high bit of a byte says that another follows. Bytes AC 02 give 0x2C = 44, then 2 << 7 =
    // 256, together 300.
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = *p++;
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return n;
    }
}

// The cell after this one.
const std::uint8_t* skip(const std::uint8_t* p)
{
    // The sizes must match what RowWriter writes after the tag: a numeric is one byte of scale
    // plus eight of value, a date with time two four-byte halves. The default case takes the
    // counted kinds, where readLength() has already moved p past the length.
    switch (*p++) {
    case kNull: case kFalse: case kTrue: return p;
    case kInt32: case kDate: case kTime: case kBoxed: return p + 4;
    case kInt64: case kReal: case kDateTime: return p + 8;
    case kNumeric: return p + 9;
    default: {
        const std::size_t n = readLength(p);
        return p + n;
    }
    }
}

// The column count must be the one the row was written with; a larger one would run on into the
// bytes of a neighbouring row.
std::size_t rowLength(const std::uint8_t* row, int columns)
{
    const std::uint8_t* p = row;
    for (int c = 0; c < columns; ++c) p = skip(p);
    return static_cast<std::size_t>(p - row);
}

} // namespace

// ---- RowWriter ------------------------------------------------------------------------

void RowWriter::raw(const void* data, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + length);
}

void RowWriter::counted(std::uint8_t t, const char* data, std::size_t length)
{
    tag(t);
    std::size_t n = length;
    // The loop body runs at least once, so an empty value still gets a length byte of 0 for
    // readLength() to stop at.
    do {
        std::uint8_t b = n & 0x7F;
        n >>= 7;
        if (n) b |= 0x80;
        bytes_.push_back(b);
    } while (n);
    raw(data, length);
}

void RowWriter::null() { tag(kNull); }
void RowWriter::boolean(bool v) { tag(v ? kTrue : kFalse); }
void RowWriter::int32(std::int32_t v) { tag(kInt32); raw(&v, sizeof v); }
void RowWriter::int64(std::int64_t v) { tag(kInt64); raw(&v, sizeof v); }
void RowWriter::real(double v) { tag(kReal); raw(&v, sizeof v); }
// The scale goes first and in a single byte, so it has to lie between -128 and 127.
void RowWriter::numeric(std::int64_t scaled, int scale)
{
    tag(kNumeric);
    const auto s = static_cast<std::int8_t>(scale);
    raw(&s, 1);
    raw(&scaled, sizeof scaled);
}
void RowWriter::date(std::int64_t julianDay)
{
    const auto d = static_cast<std::int32_t>(julianDay);
    tag(kDate);
    raw(&d, sizeof d);
}
void RowWriter::time(std::int32_t msecs) { tag(kTime); raw(&msecs, sizeof msecs); }
void RowWriter::dateTime(std::int64_t julianDay, std::int32_t msecs)
{
    const auto d = static_cast<std::int32_t>(julianDay);
    tag(kDateTime);
    raw(&d, sizeof d);
    raw(&msecs, sizeof msecs);
}
void RowWriter::text1251(const char* data, std::size_t length) { counted(kText1251, data, length); }
void RowWriter::textUtf8(const char* data, std::size_t length) { counted(kTextUtf8, data, length); }
void RowWriter::binary(const char* data, std::size_t length) { counted(kBinary, data, length); }
void RowWriter::boxed(std::uint32_t index) { tag(kBoxed); raw(&index, sizeof index); }

// ---- RowStore -------------------------------------------------------------------------

RowStore::RowStore() = default;
RowStore::~RowStore() = default;

// With no free bytes left on record, the next store() starts a new block. Every cell pointer
// handed out before is dangling after this, which is why the index goes too.
void RowStore::clear()
{
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    blockFree_ = 0;
    blockNext_ = nullptr;
    packedBytes_ = 0;
    boxed_.clear();
}

const std::uint8_t* RowStore::store(const std::vector<std::uint8_t>& bytes)
{
    const std::size_t n = bytes.size();
    std::uint8_t* at = nullptr;
    // The shared block being filled is left as it is, so short rows that come later go on using
    // its free space.
    if (n > kBlockSize / 4) {
        // A long row (a big text) gets a block of its own, so blocks stay well used.
        blocks_.push_back(std::make_unique<std::uint8_t[]>(n));
        at = blocks_.back().get();
    } else {
        // What remains of the old block is given up; it is less than the row that did not fit, so
        // under 16 KB. Rows stay where they are when blocks_ grows, because only the owning
        // pointers move.
        if (n > blockFree_) {
            blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize));
            blockNext_ = blocks_.back().get();
            blockFree_ = kBlockSize;
        }
        at = blockNext_;
        blockNext_ += n;
        blockFree_ -= n;
    }
    std::memcpy(at, bytes.data(), n);
    packedBytes_ += n;
    return at;
}

void RowStore::append(const RowWriter& row) { rows_.push_back(store(row.bytes())); }

// A null pointer marks the placeholder; value() and row() answer it with invalid QVariants.
void RowStore::insertPlaceholder(int at) { rows_.insert(rows_.begin() + at, nullptr); }

void RowStore::remove(int at) { rows_.erase(rows_.begin() + at); }

// Only index entries go; the packed bytes stay in their blocks until clear().
void RowStore::remove(int at, int count) { rows_.erase(rows_.begin() + at, rows_.begin() + at + count); }

// Recognised by its address and not by its content, so a real row that begins with a NULL cell is
// not mistaken for it. It holds a single cell, so readers must test for it before they skip to a
// later column.
const std::uint8_t* RowStore::unread()
{
    static const std::uint8_t marker[1] = {kNull};
    return marker;
}

// All these entries share the one marker, so a row still to come costs just a pointer.
void RowStore::appendUnread(int count) { rows_.insert(rows_.end(), static_cast<std::size_t>(count), unread()); }

void RowStore::fill(int at, const RowWriter& row) { rows_[static_cast<std::size_t>(at)] = store(row.bytes()); }

void RowStore::insert(int at, const RowWriter& row) { rows_.insert(rows_.begin() + at, store(row.bytes())); }

void RowStore::pack(RowWriter& w, const QVariant& v)
{
    // The index is taken before the value is added, so it equals the position the value gets.
    auto box = [&] {
        w.boxed(static_cast<std::uint32_t>(boxed_.size()));
        boxed_.push_back(v);
    };
    if (!v.isValid()) {
        w.null();
        return;
    }
    // Tested ahead of the switch because the id of a custom type is given at run time and cannot
    // be a case label.
    if (v.userType() == qMetaTypeId<Numeric>()) {
        const Numeric n = v.value<Numeric>();
        w.numeric(n.scaled(), n.scale());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: w.boolean(v.toBool()); return;
    case QMetaType::Int: w.int32(v.toInt()); return;
    case QMetaType::LongLong: w.int64(v.toLongLong()); return;
    case QMetaType::Double: w.real(v.toDouble()); return;
    case QMetaType::QString: {
        const QString s = v.toString();
        // One letter outside WIN1251 sends the whole text to UTF-8; the tag tells read() which
        // decoder to use.
        if (win1251::canEncode(s)) {
            const QByteArray b = win1251::encode(s);
            w.text1251(b.constData(), static_cast<std::size_t>(b.size()));
        } else {
            const QByteArray b = s.toUtf8();
            w.textUtf8(b.constData(), static_cast<std::size_t>(b.size()));
        }
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        w.binary(b.constData(), static_cast<std::size_t>(b.size()));
        return;
    }
    case QMetaType::QDate:
        if (v.toDate().isValid()) w.date(v.toDate().toJulianDay());
        else box();
        return;
    case QMetaType::QTime:
        if (v.toTime().isValid()) w.time(v.toTime().msecsSinceStartOfDay());
        else box();
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // The packed form has no room for a time zone and read() rebuilds local time, so a UTC or
        // zoned value is boxed to keep its meaning.
        if (dt.isValid() && dt.timeSpec() == Qt::LocalTime)
            w.dateTime(dt.date().toJulianDay(), dt.time().msecsSinceStartOfDay());
        else
            box();
        return;
    }
    default:
        box();
        return;
    }
}

// Needs a value for every column, in column order: the old row's length is measured with the
// number of new values.
void RowStore::set(int at, const std::vector<QVariant>& values)
{
    scratch_.clear();
    for (const QVariant& v : values) pack(scratch_, v);
    // A reference into the index; it stays good across store(), which adds blocks but never
    // touches rows_.
    const std::uint8_t*& slot = rows_[static_cast<std::size_t>(at)];
    // The old row's bytes stay in their block until the buffer is cleared: rows are edited
    // one at a time, so what is left behind stays small.
    if (slot && slot != unread()) packedBytes_ -= rowLength(slot, static_cast<int>(values.size()));
    slot = store(scratch_.bytes());
}

QVariant RowStore::read(const std::uint8_t* p, const std::vector<QVariant>* boxed)
{
    const std::uint8_t tag = *p++;
    switch (tag) {
    case kNull: return {};
    case kFalse: return false;
    case kTrue: return true;
    case kInt32: return load<std::int32_t>(p);
    // The cast picks QVariant's qlonglong on platforms where std::int64_t is plain long, the type
    // pack() looks for.
    case kInt64: return static_cast<qlonglong>(load<std::int64_t>(p));
    case kReal: return load<double>(p);
    // The scale byte lies before the value, hence the offsets in reverse order of the arguments.
    case kNumeric: return QVariant::fromValue(Numeric(load<std::int64_t>(p + 1), load<std::int8_t>(p)));
    case kDate: return QDate::fromJulianDay(load<std::int32_t>(p));
    case kTime: return QTime::fromMSecsSinceStartOfDay(load<std::int32_t>(p));
    case kDateTime:
        return QDateTime(QDate::fromJulianDay(load<std::int32_t>(p)),
                         QTime::fromMSecsSinceStartOfDay(load<std::int32_t>(p + 4)));
    case kBoxed: return boxed ? (*boxed)[load<std::uint32_t>(p)] : QVariant();
    default: break;
    }
    const std::size_t n = readLength(p);
    const char* data = reinterpret_cast<const char*>(p);
    switch (tag) {
    case kText1251: return win1251::decode(data, static_cast<qsizetype>(n));
    case kTextUtf8: return QString::fromUtf8(data, static_cast<qsizetype>(n));
    default: return QByteArray(data, static_cast<qsizetype>(n));
    }
}

// Reaching a column means stepping over all those before it; for a whole row, row() does it in one
// pass.
QVariant RowStore::value(int row, int column) const
{
    const std::uint8_t* p = rows_[static_cast<std::size_t>(row)];
    if (!p || p == unread()) return {};
    for (int c = 0; c < column; ++c) p = skip(p);
    return read(p, &boxed_);
}

// There is no side list to look in here, so a boxed cell comes back as an invalid QVariant.
QVariant RowStore::cell(const RowWriter& row, int column)
{
    const std::uint8_t* p = row.bytes().data();
    for (int c = 0; c < column; ++c) p = skip(p);
    return read(p, nullptr);
}

std::vector<QVariant> RowStore::row(int row, int columns) const
{
    std::vector<QVariant> out(static_cast<std::size_t>(columns));
    const std::uint8_t* p = rows_[static_cast<std::size_t>(row)];
    if (!p || p == unread()) return out;
    for (int c = 0; c < columns; ++c) {
        // read() works on its own copy of the pointer, so p still stands at the tag that skip()
        // expects.
        out[static_cast<std::size_t>(c)] = read(p, &boxed_);
        p = skip(p);
    }
    return out;
}

} // namespace land::db
