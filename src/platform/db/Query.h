#pragma once

#include "Column.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace land::db {

class Transaction;
class RowWriter;

enum class StatementKind { Unknown, Select, SelectForUpdate, Insert, Update, Delete, Ddl, ExecProcedure, Other };

// One statement with named parameters, prepared once and executed as often as needed.
// Parameter values are QVariants converted to the types the server describes: a double
// into a BIGINT identifier, a text into a number or a date, a QString into WIN1251. A value
// the described parameter cannot hold (too long a text, a character WIN1251 lacks, a number
// beyond its storage, a fraction for an integer) is refused with ValueRefused before
// anything is sent.
class Query {
public:
    explicit Query(Transaction& transaction, const QString& sql = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }
    // Off: the text goes to the server as it stands (DDL with PSQL bodies, scripts).
    void setParamCheck(bool on);

    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    bool hasParam(const QString& name); // the statement uses it
    QStringList paramNames(); // distinct, in order of first use
    void clearParams();
    // How a variable holding the parameter (at its first use) or the output column is
    // declared, as the server describes it; empty where no declaration can say it.
    QString paramDeclaration(const QString& name);
    QString columnDeclaration(int column);

    void prepare();
    // Converts every parameter's value to what the statement describes, sending nothing;
    // throws ValueRefused naming the parameter when a value does not fit (execute checks too).
    void checkParams();
    // A select opens its cursor and fetches the first row; EXECUTE PROCEDURE makes its output
    // the current row; anything else just runs.
    void execute();
    bool next(); // false at the end
    bool eof() const { return eof_; }
    void close(); // the cursor only; the statement stays prepared

    StatementKind kind();
    // Rows the last insert, update, delete or procedure wrote (asked of the server when read).
    qint64 rowsAffected() const;

    int columnCount();
    const std::vector<Column>& columns();
    int columnIndex(const QString& name); // -1 when absent
    QVariant value(int column) const;
    QVariant field(const QString& name); // the current row's value of a column by name
    QVariantMap rowByName(); // the current row by column name; empty at the end
    const std::vector<QVariant>& row() const { return row_; }
    std::vector<QVariant> takeRow(); // moves the current row out (for buffering datasets)

    Transaction* transaction() const { return transaction_; }

    // Layer internals.
    // Off: next() leaves row() empty and the row is read with packRow (a dataset's buffer).
    void setDecodeRows(bool on) { decodeRows_ = on; }
    void packRow(RowWriter& writer); // the current row
    void unprepare();
    void detachTransaction();

    struct Impl;

private:
    Transaction& tx();
    void executeOnce();
    void bind();
    void fetchRow();
    template <typename Sink>
    void readRow(Sink& sink);
    QByteArray readBlob(const void* blobId);

    Transaction* transaction_;
    QString sql_;
    bool paramCheck_ = true;
    QStringList positionalNames_;
    QHash<QString, QVariant> params_;
    std::unique_ptr<Impl> impl_;
    std::vector<QVariant> row_;
    bool eof_ = true;
    bool decodeRows_ = true;
    mutable bool affectedPending_ = false;
    mutable qint64 rowsAffected_ = 0;
};

// The next value of a generator. The name must come from the program's own lists; it is
// checked to be a plain identifier before it goes into the statement text.
qint64 generatorValue(Transaction& transaction, const QString& generator, int step = 1);

// True for a plain SQL identifier (letters, digits, "_", "$", not starting with a digit).
bool isPlainIdentifier(const QString& name);

} // namespace land::db
