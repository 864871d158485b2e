#pragma once

#include <QString>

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
    unsigned size = 0;  // bytes for texts
    bool nullable = true;
};

} // namespace land::db
