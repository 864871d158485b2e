#pragma once

#include "SyncRules.h"

#include "platform/db/TwoPhase.h"

#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace land::db { class Database; class ResponseWatch; class Transaction; }

namespace land::sync {

inline const QString kSyncErrorCaption = QStringLiteral("Ошибка");
inline const QString kIniFileError = QStringLiteral("Ошибка INI file!");
inline const QString kMainConnectError = QStringLiteral("Ошибка при установлении соединения с удаленным сервером!");
inline const QString kDistrictConnectError = QStringLiteral("Ошибка при установлении соединения с локальным сервером!");
inline const QString kTransferError = kTransferErrorText;
// The access object of the run right (execute), checked before a run.
inline const QString kSyncRunRight = QStringLiteral("SYNCHRONIZATION");
inline const QString kNoRunRight = QStringLiteral("Недостаточно прав для синхронизации данных.");

// The run's district: the integer before the first blank of the district list's text.
// Throws std::invalid_argument when there is none (an empty list, for one).
int districtFromListText(const QString& text);

struct SyncDatabases {
    QString main;
    QString district;
};
// [Connect] Server not blank: the login went to the main database, so the selected server
// entry is the district's; blank: the reverse.
SyncDatabases chooseDatabases(const QString& serverKey, const QString& loginConnectString,
                              const QString& selectedServer);

struct SyncSettings {
    SyncDatabases databases;
    QString account;  // the server account the run connects with
    QString password; // sent with the connection, never kept
    QString role;     // the account's server role, when it has one
    SyncOptions options;
    // A server that answers nothing for this long is taken as lost: the run ends with its
    // failure instead of waiting, in every phase, on both connections.
    std::chrono::milliseconds responseTimeout{30000};
};

enum class SyncOutcome {
    Completed,           // both passes ran (conflicts may wait for confirmation)
    MainUnreachable,     // nothing written, nothing left open
    DistrictUnreachable, // nothing written, nothing left open
    TransferFailed,      // the passes stopped; nothing of the run is written on either side
    StillWaiting,        // an earlier run's conflicts wait for confirmation: nothing done
};

// One synchronisation between the main and a district's database in one transaction over
// both, ended by a two-phase commit: at the end of a run without conflicts, or at the
// confirmation when the run left conflicts for review. A failure rolls both sides back and
// closes both connections; the next run connects afresh and first ends what a cut run left
// prepared (limbo), so that both databases hold all of a run or none of it.
class SyncRun {
public:
    SyncRun();
    ~SyncRun(); // a run still waiting for confirmation commits its decided part on both sides
    SyncRun(const SyncRun&) = delete;
    SyncRun& operator=(const SyncRun&) = delete;

    SyncOutcome run(const SyncSettings& settings);
    // Test-only: called after each phase of each pass; an exception it throws fails the run.
    static void setPhaseHook(std::function<void(int pass, Phase phase)> hook);
    // The server's text of the last failure (for the action log; it carries no password).
    const QString& lastError() const { return lastError_; }
    // The ID of the row the last failure was at; null when no single row was at stake.
    const QVariant& failedRecord() const { return failedRecord_; }
    // The last failure for the user, in Russian: the table, the row and the reason.
    const QString& userMessage() const { return userMessage_; }

    // Conflicts wait: both connections stay open with the run's writes pending.
    bool waitingForConfirmation() const { return main_ != nullptr && !conflicts_.empty(); }
    const std::vector<Conflict>& conflicts() const { return conflicts_; }
    // Ticks one version of a record (the other version is unticked with it).
    void choose(std::size_t index, Side side);
    // A click on one version's tick: a ticked version passes the tick to the other one, an
    // unticked version takes it.
    void toggle(std::size_t index, Side clicked);
    // Index of the record of a table and ID text, for the grids' partner rows; -1 when none.
    int findConflict(const QString& tableName, const QString& idText, Side side) const;

    // Applies the chosen version of every record, commits both sides together and closes
    // both connections. A refused statement undoes the confirmation's writes and propagates;
    // the list, the choices and the connections stay, and a repeated confirmation applies
    // everything once. A failed commit or a lost connection rolls the whole run back.
    void confirm();

private:
    void applyChoice(const Conflict& c);
    void commitAndClose();
    void abandonRun() noexcept; // rolls back both sides and closes both connections
    void fail(const std::exception& e);
    void failCommit(int district);
    void failUnresolved(const std::exception& e); // a limbo the run could not end
    std::unique_ptr<db::ResponseWatch> watchBoth() const;

    std::unique_ptr<db::Database> main_;
    std::unique_ptr<db::Database> district_;
    std::unique_ptr<db::TwoPhaseTransaction> tx_;
    db::Transaction* mainTx_ = nullptr;     // tx_'s side on the main database
    db::Transaction* districtTx_ = nullptr; // tx_'s side on the district's
    std::vector<Conflict> conflicts_;
    std::chrono::milliseconds responseTimeout_{30000};
    int runDistrict_ = 0;
    db::TwoPhaseTransaction::Left commitLeft_ = db::TwoPhaseTransaction::Left::Nothing; // of the last commit
    QString lastError_;
    QString userMessage_;
    QVariant failedRecord_;
};

} // namespace land::sync
