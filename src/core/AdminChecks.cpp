/*
 * Answers yes-or-no questions about roles, grants and accounts by looking for a matching row in
 * the server's system tables. The role and grant checks read through the caller's transaction and
 * let a database error pass to the caller. The account check opens a connection of its own instead
 * and turns such an error into a result.
 */
#include "AdminChecks.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace land::core {
namespace {

// True when the statement yields at least one row; the row's content is never read, so the queries
// may select a constant.
bool anyRow(db::Transaction& tx, const QString& sql, std::initializer_list<std::pair<const char*, QString>> params)
{
    db::Query q(tx, sql);
    for (const auto& [name, value] : params) q.setParam(QString::fromLatin1(name), value);
    q.execute();
    return !q.eof();
}

const QString kGrant = QStringLiteral(
    "select first 1 1 from RDB$USER_PRIVILEGES where upper(trim(RDB$USER)) = upper(:ROLE_NAME) "
    "and RDB$USER_TYPE = 13 and upper(trim(RDB$RELATION_NAME)) = upper(:OBJECT_NAME) and RDB$PRIVILEGE = :LETTER");

} // namespace

bool serverRoleExists(db::Transaction& tx, const QString& dbRole)
{
    return anyRow(tx, QStringLiteral("select 1 from RDB$ROLES where upper(trim(RDB$ROLE_NAME)) = upper(:NAME)"),
                  {{"NAME", dbRole.trimmed()}});
}

bool serverGrantsPrivilege(db::Transaction& tx, const QString& dbRole, const QString& objectName,
                           const QString& accessTypeName)
{
    const QString role = dbRole.trimmed();
    const QString object = objectName.trimmed();
    const QString type = accessTypeName.trimmed().toUpper();
    // An empty object name must stop here, because the switch below reads its first character.
    if (object.isEmpty() || type.isEmpty()) return false;
    auto granted = [&](const QString& on, const QString& letter) {
        return anyRow(tx, kGrant, {{"ROLE_NAME", role}, {"OBJECT_NAME", on}, {"LETTER", letter}});
    };
    // Names such as "pr_REC_..." begin in lower case: the kind letter counts in either case.
    switch (object.at(0).toUpper().unicode()) {
    case 'T':
        // "INSERT" on a table looks for the letter I, "DELETE" for D.
        return granted(object, type.left(1));
    case 'P':
        return type == QLatin1String("EXECUTE") && granted(object, QStringLiteral("X"));
    case 'G':
        // For "G_LAND" the insert grant on "T_LAND" is tried first, then usage on "G_LAND" itself.
        return type == QLatin1String("EXECUTE")
            && (granted(QStringLiteral("T_") + object.mid(2), QStringLiteral("I")) || granted(object, QStringLiteral("G")));
    default:
        return false;
    }
}

AccountCheck checkAccount(const QString& server, const QString& dbUser, const QString& dbPassword, const QString& dbRole)
{
    db::ConnectParams p;
    p.database = server;
    p.user = dbUser.trimmed();
    p.password = dbPassword.trimmed();
    try {
        db::Database probe;
        probe.connect(p);
        // Stays true when the role is blank, so connecting alone is then enough.
        bool member = true;
        if (!dbRole.trimmed().isEmpty()) {
            // The inner block ends this transaction before the probe disconnects.
            db::Transaction tx(probe, db::TransactionKind::Snapshot);
            member = anyRow(tx, QStringLiteral("select 1 from RDB$USER_PRIVILEGES where RDB$PRIVILEGE = 'M' "
                                               "and upper(trim(RDB$RELATION_NAME)) = upper(:ROLE_NAME) "
                                               "and upper(trim(RDB$USER)) = upper(:USER_NAME)"),
                            {{"ROLE_NAME", dbRole.trimmed()}, {"USER_NAME", p.user}});
        }
        probe.disconnect();
        return member ? AccountCheck::Connects : AccountCheck::NotInRole;
    } catch (const db::DbError&) {
        // A failed membership query lands here too, not only a refused connection.
        return AccountCheck::NoAccount;
    }
}

} // namespace land::core
