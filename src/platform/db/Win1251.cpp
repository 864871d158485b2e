/*
 * Converts text between UTF-16 and a single-byte code page through one table, kHigh, which lists
 * the characters of the upper 128 bytes. Decoding indexes it directly; encoding goes through
 * kReverse, built from it at compile time, so the two directions cannot drift apart. encodeInto
 * throws at the first character without a byte, while firstUnencodable and canEncode answer the
 * same question without throwing.
 */
#include "Win1251.h"

#include "DbError.h"

#include <array>

namespace land::db::win1251 {
namespace {

// Code points of bytes 0x80..0xFF. 0x98 is unassigned in the code page; it maps to U+0098 so
// that no byte the server returns is lost.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

struct ReverseTable {
    // Index: code point; value: byte (0 = none). Covers U+0000..U+2122, the highest mapped.
    std::array<unsigned char, 0x2123> bytes{};
    constexpr ReverseTable()
    {
        for (unsigned i = 0; i < 0x80; ++i) bytes[i] = static_cast<unsigned char>(i);
        // Ж (U+0416) stands at index 70 of kHigh, so its byte is 0x80 + 70 = 0xC6.
        for (unsigned i = 0; i < kHigh.size(); ++i) bytes[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    }
};
constexpr ReverseTable kReverse;

// Returns the byte, or -1 when the character has none. U+0000 is answered first because a zero in
// the table means "no byte".
int byteOf(char16_t c)
{
    if (c == 0) return 0;
    // Keeps the index inside the table; surrogate halves (0xD800 and up) end here too, so a
    // character outside the BMP is refused.
    if (c >= kReverse.bytes.size()) return -1;
    const unsigned char b = kReverse.bytes[c];
    return b == 0 ? -1 : b;
}

[[noreturn]] void refuse(const QString& text, qsizetype at)
{
    const QChar c = text.at(at);
    throw DbError(QStringLiteral("Символ \"%1\" (U+%2) не может быть записан в кодировке WIN1251")
                      .arg(c)
                      .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                      .toUpper());
}

} // namespace

// Writes one byte per UTF-16 unit and no terminating zero. When it throws, the bytes before the
// refused character are already in out.
void encodeInto(const QString& text, char* out)
{
    const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80) {
            out[i] = static_cast<char>(c);
            continue;
        }
        const int b = byteOf(c);
        if (b < 0) refuse(text, i);
        out[i] = static_cast<char>(b);
    }
}

QByteArray encode(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    encodeInto(text, out.data());
    return out;
}

qsizetype firstUnencodable(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80 && byteOf(c) < 0) return i;
    }
    return -1;
}

bool canEncode(const QString& text)
{
    return firstUnencodable(text) < 0;
}

QString decode(const char* bytes, qsizetype length)
{
    QString out(length, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < length; ++i) {
        // The cast matters where char is signed: byte 0xC6 would otherwise be negative and miss
        // the table.
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = b < 0x80 ? char16_t(b) : kHigh[b - 0x80];
    }
    return out;
}

} // namespace land::db::win1251
