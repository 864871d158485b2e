#pragma once

#include "SyncRules.h"

#include <QString>
#include <memory>
#include <vector>

namespace land::db { class Database; class Transaction; }

namespace land::sync {

inline const QString kSyncErrorCaption = QStringLiteral("Ошибка");
inline const QString kIniFileError = QStringLiteral("Ошибка INI file!");
inline const QString kMainConnectError = QStringLiteral("Ошибка при установлении соединения с удаленным сервером!");
inline const QString kDistrictConnectError = QStringLiteral("Ошибка при установлении соединения с локальным сервером!");
inline const QString kTransferError = QStringLiteral("Ошибка при актуализации данных!");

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
    QString adminUser;     // the installation's administrator account
    QString adminPassword; // sent with the connection, never kept
    SyncOptions options;
};

enum class SyncOutcome {
    Completed,           // both passes ran (conflicts may wait for confirmation)
    MainUnreachable,     // nothing written, nothing left open
    DistrictUnreachable, // nothing written, nothing left open
    TransferFailed,      // the passes stopped; what was written before stays (see waiting())
    StillWaiting,        // an earlier run's conflicts wait for confirmation: nothing done
};

// One synchronisation between the main and a district's database. Both connections commit
// their writes when they close: at the end of a run without conflicts (also after a failure,
// so rows carried before it stay carried and the rest travel next time), or at the
// confirmation when the run left conflicts for review.
class SyncRun {
public:
    SyncRun();
    ~SyncRun(); // still open connections close, which commits the decided part of the run
    SyncRun(const SyncRun&) = delete;
    SyncRun& operator=(const SyncRun&) = delete;

    SyncOutcome run(const SyncSettings& settings);
    // The server's text of the last failure (for diagnostics; it carries no password).
    const QString& lastError() const { return lastError_; }

    // Conflicts wait: both connections stay open with the run's writes pending.
    bool waitingForConfirmation() const { return main_ != nullptr && !conflicts_.empty(); }
    const std::vector<Conflict>& conflicts() const { return conflicts_; }
    // Ticks one version of a record (the other version is unticked with it).
    void choose(std::size_t index, Side side);
    // Index of the record of a table and ID text, for the grids' partner rows; -1 when none.
    int findConflict(const QString& tableName, const QString& idText, Side side) const;

    // Applies the chosen version of every record, then closes both connections (commit).
    // A failing statement propagates; the list, the choices and the connections stay, and a
    // repeated confirmation applies everything again with the same result.
    void confirm();

private:
    void applyChoice(const Conflict& c);
    void close();

    std::unique_ptr<db::Database> main_;
    std::unique_ptr<db::Database> district_;
    std::unique_ptr<db::Transaction> mainTx_;
    std::unique_ptr<db::Transaction> districtTx_;
    std::vector<Conflict> conflicts_;
    QString lastError_;
};

} // namespace land::sync
