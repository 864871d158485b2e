#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <vector>

namespace Firebird { class IAttachment; }

namespace land::db {

class Transaction;
class Query;

struct ConnectParams {
    QString database; // "host:path", "host/port:path", a URL, or a bare path (embedded)
    QString user;
    QString password; // sent once, never kept
    QString role;     // sent only when given
    int connectTimeoutSeconds = 0; // through a server: give up a connect after this (0: the client's own)
};

// One attachment. A bare path opens the database embedded in the process, never through a
// server; anything naming a host goes through the server with Srp authentication only.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void connect(const ConnectParams& params);
    // Creates the database (default character set WIN1251, dialect 3) and stays attached.
    // Without forced writes commits skip the disk flush: for scratch databases only.
    void create(const ConnectParams& params, int pageSize = 8192, bool forcedWrites = true);
    // Ends every transaction with a commit (the program never rolls back), then detaches.
    void disconnect();
    // Drops the attached database (tests and tools only).
    void drop();
    bool connected() const { return attachment_ != nullptr; }
    const QString& databaseName() const { return name_; }
    const QString& userName() const { return user_; }
    // The attachment was found gone (a statement or a commit met a lost connection). Until the
    // next connect, transactions end without asking the server and new ones are refused.
    bool lost() const { return lost_; }
    void markLost() { lost_ = true; }
    // Marks the attachment lost when the failure says so.
    void noteFailure(const std::exception& error);

    static bool isEmbeddedPath(const QString& database);

    // Layer internals.
    Firebird::IAttachment* attachment() const;
    void add(Transaction* t);
    void remove(Transaction* t);

private:
    void attach(const ConnectParams& params, bool createNew, int pageSize, bool forcedWrites = true);

    Firebird::IAttachment* attachment_ = nullptr;
    QString name_;
    QString user_;
    std::vector<Transaction*> transactions_;
    bool lost_ = false;
};

} // namespace land::db
