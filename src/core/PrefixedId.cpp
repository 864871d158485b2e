/*
 * Builds row identifiers by putting a prefix above a generator value kept below one billion, so
 * different prefixes never share an identifier.
 */
#include "PrefixedId.h"

#include "Session.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace land::core {

qint64 PrefixedID(db::Transaction& transaction, const QString& generator)
{
    const Session& s = session();
    const int work = s.work.WorkLocalPrefix();
    // A nonzero InstallLocalPrefix only selects the regional branch.
    const int prefix = s.state.InstallLocalPrefix != 0 ? s.installation.regionLocalPrefix : work;
    const qint64 value = db::generatorValue(transaction, generator);
    if (work == 0 || prefix == 0) throw db::DbError(QStringLiteral("Задайте муниципальный район в настройках системы!"));
    if (value <= 0 || value >= kPrefixFactor)
        throw db::DbError(QStringLiteral("Генератор %1 исчерпан: значение %2").arg(generator).arg(value));
    // Prefix 2 and value 15 give 2000000015.
    return prefix * kPrefixFactor + value;
}

} // namespace land::core
