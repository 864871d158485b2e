#pragma once

#include <QMetaType>
#include <QString>
#include <cstdint>

namespace land::db {

// An exact NUMERIC/DECIMAL value: an integer and a decimal scale (digits after the point),
// as the server stores it. Areas and shares travel as these so no binary rounding creeps in.
class Numeric {
public:
    Numeric() = default;
    Numeric(std::int64_t scaled, int scale) : value_(scaled), scale_(scale) {}

    std::int64_t scaled() const { return value_; }
    int scale() const { return scale_; }
    double toDouble() const;
    QString toString() const; // "-12.340", always with '.' and every digit of the scale
    // Parses "12", "-0.5", "3,25" exactly; throws DbError on anything else or on overflow.
    static Numeric parse(const QString& text, int scale);
    static Numeric fromDouble(double value, int scale);
    // The same value at another scale, rounding half away from zero; throws on overflow.
    Numeric rescaled(int scale) const;

    friend bool operator==(const Numeric& a, const Numeric& b);

private:
    std::int64_t value_ = 0;
    int scale_ = 0;
};

// Makes Numeric usable inside QVariant with conversions to double and QString.
void registerNumericType();

} // namespace land::db

Q_DECLARE_METATYPE(land::db::Numeric)
