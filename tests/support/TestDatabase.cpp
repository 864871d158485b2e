/*
 * Creates a throwaway database for a test, either through a server described by environment
 * variables or as a file in a temporary folder, and opens a transaction on it. Scripts run in that
 * transaction, while params() gives what a second connection needs to reach the same database.
 */
#include "TestDatabase.h"

#include "platform/db/SqlScript.h"

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <unistd.h>

namespace land::test {

TestServer TestServer::fromEnvironment()
{
    TestServer s;
    s.host = qEnvironmentVariable("LAND_TEST_SERVER");
    s.password = qEnvironmentVariable("LAND_TEST_PASSWORD");
    s.dataDir = qEnvironmentVariable("LAND_TEST_DATA");
    s.loginPassword = qEnvironmentVariable("LAND_TEST_LOGIN_PASSWORD");
    s.syncPassword = qEnvironmentVariable("LAND_TEST_SYNC_PASSWORD");
    return s;
}

QString uniqueName(const QString& stem)
{
    static std::atomic<int> counter{0};
    // The process id separates test processes running side by side and the counter separates calls
    // within one: in process 412 the first call, with stem t, gives t_412_1.
    return QStringLiteral("%1_%2_%3").arg(stem).arg(getpid()).arg(++counter);
}

TestDatabase::TestDatabase(Mode mode) : mode_(mode)
{
    db::ConnectParams p;
    if (mode == Mode::Server) {
        const TestServer server = TestServer::fromEnvironment();
        sysdbaPassword_ = server.password;
        connectString_ = QStringLiteral("%1:%2/%3.fdb").arg(server.host, server.dataDir, uniqueName(QStringLiteral("t")));
        p.user = QStringLiteral("SYSDBA");
        p.password = sysdbaPassword_;
    } else {
        dir_ = std::make_unique<QTemporaryDir>();
        connectString_ = dir_->filePath(uniqueName(QStringLiteral("e")) + QStringLiteral(".fdb"));
        p.user = QStringLiteral("SYSDBA");
    }
    p.database = connectString_;
    db_.create(p, 8192, false);
    tx_ = std::make_unique<db::Transaction>(db_);
}

TestDatabase::~TestDatabase()
{
    try {
        // The transaction was opened on db_, so it has to go before the database is dropped.
        tx_.reset();
        if (db_.connected()) db_.drop();
    } catch (...) {
        // A leftover file in the run's scratch folder is harmless.
    }
}

db::ConnectParams TestDatabase::params(const QString& user, const QString& password, const QString& role) const
{
    db::ConnectParams p;
    p.database = connectString_;
    p.user = user;
    // An empty password is filled in just for SYSDBA; for another user it is passed on empty.
    p.password = password.isEmpty() && user == QLatin1String("SYSDBA") ? sysdbaPassword_ : password;
    p.role = role;
    return p;
}

void TestDatabase::exec(const QString& script)
{
    db::runScript(*tx_, script);
}

} // namespace land::test
