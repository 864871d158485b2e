/*
 * Keeps the GUIDs of the objects selected on the map in a database table made for one run, so that
 * a report can test its rows against them. The calls go in order: create makes the table and opens
 * tx_, fill inserts the selection, hasGuid answers lookups and drop removes the table. The table's
 * name carries the time and the user, which lets dropLeftovers find what earlier runs of the same
 * user left behind. Creating and dropping run in transactions of their own, apart from tx_, which
 * serves the inserts and lookups.
 */
#include "MapSelectionTable.h"

#include "ReportParams.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/gis/Gis.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace land::reports {

namespace {

constexpr int kMaxIdentifier = 31;
// "T_" + "dd_mm_yy" + "H_mm_ss" at its longest.
constexpr int kStampLength = 2 + 8 + 8;

const QString kErrorBang = QStringLiteral("Ошибка!");

QString plainUpper(const QString& text)
{
    QString out;
    for (const QChar c : text.toUpper())
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_'))
            out += c;
    return out;
}

void runDdl(db::Transaction& tx, const QString& sql)
{
    db::Query q(tx, sql);
    q.setParamCheck(false);
    q.execute();
}

// One statement of its own transaction; a failure, which a DDL statement meets at its commit,
// rolls it back, so no half-done change stays pending on the connection.
void runAlone(db::Database& database, const QString& sql)
{
    db::Transaction tx(database);
    try {
        runDdl(tx, sql);
        tx.commit();
    } catch (...) {
        // A failing rollback is swallowed so that the rethrow below passes on the error that led
        // to it.
        try { tx.rollback(); } catch (const db::DbError&) {}
        throw;
    }
}

} // namespace

StarterMapSelection::StarterMapSelection(std::function<gis::IQuillonStarter*()> starter) : starter_(std::move(starter)) {}

gis::IQuillonStarter& StarterMapSelection::starter()
{
    gis::IQuillonStarter* s = starter_ ? starter_() : nullptr;
    if (!s) throw std::runtime_error("the map is not open");
    return *s;
}

int StarterMapSelection::selectedCount() { return starter().SelectedCount(); }

QString StarterMapSelection::selectedGuid(int index)
{
    gis::IQuillonStarter& s = starter();
    const gis::ObjectHandle object = s.SelectedObject(index);
    if (object == 0) throw std::runtime_error("no such selected object");
    return s.ObjectGuid(object).toString();
}

MapSelectionTable::MapSelectionTable(db::Database& database, QString dbUser)
    : database_(database), dbUser_(std::move(dbUser))
{
}

// The lookup runs in tx_, so it is released first, and a rollback error must not leave a
// destructor. The table itself is not dropped here; without a call to drop it stays for
// dropLeftovers.
MapSelectionTable::~MapSelectionTable()
{
    lookup_.reset();
    if (tx_) {
        try { tx_->rollback(); } catch (const db::DbError&) {}
    }
}

// The 31 characters less the 18 of the stamp leave 13. ADMIN fits and is kept; LAND-OFFICE loses
// its hyphen, so it becomes LANDOF, an underscore and six hex digits of the hash, again 13. The
// hash tells apart users whose names reduce to the same letters.
QString MapSelectionTable::userPart(const QString& dbUser)
{
    const QString plain = plainUpper(dbUser.trimmed());
    const int room = kMaxIdentifier - kStampLength;
    if (plain == dbUser.trimmed().toUpper() && !plain.isEmpty() && plain.size() <= room) return plain;
    const QByteArray digest =
        QCryptographicHash::hash(dbUser.trimmed().toUtf8(), QCryptographicHash::Sha1).toHex().toUpper().left(6);
    return plain.left(room - 1 - digest.size()) + QLatin1Char('_') + QString::fromLatin1(digest);
}

// Only the hour goes without a leading zero: 9:05:03 gives 9_05_03 and 14:05:03 gives 14_05_03, so
// 17 or 18 characters precede the user part. The pattern in isRunTable must follow any change
// here.
QString MapSelectionTable::makeName(const QDateTime& when, const QString& dbUser)
{
    // Formatted part by part, whatever the process's date and time formats are.
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("T_") + two(d.day()) + QLatin1Char('_') + two(d.month()) + QLatin1Char('_') + two(d.year() % 100)
           + QString::number(t.hour()) + QLatin1Char('_') + two(t.minute()) + QLatin1Char('_') + two(t.second())
           + userPart(dbUser);
}

// The user part must match exactly, so a table ending in another user part is left alone, and an
// ordinary name such as T_LAND_USE already fails on the digits.
bool MapSelectionTable::isRunTable(const QString& tableName, const QString& dbUser)
{
    static const QRegularExpression stamp(QStringLiteral("^T_\\d\\d_\\d\\d_\\d\\d\\d{1,2}_\\d\\d_\\d\\d(.+)$"));
    const auto m = stamp.match(tableName.trimmed());
    return m.hasMatch() && m.captured(1) == userPart(dbUser);
}

