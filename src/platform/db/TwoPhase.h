#pragma once

#include "Transaction.h"

#include <exception>
#include <functional>
#include <QByteArray>
#include <QString>
#include <vector>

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

    // The first side is committed first; the commit of the second waits on it.
    TwoPhaseTransaction(Database& first, Database& second, TransactionKind kind = TransactionKind::Snapshot);
    ~TwoPhaseTransaction(); // an unfinished one rolls back (or completes a begun commit)
    TwoPhaseTransaction(const TwoPhaseTransaction&) = delete;
    TwoPhaseTransaction& operator=(const TwoPhaseTransaction&) = delete;

    Transaction& first() { return first_; }
    Transaction& second() { return second_; }
    bool active() const { return first_.active() || second_.active(); }

    // A short text stored with the prepared sides, so that a recovery can say whose run it
    // was (no spaces).
    void setTag(const QByteArray& tag) { tag_ = tag; }

    void commit();
    void rollback(); // ends both sides whatever one of them meets; rethrows the first failure

    // What a failed commit left behind.
    enum class Left {
        Nothing,       // both sides rolled back
        FirstOnly,     // the first side is committed; the second waits prepared for the recovery
        Undecided,     // the first side's commit met a lost connection: both wait for the recovery
    };
    Left left() const { return left_; }

private:
    Transaction first_;
    Transaction second_;
    QByteArray tag_ = QByteArrayLiteral("-");
    bool firstCommitted_ = false;
    Left left_ = Left::Nothing;
};

// A limbo transaction whose partner lives in a database the recovery was not given.
struct LimboElsewhere {
    QByteArray tag;     // the interrupted run's tag
    QString ownFile;    // the database that holds the limbo transaction
    QString partnerFile;
};

class LimboUnresolved : public std::exception {
public:
    explicit LimboUnresolved(std::vector<LimboElsewhere> left) : left_(std::move(left)) {}
    const char* what() const noexcept override { return "limbo transactions left unresolved"; }
    const std::vector<LimboElsewhere>& left() const { return left_; }

private:
    std::vector<LimboElsewhere> left_;
};

// Ends every limbo transaction of our two-phase commits found in either database, whichever
// database its partner is, reading the descriptions the engine keeps in RDB$TRANSACTIONS and
// ending each through a reconnection (what the services' two-phase repair does). A first side
// is never committed before its own commit, so a first side in limbo is rolled back, whoever
// its partner is; a second side follows its recorded partner, the first side, when that is
// the other database given. A second side whose partner is elsewhere is left, and reported
// with LimboUnresolved once every other one is ended. Returns how many were ended.
int resolveLimbo(Database& a, Database& b);

} // namespace land::db
