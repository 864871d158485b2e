/*
 * Keeps one server transaction behind a handle that is created at first use and cleared when the
 * transaction ends. Datasets and queries working on it register here, so that a full commit or
 * rollback can close them before the server call. Failed server calls are reported to the database
 * object, which knows whether the attachment is lost; once it is, ending the transaction only
 * frees the handle and throws ConnectionLost.
 */
#include "Transaction.h"

#include "DataSet.h"
#include "Database.h"
#include "FbApi.h"
#include "Query.h"

#include <algorithm>

namespace land::db {

Transaction::Transaction(Database& db, TransactionKind kind) : db_(db), kind_(kind)
{
    db_.add(this);
}

Transaction::~Transaction()
{
    try {
        end();
    } catch (...) {
        // Nothing can be reported from here; the server ends the transaction on detach.
    }
    // Datasets and queries normally die before their transaction; detach any left over.
    for (DataSet* d : std::vector<DataSet*>(dataSets_)) d->detachTransaction();
    for (Query* q : std::vector<Query*>(queries_)) q->detachTransaction();
    db_.remove(this);
}

void Transaction::start()
{
    if (handle_) return;
    Firebird::IAttachment* att = db_.attachment();
    handle_ = guardLoss([&] { return fb::call([&](Firebird::ThrowStatusWrapper* st) {
        Firebird::IXpbBuilder* tpb = fb::util()->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0);
        // Frees the builder on every way out, a throw included, and only after startTransaction
        // has read its buffer.
        struct Dispose {
            Firebird::IXpbBuilder* b;
            ~Dispose() { b->dispose(); }
        } dispose{tpb};
        tpb->insertTag(st, isc_tpb_write);
        if (kind_ == TransactionKind::ReadCommitted) {
            tpb->insertTag(st, isc_tpb_read_committed);
            // Reads get the latest committed version of a record even when a newer uncommitted one
            // exists.
            tpb->insertTag(st, isc_tpb_rec_version);
        } else {
            tpb->insertTag(st, isc_tpb_concurrency);
        }
        // A lock conflict fails at once instead of waiting for the other transaction.
        tpb->insertTag(st, isc_tpb_nowait);
        return att->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
    }); });
}

Firebird::ITransaction* Transaction::handle()
{
    start();
    return handle_;
}

void Transaction::commit()
{
    finish(true);
}

void Transaction::rollback()
{
    finish(false);
}

void Transaction::commitRetaining()
{
    if (!handle_) return;
    if (db_.lost()) throw ConnectionLost();
    guardLoss([&] { fb::call([&](Firebird::ThrowStatusWrapper* st) { handle_->commitRetaining(st); }); });
}

void Transaction::prepare(const QByteArray& description)
{
    if (!handle_) throw DbError(QStringLiteral("Транзакция не начата"));
    if (db_.lost()) throw ConnectionLost();
    guardLoss([&] { fb::call([&](Firebird::ThrowStatusWrapper* st) {
        handle_->prepare(st, static_cast<unsigned>(description.size()),
                         reinterpret_cast<const unsigned char*>(description.constData()));
    }); });
    // Reached only when the server has accepted the first phase; a throw above leaves the flag as
    // it was.
    prepared_ = true;
}

qint64 Transaction::id()
{
    Firebird::ITransaction* tra = handle();
    const unsigned char items[] = {isc_info_tra_id};
    unsigned char buffer[32] = {};
    guardLoss([&] { fb::call([&](Firebird::ThrowStatusWrapper* st) {
        tra->getInfo(st, sizeof(items), items, sizeof(buffer), buffer);
    }); });
    if (buffer[0] != isc_info_tra_id) throw DbError(QStringLiteral("Сервер не сообщил номер транзакции"));
    // Info values are little-endian whatever the platform.
    const unsigned length = buffer[1] | (unsigned(buffer[2]) << 8);
    // The value must fit 64 bits; with the three bytes before it (item code and two of length) it
    // then also stays inside the buffer.
    if (length == 0 || length > 8) throw DbError(QStringLiteral("Сервер не сообщил номер транзакции"));
    quint64 value = 0;
    // Lowest byte first: the bytes 2C 01 00 00 give 44 + 1 * 256 = 300.
    for (unsigned i = 0; i < length; ++i) value |= quint64(buffer[3 + i]) << (8 * i);
    return static_cast<qint64>(value);
}

void Transaction::abandon()
{
    if (!handle_) return;
    for (DataSet* d : std::vector<DataSet*>(dataSets_)) d->close();
    for (Query* q : std::vector<Query*>(queries_)) q->close();
    for (Query* q : std::vector<Query*>(queries_)) q->unprepare();
    // Gives up the client's reference with neither commit nor rollback. The handle is tested again
    // because a close above may have ended the transaction.
    if (handle_) handle_->release();
    handle_ = nullptr;
    prepared_ = false;
}

void Transaction::finish(bool commitIt)
{
    if (!handle_) return;
    // Listeners run while the datasets are still open and the handle is still set.
    emit aboutToEnd();
    // Loops over a copy, since a dataset that calls remove() while closing would change the vector
    // under the loop.
    for (DataSet* d : std::vector<DataSet*>(dataSets_)) d->close();
    for (Query* q : std::vector<Query*>(queries_)) q->close();
    if (!handle_) return; // a close handler may have ended it already
    // On a lost attachment the transaction is gone with it: only our handle is left to free.
    // The caller still learns that nothing was committed.
    if (!db_.lost()) {
        try {
            fb::call([&](Firebird::ThrowStatusWrapper* st) {
                if (commitIt) handle_->commit(st);
                else handle_->rollback(st);
            });
            // A successful commit or rollback has already released the interface, so the pointer
            // is cleared without release().
            handle_ = nullptr;
            prepared_ = false;
            return;
        } catch (const DbError& e) {
            db_.noteFailure(e);
            // With the attachment alive the handle stays set, so the caller can still roll back
            // after a failed commit.
            if (!db_.lost()) throw;
        }
    }
    handle_->release();
    handle_ = nullptr;
    prepared_ = false;
    throw ConnectionLost();
}

void Transaction::noteFailure(const std::exception& error)
{
    db_.noteFailure(error);
}

void Transaction::end()
{
    // The statements go whatever the commit met: a lost attachment leaves none worth keeping.
    auto unprepare = [this] {
        for (Query* q : std::vector<Query*>(queries_)) q->unprepare();
    };
    try {
        commit();
    } catch (...) {
        unprepare();
        throw;
    }
    unprepare();
}

void Transaction::add(DataSet* d) { dataSets_.push_back(d); }
void Transaction::remove(DataSet* d) { dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), d), dataSets_.end()); }
void Transaction::add(Query* q) { queries_.push_back(q); }
void Transaction::remove(Query* q) { queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end()); }

} // namespace land::db
