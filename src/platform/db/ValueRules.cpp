/*
 * Turns loosely typed values into the numbers a column stores, or into the Russian words that say
 * why they cannot go in. A numeric conversion returns a value with a refusal text, and the value
 * counts only when that text is empty. Exact numbers are held as integers multiplied by ten to the
 * power of the scale, so 12.5 at scale 2 is 1250, and are checked against the limits of the
 * integer that stores them. Length, character and date checks yield only the words.
 */
#include "ValueRules.h"

#include "DbError.h"
#include "Numeric.h"
#include "Win1251.h"

#include <cmath>
#include <limits>

namespace land::db {

StorageRange storageRangeOfBytes(unsigned bytes)
{
    switch (bytes) {
    case 2: return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    case 4: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    default: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

// On false `range` is left untouched, so it may be read only after true.
bool storageRange(const Column& column, StorageRange& range)
{
    switch (column.type) {
    case FieldType::SmallInt: range = storageRangeOfBytes(2); return true;
    case FieldType::Integer: range = storageRangeOfBytes(4); return true;
    case FieldType::BigInt: range = storageRangeOfBytes(8); return true;
    // The limits are those of the storage, not of the declared number of digits.
    case FieldType::Numeric: range = storageRangeOfBytes(column.size); return true;
    default: return false;
    }
}

namespace values {
namespace {

// Russian after "не более": genitive singular for 1, 21, 31..., genitive plural otherwise.
QString count(unsigned n, const char* one, const char* many)
{
    // 21 and 101 take the singular form, while 11 and 111 take the plural.
    const bool singular = n % 10 == 1 && n % 100 != 11;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(singular ? one : many));
}

const QString& integerOnly()
{
    static const QString s = QStringLiteral("допускается только целое число");
    return s;
}

QString outOfRange(int scale, StorageRange range)
{
    // The limits are shown at the column's scale: two bytes hold -32768 to 32767, which at scale 2
    // means -327.68 to 327.67.
    return QStringLiteral("значение вне допустимого диапазона (от %1 до %2)")
        .arg(Numeric(range.min, scale).toString(), Numeric(range.max, scale).toString());
}

// Sign, digits and one '.' or ',' with at least one digit; the fraction's digits go to
// `fraction`.
bool readNumberText(const QString& text, QString& fraction)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
    bool digits = false, separator = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            // A second separator refuses the text, so a grouped number like 1,234.50 is not
            // misread.
            if (separator) return false;
            separator = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
            if (separator) fraction += c;
        } else {
            return false;
        }
    }
    // Refuses an empty text, a lone sign and a lone separator; ",5" passes with the fraction "5".
    return digits;
}

bool hasNonZero(QStringView digits)
{
    for (QChar c : digits)
        if (c != QLatin1Char('0')) return true;
    return false;
}

bool isSignedInteger(const QVariant& v)
{
    // The narrower unsigned types belong here too, because toLongLong() holds their values
    // exactly; ULong and ULongLong may exceed it and are handled apart.
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::Short: case QMetaType::Long: case QMetaType::LongLong:
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::Char:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

} // namespace

QString tooLong(unsigned limit, bool bytes)
{
    return QStringLiteral("не более ") + (bytes ? count(limit, "байта", "байт") : count(limit, "символа", "символов"));
}

QString unsupportedCharacter(const QString& text)
{
    const qsizetype at = win1251::firstUnencodable(text);
    if (at < 0) return {};
    // A character outside the basic plane is two UTF-16 units: show it whole.
    const qsizetype n = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
    return QStringLiteral("символ «%1» не поддерживается").arg(text.mid(at, n));
}

Scaled toScaled(const QVariant& v, int scale, StorageRange range, bool exactText)
{
    Scaled r;
    try {
        if (v.typeId() == QMetaType::Bool) {
            r.value = Numeric(v.toBool() ? 1 : 0, 0).rescaled(scale).scaled();
        } else if (isSignedInteger(v)) {
            r.value = Numeric(v.toLongLong(), 0).rescaled(scale).scaled();
        } else if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
            const qulonglong u = v.toULongLong();
            // Tested before the cast, which would turn such a number negative.
            if (u > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) {
                r.refusal = outOfRange(scale, range);
                return r;
            }
            r.value = Numeric(static_cast<std::int64_t>(u), 0).rescaled(scale).scaled();
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            // Infinity skips the whole-number test, so it is not refused as a fraction.
            if (std::isnan(d)) r.refusal = notNumber();
            else if (scale == 0 && std::isfinite(d) && d != std::floor(d)) r.refusal = integerOnly();
            else r.value = Numeric::fromDouble(d, scale).scaled(); // throws beyond 64 bits
            if (!r.refusal.isEmpty()) return r;
        } else if (v.userType() == qMetaTypeId<Numeric>()) {
            const Numeric n = v.value<Numeric>();
            // Going to scale 0 and back reveals a fraction: 12.50 returns as 12.00 or 13.00 and is
            // refused, while 12.00 returns unchanged.
            if (scale == 0 && n.scale() > 0 && n.rescaled(0).rescaled(n.scale()).scaled() != n.scaled()) {
                r.refusal = integerOnly();
                return r;
            }
            r.value = n.rescaled(scale).scaled();
        } else if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
            const QString text = v.toString().trimmed();
            QString fraction;
            if (!readNumberText(text, fraction)) {
                r.refusal = notNumber();
                return r;
            }
            // Only nonzero digits past the scale matter: at scale 2, "1.2300" leaves "00" and
            // passes, while "1.234" leaves "4", which is refused under exactText and rounded below
            // otherwise. At scale 0, "5.0" passes and "5.5" is refused either way.
            if (fraction.size() > scale && hasNonZero(QStringView(fraction).mid(scale))) {
                if (scale == 0) r.refusal = integerOnly();
                else if (exactText)
                    r.refusal = QStringLiteral("не более ") + count(static_cast<unsigned>(scale), "знака", "знаков")
                        + QStringLiteral(" после запятой");
                if (!r.refusal.isEmpty()) return r;
            }
            r.value = Numeric::parse(text, scale).scaled(); // throws beyond 64 bits
        } else {
            r.refusal = notNumber();
            return r;
        }
    } catch (const DbError&) {
        // A number too large to scale into 64 bits gets the same refusal as one outside the
        // column's own range.
        r.refusal = outOfRange(scale, range);
        return r;
    }
    // Tested after scaling: 400 at scale 2 becomes 40000, beyond the 32767 that two bytes hold.
    if (r.value < range.min || r.value > range.max) r.refusal = outOfRange(scale, range);
    return r;
}

