#include "Schema.h"

#include "core/ReportProcedures.h"
#include "platform/crypto/PasswordHash.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/SqlScript.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace land::schema {
namespace {

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString()));
    return QString::fromUtf8(f.readAll());
}

QStringList inDir(std::initializer_list<const char*> names)
{
    const QDir dir(scriptsDir());
    QStringList paths;
    for (const char* n : names) paths << dir.filePath(QString::fromLatin1(n));
    return paths;
}

// Rounds for the seeded passwords. Each stored text carries its own count, so a test database
// seeded with fewer rounds (LAND_SEED_PBKDF2_ITERATIONS) still verifies the normal way.
int seedIterations()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LAND_SEED_PBKDF2_ITERATIONS", &ok);
    return ok && n >= crypto::kMinIterations ? n : crypto::kDefaultIterations;
}

// Whether the account already logs in with its password here; then it is left alone, since
// changing an account's verifier under a login in progress elsewhere breaks that login.
bool accountWorks(db::Transaction& tx, const DemoAccount& a)
{
    db::ConnectParams p;
    p.database = tx.database().databaseName();
    p.user = a.dbUser;
    p.password = a.dbPassword;
    try {
        db::Database probe;
        probe.connect(p);
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

void ensureServerAccount(db::Transaction& tx, const DemoAccount& a)
{
    // Names from our own fixture file; CREATE USER takes no parameters, so check them.
    if (!db::isPlainIdentifier(a.dbUser) || a.dbPassword.contains(QLatin1Char('\'')))
        throw db::DbError(QStringLiteral("Недопустимая учётная запись %1").arg(a.dbUser));
    if (accountWorks(tx, a)) return;
    const QString statement = QStringLiteral("create or alter user %1 password '%2' using plugin Srp").arg(a.dbUser, a.dbPassword);
    // Accounts live in the server's one security database: another database being made at the
    // same time may be creating the same account; once it has, the account works here too.
    // Each attempt has a transaction of its own, so it sees what the others committed.
    for (int attempt = 0;; ++attempt) {
        try {
            db::Transaction own(tx.database());
            db::Query create(own, statement);
            create.setParamCheck(false);
            try {
                create.execute();
                own.commit();
                return;
            } catch (const db::DbError&) {
                own.rollback();
                throw;
            }
        } catch (const db::DbError&) {
            if (attempt >= 50) throw;
            QThread::msleep(100);
            if (accountWorks(tx, a)) return;
        }
    }
}

void runDdl(db::Transaction& tx, const QString& text)
{
    db::Query q(tx, text);
    q.setParamCheck(false);
    q.execute();
}

QString reportText(const QString& name)
{
    return readText(QDir(scriptsDir()).filePath(QStringLiteral("reports/%1.sql").arg(name.toLower())));
}

// The account's name upper case, once it is known fit for GRANT text (which takes no parameters);
// the server account is made when asked.
QString prepareAccount(db::Transaction& tx, const ServiceAccount& account, bool serverAccount)
{
    if (!db::isPlainIdentifier(account.name))
        throw db::DbError(QStringLiteral("Недопустимая учётная запись %1").arg(account.name));
    if (serverAccount) ensureServerAccount(tx, DemoAccount{0, {}, {}, account.name, account.password});
    return account.name.toUpper();
}

} // namespace

void setUpLoginAccount(db::Transaction& tx, const LoginAccount& account, bool serverAccount)
{
    const QString who = prepareAccount(tx, account, serverAccount);
    runDdl(tx, QStringLiteral("GRANT SELECT ON T_ROLE TO USER %1").arg(who));
    runDdl(tx, QStringLiteral("GRANT SELECT ON T_NAME_LOCAL_PREFIX TO USER %1").arg(who));
    runDdl(tx, QStringLiteral("GRANT EXECUTE ON PROCEDURE PR_LOGIN_USER TO USER %1").arg(who));
    tx.commit();
    // A database of an earlier version let the account make the report procedures its own.
    for (const char* right : {"CREATE PROCEDURE", "ALTER ANY PROCEDURE", "DROP ANY PROCEDURE"}) {
        try {
            runDdl(tx, QStringLiteral("REVOKE %1 FROM USER %2").arg(QString::fromLatin1(right), who));
            tx.commit();
        } catch (const db::DbError&) {
            tx.rollback(); // it held none
        }
    }
}

void upgradeDatabase(const db::ConnectParams& owner, const std::optional<LoginAccount>& login)
{
    db::Database database;
    database.connect(owner);
    db::Transaction tx(database);
    for (const QString& path : upgradeScripts()) loadScript(tx, path);
    installReportProcedures(tx);
    if (login) setUpLoginAccount(tx, *login, false);
}

void setUpSyncAccount(db::Transaction& tx, const SyncAccount& account, bool serverAccount)
{
    // The synchronisation runs with the user's own account and role (the run right's roles hold
    // its grants, 07-roles-grants.sql). An account whose password sits on workstations holds
    // nothing: what an earlier version granted it is taken back.
    const QString who = prepareAccount(tx, account, serverAccount);
    for (const char* table : kReplicatedTables)
        runDdl(tx, QStringLiteral("REVOKE ALL ON %1 FROM USER %2").arg(QString::fromLatin1(table), who));
    runDdl(tx, QStringLiteral("REVOKE ALL ON T_WORKFLOW_MARK FROM USER %1").arg(who));
    tx.commit();
}

QString scriptsDir()
{
    const QString fromEnv = qEnvironmentVariable("LAND_DB_SCRIPTS");
    return fromEnv.isEmpty() ? QStringLiteral(LAND_DB_SCRIPTS_DIR) : fromEnv;
}

QStringList schemaScripts()
{
    // The main report's text gives the placeholder of 04 its shape before the grants name it.
    return inDir({"01-tables.sql", "02-generators.sql", "03-triggers.sql", "04-procedures.sql", "reports/pr_report.sql",
                  "05-status-procedures.sql", "06-history-procedures.sql", "11-sync.sql", "07-roles-grants.sql",
                  "08-login.sql", "09-district-guards.sql", "10-seed.sql"});
}

QStringList upgradeScripts()
{
    // The scripts whose every statement may run again over what an earlier version made.
    return inDir({"08-login.sql", "09-district-guards.sql", "11-sync.sql"});
}

QStringList installReportProcedures(db::Transaction& tx)
{
    return core::putBackReportProcedures(tx, reportText);
}

QStringList demoScripts()
{
    return inDir({"20-demo.sql", "21-demo-privileges.sql"});
}

std::vector<DemoAccount> demoAccounts()
{
    std::vector<DemoAccount> accounts;
    const QString path = QDir(scriptsDir()).filePath(QStringLiteral("demo-accounts.tsv"));
    for (const QString& line : readText(path).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 5) throw db::DbError(QStringLiteral("%1: неверная строка \"%2\"").arg(path, line));
        accounts.push_back({f[0].toLongLong(), f[1], f[2], f[3], f[4].trimmed()});
    }
    return accounts;
}

