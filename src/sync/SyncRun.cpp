#include "SyncRun.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ResponseWatch.h"
#include "platform/db/Transaction.h"
#include "platform/db/TwoPhase.h"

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

namespace {

std::function<void(int, Phase)>& phaseHook()
{
    static std::function<void(int, Phase)> hook;
    return hook;
}

} // namespace

void SyncRun::setPhaseHook(std::function<void(int, Phase)> hook) { phaseHook() = std::move(hook); }

SyncRun::SyncRun() = default;

SyncRun::~SyncRun()
{
    // A run left unconfirmed keeps what it decided, as its connections' close always did,
    // but both sides together; the listed records stay as they were on both.
    const auto watch = watchBoth();
    try {
        if (tx_ && waitingForConfirmation()) tx_->commit();
    } catch (...) {
        // The commit rolled back both sides, or left them prepared for the next run.
    }
    abandonRun();
}

void SyncRun::abandonRun() noexcept
{
    // Rolled back before the connections go: a detach would otherwise commit what is open.
    try {
        if (tx_) tx_->rollback();
    } catch (...) {
        // A lost side is gone already; the other was rolled back all the same.
    }
    tx_.reset();
    mainTx_ = districtTx_ = nullptr;
    for (auto* db : {&district_, &main_}) {
        try {
            if (*db && (*db)->connected()) (*db)->disconnect();
        } catch (...) {
            // Nothing of the run is left on it to lose.
        }
        db->reset();
    }
}

void SyncRun::commitAndClose()
{
    commitLeft_ = db::TwoPhaseTransaction::Left::Nothing;
    try {
        tx_->commit();
    } catch (...) {
        commitLeft_ = tx_->left();
        abandonRun();
        throw;
    }
    abandonRun();
}

std::unique_ptr<db::ResponseWatch> SyncRun::watchBoth() const
{
    return std::make_unique<db::ResponseWatch>(std::vector<db::Database*>{main_.get(), district_.get()},
                                               responseTimeout_);
}

namespace {

QString seconds(std::chrono::milliseconds t)
{
    return QString::number((t.count() + 999) / 1000);
}

} // namespace

void SyncRun::failCommit(int district)
{
    // Said after fail(): what the commit left decides what the user is told was written.
    using Left = db::TwoPhaseTransaction::Left;
    if (commitLeft_ == Left::FirstOnly)
        userMessage_ = QStringLiteral("%1 Главная база записала синхронизацию, но соединение с базой района"
                                      " прервалось до её завершения. База района допишет её при следующей"
                                      " синхронизации района %2.").arg(kTransferErrorText).arg(district);
    else if (commitLeft_ == Left::Undecided)
        userMessage_ = QStringLiteral("%1 Соединение прервалось во время записи синхронизации. Обе базы завершат"
                                      " её одинаково при следующей синхронизации района %2.").arg(kTransferErrorText).arg(district);
    else return;
    lastError_ = userMessage_ + QStringLiteral("\n") + lastError_;
}

void SyncRun::failUnresolved(const std::exception& e)
{
    const auto* unresolved = dynamic_cast<const db::LimboUnresolved*>(&e);
    if (!unresolved) return;
    // A run recorded without its district names none.
    auto whose = [](const db::LimboElsewhere& l) {
        return l.tag.isEmpty() || l.tag == "-" ? QStringLiteral("?") : QString::fromUtf8(l.tag);
    };
    QStringList parts;
    for (const db::LimboElsewhere& l : unresolved->left())
        parts << QStringLiteral("База %1 ждёт завершения прерванной синхронизации района %2 с базой %3")
                     .arg(l.ownFile, whose(l), l.partnerFile);
    userMessage_ = QStringLiteral("%1 %2. Выполните синхронизацию района %3 с той базой, чтобы она завершилась;"
                                  " до этого записи, которые она меняла, недоступны.")
                       .arg(kTransferErrorText, parts.join(QStringLiteral("; ")), whose(unresolved->left().front()));
    lastError_ = userMessage_;
}

void SyncRun::fail(const std::exception& e)
{
    if (const auto* f = dynamic_cast<const SyncFailure*>(&e)) {
        userMessage_ = f->userText();
        lastError_ = f->logText();
        failedRecord_ = f->recordId();
        return;
    }
    userMessage_ = QStringLiteral("%1 %2").arg(kTransferErrorText, db::userReason(e));
    const auto* dbError = dynamic_cast<const db::DbError*>(&e);
    lastError_ = userMessage_ + QStringLiteral("\n") + (dbError ? dbError->text() : QString::fromUtf8(e.what()));
}