Real toReal(const QVariant& v, bool single)
{
    Real r;
    bool ok = true;
    if (v.userType() == qMetaTypeId<Numeric>()) r.value = v.value<Numeric>().toDouble();
    else if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        r.value = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    else if (v.typeId() == QMetaType::Bool) r.value = v.toBool() ? 1 : 0;
    else if (v.canConvert<double>() && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float
                                        || isSignedInteger(v) || v.typeId() == QMetaType::ULongLong
                                        || v.typeId() == QMetaType::ULong))
        r.value = v.toDouble(&ok);
    else ok = false;
    if (!ok || std::isnan(r.value)) {
        r.refusal = notNumber();
    } else {
        // 1e39 fits a double but exceeds the largest float, about 3.4e38, so only a single column
        // refuses it.
        const double limit = single ? static_cast<double>(std::numeric_limits<float>::max())
                                    : std::numeric_limits<double>::max();
        if (!std::isfinite(r.value) || std::fabs(r.value) > limit)
            r.refusal = QStringLiteral("значение вне допустимого диапазона");
    }
    return r;
}

QString dateRefusal(const QDate& date)
{
    static const QDate first(1, 1, 1), last(9999, 12, 31);
    // A null date is invalid and gets the range refusal too, so NULL has to be dealt with before
    // this check.
    if (date.isValid() && date >= first && date <= last) return {};
    return QStringLiteral("значение вне допустимого диапазона (от 01.01.0001 до 31.12.9999)");
}

} // namespace values
} // namespace land::db
