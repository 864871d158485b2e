/*
 * Builds one demo database per content of the SQL scripts, gives each DemoDatabase a private copy
 * of it, and offers helpers that run SQL and turn results into comparable text. Constructing a
 * DemoDatabase goes through demoTemplate, which under a lock file either finds the finished
 * template or has loadDemoRows fill one, then copies the file, connects and opens a transaction.
 * The query helpers all end in run; rows passes each value through text, so tests compare strings
 * instead of variants.
 */
#include "ServerFixture.h"

#include "Schema.h"
#include "platform/db/Numeric.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <unistd.h>

namespace land::servertest {

void loadDemoRows(db::Transaction& tx)
{
    for (const QString& path : schema::schemaScripts()) schema::loadScript(tx, path);
    schema::installReportProcedures(tx);
    tx.commit();
    for (const QString& path : schema::demoScripts()) schema::loadScript(tx, path);
}

namespace {

db::ConnectParams embedded(const QString& path, const QString& user = QStringLiteral("SYSDBA"), const QString& role = {})
{
    db::ConnectParams p;
    p.database = path;
    p.user = user;
    p.role = role;
    return p;
}

// The loaded demo database for the scripts as they are now, made by the first process that
// asks; the others wait for it.
QString demoTemplate()
{
    // The hash becomes the template's file name, so editing, adding or renaming a script leads to
    // a new template. Only the bare file name goes in, not the directory, which keeps the key the
    // same wherever the sources lie.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QDir reports(QDir(schema::scriptsDir()).filePath(QStringLiteral("reports")));
    QStringList scripts = schema::schemaScripts() + schema::demoScripts();
    // Sorted by name, because the hash depends on the order in which files are added.
    for (const QString& name : reports.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        scripts << reports.filePath(name);
    for (const QString& path : scripts) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
        hash.addData(QFileInfo(path).fileName().toUtf8());
        hash.addData(f.readAll());
    }
    const QString dir = QStringLiteral(LAND_SERVER_TEST_CACHE);
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("demo-%1.fdb").arg(QString::fromLatin1(hash.result().toHex().left(16))));
    QLockFile lock(file + QStringLiteral(".lock"));
    // Loading may outlast Qt's default stale time, after which a waiter could take the lock over
    // from a process still at work.
    lock.setStaleLockTime(10 * 60 * 1000);
    // Short tries: one long tryLock backs off to polling every few seconds.
    QElapsedTimer waited;
    waited.start();
    while (!lock.tryLock(100))
        if (waited.elapsed() > 10 * 60 * 1000) throw std::runtime_error("cannot lock " + file.toStdString());
    // Checked only once the lock is held: a process that waited finds the file its predecessor
    // made and skips the load.
    if (!QFileInfo::exists(file)) {
        // Built under a name of its own and renamed when complete, so an interrupted load cannot
        // leave a half-filled file under the final name.
        const QString part = file + QStringLiteral(".%1.part").arg(getpid());
        QFile::remove(part);
        {
            db::Database database;
            database.create(embedded(part));
            db::Transaction tx(database);
            loadDemoRows(tx);
            database.disconnect();
        }
        if (!QFile::rename(part, file)) throw std::runtime_error("cannot rename " + part.toStdString());
        // Older versions of the scripts are not coming back.
        for (const QString& old : QDir(dir).entryList({QStringLiteral("demo-*.fdb")}, QDir::Files))
            if (QDir(dir).filePath(old) != file) QFile::remove(QDir(dir).filePath(old));
    }
    return file;
}

} // namespace

DemoDatabase::DemoDatabase()
{
    path_ = dir_.filePath(QStringLiteral("demo.fdb"));
    if (!QFile::copy(demoTemplate(), path_)) throw std::runtime_error("cannot copy the demo database");
    // QFile::copy carries the template's permissions over, and the copy has to be writable.
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    db_.connect(params());
    tx_ = std::make_unique<db::Transaction>(db_);
}

// The transaction ends before its connection closes. dir_ is the first member and so is destroyed
// last, removing the file after db_ is gone.
DemoDatabase::~DemoDatabase()
{
    tx_.reset();
    if (db_.connected()) db_.disconnect();
}

db::ConnectParams DemoDatabase::params(const QString& user, const QString& role) const
{
    return embedded(path_, user, role);
}

std::unique_ptr<DemoDatabase> DemoSuite::demo_;

std::unique_ptr<db::Query> run(db::Transaction& tx, const QString& sql, const Params& params)
{
    auto q = std::make_unique<db::Query>(tx, sql);
    for (const auto& [name, value] : params) q->setParam(name, value);
    q->execute();
    return q;
}

// No row gives an invalid QVariant, which text() shows as NULL, just like a null column.
QVariant scalar(db::Transaction& tx, const QString& sql, const Params& params)
{
    const auto q = run(tx, sql, params);
    return q->eof() ? QVariant() : q->value(0);
}

std::vector<qint64> ids(db::Transaction& tx, const QString& sql, const Params& params)
{
    std::vector<qint64> out;
    for (auto q = run(tx, sql, params); !q->eof(); q->next()) out.push_back(q->value(0).toLongLong());
    return out;
}

std::vector<Row> rows(db::Transaction& tx, const QString& sql, const Params& params)
{
    std::vector<Row> out;
    auto q = run(tx, sql, params);
    const auto columns = q->columns();
    for (; !q->eof(); q->next()) {
        Row r;
        // Two columns of the same name share one key and the later one wins, so give them aliases
        // in the select.
        for (std::size_t i = 0; i < columns.size(); ++i) r.insert(columns[i].name, text(q->value(static_cast<int>(i))));
        out.push_back(r);
    }
    return out;
}

Row row(db::Transaction& tx, const QString& sql, const Params& params)
{
    const auto rs = rows(tx, sql, params);
    return rs.empty() ? Row() : rs.front();
}

QString text(const QVariant& v)
{
    if (v.isNull()) return QStringLiteral("NULL");
    if (v.userType() == qMetaTypeId<db::Numeric>()) return v.value<db::Numeric>().toString();
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

// QMap iterates in key order, so "select U, R" comes out as "R=...; U=...".
QString describe(const Row& r)
{
    QStringList parts;
    for (auto it = r.cbegin(); it != r.cend(); ++it) parts << it.key() + QLatin1Char('=') + it.value();
    return parts.join(QStringLiteral("; "));
}

QString describe(const std::vector<Row>& rs)
{
    QStringList parts;
    for (const Row& r : rs) parts << QLatin1Char('{') + describe(r) + QLatin1Char('}');
    return parts.join(QLatin1Char('\n'));
}

} // namespace land::servertest
