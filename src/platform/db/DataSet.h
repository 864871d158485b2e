#pragma once

#include "Column.h"
#include "Numeric.h"
#include "RowBuffer.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace land::db {

class DataSet;
class Query;
class Transaction;

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class FieldKind { Data, Lookup, Calculated };

// What a form says of a field, kept by name across reopenings (and settable before the
// first open), plus what the server says of it once the dataset is open.
struct FieldInfo {
    QString name;
    QString label; // empty: the name
    int displayWidth = 0;
    bool visible = true;
    bool readOnly = false;
    bool passwordMask = false;
    FieldKind kind = FieldKind::Data;
    Column column;   // type, scale, size; for lookup and calculated fields only `type`
    int position = -1; // index among the open dataset's fields, -1 when not part of it

    // Lookup: the text of `lookupResultField` of the row of `lookupDataSet` whose
    // `lookupKeyField` equals this dataset's `keyField`.
    QString keyField;
    DataSet* lookupDataSet = nullptr;
    QString lookupKeyField;
    QString lookupResultField;
    // Calculated: computed for a row on every read.
    std::function<QVariant(const DataSet&, int row)> calculate;

    int dataColumn = -1; // index into the buffered row, data fields only
    QString displayLabel() const { return label.isEmpty() ? name : label; }
};

// A handle on one field of a dataset's current record.
class Field {
public:
    Field(DataSet& dataSet, int position) : ds_(&dataSet), pos_(position) {}

    const QString& name() const;
    FieldInfo& info() const;
    FieldType type() const;
    int position() const { return pos_; }

    QVariant value() const;
    QVariant oldValue() const; // the value before the current edit
    void setValue(const QVariant& value) const;
    void clear() const { setValue(QVariant()); }
    bool isNull() const { return value().isNull(); }

    QString asString() const; // "" for NULL
    int asInt() const;
    qint64 asInt64() const;
    double asDouble() const;
    Numeric asNumeric() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    bool asBool() const;

private:
    DataSet* ds_;
    int pos_;
};

// Each hook may throw Abort to cancel the operation silently; before-hooks leave the dataset
// as it was.
struct DataSetEvents {
    using Hook = std::function<void(DataSet&)>;
    Hook beforeOpen, afterOpen, beforeClose, afterClose;
    Hook beforeInsert, onNewRecord, afterInsert;
    Hook beforeEdit, afterEdit;
    Hook beforePost, afterPost;
    Hook beforeCancel, afterCancel;
    Hook beforeDelete, afterDelete;
    Hook beforeScroll, afterScroll;
    // A write failed (a value refused before sending, as ValueRefused, or the statement
    // itself): the hook may answer it (userReason gives the words, and throw Abort to end
    // the action silently); when it returns, the error goes on to the caller. The record
    // stays in edit or insert with every typed value.
    using ErrorHook = std::function<void(DataSet&, const class DbError&)>;
    ErrorHook onPostError, onDeleteError;
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // texts match by their beginning
    // A key (the ID field, else the first) beyond the rows read: the server says where it lies,
    // and only the rows around it are read; the rows between are read when they are needed.
    bool skipAhead = false;
};

// A result of a select, buffered as it is read, with the statements that write its rows back.
// Rows come from the server in chunks of chunkSize(): the first on open, the next when a view
// asks for more, when navigation or `locate` goes past the buffered rows, and the rest for
// `last`, `append` and `recordCount`. The cursor stays open while rows remain; a full commit
// closes the dataset, as before. A row this dataset wrote while rows remained unfetched is
// not shown twice when the cursor meets it again with the same key (the ID field, else the
// first) and the same values. The five
// statements are set and cleared at run time; a `locate` with skipAhead may leave rows unread
// between those read (a view or navigation that reaches them reads them then, and so does
// anything that inserts or deletes); an operation whose statement is empty is
// refused with an error. Parameters of the write statements bind from the current row by
// field name, ":OLD_<field>" from the values before the edit; names that are no field come
// from the master's current row, then from the dataset's own parameters.
class DataSet : public QObject {
    Q_OBJECT
public:
    explicit DataSet(Transaction& transaction, const QString& name = {}, QObject* parent = nullptr);
    ~DataSet() override;

