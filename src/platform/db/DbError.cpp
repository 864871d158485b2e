/*
 * Turns database failures into exceptions that can be classified and into words for the user.
 * DbError keeps the list of Firebird codes, and its predicates answer by searching that list.
 * ConnectionLost and ValueRefused are built locally but pass through the same base, so callers
 * handle them like server errors. userReason() tests the specific cases in order of precedence and
 * falls back to a general refusal.
 */
#include "DbError.h"

#include <algorithm>
#include <ibase.h>
#include <iberror.h>
#include <initializer_list>

namespace land::db {

// utf8_ is made from the member text_, because the parameter has already been moved from; text_
// must therefore be declared before utf8_.
DbError::DbError(QString text, int sqlCode, QString sqlState, std::vector<long> gdsCodes,
                 QString exceptionMessage)
    : text_(std::move(text)), sqlCode_(sqlCode), sqlState_(std::move(sqlState)),
      gdsCodes_(std::move(gdsCodes)), exceptionMessage_(std::move(exceptionMessage)),
      utf8_(text_.toStdString())
{
}

// A status can carry several codes, so a match at any position counts, not just the first.
bool DbError::hasGdsCode(long code) const
{
    return std::find(gdsCodes_.begin(), gdsCodes_.end(), code) != gdsCodes_.end();
}

bool DbError::isLockConflict() const
{
    return hasGdsCode(isc_update_conflict) || hasGdsCode(isc_lock_conflict)
        || hasGdsCode(isc_deadlock);
}

bool DbError::isDuplicateKey() const
{
    return hasGdsCode(isc_unique_key_violation) || hasGdsCode(isc_no_dup);
}

bool DbError::isConnectionLost() const
{
    for (long c : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_net_connect_err, isc_att_shutdown,
                   isc_shutdown, isc_shutinprog, isc_conn_lost, isc_lost_db_connection, isc_net_server_shutdown,
                   isc_bad_db_handle})
        if (hasGdsCode(c)) return true;
    return false;
}

// Carries isc_conn_lost so that isConnectionLost() recognises it exactly like a loss reported by
// the server.
ConnectionLost::ConnectionLost()
    : DbError(QStringLiteral("Соединение с базой данных потеряно"), -902, QStringLiteral("08006"), {isc_conn_lost})
{
}

bool isConnectionLost(const std::exception& error)
{
    const auto* e = dynamic_cast<const DbError*>(&error);
    return e && e->isConnectionLost();
}

QString connectionLostText()
{
    return QStringLiteral("Соединение с базой данных потеряно. Сохраните нужные данные и перезапустите программу.");
}

// The base is built first, while field and reason are still intact; they are moved only
// afterwards. An empty parameter falls back to field_, which must be declared before parameter_.
ValueRefused::ValueRefused(QString field, QString reason, QString parameter)
    : DbError(QStringLiteral("Поле «%1»: %2").arg(field, reason)), field_(std::move(field)),
      parameter_(parameter.isEmpty() ? field_ : std::move(parameter)), reason_(std::move(reason))
{
}

namespace {

bool hasAny(const DbError& e, std::initializer_list<long> codes)
{
    return std::any_of(codes.begin(), codes.end(), [&](long c) { return e.hasGdsCode(c); });
}

} // namespace

QString userReason(const std::exception& error)
{
    // Tested before the general DbError branch, which would find no matching code and lose the
    // field's own explanation.
    if (const auto* refused = dynamic_cast<const ValueRefused*>(&error)) return refused->text();
    if (dynamic_cast<const RowNotWritten*>(&error))
        return QStringLiteral("Запись изменена другим пользователем. Обновите данные.");
    const auto* e = dynamic_cast<const DbError*>(&error);
    if (!e) return QStringLiteral("Сервер отклонил операцию.");
    // A lost connection explains whatever else the status says, so it goes first.
    if (e->isConnectionLost()) return connectionLostText();
    // Our procedures and triggers write their refusals for the user.
    if ((e->hasGdsCode(isc_except) || e->hasGdsCode(isc_except2)) && !e->exceptionMessage().trimmed().isEmpty())
        return e->exceptionMessage();
    // Order matters when codes are combined: a status with both a lock conflict and a duplicate
    // key is reported as the conflict, which a retry may resolve.
    if (e->isLockConflict()) return QStringLiteral("Запись редактируется другим пользователем. Повторите попытку позже.");
    if (e->hasGdsCode(isc_no_priv)) return QStringLiteral("Недостаточно прав для этой операции.");
    if (e->isDuplicateKey()) return QStringLiteral("Такая запись уже есть.");
    if (hasAny(*e, {isc_check_constraint, isc_not_valid, isc_not_valid_for_var, isc_not_valid_for}))
        return QStringLiteral("Сервер не принял значения записи.");
    return QStringLiteral("Сервер отклонил операцию.");
}

} // namespace land::db
