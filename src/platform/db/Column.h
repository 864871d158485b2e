#pragma once

#include <QString>
#include <cstdint>

namespace land::db {

enum class FieldType {
    Unknown,
    SmallInt,
    Integer,
    BigInt,
    Numeric, // exact, scaled: land::db::Numeric
    Double,
    Date,
    Time,
    Timestamp,
    String,      // VARCHAR
    FixedString, // CHAR: trailing blanks kept as the server gives them
    TextBlob,
    BinaryBlob,
    Binary,      // CHAR/VARCHAR in OCTETS
    Boolean,
};

// What the server says of one output column.
struct Column {
    QString name;     // the alias, upper case unless quoted
    QString field;    // the underlying column, when any
    QString relation; // the underlying table, when any
    FieldType type = FieldType::Unknown;
    int scale = 0;      // digits after the point, for Numeric
    unsigned size = 0;  // bytes: of a text, or of a number's storage
    bool nullable = true;
};

// What an integer or exact numeric column can store, as scaled integers (the value times
// 10^scale): SMALLINT, INTEGER and BIGINT by their type, NUMERIC/DECIMAL by the size of their
// storage (NUMERIC(4,2) is kept in 16 bits, so it holds -327.68..327.67). False for others.
struct StorageRange {
    std::int64_t min = 0;
    std::int64_t max = 0;
};
bool storageRange(const Column& column, StorageRange& range);
// The range of a scaled integer stored in `bytes` bytes (2, 4, anything else: 8).
StorageRange storageRangeOfBytes(unsigned bytes);

} // namespace land::db