    QString name() const { return objectName(); }
    Transaction* transaction() const { return transaction_; }

    void setSelectSql(const QString& sql);
    void setInsertSql(const QString& sql);
    void setModifySql(const QString& sql);
    void setDeleteSql(const QString& sql);
    void setRefreshSql(const QString& sql);
    const QString& selectSql() const { return selectSql_; }
    const QString& insertSql() const { return insertSql_; }
    const QString& modifySql() const { return modifySql_; }
    const QString& deleteSql() const { return deleteSql_; }
    const QString& refreshSql() const { return refreshSql_; }

    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    // Parameters named like the master's fields bind from its current row; the dataset is
    // reopened whenever the master moves to another row, and closed when it closes.
    void setMaster(DataSet* master);
    DataSet* master() const { return master_; }

    void open();
    void close();
    void reopen();  // close and open, staying on the same first-field value when it is still there
    bool active() const { return state_ != DataSetState::Inactive; }
    DataSetState state() const { return state_; }
    bool editing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }
    bool modified() const { return modified_; }

    // Every row of the result: fetches what remains. Views use fetchedCount.
    int recordCount() const;
    bool isEmpty() const;
    int fetchedCount() const { return rows_.size(); }
    bool canFetchMore() const { return more_; }
    int fetchMore(); // one chunk; the number of rows it brought
    void fetchAll();
    // Rows a fetch asks for: the list's own size, else the default (1000).
    void setChunkSize(int rows) { chunkSize_ = rows; }
    int chunkSize() const { return chunkSize_ > 0 ? chunkSize_ : defaultChunkSize_; }
    static void setDefaultChunkSize(int rows) { defaultChunkSize_ = rows > 0 ? rows : 1000; }
    static int defaultChunkSize() { return defaultChunkSize_; }
    int recNo() const { return current_; } // 0-based; -1 when empty
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {});
    bool locate(const QString& field, const QVariant& value, LocateOptions options = {});

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field field(int position);
    Field field(const QString& name); // throws when absent
    std::optional<Field> findField(const QString& name);
    FieldInfo& fieldInfo(const QString& name);
    void addLookupField(const QString& name, const QString& keyField, DataSet& lookup,
                        const QString& lookupKeyField, const QString& lookupResultField);
    void addCalculatedField(const QString& name, FieldType type,
                            std::function<QVariant(const DataSet&, int row)> calculate);

    void insert(); // before the current row
    void append(); // after the last row
    void edit();
    void post();
    void cancel();
    void deleteRecord();

    // For views: any buffered row, any field; the current record's values while it is edited.
    QVariant value(int row, int position) const;
    QVariant currentValue(int position) const;
    QVariant oldValue(int position) const;
    // Converts to the field's type; a value the field cannot hold (letters for a number, a
    // fraction for an integer, beyond the column's range) is refused with ValueRefused naming
    // the field's label, and the field keeps its value. Texts are kept whole: their length
    // and characters are checked when the row is written.
    void setCurrentValue(int position, const QVariant& value);

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    DataSetEvents events;

    // Layer internals.
    void detachTransaction();
    void closeForCommit();

signals:
    void rowsReset();
    void rowsFetched(int first, int last); // appended to the buffer
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);
    void stateChanged(land::db::DataSetState state);

