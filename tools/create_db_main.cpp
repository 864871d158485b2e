// land-create-db PATH (--region N | --demo [--region N])
// land-create-db PATH --upgrade: brings a database an earlier version made to this one, as its
// owner (the same administrator account): the login's lookup, the district guards, the report
// procedures where they differ, the login account's rights (LAND_LOGIN_USER).
// N is the region's local prefix: its users may change every district's rows, a district's users
// only their own district's (the server holds to it). The demo's region is 1.
// A bare path creates the database with the embedded engine; "host[/port]:path" creates it
// through that server with the administrator account from LAND_ADMIN_USER/LAND_ADMIN_PASSWORD
// (or ISC_USER/ISC_PASSWORD). Passwords are never taken from the command line.
// The login account (LAND_LOGIN_USER, LAND_LOGIN by default) gets its rights in the database;
// through a server it is created with LAND_LOGIN_PASSWORD, which is then required. The same for
// the synchronisation account (LAND_SYNC_USER, LAND_SYNC by default; LAND_SYNC_PASSWORD).

#include "Schema.h"

#include "platform/db/DbError.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

QString env(const char* name, const char* fallback)
{
    QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? qEnvironmentVariable(fallback) : v;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    const bool demo = args.removeAll(QStringLiteral("--demo")) > 0;
    const bool upgrade = args.removeAll(QStringLiteral("--upgrade")) > 0;
    int region = 0;
    const qsizetype at = args.indexOf(QStringLiteral("--region"));
    if (at >= 0 && at + 1 < args.size()) {
        bool ok = false;
        region = args[at + 1].toInt(&ok);
        if (!ok || region <= 0) region = -1;
        args.remove(at, 2);
    } else if (at >= 0) {
        region = -1;
        args.remove(at);
    }
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')) || region < 0
        || (upgrade ? demo || region != 0 : !demo && region == 0)) {
        err << "usage: land-create-db PATH (--region N | --demo [--region N] | --upgrade), N the region's local prefix > 0\n";
        return 2;
    }
    land::db::ConnectParams p;
    p.database = args.first();
    p.user = env("LAND_ADMIN_USER", "ISC_USER");
    p.password = env("LAND_ADMIN_PASSWORD", "ISC_PASSWORD");
    if (p.user.isEmpty()) p.user = QStringLiteral("SYSDBA");
    if (!land::db::Database::isEmbeddedPath(p.database) && p.password.isEmpty()) {
        err << "land-create-db: set LAND_ADMIN_PASSWORD (or ISC_PASSWORD) for a server database\n";
        return 2;
    }
    land::schema::LoginAccount login{qEnvironmentVariable("LAND_LOGIN_USER"), qEnvironmentVariable("LAND_LOGIN_PASSWORD")};
    if (login.name.isEmpty()) login.name = QStringLiteral("LAND_LOGIN");
    if (upgrade) {
        try {
            land::schema::upgradeDatabase(p, login);
        } catch (const land::db::DbError& e) {
            err << "land-create-db: " << e.text() << "\n";
            return 1;
        }
        QTextStream(stdout) << "upgraded " << p.database << "\n";
        return 0;
    }
    if (!land::db::Database::isEmbeddedPath(p.database) && login.password.isEmpty()) {
        err << "land-create-db: set LAND_LOGIN_PASSWORD for the login account of a server database\n";
        return 2;
    }
    land::schema::SyncAccount sync{qEnvironmentVariable("LAND_SYNC_USER"), qEnvironmentVariable("LAND_SYNC_PASSWORD")};
    if (sync.name.isEmpty()) sync.name = QStringLiteral("LAND_SYNC");
    if (!land::db::Database::isEmbeddedPath(p.database) && sync.password.isEmpty()) {
        err << "land-create-db: set LAND_SYNC_PASSWORD for the synchronisation account of a server database\n";
        return 2;
    }
    try {
        land::schema::createDatabase(p, demo, login, sync, region);
    } catch (const land::db::DbError& e) {
        err << "land-create-db: " << e.text() << "\n";
        return 1;
    }
    QTextStream(stdout) << "created " << p.database << (demo ? " with the demo data" : "") << "\n";
    return 0;
}