SyncOutcome SyncRun::run(const SyncSettings& settings)
{
    if (waitingForConfirmation()) return SyncOutcome::StillWaiting;
    abandonRun();
    conflicts_.clear();
    lastError_.clear();
    userMessage_.clear();
    failedRecord_.clear();

    responseTimeout_ = settings.responseTimeout;
    commitLeft_ = db::TwoPhaseTransaction::Left::Nothing;
    runDistrict_ = settings.options.district;
    const auto connect = [&settings](const QString& database) {
        auto db = std::make_unique<db::Database>();
        db::ConnectParams params{database, settings.account, settings.password, settings.role};
        params.connectTimeoutSeconds = static_cast<int>((settings.responseTimeout.count() + 999) / 1000);
        db->connect(params);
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
        abandonRun();
        return SyncOutcome::DistrictUnreachable;
    }

    // Everything from here on, the rollback of a failed run included, waits for the server a
    // bounded time only.
    const auto watch = watchBoth();
    SyncTransfer transfer(settings.options, conflicts_);
    const auto failed = [&](const std::exception& e) {
        fail(e);
        failCommit(settings.options.district);
        failUnresolved(e);
        if (watch->fired() && commitLeft_ == db::TwoPhaseTransaction::Left::Nothing) {
            userMessage_ = QStringLiteral("%1 Сервер не ответил за %2 с, соединение разорвано. Синхронизация"
                                          " прервана, ни одна из баз не изменена.")
                               .arg(kTransferErrorText, seconds(watch->timeout()));
            lastError_ = userMessage_ + QStringLiteral("\n") + lastError_;
        }
        conflicts_.clear();
        abandonRun();
        return SyncOutcome::TransferFailed;
    };
    try {
        // What an interrupted run left prepared is finished first, whichever district's run it
        // was, or its rows would stay locked to every reader.
        db::resolveLimbo(*main_, *district_);
        tx_ = std::make_unique<db::TwoPhaseTransaction>(*main_, *district_, db::TransactionKind::Snapshot);
        tx_->setTag(QByteArray::number(settings.options.district));
        mainTx_ = &tx_->first();
        districtTx_ = &tx_->second();
        // The workflow triggers let confirmed and archived rows of every district change for the
        // synchronisation only while its transactions carry its mark, which the server sets
        // for a role holding the run right only.
        for (db::Transaction* tx : {mainTx_, districtTx_}) db::Query(*tx, QStringLiteral("EXECUTE PROCEDURE PR_SYNC_BEGIN")).execute();
        for (int pass = 1; pass <= 2; ++pass) {
            if (pass == 1) transfer.bindPass(1, *mainTx_, *districtTx_);
            else transfer.bindPass(2, *districtTx_, *mainTx_);
            const auto step = [&transfer](const SyncTableDescriptor& t, auto&& f) {
                try {
                    f();
                } catch (const db::TwoPhaseTransaction::Abandon&) {
                    throw;
                } catch (const std::exception& e) {
                    throw SyncFailure::ofRow(t, transfer.currentRow(), e);
                }
            };
            const auto phaseDone = [pass](Phase phase) {
                if (phaseHook()) phaseHook()(pass, phase);
            };
            for (const SyncTableDescriptor* t : phaseOrder(Phase::NewRows))
                step(*t, [&] { transfer.TransferNewRows(*t); });
            phaseDone(Phase::NewRows);
            for (const SyncTableDescriptor* t : phaseOrder(Phase::ChangedRows))
                step(*t, [&] { transfer.TransferChangedRows(*t, pass); });
            phaseDone(Phase::ChangedRows);
            for (const SyncTableDescriptor* t : phaseOrder(Phase::DeletedRows))
                step(*t, [&] { transfer.TransferDeletedRows(*t, pass); });
            phaseDone(Phase::DeletedRows);
        }
        if (conflicts_.empty()) commitAndClose();
    } catch (const db::TwoPhaseTransaction::Abandon& e) {
        // A test's stand-in for a process that dies here: what is prepared stays in limbo.
        return failed(e);
    } catch (const std::exception& e) {
        return failed(e);
    }
    return SyncOutcome::Completed;
}

void SyncRun::choose(std::size_t index, Side side) { conflicts_.at(index).chosen = side; }

void SyncRun::toggle(std::size_t index, Side clicked)
{
    Conflict& c = conflicts_.at(index);
    const Side other = clicked == Side::Main ? Side::District : Side::Main;
    c.chosen = c.chosen == clicked ? other : clicked;
}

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
    if (!main_ || !district_ || !tx_) return;
    lastError_.clear();
    userMessage_.clear();
    failedRecord_.clear();
    const auto onBoth = [this](const QString& sql) {
        for (db::Transaction* tx : {mainTx_, districtTx_}) db::Query(*tx, sql).execute();
    };
    const auto watch = watchBoth();
    try {
        // A savepoint on each side lets a refused statement undo only the confirmation, so
        // that a repeated one applies every choice once.
        onBoth(QStringLiteral("SAVEPOINT CONFIRMATION"));
        try {
            for (const Conflict& c : conflicts_) {
                try {
                    applyChoice(c);
                } catch (const std::exception& e) {
                    fail(SyncFailure::ofRow(*c.table, c.id, e));
                    throw;
                }
            }
        } catch (const std::exception& e) {
            if (db::isConnectionLost(e)) throw;
            onBoth(QStringLiteral("ROLLBACK TO SAVEPOINT CONFIRMATION"));
            if (userMessage_.isEmpty()) fail(e);
            throw;
        }
        commitAndClose();
    } catch (const std::exception& e) {
        if (!tx_) conflicts_.clear(); // the run went with its connections
        else if (db::isConnectionLost(e)) {
            abandonRun();
            conflicts_.clear();
        }
        if (userMessage_.isEmpty()) fail(e);
        failCommit(runDistrict_);
        throw;
    }
    conflicts_.clear();
}

} // namespace land::sync
