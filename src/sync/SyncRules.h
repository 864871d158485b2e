#pragma once

#include "core/Uni_Status.h"

#include "SyncTables.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace land::db { class Query; class Transaction; }

namespace land::sync {

// IDENTIFY of a replicated row.
using core::IdentifyState;
using core::IdentifyNew;
using core::IdentifySynchronised;
using core::IdentifyChanged;
using core::IdentifyDeleted;

enum class Side { Main, District };

inline const QString kOperationEdit = QStringLiteral("редактирование");
inline const QString kOperationDelete = QStringLiteral("удаление");

// What stands in a record text for a password that is set.
inline const QString kTransferErrorText = QStringLiteral("Ошибка при актуализации данных!");

inline const QString kPasswordMask = QStringLiteral("*****");

// The record-text literals of the kinds quoted and bare.
QString QuotedOrNull(const QString& text);
QString NumberOrNull(const QString& text);
// Text of characters up to and including the space only (or none).
bool isBlank(const QString& text);
// A value as the user's list would show it: short dates, the locale's decimal separator.
QString displayText(const QVariant& value, const QLocale& locale);
// The value a column writes: NULL for a blank text, 1 for IDENTIFY, else the value itself.
QVariant writtenValue(const SyncColumn& column, const QVariant& value);
// "COL=literal, COL=literal, ..." over the table's ConflictText, from one row of Columns.
QString recordText(const SyncTableDescriptor& table, const std::vector<QVariant>& row, const QLocale& locale);
// The operation text of a row's IDENTIFY: 2 edit, 3 delete, anything else (or no row) empty.
QString operationText(std::optional<int> identify);

// One version of a record the run may not decide.
struct ConflictVersion {
    bool exists = false;            // false: the database holds no row with the record's ID
    QString idText;                 // the ID as display text; empty for a missing row
    std::optional<int> identify;    // the row's IDENTIFY; none for a missing row
    QString operation;              // kOperationEdit, kOperationDelete or empty
    QString recordText;             // shown in the grid; passwords masked
    std::vector<QVariant> values;   // the row's values of Columns (empty for a missing row)
};

// A record with its two versions; the main version is chosen until the user says otherwise.
struct Conflict {
    const SyncTableDescriptor* table = nullptr;
    QVariant id;
    ConflictVersion main;
    ConflictVersion district;
    Side chosen = Side::Main;

    const ConflictVersion& version(Side side) const { return side == Side::Main ? main : district; }
    // The five cells of the version's grid row: tick (" " when chosen), table, record ID,
    // record text, operation.
    QStringList gridCells(Side side) const;
};

struct SyncOptions {
    int district = 0;           // the run's district P
    int regionLocalPrefix = 0;
    int userLocalPrefix = 0;    // the regional workstation reviews conflicts itself
    QLocale locale;             // record texts only; values travel as parameters
    bool regional() const { return userLocalPrefix == regionLocalPrefix; }
};

// A row the run could not carry: what the user reads (table, row, reason in Russian) and
// what the action log keeps (the same with the server's full text).
class SyncFailure : public std::exception {
public:
    SyncFailure(QString userText, QString logText, bool connectionLost = false, QVariant recordId = {});
    // A statement of a table's row failed; id is null when no single row was at stake.
    static SyncFailure ofRow(const SyncTableDescriptor& table, const QVariant& id, const std::exception& error);
    const char* what() const noexcept override { return utf8_.c_str(); }
    const QString& userText() const { return userText_; }
    const QString& logText() const { return logText_; }
    bool connectionLost() const { return connectionLost_; }
    // The ID of the row at stake; null when no single row was.
    const QVariant& recordId() const { return recordId_; }

private:
    QString userText_;
    QString logText_;
    bool connectionLost_;
    QVariant recordId_;
    std::string utf8_;
};

// The per-row rules of one pass: reads the source, writes the target, marks the source.
// A failing statement stops the pass with a SyncFailure naming the table and the row.
class SyncTransfer {
public:
    SyncTransfer(const SyncOptions& options, std::vector<Conflict>& conflicts);

    // Pass 1 reads the main database and writes the district's; pass 2 the reverse.
    void bindPass(int pass, db::Transaction& source, db::Transaction& target);

    void TransferNewRows(const SyncTableDescriptor& table);
    void TransferChangedRows(const SyncTableDescriptor& table, int pass);
    void TransferDeletedRows(const SyncTableDescriptor& table, int pass);

    // The ID of the row the last transfer call was at (null before its first row).
    const QVariant& currentRow() const { return current_; }

    // True when the record is listed already (pass 2 meets the pass-1 records again).
    bool ConflictRowExists(const SyncTableDescriptor& table, const QVariant& id) const;

private:
    using Row = std::vector<QVariant>;
    struct Statements;

    std::vector<Row> sourceRows(const SyncTableDescriptor& table, int state);
    void AddConflictRows(const SyncTableDescriptor& table, int pass, Phase phase, const Row& source,
                         const std::optional<Row>& target);
    // Writes the source row over the target's by ID; false when the update touched no row.
    bool overwrite(db::Query& update, const SyncTableDescriptor& table, const Row& source);
    ConflictVersion makeVersion(const SyncTableDescriptor& table, const std::optional<Row>& row,
                                const QString& operation) const;

    SyncOptions options_;
    std::vector<Conflict>& conflicts_;
    int pass_ = 1;
    db::Transaction* source_ = nullptr;
    db::Transaction* target_ = nullptr;
    QVariant current_;
};

// Statement texts, built from catalogue names only; every value is a parameter.
QString selectSourceSql(const SyncTableDescriptor& table);
QString selectByIdSql(const SyncTableDescriptor& table);
QString insertSql(const SyncTableDescriptor& table);
QString overwriteSql(const SyncTableDescriptor& table);
// The overwrite giving back the written row's ID (NULL when none), only while the target is
// synchronised when `synchronisedOnly`.
QString overwriteReturningSql(const SyncTableDescriptor& table, bool synchronisedOnly);
QString conflictWriteSql(const SyncTableDescriptor& table);
QString markSql(const SyncTableDescriptor& table);
QString deleteSql(const SyncTableDescriptor& table);
// The parameter that carries a column's value.
QString paramName(const SyncColumn& column);

} // namespace land::sync
