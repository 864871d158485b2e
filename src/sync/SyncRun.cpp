#include "SyncRun.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <stdexcept>

namespace land::sync {

int districtFromListText(const QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QString code = blank < 0 ? text : text.left(blank);
    bool ok = false;
    const int value = code.trimmed().toInt(&ok);
    if (!ok || code.trimmed() != code)
        throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value").arg(code).toStdString());
    return value;
}

SyncDatabases chooseDatabases(const QString& serverKey, const QString& loginConnectString,
                              const QString& selectedServer)
{
    if (!serverKey.trimmed().isEmpty()) return {loginConnectString, selectedServer};
    return {selectedServer, loginConnectString};
}

SyncRun::SyncRun() = default;

SyncRun::~SyncRun()
{
    try {
        close();
    } catch (...) {
        // A connection that cannot commit at the end rolls back on detach; nothing to report to.
    }
}

void SyncRun::close()
{
    // The district's connection first, then the main one; each commit makes its writes final.
    if (districtTx_) districtTx_->commit();
    districtTx_.reset();
    if (district_ && district_->connected()) district_->disconnect();
    district_.reset();
    if (mainTx_) mainTx_->commit();
    mainTx_.reset();
    if (main_ && main_->connected()) main_->disconnect();
    main_.reset();
}

SyncOutcome SyncRun::run(const SyncSettings& settings)
{
    if (waitingForConfirmation()) return SyncOutcome::StillWaiting;
    close();
    conflicts_.clear();
    lastError_.clear();

    const auto connect = [&settings](const QString& database) {
        auto db = std::make_unique<db::Database>();
        db->connect({database, settings.adminUser, settings.adminPassword, {}});
        return db;
    };
    try {
        main_ = connect(settings.databases.main);
    } catch (const db::DbError& e) {
        lastError_ = e.text();
        main_.reset();
        return SyncOutcome::MainUnreachable;
    }
    try {
        district_ = connect(settings.databases.district);
    } catch (const db::DbError& e) {
        lastError_ = e.text();
        district_.reset();
        close();
        return SyncOutcome::DistrictUnreachable;
    }
    mainTx_ = std::make_unique<db::Transaction>(*main_, db::TransactionKind::Snapshot);
    districtTx_ = std::make_unique<db::Transaction>(*district_, db::TransactionKind::Snapshot);

    SyncOutcome outcome = SyncOutcome::Completed;
    SyncTransfer transfer(settings.options, conflicts_);
    try {
        // The workflow triggers let confirmed and archived rows change for the synchronisation
        // only while its transactions carry this mark (03-triggers.sql).
        for (db::Transaction* tx : {mainTx_.get(), districtTx_.get()})
            db::Query(*tx, QStringLiteral("insert into T_WORKFLOW_MARK (MARK) values ('SYNC')")).execute();
        for (int pass = 1; pass <= 2; ++pass) {
            if (pass == 1) transfer.bindPass(1, *mainTx_, *districtTx_);
            else transfer.bindPass(2, *districtTx_, *mainTx_);
            for (const SyncTableDescriptor* t : phaseOrder(Phase::NewRows)) transfer.TransferNewRows(*t);
            for (const SyncTableDescriptor* t : phaseOrder(Phase::ChangedRows)) transfer.TransferChangedRows(*t, pass);
            for (const SyncTableDescriptor* t : phaseOrder(Phase::DeletedRows)) transfer.TransferDeletedRows(*t, pass);
        }
    } catch (const db::DbError& e) {
        lastError_ = e.text();
        outcome = SyncOutcome::TransferFailed;
    }
    if (conflicts_.empty()) {
        try {
            close();
        } catch (const db::DbError& e) {
            lastError_ = e.text();
            outcome = SyncOutcome::TransferFailed;
        }
    }
    return outcome;
}

void SyncRun::choose(std::size_t index, Side side) { conflicts_.at(index).chosen = side; }

int SyncRun::findConflict(const QString& tableName, const QString& idText, Side side) const
{
    const QString name = tableName.trimmed().toUpper();
    const QString id = idText.trimmed();
    for (std::size_t i = 0; i < conflicts_.size(); ++i) {
        const Conflict& c = conflicts_[i];
        if (c.table->Name == name && c.version(side).idText == id) return static_cast<int>(i);
    }
    return -1;
}

void SyncRun::applyChoice(const Conflict& c)
{
    const SyncTableDescriptor& table = *c.table;
    const Side otherSide = c.chosen == Side::Main ? Side::District : Side::Main;
    const ConflictVersion& chosen = c.version(c.chosen);
    const ConflictVersion& other = c.version(otherSide);
    db::Transaction& chosenTx = c.chosen == Side::Main ? *mainTx_ : *districtTx_;
    db::Transaction& otherTx = c.chosen == Side::Main ? *districtTx_ : *mainTx_;
    const QString& C = chosen.operation;
    const QString& O = other.operation;
    const auto byId = [&c](db::Transaction& tx, const QString& sql) {
        db::Query q(tx, sql);
        q.setParam(QStringLiteral("P_ID"), c.id);
        q.execute();
    };

    if (!chosen.exists) {
        // No row on the chosen side: the record is gone there, so a deletion waiting on the
        // other side completes; anything else keeps both sides for the next run.
        if (O == kOperationDelete) byId(otherTx, deleteSql(table));
        return;
    }
    if (!other.exists) {
        // The other side lacks the record: the chosen version travels whole.
        if (C == kOperationEdit) {
            db::Query insert(otherTx, insertSql(table));
            for (std::size_t i = 0; i < table.Columns.size(); ++i) {
                const SyncColumn& col = table.Columns[i];
                if (col.kind != LiteralKind::Constant)
                    insert.setParam(paramName(col), writtenValue(col, chosen.values[i]));
            }
            insert.execute();
            byId(chosenTx, markSql(table));
        } else if (C == kOperationDelete) {
            byId(chosenTx, deleteSql(table));
        }
        return;
    }
    if ((C == kOperationEdit && (O == kOperationEdit || O == kOperationDelete)) ||
        (C.isEmpty() && O == kOperationDelete)) {
        byId(chosenTx, markSql(table));
        db::Query write(otherTx, conflictWriteSql(table));
        for (const SyncColumn* col : table.ConflictText())
            write.setParam(paramName(*col),
                           writtenValue(*col, chosen.values[static_cast<std::size_t>(table.columnIndex(col->name))]));
        write.setParam(QStringLiteral("P_ID"), c.id);
        write.execute();
    } else if (C == kOperationDelete && (O == kOperationEdit || O.isEmpty())) {
        byId(chosenTx, deleteSql(table));
        byId(otherTx, deleteSql(table));
    }
}

void SyncRun::confirm()
{
    if (!main_ || !district_) return;
    for (const Conflict& c : conflicts_) applyChoice(c);
    close();
    conflicts_.clear();
}

} // namespace land::sync
