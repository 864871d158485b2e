#pragma once

#include <QString>

namespace land::db { class Transaction; }

// What the administration checks against the server's own security before it saves a role,
// a privilege or a user, so the program's privileges never claim more than the server grants.
namespace land::core {

// A server role of that name (blanks around it and letter case do not count).
bool serverRoleExists(db::Transaction& tx, const QString& dbRole);

// Whether the server role holds the grant that backs a privilege: for a table (T...) the grant
// whose letter is the access type's first letter; for a procedure (P...) execute, when the type
// is "EXECUTE"; for a generator (G...) "EXECUTE" is backed by the insert grant on the table
// "T_" + the name from its third character, or by the usage grant on the generator itself.
bool serverGrantsPrivilege(db::Transaction& tx, const QString& dbRole, const QString& objectName,
                           const QString& accessTypeName);

// What the test of a user's database account found.
enum class AccountCheck {
    Connects,  // the account connects (and, with a role given, is a member of it)
    NoAccount, // no such account or a wrong password, or no server
    NotInRole, // the account connects but is no member of the server role
};

// Connects to the server with the account and disconnects at once. With a server role given,
// also asks whether the account is a member of it. The parameters are not kept.
AccountCheck checkAccount(const QString& server, const QString& dbUser, const QString& dbPassword,
                          const QString& dbRole = {});

} // namespace land::core
