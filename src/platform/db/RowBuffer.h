#pragma once

#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace land::db {

// Writes one row's cells packed, one after another: a tag byte, then the cell's bytes.
// Texts the server sends in WIN1251 stay in it, one byte a letter; integers, exact numbers,
// dates and times keep their binary form. Anything else is kept whole beside the rows.
class RowWriter {
public:
    void clear() { bytes_.clear(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    void null();
    void boolean(bool v);
    void int32(std::int32_t v);
    void int64(std::int64_t v);
    void real(double v);
    void numeric(std::int64_t scaled, int scale);
    void date(std::int64_t julianDay);
    void time(std::int32_t msecs);
    void dateTime(std::int64_t julianDay, std::int32_t msecs);
    void text1251(const char* data, std::size_t length);
    void textUtf8(const char* data, std::size_t length);
    void binary(const char* data, std::size_t length);
    void boxed(std::uint32_t index);

private:
    void tag(std::uint8_t t) { bytes_.push_back(t); }
    void raw(const void* data, std::size_t length);
    void counted(std::uint8_t t, const char* data, std::size_t length);

    std::vector<std::uint8_t> bytes_;
};

// The buffered rows of a dataset, in order, packed by RowWriter; a cell's value is built
// each time it is read. A row may be a placeholder (a new record not written yet), or unread:
// a row of the result the server has not sent yet, which reads as NULL until it is filled.
class RowStore {
public:
    RowStore();
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    int size() const { return static_cast<int>(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    void clear();

    void append(const RowWriter& row);
    void insertPlaceholder(int at);
    void appendUnread(int count);
    bool isUnread(int row) const { return rows_[static_cast<std::size_t>(row)] == unread(); }
    void fill(int at, const RowWriter& row); // an unread row gets its values
    void insert(int at, const RowWriter& row);
    void remove(int at);
    void remove(int at, int count);
    // Packs the values into the row (a placeholder becomes a row).
    void set(int at, const std::vector<QVariant>& values);

    QVariant value(int row, int column) const;
    std::vector<QVariant> row(int row, int columns) const;
    // A cell of a row not stored yet.
    static QVariant cell(const RowWriter& row, int column);

    // Bytes held by the rows themselves (what the buffer costs beyond the row index).
    std::size_t packedBytes() const { return packedBytes_; }

private:
    static const std::uint8_t* unread();
    const std::uint8_t* store(const std::vector<std::uint8_t>& bytes);
    void pack(RowWriter& w, const QVariant& v);
    static QVariant read(const std::uint8_t* cell, const std::vector<QVariant>* boxed);

    std::vector<const std::uint8_t*> rows_;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t blockFree_ = 0;
    std::uint8_t* blockNext_ = nullptr;
    std::size_t packedBytes_ = 0;
    std::vector<QVariant> boxed_;
    RowWriter scratch_;
};

} // namespace land::db
