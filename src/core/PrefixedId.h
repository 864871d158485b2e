#pragma once

#include <QString>

namespace land::db { class Transaction; }

namespace land::core {

// The identifier of a new row of a registry table or of T_CALLS: P * 1 000 000 000 + the next
// value of the table's generator, P the region's code on the regional installation and the
// working district elsewhere. Throws DbError "Задайте муниципальный район в настройках
// системы!" without a working district, and refuses a generator value that would run into the
// next prefix.
qint64 PrefixedID(db::Transaction& transaction, const QString& generator);

inline constexpr qint64 kPrefixFactor = 1000000000;

} // namespace land::core
