/*
 * Does exact decimal arithmetic on a 64-bit integer paired with a count of decimal digits, so
 * 12.34 is held as 1234 with scale 2. Text and doubles come in through parse and fromDouble, which
 * round half away from zero; rescaled does the same between scales, and equality and the
 * conversion to qlonglong build on it. These three answer a scale outside 0 to 18, or a result too
 * large for them, with a DbError.
 */
#include "Numeric.h"

#include "DbError.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace land::db {
namespace {

// 10^18 is the largest power of ten a signed 64-bit integer holds, so pow10 cannot overflow up to
// this scale.
constexpr int kMaxScale = 18;

std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

[[noreturn]] void overflow(const QString& what)
{
    throw DbError(QStringLiteral("Числовое значение \"%1\" вне допустимого диапазона").arg(what));
}

} // namespace

double Numeric::toDouble() const
{
    return static_cast<double>(value_) / static_cast<double>(pow10(scale_));
}

QString Numeric::toString() const
{
    const bool negative = value_ < 0;
    // Work on the magnitude as unsigned so INT64_MIN does not overflow.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value_)
                                             : static_cast<std::uint64_t>(value_);
    QString digits = QString::number(magnitude);
    if (scale_ > 0) {
        // Leading zeros give the point a digit to stand after: 5 at scale 3 becomes 0005, then
        // 0.005.
        if (digits.size() <= scale_) digits = QString(scale_ - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - scale_, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

Numeric Numeric::parse(const QString& text, int scale)
{
    if (scale < 0 || scale > kMaxScale) overflow(text);
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) negative = t[i++] == QLatin1Char('-');
    std::uint64_t value = 0;
    int fraction = -1; // digits after the separator, -1 before it
    bool roundUp = false, anyDigit = false;
    // The magnitude stays within INT64_MAX, so the negation at the end cannot overflow.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (fraction >= 0) throw DbError(QStringLiteral("\"%1\" не является числом").arg(text));
            fraction = 0;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9') throw DbError(QStringLiteral("\"%1\" не является числом").arg(text));
        anyDigit = true;
        const unsigned d = c.unicode() - '0';
        // At scale 1, "3,25" keeps 32, meets 5 as the first dropped digit and ends as 33, that is
        // 3.3. Later digits are still checked to be digits.
        if (fraction >= scale) { // beyond the scale: only the first dropped digit rounds
            if (fraction == scale) roundUp = d >= 5;
            ++fraction;
            continue;
        }
        // Tested before multiplying, so value * 10 + d itself never overflows.
        if (value > (limit - d) / 10) overflow(text);
        value = value * 10 + d;
        if (fraction >= 0) ++fraction;
    }
    if (!anyDigit) throw DbError(QStringLiteral("\"%1\" не является числом").arg(text));
    // Fills the digits the text left out: "12" at scale 3 becomes 12000.
    for (int f = std::max(fraction, 0); f < scale; ++f) {
        if (value > limit / 10) overflow(text);
        value *= 10;
    }
    if (roundUp) {
        if (value == limit) overflow(text);
        ++value;
    }
    const auto signedValue = static_cast<std::int64_t>(value);
    return Numeric(negative ? -signedValue : signedValue, scale);
}

Numeric Numeric::fromDouble(double value, int scale)
{
    if (scale < 0 || scale > kMaxScale || !std::isfinite(value)) overflow(QString::number(value));
    const double scaled = std::round(value * static_cast<double>(pow10(scale)));
    // The cut-off lies just below 2^63, which keeps the cast below defined.
    if (std::fabs(scaled) >= 9.2e18) overflow(QString::number(value));
    return Numeric(static_cast<std::int64_t>(scaled), scale);
}

Numeric Numeric::rescaled(int scale) const
{
    if (scale == scale_) return *this;
    if (scale < 0 || scale > kMaxScale) overflow(toString());
    if (scale > scale_) {
        const std::int64_t factor = pow10(scale - scale_);
        if (value_ > std::numeric_limits<std::int64_t>::max() / factor
            || value_ < std::numeric_limits<std::int64_t>::min() / factor)
            overflow(toString());
        return Numeric(value_ * factor, scale);
    }
    const std::int64_t factor = pow10(scale_ - scale);
    std::int64_t q = value_ / factor;
    const std::int64_t r = value_ % factor;
    // Division truncates toward zero and the remainder takes the sign of the value: -12.345 to
    // scale 2 gives q = -1234 and r = -5, and 2 * 5 >= 10 moves q to -1235.
    if (2 * (r < 0 ? -r : r) >= factor) q += value_ < 0 ? -1 : 1;
    return Numeric(q, scale);
}

bool operator==(const Numeric& a, const Numeric& b)
{
    // Compared at the larger scale no digit is lost, so 1.5 equals 1.50.
    const int s = std::max(a.scale_, b.scale_);
    return a.rescaled(s).value_ == b.rescaled(s).value_;
}

void registerNumericType()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<Numeric>();
        QMetaType::registerConverter<Numeric, double>(&Numeric::toDouble);
        QMetaType::registerConverter<Numeric, QString>(&Numeric::toString);
        QMetaType::registerConverter<Numeric, qlonglong>(
            [](const Numeric& n) { return static_cast<qlonglong>(n.rescaled(0).scaled()); });
    });
}

} // namespace land::db
