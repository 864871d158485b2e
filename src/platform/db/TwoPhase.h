#pragma once

#include "Transaction.h"

#include <exception>
#include <functional>

namespace land::db {

class Database;

// One transaction over two attachments, ended by a two-phase commit: both sides are
// prepared, then both committed; any failure before the first commit rolls both back, and a
// failure after it still commits the other side. A run cut between prepare and commit
// leaves limbo transactions that resolveLimbo() ends the same way on both sides.
class TwoPhaseTransaction {
public:
    // The points of the commit where a test may stop it.
    enum class Point { FirstPrepared, BothPrepared, FirstCommitted };
    // Thrown by a fault hook to stop there as a dying process would: nothing is ended, a
    // prepared side stays in limbo once its attachment goes.
    class Abandon : public std::exception {
    public:
        const char* what() const noexcept override { return "Действие прервано"; }
    };
    // Test-only: called at each point of every commit; an exception it throws stops there.
    static void setFaultHook(std::function<void(Point)> hook);

    TwoPhaseTransaction(Database& first, Database& second, TransactionKind kind = TransactionKind::Snapshot);
    ~TwoPhaseTransaction(); // an unfinished one rolls back (or completes a begun commit)
    TwoPhaseTransaction(const TwoPhaseTransaction&) = delete;
    TwoPhaseTransaction& operator=(const TwoPhaseTransaction&) = delete;

    Transaction& first() { return first_; }
    Transaction& second() { return second_; }
    bool active() const { return first_.active() || second_.active(); }

    void commit();
    void rollback(); // ends both sides whatever one of them meets; rethrows the first failure

private:
    Transaction first_;
    Transaction second_;
    bool firstCommitted_ = false;
};

// Ends every limbo transaction of a two-phase commit between the two databases, reading the
// descriptions the engine keeps in RDB$TRANSACTIONS and ending each through a reconnection
// (what the services' two-phase repair does): committed when its partner on the other side
// committed, else rolled back, so both sides end alike. A limbo transaction whose
// partner lives in another database is left alone. Returns how many were ended.
int resolveLimbo(Database& a, Database& b);

} // namespace land::db
