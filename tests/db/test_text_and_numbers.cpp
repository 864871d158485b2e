/*
 * Checks, without a server, the Windows-1251 conversion in both directions and the exact decimal
 * type Numeric, an integer scaled by a power of ten. Text that has no place in the code page or is
 * not a number must raise DbError rather than be replaced by something near.
 */
#include "platform/db/DbError.h"
#include "platform/db/Numeric.h"
#include "platform/db/Win1251.h"

#include <gtest/gtest.h>

using namespace land::db;

TEST(Win1251, EveryByteRoundTrips)
{
    QByteArray all;
    // The range includes 0x98, to which Windows-1251 assigns no character; decode() must still
    // give it one that encode() maps back.
    for (int b = 1; b < 256; ++b) all.append(static_cast<char>(b));
    EXPECT_EQ(win1251::encode(win1251::decode(all)), all);
}

TEST(Win1251, CyrillicAndSignsMapToTheirBytes)
{
    const QString text = QStringLiteral("ёЁ№ Щукина");
    const QByteArray bytes = win1251::encode(text);
    EXPECT_EQ(bytes, QByteArray("\xB8\xA8\xB9 \xD9\xF3\xEA\xE8\xED\xE0"));
    EXPECT_EQ(win1251::decode(bytes), text);
}

TEST(Win1251, CharacterOutsideTheCodePageIsRefused)
{
    const QString text = QStringLiteral("Лес \u4E2D");
    EXPECT_FALSE(win1251::canEncode(text));
    try {
        win1251::encode(text);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("WIN1251"))) << e.what();
    }
}

TEST(Numeric, ParsesExactly)
{
    struct Case { const char* text; int scale; qint64 scaled; const char* shown; };
    const Case cases[] = {
        {"12.345", 3, 12345, "12.345"},
        {"-0.5", 3, -500, "-0.500"},
        {"3,25", 2, 325, "3.25"},
        {"7", 3, 7000, "7.000"},
        {"0.0005", 3, 1, "0.001"}, // rounds half away from zero
        {"999999999999.999", 3, 999999999999999, "999999999999.999"},
    };
    for (const Case& c : cases) {
        const Numeric n = Numeric::parse(QString::fromUtf8(c.text), c.scale);
        EXPECT_EQ(n.scaled(), c.scaled) << c.text;
        EXPECT_EQ(n.toString(), QString::fromUtf8(c.shown)) << c.text;
    }
}

TEST(Numeric, RefusesWhatIsNoNumber)
{
    // The last text is all digits but exceeds 9223372036854775807, the limit of the scaled
    // integer.
    for (const char* bad : {"", "1.2.3", "12a", "--1", "99999999999999999999"})
        EXPECT_THROW(Numeric::parse(QString::fromUtf8(bad), 3), DbError) << bad;
}

TEST(Numeric, RescalesAndCompares)
{
    EXPECT_EQ(Numeric(12345, 3).rescaled(1).scaled(), 123);
    // -12.355 lies halfway between -12.35 and -12.36 and goes away from zero, to -1236.
    EXPECT_EQ(Numeric(-12355, 3).rescaled(2).scaled(), -1236);
    EXPECT_EQ(Numeric(15, 1), Numeric(1500, 3));
}