private:
    friend class Field;
    Transaction& tx() const;
    void run(DataSetEvents::Hook& hook);
    void checkBrowseMode();
    void requireActive() const;
    void setState(DataSetState s);
    void setCurrent(int row, bool fireScroll);
    void buildFields(const std::vector<Column>& columns);
    int pull(int rows); // fetches up to `rows` more, quietly; the number fetched
    int fetchChunk();   // one chunk, told to views
    bool isTwin(const RowWriter& row) const;
    bool haveRow(int row); // fetches until the row is buffered; false when the result is shorter
    void settleAfterRemoval(int at);
    void insertRow(int at); // a new record at the position, in insert state
    int rowOf(int position, const QVariant& key) const; // fetches on; -1 when absent
    DataSet& self() const { return const_cast<DataSet&>(*this); }
    void bindWrite(Query& q) const;
    QVariant paramValue(const QString& name) const;
    Query& statement(std::unique_ptr<Query>& slot, const QString& sql, const char* what);
    void refreshCurrentRow();
    QString labelOf(const QString& paramName) const;
    void checkBound(Query& q) const; // ValueRefused with the field's label
    void requireRowWritten(Query& q) const; // RowNotWritten
    void onMasterMoved();
    // Reading around a row without reading the rows before it. Rows [first, end) are unread; the
    // row at `end` is read. The cursor (the one that read the rows before the gap) holds the row
    // `first` as its current row.
    struct Gap {
        int first = 0;
        int end = 0;
        std::unique_ptr<Query> cursor;
        int readBack = 0;        // rows the last read from the end brought
        bool misaligned = false; // the server's rows moved: only a read of the whole gap places them
    };
    std::optional<int> serverRowOf(const QVariant& key);
    bool readAround(int row, const QVariant& key);
    void readUnread(int row);
    void readGapFront(size_t gap, int until);
    void readGapBack(size_t gap, int from);
    std::vector<QVariant> keysAfterGap(size_t gap) const;
    bool isOneOf(const RowWriter& row, const std::vector<QVariant>& keys) const;
    void readEveryGap();
    void realignLater(size_t gap);
    void runWindow(Query& q, int offset, qint64 rows);
    std::unique_ptr<Query> openWindow(int offset);
    bool settleOn(int row);
    static bool sameKey(const QVariant& a, const QVariant& b);
    bool matches(int row, const std::vector<int>& positions, const QVariantList& values, LocateOptions o) const;
    void notifyReset();
    void notifyRow(int row);

    Transaction* transaction_;
    QString selectSql_, insertSql_, modifySql_, deleteSql_, refreshSql_;
    std::unique_ptr<Query> selectQuery_, insertQuery_, modifyQuery_, deleteQuery_, refreshQuery_;
    QHash<QString, QVariant> params_;
    DataSet* master_ = nullptr;
    QMetaObject::Connection masterMoved_, masterReset_;

    QHash<QString, std::shared_ptr<FieldInfo>> infos_; // by upper-case name
    std::vector<std::shared_ptr<FieldInfo>> fields_;   // the open dataset's fields in order
    std::vector<std::shared_ptr<FieldInfo>> extraFields_; // lookup and calculated, in order added

    RowStore rows_;
    int dataColumns_ = 0;
    bool more_ = false;   // the cursor holds rows not fetched yet
    int chunkSize_ = 0;   // 0: the default
    inline static int defaultChunkSize_ = 1000;
    std::vector<QVariant> work_; // the current row while edited or inserted; its buffered row is the old one
    int keyColumn_ = 0;          // ID, else the first column
    QVariantList writtenKeys_;   // keys of rows written while rows remained unfetched
    std::vector<Gap> gaps_;      // unread rows, in row order
    bool shifted_ = false;       // rows inserted or removed here since the open
    bool skipRefused_ = false;   // the select cannot be read from a row on
    std::unique_ptr<Query> positionQuery_, windowQuery_;
    std::vector<std::pair<QString, QVariant>> openedWith_; // the select's parameters as opened
    int opening_ = 0;            // counts the opens, so that a late realignment knows its own
    int current_ = -1;
    bool eof_ = true, bof_ = true;
    bool modified_ = false;
    DataSetState state_ = DataSetState::Inactive;
    int disabled_ = 0;
};

} // namespace land::db

Q_DECLARE_METATYPE(land::db::DataSetState)
