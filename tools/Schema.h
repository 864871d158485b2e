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
QStringList demoScripts();
std::vector<DemoAccount> demoAccounts();

void loadScript(db::Transaction& tx, const QString& path);
// The demo rows of T_USER get their passwords hashed and encrypted; the server accounts are
// created too when `serverAccounts` (a database made through a server).
void seedDemoAccounts(db::Transaction& tx, bool serverAccounts);

// The row with which the installation's administrator account logs in without a role: its
// login is the account name, its password the account's own (demo databases only).
void seedAdministrator(db::Transaction& tx, const QString& account, const QString& password);

// The account the login's first step connects with instead of the administrator's: it reads
// T_ROLE, T_NAME_LOCAL_PREFIX and the user lookup, and owns the report procedures, so it can alter
// them and grant them to the roles, and nothing else.
struct LoginAccount {
    QString name;
    QString password; // through a server only; the embedded engine checks none
};
inline const char* const kReportProcedures[] = {"PR_REPORT", "PR_FIND_TEMPTABLE_GUID", "PR_REPORT1", "PR_REPORT2"};

// Grants the login account its rights in the attached database and makes the report procedures
// its own; the server account is created too when `serverAccount`.
void setUpLoginAccount(db::Transaction& tx, const LoginAccount& account, bool serverAccount);

// Loads everything into an empty, attached database.
void populate(db::Transaction& tx, bool demo, bool serverAccounts);

// Creates the database named by params.database and populates it; a demo database made with a
// password also gets the administrator's login row. A bare path that already exists is
// refused before anything is touched. With a login account, that account is set up as well.
void createDatabase(const db::ConnectParams& params, bool demo, const std::optional<LoginAccount>& login = {});

} // namespace land::schema
