#pragma once

// Internal to the data layer: what a value must be to go into a column or parameter, and the
// words of a refusal (the reason part of ValueRefused). Shared by the dataset's coercion of
// typed values and by the statement's check of its parameters, so both refuse alike.

#include "Column.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace land::db::values {

// "не более 2000 символов", "не более 21 символа".
QString tooLong(unsigned limit, bool bytes = false);
// "символ «中» не поддерживается" for the first character WIN1251 cannot carry; empty when
// every character can go.
QString unsupportedCharacter(const QString& text);

struct Scaled {
    std::int64_t value = 0;
    QString refusal; // empty: value holds the number
};

// A value for a column of `scale` decimal digits whose storage is `range`. Texts take '.' or
// ',' as the separator. An integer column (scale 0) refuses any fraction. Doubles and exact
// numerics of a larger scale are rounded to the scale; so is a text, unless exactText, where
// digits beyond the scale are refused.
Scaled toScaled(const QVariant& value, int scale, StorageRange range, bool exactText);

struct Real {
    double value = 0;
    QString refusal;
};
// A value for a floating-point column (single: 32 bits).
Real toReal(const QVariant& value, bool single);

// Dates the server can store: 01.01.0001..31.12.9999.
QString dateRefusal(const QDate& date);

inline const QString& notNumber()
{
    static const QString s = QStringLiteral("не число");
    return s;
}

} // namespace land::db::values