void MapSelectionTable::create(const QDateTime& when)
{
    name_ = makeName(when, dbUser_);
    try {
        if (!db::isPlainIdentifier(name_) || name_.size() > kMaxIdentifier) throw db::DbError(name_);
        runAlone(database_, QStringLiteral("CREATE TABLE %1 ( guid Varchar(256) NOT NULL )").arg(name_));
        // Opened only after the table's own transaction has committed, so that the inserts can see
        // the table.
        tx_ = std::make_unique<db::Transaction>(database_);
    } catch (const db::DbError&) {
        tx_.reset();
        name_.clear(); // nothing was made, so there is nothing to drop
        throw ReportRefused(QStringLiteral("Ошибка при создании временной таблицы!"), kErrorBang);
    }
}

// Needs a successful create, since it uses tx_ and name_. All inserts share one commit, so a
// single GUID that cannot be read undoes the whole selection.
int MapSelectionTable::fill(MapSelectionSource& map)
{
    int count = 0;
    try {
        count = map.selectedCount();
        db::Query insert(*tx_, QStringLiteral("insert into %1 (guid) values (:pGuid)").arg(name_));
        for (int i = 0; i < count; ++i) {
            insert.setParam(QStringLiteral("pGuid"), map.selectedGuid(i));
            insert.execute();
        }
        tx_->commit();
    } catch (const std::exception&) {
        tx_->rollback();
        // A report over a part of the selection would say nothing of what it left out.
        throw ReportRefused(QStringLiteral("Нет выделенных участков!"), kErrorBang);
    }
    // Nothing selected is a selection too: the report shows that no plot is in it.
    return count;
}

bool MapSelectionTable::hasGuid(const QString& guid)
{
    // Built on the first call and reused with a new value for each later one; the result is closed
    // below before the next execution.
    if (!lookup_) lookup_ = std::make_unique<db::Query>(*tx_, QStringLiteral("select first 1 1 from %1 where guid = :pGuid").arg(name_));
    lookup_->setParam(QStringLiteral("pGuid"), guid);
    lookup_->execute();
    const bool found = !lookup_->eof();
    lookup_->close();
    return found;
}

bool MapSelectionTable::exists()
{
    if (name_.isEmpty()) return false;
    db::Transaction tx(database_);
    db::Query q(tx, QStringLiteral("select 1 from rdb$relations where rdb$relation_name = :pName"));
    q.setParam(QStringLiteral("pName"), name_.toUpper());
    q.execute();
    const bool found = !q.eof();
    q.close();
    tx.commit();
    return found;
}

// Tries the drop a second time after releaseShared, where the caller can let go of whatever else
// holds the table. name_ is cleared only on success, so it is still known after a refusal; without
// a name the call does nothing.
void MapSelectionTable::drop(const std::function<void()>& releaseShared)
{
    if (name_.isEmpty()) return;
    auto dropOnce = [this] { runAlone(database_, QStringLiteral("DROP TABLE %1").arg(name_)); };
    try {
        // The lookup's statement keeps the table in use; it goes first.
        lookup_.reset();
        if (tx_) tx_->commit();
        try {
            dropOnce();
        } catch (const db::DbError&) {
            if (!releaseShared) throw;
            releaseShared();
            dropOnce();
        }
        tx_.reset();
        name_.clear();
    } catch (const std::exception&) {
        throw ReportRefused(QStringLiteral("Ошибка при удалении временной таблицы!"), QStringLiteral("Ошибка"));
    }
}

int MapSelectionTable::dropLeftovers(db::Database& database, const QString& dbUser)
{
    // The names are collected and the reading transaction is ended before the first drop, so no
    // query on the system tables is open while tables are removed.
    QStringList names;
    {
        db::Transaction tx(database);
        db::Query q(tx, QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                                       "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null "
                                       "and rdb$relation_name starting with 'T_'"));
        // The prefix in the query is a coarse sieve that ordinary tables pass too; isRunTable
        // decides which names are taken.
        for (q.execute(); !q.eof(); q.next())
            if (isRunTable(q.value(0).toString(), dbUser)) names << q.value(0).toString();
        q.close();
        tx.commit();
    }
    int dropped = 0;
    for (const QString& table : names) {
        try {
            runAlone(database, QStringLiteral("DROP TABLE %1").arg(table));
            ++dropped;
        } catch (const db::DbError&) {
            // In use by another session of the same user: its run drops it.
        }
    }
    return dropped;
}

} // namespace land::reports
