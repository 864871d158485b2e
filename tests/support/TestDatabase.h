#pragma once

#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "support/QtPrinters.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace land::test {

// The private server scripts/test starts: "localhost/PORT", its SYSDBA password and a folder
// the server can write to. Tests that need it skip when it is not running.
struct TestServer {
    QString host;
    QString password;
    QString dataDir;
    QString loginPassword; // of the login account (LAND_LOGIN) the tests' databases grant
    QString syncPassword;  // of the synchronisation account (LAND_SYNC)
    bool available() const { return !host.isEmpty(); }
    static TestServer fromEnvironment();
};

// A fresh, empty database for one test, dropped again at the end.
// Server: created through the private server as SYSDBA. Embedded: a file in a temporary folder.
class TestDatabase {
public:
    enum class Mode { Server, Embedded };
    explicit TestDatabase(Mode mode = Mode::Server);
    ~TestDatabase();

    db::Database& db() { return db_; }
    db::Transaction& tx() { return *tx_; }
    const QString& connectString() const { return connectString_; }
    // Parameters for another connection to the same database.
    db::ConnectParams params(const QString& user = QStringLiteral("SYSDBA"), const QString& password = {},
                             const QString& role = {}) const;
    // Runs a script (isql form) and commits.
    void exec(const QString& script);

private:
    Mode mode_;
    QString connectString_;
    QString sysdbaPassword_;
    std::unique_ptr<QTemporaryDir> dir_;
    db::Database db_;
    std::unique_ptr<db::Transaction> tx_;
};

QString uniqueName(const QString& stem);

} // namespace land::test

// Skips the test when the private server is not there (run through scripts/test).
#define LAND_REQUIRE_SERVER()                                                                     \
    do {                                                                                          \
        if (!::land::test::TestServer::fromEnvironment().available())                             \
            GTEST_SKIP() << "no test server: run the tests through scripts/test";                 \
    } while (0)
