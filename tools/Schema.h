#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace land::db { class Transaction; }

// Makes a database from the scripts in db/: the schema, the seed every database carries and,
// for the demo, the demo rows, privileges and accounts.
namespace land::schema {

struct DemoAccount {
    qint64 userId = 0;
    QString login;
    QString loginPassword;
    QString dbUser;
    QString dbPassword;
};

// The scripts folder: LAND_DB_SCRIPTS when set, else the source tree's db/.
QString scriptsDir();
QStringList schemaScripts(); // in load order, full paths
// The scripts an upgrade runs again over an earlier version's database.
QStringList upgradeScripts();
QStringList demoScripts();
std::vector<DemoAccount> demoAccounts();

void loadScript(db::Transaction& tx, const QString& path);
// The demo rows of T_USER get their passwords hashed and encrypted; the server accounts are
// created too when `serverAccounts` (a database made through a server).
void seedDemoAccounts(db::Transaction& tx, bool serverAccounts);

// The row with which the installation's administrator account logs in without a role: its
// login is the account name, its password the account's own (demo databases only).
void seedAdministrator(db::Transaction& tx, const QString& account, const QString& password);

// A server account the program connects with for one task instead of the administrator's.
struct ServiceAccount {
    QString name;
    QString password; // through a server only; the embedded engine checks none
};
// The login's first step: it reads T_ROLE and T_NAME_LOCAL_PREFIX and runs the user lookup
// (PR_LOGIN_USER), and nothing else: it owns nothing, alters nothing, grants
// nothing.
using LoginAccount = ServiceAccount;
// The installation's former synchronisation account: the run now connects with the user's own
// account, so this one is left without rights.
using SyncAccount = ServiceAccount;
inline const char* const kReplicatedTables[] = {
    "T_OBJECT", "T_USER", "T_CALLS", "T_LAND", "T_LAND_USE", "T_LAND_RIGHT", "T_LAND_OBJECT",
    "T_LAND_LOCATION", "T_LAND_LOCATION_OKATO", "T_LAND_CHARACTERISTIC", "T_LAND_LAND_TYPE",
    "T_PERSON", "T_PERSON_DOC", "T_ENTERPRISE", "T_ENTERPRISE_CHARACTERISTIC", "T_SUBJECT_ADDRESS",
    "T_RIGHT", "T_RIGHT_OWNER", "T_RIGHT_REGISTRATION_TYPE", "T_ENTERPRISE_DOC", "T_ENTERPRISE_DOC_RIGHT"};

// Grants the login account its rights in the attached database and takes back those an earlier
// version gave it; the server account is created too when `serverAccount`.
void setUpLoginAccount(db::Transaction& tx, const LoginAccount& account, bool serverAccount);

// Installs the report procedures from the scripts folder where they differ from what the
// database holds, as the attachment's account (the owner), with their grants; returns their names.
QStringList installReportProcedures(db::Transaction& tx);

// Brings a database made by an earlier version to this one, connected as its owner: the login's
// lookup and the district guards, the report procedures, the login account's rights.
void upgradeDatabase(const db::ConnectParams& owner, const std::optional<LoginAccount>& login);
// Takes every right an earlier version granted the former synchronisation account; the server
// account is created too when `serverAccount`.
void setUpSyncAccount(db::Transaction& tx, const SyncAccount& account, bool serverAccount);

// Records the region the database belongs to (T_REGION): the server lets the users of that
// prefix change every district's rows, and the users of a district only their district's.
void setRegion(db::Transaction& tx, int regionPrefix);

// Loads everything into an empty, attached database.
void populate(db::Transaction& tx, bool demo, bool serverAccounts);

// Creates the database named by params.database and populates it; a demo database made with a
// password also gets the administrator's login row. A bare path that already exists is
// refused before anything is touched. With a login or a synchronisation account, that account is
// set up as well. A region prefix (> 0) is recorded; the demo's rows record the demo region (1)
// themselves.
void createDatabase(const db::ConnectParams& params, bool demo, const std::optional<LoginAccount>& login = {},
                    const std::optional<SyncAccount>& sync = {}, int regionPrefix = 0);

} // namespace land::schema