void loadScript(db::Transaction& tx, const QString& path)
{
    try {
        if (QFileInfo(path).dir().dirName() == QLatin1String("reports")) {
            // A report procedure is one statement as it stands: its body holds the terminators.
            // One the database holds as it is stays untouched (another attachment may run it).
            const QString definition = readText(path);
            if (core::reportProcedureDiffers(tx, QFileInfo(path).baseName().toUpper(), definition)) {
                db::Query q(tx, core::installStatement(definition));
                q.setParamCheck(false);
                q.execute();
            }
        } else {
            db::runScript(tx, readText(path));
        }
    } catch (const db::DbError& e) {
        throw db::DbError(QFileInfo(path).fileName() + QStringLiteral(": ") + e.text(), e.sqlCode(), e.sqlState());
    }
    tx.commit();
}

void seedDemoAccounts(db::Transaction& tx, bool serverAccounts)
{
    db::Query update(tx, QStringLiteral("update T_USER set USER_PASSWORD = :HASH, DB_PASSWORD = :SECRET where ID = :ID"));
    for (const DemoAccount& a : demoAccounts()) {
        if (serverAccounts) ensureServerAccount(tx, a);
        const crypto::StoredCredentials sealed = crypto::sealCredentials(a.loginPassword, a.dbPassword, seedIterations());
        update.setParam(QStringLiteral("HASH"), sealed.hash);
        update.setParam(QStringLiteral("SECRET"), sealed.secret);
        update.setParam(QStringLiteral("ID"), a.userId);
        update.execute();
        if (update.rowsAffected() != 1)
            throw db::DbError(QStringLiteral("Нет строки T_USER с ID %1 для учётной записи %2").arg(a.userId).arg(a.login));
    }
    tx.commit();
}

