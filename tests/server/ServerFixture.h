#pragma once

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDatabase.h"

#include <QMap>
#include <QTemporaryDir>
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace land::servertest {

// The schema and the demo rows, without the demo passwords: hashing them is slow and only the
// seed tests read them (those make their database with land::schema itself).
void loadDemoRows(db::Transaction& tx);

// An embedded demo database of its own (rows as loadDemoRows leaves them). Loading the scripts
// commits statement by statement and takes seconds, and ctest runs every test in a process of
// its own, so the database is loaded once per version of the scripts into the build tree and
// each DemoDatabase is a copy of that.
class DemoDatabase {
public:
    DemoDatabase();
    ~DemoDatabase();
    db::Database& db() { return db_; }
    db::Transaction& tx() { return *tx_; }
    // Another connection to the same file (embedded: the user name and role count, no password).
    db::ConnectParams params(const QString& user = QStringLiteral("SYSDBA"), const QString& role = {}) const;

private:
    QTemporaryDir dir_;
    QString path_;
    db::Database db_;
    std::unique_ptr<db::Transaction> tx_;
};

// One demo database shared by the tests of a suite. A test that changes demo rows works in a
// transaction it rolls back, or on rows it inserts itself.
class DemoSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { demo_ = std::make_unique<DemoDatabase>(); }
    static void TearDownTestSuite() { demo_.reset(); }
    static DemoDatabase& demo() { return *demo_; }
    static db::Transaction& tx() { return demo_->tx(); }

private:
    static std::unique_ptr<DemoDatabase> demo_;
};

using Params = std::vector<std::pair<QString, QVariant>>;
// Column name -> value as text().
using Row = QMap<QString, QString>;

// Runs a statement with named parameters; a select stays positioned on its first row.
std::unique_ptr<db::Query> run(db::Transaction& tx, const QString& sql, const Params& params = {});
QVariant scalar(db::Transaction& tx, const QString& sql, const Params& params = {});
// The first column of every row, as identifiers.
std::vector<qint64> ids(db::Transaction& tx, const QString& sql, const Params& params = {});
std::vector<Row> rows(db::Transaction& tx, const QString& sql, const Params& params = {});
// The single row a statement returns; an empty Row when there is none.
Row row(db::Transaction& tx, const QString& sql, const Params& params = {});

// A value as comparable text: NULL for null, every digit of the scale for NUMERIC, ISO dates.
QString text(const QVariant& v);
// "NAME=value; ..." for comparisons with a readable difference.
QString describe(const Row& r);
QString describe(const std::vector<Row>& rs);

} // namespace land::servertest
