#pragma once

#include <QByteArray>
#include <QObject>
#include <exception>
#include <vector>

namespace Firebird { class ITransaction; }

namespace land::db {

class Database;
class DataSet;
class Query;

enum class TransactionKind {
    ReadCommitted, // read committed, record versions, no wait, write: the shared one
    Snapshot,      // snapshot (concurrency), no wait, write
};

// Started on demand by the first statement. A full commit or a rollback closes every
// dataset and cursor open on it; a commit-retaining keeps them open and positioned.
class Transaction : public QObject {
    Q_OBJECT
public:
    explicit Transaction(Database& db, TransactionKind kind = TransactionKind::ReadCommitted);
    ~Transaction() override; // an ending transaction commits

    Database& database() const { return db_; }
    TransactionKind kind() const { return kind_; }
    bool active() const { return handle_ != nullptr; }

    void start();
    void commit();          // no-op when inactive
    void commitRetaining(); // no-op when inactive
    void rollback();        // no-op when inactive
    // The first phase of a two-phase commit: after it the server keeps the transaction
    // (in limbo, should the attachment go) until a commit or a rollback ends it. The
    // description is stored with it for the recovery of a run cut before its end.
    void prepare(const QByteArray& description);
    bool prepared() const { return prepared_; }
    // The server's number of the transaction (starts it when inactive).
    qint64 id();
    // Drops the handle without ending the transaction, as a process that dies would: a
    // prepared one stays in limbo when its attachment goes. For fault tests.
    void abandon();

    // Layer internals.
    Firebird::ITransaction* handle(); // starts when inactive
    void end();                       // commit, then release every prepared statement
    void add(DataSet* d);
    void remove(DataSet* d);
    void add(Query* q);
    void remove(Query* q);
    // Marks the database lost when the failure says the attachment is gone.
    void noteFailure(const std::exception& error);

signals:
    // Emitted before a full commit or rollback closes the datasets on this transaction.
    void aboutToEnd();

private:
    void finish(bool commitIt);
    template <typename F>
    decltype(auto) guardLoss(F&& f)
    {
        try {
            return f();
        } catch (const std::exception& e) {
            noteFailure(e);
            throw;
        }
    }

    Database& db_;
    TransactionKind kind_;
    Firebird::ITransaction* handle_ = nullptr;
    bool prepared_ = false;
    std::vector<DataSet*> dataSets_;
    std::vector<Query*> queries_;
};

} // namespace land::db