void seedAdministrator(db::Transaction& tx, const QString& account, const QString& password)
{
    // The demo's region has the code 1; the administrator is a user of the region.
    db::Query insert(tx, QStringLiteral(
        "insert into T_USER (ID, ROLE_ID, LOGIN, USER_PASSWORD, FAMILY, NAME, DB_USER, DB_PASSWORD, "
        "LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (1000000000 + gen_id(G_USER, 1), null, :LOGIN, :HASH, 'Администратор', '', :DB_USER, :SECRET, "
        "1, date '2020-01-01', 2, 0)"));
    insert.setParam(QStringLiteral("LOGIN"), account);
    const crypto::StoredCredentials sealed = crypto::sealCredentials(password, password, seedIterations());
    insert.setParam(QStringLiteral("HASH"), sealed.hash);
    insert.setParam(QStringLiteral("DB_USER"), account);
    insert.setParam(QStringLiteral("SECRET"), sealed.secret);
    insert.execute();
    tx.commit();
}

void setRegion(db::Transaction& tx, int regionPrefix)
{
    if (regionPrefix <= 0) throw db::DbError(QStringLiteral("Недопустимый префикс области %1").arg(regionPrefix));
    db::Query q(tx, QStringLiteral("update or insert into T_REGION (ID, LOCAL_PREFIX) values (1, :PREFIX) matching (ID)"));
    q.setParam(QStringLiteral("PREFIX"), regionPrefix);
    q.execute();
    tx.commit();
}

void populate(db::Transaction& tx, bool demo, bool serverAccounts)
{
    for (const QString& path : schemaScripts()) loadScript(tx, path);
    installReportProcedures(tx);
    tx.commit();
    if (!demo) return;
    for (const QString& path : demoScripts()) loadScript(tx, path);
    seedDemoAccounts(tx, serverAccounts);
}

void createDatabase(const db::ConnectParams& params, bool demo, const std::optional<LoginAccount>& login,
                    const std::optional<SyncAccount>& sync, int regionPrefix)
{
    const bool embedded = db::Database::isEmbeddedPath(params.database);
    if (embedded && QFileInfo::exists(params.database))
        throw db::DbError(QStringLiteral("Файл %1 уже существует; он оставлен как есть").arg(params.database));
    db::Database database;
    database.create(params);
    try {
        db::Transaction tx(database);
        populate(tx, demo, !embedded);
        if (regionPrefix > 0) setRegion(tx, regionPrefix);
        if (demo && !params.password.isEmpty()) seedAdministrator(tx, params.user, params.password);
        if (login) setUpLoginAccount(tx, *login, !embedded);
        if (sync) setUpSyncAccount(tx, *sync, !embedded);
    } catch (...) {
        // A half-made database is worth nothing; leave no file behind.
        try { database.drop(); } catch (const db::DbError&) {}
        throw;
    }
}

} // namespace land::schema
