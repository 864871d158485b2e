/*
 * Validates the area and share fraction held by a dataset row, throwing Refusal at the first rule
 * broken and changing nothing in the row. checkHolderPart chains the other checks, from those that
 * need only the row to the one that queries T_RIGHT_OWNER through the given transaction. Shares
 * are summed as exact integer fractions, so three holders of 1/3 make exactly one, with no
 * rounding error.
 */
#include "PartRules.h"

#include "RecordCard.h"
#include "platform/db/Query.h"

namespace land::forms {
namespace {

const QString kNumerator = QStringLiteral("SHARE_NUMERATOR");
const QString kDenominator = QStringLiteral("SHARE_DENOMINATOR");

__extension__ typedef __int128 Wide; // room for the products of the denominators

// An exact sum of fractions, kept reduced.
struct Fraction {
    Wide numerator = 0;
    Wide denominator = 1;
    void add(qint64 n, qint64 d)
    {
        // The numerator must be updated first because it needs the old denominator: 1/2 plus 1/3
        // gives 1*3 + 1*2 = 5 over 6.
        numerator = numerator * d + n * denominator;
        denominator *= d;
        const Wide g = gcd(numerator < 0 ? -numerator : numerator, denominator);
        if (g > 1) {
            numerator /= g;
            denominator /= g;
        }
    }
    // Comparing without division is valid while the denominator is positive; a total of exactly
    // 1/1 passes.
    bool aboveOne() const { return numerator > denominator; }
    static Wide gcd(Wide a, Wide b)
    {
        while (b != 0) {
            const Wide t = a % b;
            a = b;
            b = t;
        }
        return a;
    }
};

QString text(Wide value)
{
    // Small enough to print: the shares of one plot link are few.
    return QString::number(static_cast<qlonglong>(value));
}

} // namespace

void checkArea(db::DataSet& row, const QString& field)
{
    // A null area and an area of zero both pass.
    const db::Field area = row.field(field);
    if (!area.isNull() && area.asDouble() < 0) throw Refusal(QStringLiteral("Площадь не может быть отрицательной."));
}

void checkShare(db::DataSet& row)
{
    const db::Field numerator = row.field(kNumerator), denominator = row.field(kDenominator);
    // Both parts empty means no share was given, which is allowed; past this point a single null
    // is a half-entered share.
    if (numerator.isNull() && denominator.isNull()) return;
    if (denominator.isNull()) throw Refusal(QStringLiteral("Не указан знаменатель доли."));
    if (numerator.isNull()) throw Refusal(QStringLiteral("Не указан числитель доли."));
    if (denominator.asInt64() <= 0) throw Refusal(QStringLiteral("Знаменатель доли должен быть больше нуля."));
    if (numerator.asInt64() <= 0) throw Refusal(QStringLiteral("Числитель доли должен быть больше нуля."));
    if (numerator.asInt64() > denominator.asInt64())
        throw Refusal(QStringLiteral("Числитель доли не может быть больше знаменателя."));
}

void checkHoldersTotal(db::Transaction& transaction, db::DataSet& holder)
{
    const db::Field numerator = holder.field(kNumerator), denominator = holder.field(kDenominator);
    const db::Field link = holder.field(QStringLiteral("LAND_RIGHT_ID"));
    // An incomplete share is skipped silently here; checkShare is what refuses it.
    if (numerator.isNull() || denominator.isNull() || link.isNull()) return;
    // The other holders that a user can still see or act on; archived copies are history.
    db::Query others(transaction, QStringLiteral("select SHARE_NUMERATOR, SHARE_DENOMINATOR from T_RIGHT_OWNER "
                                                 "where LAND_RIGHT_ID = :LINK and ID <> :ID and IDENTIFY <> 3 "
                                                 "and STATUS is distinct from 3 and SHARE_NUMERATOR > 0 "
                                                 "and SHARE_DENOMINATOR > 0"));
    others.setParam(QStringLiteral("LINK"), link.value());
    // Excludes the row's own stored share, which would otherwise be counted together with the
    // edited one.
    others.setParam(QStringLiteral("ID"), holder.field(QStringLiteral("ID")).value());
    Fraction total;
    for (others.execute(); !others.eof(); others.next())
        total.add(others.value(0).toLongLong(), others.value(1).toLongLong());
    others.close();
    // The others' total is kept apart for the message: with 5/6 held and 1/4 added, the sum is
    // 13/12 and the message names 5/6.
    Fraction with = total;
    with.add(numerator.asInt64(), denominator.asInt64());
    if (!with.aboveOne()) return;
    const QString held = total.numerator == 0 ? QStringLiteral("0")
        : total.denominator == 1                ? text(total.numerator)
                                                : text(total.numerator) + QLatin1Char('/') + text(total.denominator);
    throw Refusal(QStringLiteral("Доли правообладателей участка в сумме больше единицы: у других правообладателей %1.")
                      .arg(held));
}

void checkHolderPart(db::Transaction& transaction, db::DataSet& holder, const QString& eitherOr)
{
    const bool area = !holder.field(QStringLiteral("AREA")).isNull();
    // One filled part already counts as a share, so an area beside a half-entered share gets the
    // `eitherOr` message.
    const bool share = !holder.field(kNumerator).isNull() || !holder.field(kDenominator).isNull();
    if (area && share) throw Refusal(eitherOr);
    checkArea(holder);
    checkShare(holder);
    checkHoldersTotal(transaction, holder);
}

} // namespace land::forms
