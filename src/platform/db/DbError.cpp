#include "DbError.h"

#include <algorithm>
#include <ibase.h>
#include <iberror.h>

namespace land::db {

DbError::DbError(QString text, int sqlCode, QString sqlState, std::vector<long> gdsCodes)
    : text_(std::move(text)), sqlCode_(sqlCode), sqlState_(std::move(sqlState)),
      gdsCodes_(std::move(gdsCodes)), utf8_(text_.toStdString())
{
}

bool DbError::hasGdsCode(long code) const
{
    return std::find(gdsCodes_.begin(), gdsCodes_.end(), code) != gdsCodes_.end();
}

bool DbError::isLockConflict() const
{
    return hasGdsCode(isc_update_conflict) || hasGdsCode(isc_lock_conflict)
        || hasGdsCode(isc_deadlock);
}

} // namespace land::db
