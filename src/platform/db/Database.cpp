/*
 * Opens, creates, ends and drops one Firebird attachment. Connecting and creating both go through
 * one routine, which turns the parameters into a parameter block and hands it to the provider.
 * Transactions are held as plain pointers that nothing here deletes, and both disconnecting and
 * dropping end them before the attachment goes. A lost flag, raised by failures and cleared by a
 * new attach or a disconnect, makes the attachment accessor throw instead of handing out a dead
 * handle.
 */
#include "Database.h"

#include "FbApi.h"
#include "Numeric.h"
#include "Transaction.h"
#include "Win1251.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace land::db {
namespace {

using Firebird::IXpbBuilder;

// Fills and then wipes the password bytes, so the secret lives only as long as the call.
class Dpb {
public:
    explicit Dpb(Firebird::ThrowStatusWrapper* st)
        : st_(st), builder_(fb::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0)) {}
    // The builder is freed by dispose, not delete; copying is barred because a second copy would
    // dispose it again.
    ~Dpb() { builder_->dispose(); }
    Dpb(const Dpb&) = delete;
    Dpb& operator=(const Dpb&) = delete;

    void text(unsigned char tag, const QString& value)
    {
        QByteArray bytes = win1251::encode(value);
        builder_->insertBytes(st_, tag, bytes.constData(), static_cast<unsigned>(bytes.size()));
        std::fill(bytes.begin(), bytes.end(), '\0');
    }
    void latin(unsigned char tag, const char* value) { builder_->insertString(st_, tag, value); }
    void integer(unsigned char tag, int value) { builder_->insertInt(st_, tag, value); }
    unsigned length() { return builder_->getBufferLength(st_); }
    const unsigned char* buffer() { return builder_->getBuffer(st_); }

private:
    Firebird::ThrowStatusWrapper* st_;
    IXpbBuilder* builder_;
};

} // namespace

Database::Database()
{
    registerNumericType();
}

Database::~Database()
{
    // Disconnecting can rethrow a failed commit, and an exception leaving a destructor would
    // terminate the program.
    try {
        disconnect();
    } catch (...) {
        // A destructor cannot report; the server ends the attachment's work itself.
    }
}

// "/data/a.fdb", "./a.fdb" and "a.fdb" are embedded, "host:/data/a.fdb" is not. The first
// character is tested before the colon, so "/data/a:b.fdb" is embedded too.
bool Database::isEmbeddedPath(const QString& database)
{
    if (database.startsWith(QLatin1Char('/')) || database.startsWith(QLatin1Char('.'))) return true;
    return !database.contains(QLatin1Char(':'));
}

void Database::connect(const ConnectParams& params)
{
    attach(params, false, 0);
}

void Database::create(const ConnectParams& params, int pageSize, bool forcedWrites)
{
    attach(params, true, pageSize, forcedWrites);
}

void Database::attach(const ConnectParams& params, bool createNew, int pageSize, bool forcedWrites)
{
    // A failure while ending the old attachment leaves here, before the new one is tried.
    if (connected()) disconnect();
    const bool embedded = isEmbeddedPath(params.database);
    const QByteArray file = win1251::encode(params.database);
    attachment_ = fb::call([&](Firebird::ThrowStatusWrapper* st) {
        Dpb dpb(st);
        if (!params.user.isEmpty()) dpb.text(isc_dpb_user_name, params.user);
        if (!params.password.isEmpty()) dpb.text(isc_dpb_password, params.password);
        if (!params.role.isEmpty()) dpb.text(isc_dpb_sql_role_name, params.role);
        dpb.latin(isc_dpb_lc_ctype, "WIN1251");
        // Dialect 3 in the DPB is what makes quoted role names work.
        dpb.integer(isc_dpb_sql_dialect, 3);
        dpb.latin(isc_dpb_config, embedded ? "Providers=Engine12" : "AuthClient=Srp256,Srp");
        if (!embedded && params.connectTimeoutSeconds > 0) dpb.integer(isc_dpb_connect_timeout, params.connectTimeoutSeconds);
        if (createNew) {
            dpb.latin(isc_dpb_set_db_charset, "WIN1251");
            dpb.integer(isc_dpb_page_size, pageSize);
            if (!forcedWrites) dpb.integer(isc_dpb_force_write, 0);
        }
        // The dispatcher comes with a reference of its own, given back on return and on a throw
        // alike.
        Firebird::IProvider* provider = fb::master()->getDispatcher();
        struct ProviderRelease {
            Firebird::IProvider* p;
            ~ProviderRelease() { p->release(); }
        } releaseProvider{provider};
        return createNew ? provider->createDatabase(st, file.constData(), dpb.length(), dpb.buffer())
                         : provider->attachDatabase(st, file.constData(), dpb.length(), dpb.buffer());
    });
    name_ = params.database;
    user_ = params.user;
    lost_ = false;
}

void Database::noteFailure(const std::exception& error)
{
    if (isConnectionLost(error)) lost_ = true;
}

void Database::disconnect()
{
    if (!attachment_) return;
    std::optional<DbError> failure;
    // Walks a copy, so the loop stays valid if ending a transaction takes it out of the list. One
    // failure does not stop the rest from being ended; the first is kept for the caller.
    for (Transaction* t : std::vector<Transaction*>(transactions_)) {
        try {
            t->end();
        } catch (const DbError& e) {
            noteFailure(e);
            if (!failure) failure = e;
        }
    }
    Firebird::IAttachment* att = attachment_;
    // Cleared before the detach, so the object counts as disconnected whatever the detach does.
    attachment_ = nullptr;
    try {
        fb::call([&](Firebird::ThrowStatusWrapper* st) { att->detach(st); });
    } catch (const DbError&) {
        // A successful detach gives up the interface itself; after a failed one the reference is
        // still held and must be released.
        att->release();
    }
    // A lost attachment had nothing left to commit: the action that met the loss said so.
    const bool wasLost = lost_;
    // Read before the reset: if one transaction fails on a lock and the next finds the connection
    // gone, neither failure is thrown.
    lost_ = false;
    if (failure && !wasLost && !failure->isConnectionLost()) throw *failure;
}

void Database::drop()
{
    // Unlike in a disconnect, the first transaction that fails to end stops the drop, and the
    // database stays attached.
    for (Transaction* t : std::vector<Transaction*>(transactions_)) t->end();
    Firebird::IAttachment* att = attachment();
    fb::call([&](Firebird::ThrowStatusWrapper* st) { att->dropDatabase(st); });
    attachment_ = nullptr;
}

Firebird::IAttachment* Database::attachment() const
{
    if (!attachment_) throw DbError(QStringLiteral("Нет соединения с базой данных"));
    if (lost_) throw ConnectionLost();
    return attachment_;
}

void Database::add(Transaction* t)
{
    transactions_.push_back(t);
}

void Database::remove(Transaction* t)
{
    // A pointer not in the list changes nothing.
    transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), t), transactions_.end());
}

} // namespace land::db
