/*
 * Buffers the rows of a select query, keeps a current row among them and writes edits back through
 * insert, modify, delete and refresh statements. open executes the select and reads a first chunk;
 * later rows are pulled when navigation, a search or a count needs them. An edit lives in work_, a
 * copy of the current row's data columns, and reaches rows_ in post after the statement has
 * written; cancel drops it. Navigation first settles a pending edit through checkBrowseMode. Row
 * signals are held back while disableControls is in force, and enableControls then makes views
 * start afresh.
 */
#include "DataSet.h"

#include "DbError.h"
#include "Query.h"
#include "Transaction.h"
#include "ValueRules.h"

#include <algorithm>
#include <cmath>

namespace land::db {
namespace {

// Decides which values sameValue compares as numbers. A bool is left out, so true and 1 are
// compared as the texts "true" and "1" and differ.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        // Numeric is a registered type whose id is looked up at run time, so it cannot be one of
        // the case labels.
        return v.userType() == qMetaTypeId<Numeric>();
    }
}

// Exact for every 64-bit integer and for identifiers handed around as doubles.
long double numberOf(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Numeric>()) {
        const Numeric n = v.value<Numeric>();
        // A scaled value of 12345 with scale 2 becomes 123.45.
        return static_cast<long double>(n.scaled()) / std::pow(10.0L, n.scale());
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return static_cast<long double>(v.toDouble());
    // Unsigned values need their own conversion: through toLongLong anything from 2^63 up would
    // come out negative.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) return static_cast<long double>(v.toULongLong());
    return static_cast<long double>(v.toLongLong());
}

bool sameValue(const QVariant& a, const QVariant& b, LocateOptions o)
{
    // Null equals null and nothing else, so a search for 0 or an empty text does not stop on a
    // null.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (isNumber(a) && (isNumber(b) || b.typeId() == QMetaType::QString)) {
        if (isNumber(b)) return numberOf(a) == numberOf(b);
        bool ok = false;
        // Typed text may use a decimal comma: "12,5" matches 12.5. Text that is not a number
        // matches no number.
        const double d = b.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok && numberOf(a) == static_cast<long double>(d);
    }
    // Swaps the sides so that the number comes first. The call cannot repeat itself, because a is
    // known not to be a number and becomes the second side.
    if (isNumber(b)) return sameValue(b, a, o);
    // A date matches a timestamp of the same day, so a search by date finds a row that also holds
    // a time.
    if (a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime) return a == b || a.toDate() == b.toDate();
    const QString x = a.toString(), y = b.toString();
    const Qt::CaseSensitivity cs = o.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // With partialKey the first argument is the row's value and the second its wanted beginning,
    // so callers must keep that order.
    return o.partialKey ? x.startsWith(y, cs) : x.compare(y, cs) == 0;
}

[[noreturn]] void refuse(const FieldInfo& f, const QString& reason)
{
    throw ValueRefused(f.displayLabel(), reason, f.name);
}

// The value as the field's own type, so that a typed edit and a fetched value compare alike.
// A value the field's column cannot hold is refused with the field's label; typed digits are
// never rounded away or widened into a double.
QVariant coerce(const QVariant& v, const FieldInfo& f)
{
    // Clearing the input of a number, date or other non-text field means null, while in the text
    // types an empty string remains an empty string.
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty() && f.column.type != FieldType::String
                       && f.column.type != FieldType::FixedString && f.column.type != FieldType::TextBlob))
        return {};
    StorageRange range;
    switch (f.column.type) {
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::BigInt: {
        storageRange(f.column, range);
        const values::Scaled n = values::toScaled(v, 0, range, true);
        if (!n.refusal.isEmpty()) refuse(f, n.refusal);
        if (f.column.type == FieldType::BigInt) return static_cast<qlonglong>(n.value);
        // The range check has already confined the value to the column's storage, so narrowing to
        // int loses nothing.
        return static_cast<int>(n.value);
    }
    case FieldType::Numeric: {
        // Lookup and calculated fields know no storage size: the widest.
        Column c = f.column;
        if (c.size == 0) c.size = 8;
        storageRange(c, range);
        const values::Scaled n = values::toScaled(v, f.column.scale, range, true);
        if (!n.refusal.isEmpty()) refuse(f, n.refusal);
        // The number is kept as an integer at the column's own scale: 12.5 in a field of scale 2
        // is held as 1250.
        return QVariant::fromValue(Numeric(n.value, f.column.scale));
    }
    case FieldType::Double: {
        const values::Real r = values::toReal(v, false);
        if (!r.refusal.isEmpty()) refuse(f, r.refusal);
        return r.value;
    }
    case FieldType::Date: {
        QDate d;
        if (v.typeId() == QMetaType::QDate) d = v.toDate();
        else if (v.typeId() == QMetaType::QDateTime) d = v.toDateTime().date();
        else if (v.typeId() == QMetaType::QString)
            for (const char* fmt : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
                // The formats are tried in turn until one gives a valid date: "05.03.2024" fits
                // the first, "2024-03-05" the last. If none fits, d stays invalid and is refused
                // below.
                d = QDate::fromString(v.toString().trimmed(), QLatin1String(fmt));
                if (d.isValid()) break;
            }
        if (!d.isValid()) refuse(f, QStringLiteral("не дата"));
        if (const QString why = values::dateRefusal(d); !why.isEmpty()) refuse(f, why);
        return d;
    }
    case FieldType::Timestamp: {
        QDateTime dt;
        // A plain date becomes the start of that day, and text is read in ISO form.
        if (v.typeId() == QMetaType::QDateTime) dt = v.toDateTime();
        else if (v.typeId() == QMetaType::QDate) dt = v.toDate().startOfDay();
        else dt = QDateTime::fromString(v.toString(), Qt::ISODate);
        if (!dt.isValid()) refuse(f, QStringLiteral("не дата и время"));
        if (const QString why = values::dateRefusal(dt.date()); !why.isEmpty()) refuse(f, why);
        return dt;
    }
    case FieldType::String: case FieldType::FixedString: case FieldType::TextBlob:
        return v.toString();
    case FieldType::Boolean:
        return v.toBool();
    default:
        return v;
    }
}

} // namespace

// ---- Field ----------------------------------------------------------------------------

FieldInfo& Field::info() const { return *ds_->fields_.at(static_cast<size_t>(pos_)); }
const QString& Field::name() const { return info().name; }
FieldType Field::type() const { return info().column.type; }
QVariant Field::value() const { return ds_->currentValue(pos_); }
QVariant Field::oldValue() const { return ds_->oldValue(pos_); }
void Field::setValue(const QVariant& value) const { ds_->setCurrentValue(pos_, value); }
QString Field::asString() const { const QVariant v = value(); return v.isNull() ? QString() : v.toString(); }
int Field::asInt() const { return static_cast<int>(asInt64()); }
qint64 Field::asInt64() const
{
    const QVariant v = value();
    // Null reads as 0, so a caller that must tell the two apart has to look at value() instead.
    if (v.isNull()) return 0;
    if (v.userType() == qMetaTypeId<Numeric>()) return v.value<Numeric>().rescaled(0).scaled();
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (v.typeId() == QMetaType::Double) return std::llround(v.toDouble());
    return v.toLongLong();
}
double Field::asDouble() const
{
    const QVariant v = value();
    if (v.userType() == qMetaTypeId<Numeric>()) return v.value<Numeric>().toDouble();
    return v.toDouble();
}
Numeric Field::asNumeric() const
{
    const QVariant v = value();
    if (v.isNull()) return Numeric(0, info().column.scale);
    // A value that is already Numeric keeps its own scale; the column's scale is applied to null,
    // doubles and text.
    if (v.userType() == qMetaTypeId<Numeric>()) return v.value<Numeric>();
    if (v.typeId() == QMetaType::Double) return Numeric::fromDouble(v.toDouble(), info().column.scale);
    return Numeric::parse(v.toString(), info().column.scale);
}
QDate Field::asDate() const { const QVariant v = value(); return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate(); }
QDateTime Field::asDateTime() const { const QVariant v = value(); return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime(); }
bool Field::asBool() const { return value().toBool(); }

// ---- DataSet: set-up ------------------------------------------------------------------

DataSet::DataSet(Transaction& transaction, const QString& name, QObject* parent)
    : QObject(parent), transaction_(&transaction)
{
    setObjectName(name);
    // Paired with remove in the destructor, which is skipped once detachTransaction has cleared
    // the pointer.
    transaction_->add(this);
}

DataSet::~DataSet()
{
    // Breaks the connections to the master before the queries and rows its signals would act on
    // are gone.
    if (master_) setMaster(nullptr);
    // Queries first: they unregister from the transaction themselves.
    gaps_.clear();
    positionQuery_.reset();
    windowQuery_.reset();
    selectQuery_.reset(); insertQuery_.reset(); modifyQuery_.reset(); deleteQuery_.reset(); refreshQuery_.reset();
    if (transaction_) transaction_->remove(this);
}

// Releases everything that depends on the transaction and leaves the dataset inactive, without
// hooks or signals. The queries are destroyed before the pointer is cleared, and tx() throws from
// then on. SQL texts and parameters are kept.
void DataSet::detachTransaction()
{
    rows_.clear();
    gaps_.clear();
    positionQuery_.reset();
    windowQuery_.reset();
    more_ = false;
    work_.clear();
    state_ = DataSetState::Inactive;
    selectQuery_.reset(); insertQuery_.reset(); modifyQuery_.reset(); deleteQuery_.reset(); refreshQuery_.reset();
    transaction_ = nullptr;
}

Transaction& DataSet::tx() const
{
    if (!transaction_) throw DbError(QStringLiteral("Набор данных %1 не связан с транзакцией").arg(name()));
    return *transaction_;
}

void DataSet::setSelectSql(const QString& sql) { selectSql_ = sql; }
void DataSet::setInsertSql(const QString& sql) { insertSql_ = sql; }
void DataSet::setModifySql(const QString& sql) { modifySql_ = sql; }
void DataSet::setDeleteSql(const QString& sql) { deleteSql_ = sql; }
void DataSet::setRefreshSql(const QString& sql) { refreshSql_ = sql; }

// Stored in upper case because paramValue looks the name up exactly as the query gives it.
void DataSet::setParam(const QString& name, const QVariant& value) { params_.insert(name.toUpper(), value); }
QVariant DataSet::param(const QString& name) const { return params_.value(name.toUpper()); }

void DataSet::setMaster(DataSet* master)
{
    // The old connections are dropped first; otherwise this dataset would go on following its
    // former master as well. Nothing is reopened here, so a new master takes effect at its next
    // signal or at the next open.
    if (master_) {
        disconnect(masterMoved_);
        disconnect(masterReset_);
    }
    master_ = master;
    if (!master_) return;
    masterMoved_ = connect(master_, &DataSet::currentRowChanged, this, [this] { onMasterMoved(); });
    masterReset_ = connect(master_, &DataSet::rowsReset, this, [this] { onMasterMoved(); });
}

void DataSet::onMasterMoved()
{
    // A detail follows its master shut, but an inactive detail is not opened by a move. While the
    // master's controls are disabled it sends neither signal, and the detail catches up at
    // enableControls.
    if (!master_->active()) {
        close();
        return;
    }
    if (active()) {
        // Reopening is what binds the master's new row, because open asks paramValue for every
        // parameter again.
        close();
        open();
    }
}

void DataSet::run(DataSetEvents::Hook& hook)
{
    if (hook) hook(*this);
}

// Finds or creates the description under the upper-case name. Entries are not removed on close, so
// what a caller set on one, such as readOnly, is still there after a reopen.
FieldInfo& DataSet::fieldInfo(const QString& name)
{
    auto& slot = infos_[name.toUpper()];
    if (!slot) {
        slot = std::make_shared<FieldInfo>();
        slot->name = name.toUpper();
    }
    return *slot;
}

void DataSet::addLookupField(const QString& name, const QString& keyField, DataSet& lookup,
                             const QString& lookupKeyField, const QString& lookupResultField)
{
    FieldInfo& f = fieldInfo(name);
    f.kind = FieldKind::Lookup;
    f.column.type = FieldType::String;
    f.keyField = keyField.toUpper();
    // Held as a plain pointer, so the list must exist for as long as this field is used.
    f.lookupDataSet = &lookup;
    f.lookupKeyField = lookupKeyField.toUpper();
    f.lookupResultField = lookupResultField.toUpper();
    // The same shared description goes into extraFields_, from which buildFields puts the field
    // back after each open.
    extraFields_.push_back(infos_.value(name.toUpper()));
    // Texts shown through the lookup change when the list they come from does.
    connect(&lookup, &DataSet::rowsReset, this, [this] { if (active()) notifyReset(); });
    // An empty column list tells buildFields to keep the data fields and redo the extra ones.
    if (active()) buildFields({});
}

void DataSet::addCalculatedField(const QString& name, FieldType type,
                                 std::function<QVariant(const DataSet&, int row)> calculate)
{
    FieldInfo& f = fieldInfo(name);
    f.kind = FieldKind::Calculated;
    f.column.type = type;
    f.calculate = std::move(calculate);
    extraFields_.push_back(infos_.value(name.toUpper()));
    if (active()) buildFields({});
}

void DataSet::buildFields(const std::vector<Column>& columns)
{
    // With columns the whole list is rebuilt; without them only the part after the data fields is,
    // unless there are no fields yet.
    if (!columns.empty() || fields_.empty()) {
        // A position of -1 means that the present result has no such field. Resetting first keeps
        // a column that left the select from being found at its old place.
        for (auto& f : fields_) f->position = -1;
        fields_.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            FieldInfo& f = fieldInfo(columns[i].name);
            f.kind = FieldKind::Data;
            f.column = columns[i];
            f.dataColumn = static_cast<int>(i);
            fields_.push_back(infos_.value(columns[i].name.toUpper()));
        }
    } else {
        // Only the extra fields changed: keep the data fields.
        auto end = std::find_if(fields_.begin(), fields_.end(), [](auto& f) { return f->kind != FieldKind::Data; });
        // Data fields stand in front, so the tail from the first other kind onward is dropped and
        // added again below.
        for (auto it = end; it != fields_.end(); ++it) (*it)->position = -1;
        fields_.erase(end, fields_.end());
    }
    // An extra field named like a selected column shares its description and is already in the
    // list, so it is not added twice. Columns ID and NAME with one extra field get positions 0, 1
    // and 2.
    for (auto& extra : extraFields_)
        if (std::find(fields_.begin(), fields_.end(), extra) == fields_.end()) fields_.push_back(extra);
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->position = static_cast<int>(i);
}

Field DataSet::field(int position)
{
    if (position < 0 || position >= fieldCount())
        throw DbError(QStringLiteral("%1: нет поля с номером %2").arg(name()).arg(position));
    return Field(*this, position);
}

Field DataSet::field(const QString& fieldName)
{
    if (auto f = findField(fieldName)) return *f;
    throw DbError(QStringLiteral("%1: поле %2 не найдено").arg(name(), fieldName));
}

std::optional<Field> DataSet::findField(const QString& fieldName)
{
    auto it = infos_.constFind(fieldName.toUpper());
    // A known name is not enough: the description may remain from an earlier select whose column
    // is now absent.
    if (it == infos_.constEnd() || (*it)->position < 0) return std::nullopt;
    return Field(*this, (*it)->position);
}

// ---- values ---------------------------------------------------------------------------

int DataSet::rowOf(int position, const QVariant& key) const
{
    for (int r = 0;; ++r) {
        // Fetches further chunks while the key has not turned up, so a missing key reads the
        // result to its end. With duplicates the first row wins, and a failed fetch throws to the
        // caller.
        if (r >= rows_.size() && !(more_ && self().fetchChunk() > 0)) return -1;
        if (sameValue(value(r, position), key, {})) return r;
    }
}

QVariant DataSet::value(int row, int position) const
{
    // Out-of-range requests give null rather than an error; this covers current_ being -1 in an
    // empty dataset.
    if (row < 0 || row >= rows_.size() || position < 0 || position >= fieldCount()) return {};
    const FieldInfo& f = *fields_[static_cast<size_t>(position)];
    switch (f.kind) {
    case FieldKind::Data:
        // The row under edit is read from work_. Calculated and lookup fields that ask through
        // value() therefore see what has been typed so far.
        if (row == current_ && editing()) return work_[static_cast<size_t>(f.dataColumn)];
        // An unread row has its place in the buffer but not its data yet, so it is read on demand.
        if (rows_.isUnread(row)) {
            try {
                self().readUnread(row);
            } catch (const DbError&) {
                return {}; // a view asking shows nothing; the next action reports the failure
            }
        }
        return rows_.value(row, f.dataColumn);
    case FieldKind::Calculated:
        // Computed on each request and not stored. The function must not ask for its own field on
        // the same row, or the calls would never end.
        return f.calculate ? f.calculate(*this, row) : QVariant();
    case FieldKind::Lookup: {
        auto key = infos_.constFind(f.keyField);
        DataSet* list = f.lookupDataSet;
        if (key == infos_.constEnd() || (*key)->position < 0 || !list || !list->active()) return {};
        // Reading the key through value() makes the shown text follow a key that was changed but
        // not yet posted.
        const QVariant k = value(row, (*key)->position);
        if (k.isNull()) return {};
        auto lk = list->infos_.constFind(f.lookupKeyField), lr = list->infos_.constFind(f.lookupResultField);
        if (lk == list->infos_.constEnd() || lr == list->infos_.constEnd() || (*lk)->position < 0 || (*lr)->position < 0)
            return {};
        try {
            const int r = list->rowOf((*lk)->position, k);
            return r < 0 ? QVariant() : list->value(r, (*lr)->position);
        } catch (const DbError&) {
            return {}; // a list that cannot read on shows no text; its own actions report the failure
        }
    }
    }
    return {};
}

QVariant DataSet::currentValue(int position) const
{
    return value(current_, position);
}

QVariant DataSet::oldValue(int position) const
{
    if (position < 0 || position >= fieldCount()) return {};
    const FieldInfo& f = *fields_[static_cast<size_t>(position)];
    // A new row has no earlier values, so OLD_ parameters of a statement run in this state are
    // bound as null.
    if (state_ == DataSetState::Insert) return {};
    // rows_ keeps the values from before the edit until post replaces them, and that makes them
    // available here.
    if (state_ == DataSetState::Edit && f.kind == FieldKind::Data) return rows_.value(current_, f.dataColumn);
    return currentValue(position);
}

void DataSet::setCurrentValue(int position, const QVariant& v)
{
    if (!editing())
        throw DbError(QStringLiteral("%1: набор данных не в режиме редактирования").arg(name()));
    if (position < 0 || position >= fieldCount())
        throw DbError(QStringLiteral("%1: нет поля с номером %2").arg(name()).arg(position));
    const FieldInfo& f = *fields_[static_cast<size_t>(position)];
    if (f.readOnly) throw DbError(QStringLiteral("Поле %1 доступно только для чтения").arg(f.name));
    switch (f.kind) {
    case FieldKind::Calculated:
        throw DbError(QStringLiteral("Поле %1 вычисляемое").arg(f.name));
    case FieldKind::Lookup: {
        // Writing the shown text picks the list row that carries it and writes its key.
        auto key = findField(f.keyField);
        DataSet* list = f.lookupDataSet;
        if (!key || !list) throw DbError(QStringLiteral("Поле %1: нет ключа подстановки").arg(f.name));
        QVariant k;
        // Writing null to a lookup field skips the search and clears the key.
        if (!v.isNull()) {
            auto lk = list->findField(f.lookupKeyField), lr = list->findField(f.lookupResultField);
            if (!lk || !lr) throw DbError(QStringLiteral("Поле %1: нет ключа подстановки").arg(f.name));
            // If several rows of the list carry the same text, the first of them supplies the key.
            const int r = list->rowOf(lr->position(), v);
            if (r < 0) refuse(f, QStringLiteral("значение «%1» не найдено в списке").arg(v.toString()));
            k = list->value(r, lk->position());
        }
        // Goes through this method again for the key field, so its read-only flag and value checks
        // apply too.
        setCurrentValue(key->position(), k);
        return;
    }
    case FieldKind::Data:
        // coerce throws before anything is stored, so a refused value leaves both the working row
        // and modified_ as they were.
        work_[static_cast<size_t>(f.dataColumn)] = coerce(v, f);
        modified_ = true;
        notifyRow(current_);
        return;
    }
}

// ---- open, fetch and close ------------------------------------------------------------

void DataSet::requireActive() const
{
    if (!active()) throw DbError(QStringLiteral("%1: набор данных закрыт").arg(name()));
}

// Appends up to wanted rows to the buffer and returns how many were added. Callers rely on more_
// being set only while selectQuery_ has a cursor to read from.
int DataSet::pull(int wanted)
{
    if (!more_ || wanted <= 0) return 0;
    Query& q = *selectQuery_;
    RowWriter row;
    int got = 0;
    try {
        while (got < wanted && !q.eof()) {
            row.clear();
            q.packRow(row);
            // A twin is passed over without being counted, so the loop reads on until it has the
            // wanted number of new rows or the cursor ends.
            if (!isTwin(row)) {
                rows_.append(row);
                ++got;
            }
            q.next();
        }
    } catch (...) {
        // The cursor is gone with the failure: what was read stays, nothing more comes.
        more_ = false;
        // Closing together with clearing more_ keeps a later call from reading a broken cursor;
        // rows appended before the failure remain usable.
        q.close();
        throw;
    }
    more_ = !q.eof();
    return got;
}

bool DataSet::isTwin(const RowWriter& row) const
{
    // A row written here while the cursor was behind it is already in the buffer: the cursor
    // meets it again with the same key and the same values. Anything less is another row.
    if (writtenKeys_.empty()) return false;
    // The key is compared first, so for a row with no match among the written keys the scan of the
    // buffer is avoided.
    const QVariant key = RowStore::cell(row, keyColumn_);
    if (key.isNull() || std::none_of(writtenKeys_.cbegin(), writtenKeys_.cend(),
                                     [&](const QVariant& k) { return sameValue(key, k, {}); }))
        return false;
    // Say a row with ID 57 was posted while the cursor was open. When the cursor yields ID 57 with
    // equal values the row is dropped; with one differing column it is appended.
    for (int r = 0; r < rows_.size(); ++r) {
        if (!sameValue(rows_.value(r, keyColumn_), key, {})) continue;
        bool same = true;
        for (int c = 0; c < dataColumns_ && same; ++c) same = sameValue(rows_.value(r, c), RowStore::cell(row, c), {});
        if (same) return true;
    }
    return false;
}

int DataSet::fetchChunk()
{
    const int first = rows_.size();
    const int got = pull(chunkSize());
    // The signal names the first and last new row: with 50 rows present and 20 read it reports 50
    // to 69.
    if (got > 0 && disabled_ == 0) emit rowsFetched(first, first + got - 1);
    return got;
}

int DataSet::fetchMore()
{
    requireActive();
    return fetchChunk();
}

void DataSet::fetchAll()
{
    if (!active()) return;
    readEveryGap();
    // Counted after the gaps are read, because reading them may change the size of the buffer, as
    // haveRow also allows for.
    const int first = rows_.size();
    int got = 0;
    while (more_) got += pull(std::max(chunkSize(), 4096));
    // One signal covers the whole read, however many pulls it took.
    if (got > 0 && disabled_ == 0) emit rowsFetched(first, first + got - 1);
}

// Makes sure a row is in the buffer and read, fetching chunks until it is reached. A false result
// means that the result ends before it or that the number is negative.
bool DataSet::haveRow(int row)
{
    while (row >= rows_.size())
        if (!more_ || fetchChunk() == 0) return false;
    if (row >= 0 && rows_.isUnread(row)) {
        readUnread(row);
        if (rows_.isUnread(row)) readEveryGap(); // no view is reading: the rows may move now
        // Reading the gaps may leave fewer rows than before, so the request starts again and
        // fetches if it must.
        if (row >= rows_.size()) return haveRow(row);
    }
    return row >= 0;
}

int DataSet::recordCount() const
{
    // The exact count is known only once the whole result has been read. Where the question is
    // just whether there are rows, isEmpty needs at most one chunk.
    self().fetchAll();
    return rows_.size();
}

bool DataSet::isEmpty() const
{
    if (rows_.empty() && more_) self().fetchChunk();
    return rows_.empty();
}

void DataSet::open()
{
    if (active()) return;
    if (selectSql_.trimmed().isEmpty())
        throw DbError(QStringLiteral("%1: не задан запрос на выборку").arg(name()));
    // Runs before the parameters are collected, so the hook can still set them.
    run(events.beforeOpen);
    if (!selectQuery_) selectQuery_ = std::make_unique<Query>(tx());
    Query& q = *selectQuery_;
    q.setSql(selectSql_);
    // Rows are taken in packed form by packRow in pull, so the query need not decode them.
    q.setDecodeRows(false);
    q.clearParams();
    openedWith_.clear();
    for (const QString& p : q.paramNames()) {
        // Keeps the values this result was selected with, even if parameters or the master's row
        // change afterwards.
        openedWith_.emplace_back(p, paramValue(p));
        q.setParam(p, openedWith_.back().second);
    }
    rows_.clear();
    gaps_.clear();
    positionQuery_.reset();
    windowQuery_.reset();
    skipRefused_ = false;
    shifted_ = false;
    ++opening_;
    // Must be empty before the first pull: isTwin then returns at once instead of using the key
    // column and column count of the previous opening.
    writtenKeys_.clear();
    try {
        q.execute();
        more_ = !q.eof();
        pull(chunkSize());
    } catch (...) {
        // state_ has not been changed yet, so after a failure the dataset is still inactive and
        // holds no partial rows.
        rows_.clear();
        more_ = false;
        throw;
    }
    dataColumns_ = q.columnCount();
    buildFields(q.columns());
    // The key column is ID when the select returns one, otherwise the first column. isTwin, post
    // and the key search in locate depend on it.
    keyColumn_ = 0;
    if (auto id = infos_.constFind(QStringLiteral("ID")); id != infos_.constEnd() && (*id)->kind == FieldKind::Data
        && (*id)->dataColumn >= 0)
        keyColumn_ = (*id)->dataColumn;
    modified_ = false;
    state_ = DataSetState::Browse;
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    // Views are told after fields, state and current row are all set, since they may read values
    // while handling the signal.
    notifyReset();
    emit stateChanged(state_);
    run(events.afterOpen);
    run(events.afterScroll);
}

void DataSet::close()
{
    if (!active()) return;
    // A pending edit is not posted by closing; its working row is discarded in closeForCommit.
    run(events.beforeClose);
    closeForCommit();
    run(events.afterClose);
}

// Does the actual closing without the close hooks. The select query object stays for the next
// open, and only its cursor is closed.
void DataSet::closeForCommit()
{
    if (!active()) return;
    if (selectQuery_) selectQuery_->close();
    rows_.clear();
    gaps_.clear();
    more_ = false;
    work_.clear();
    writtenKeys_.clear();
    // Reset before the signals go out, so a view that answers them finds no current row.
    current_ = -1;
    eof_ = bof_ = true;
    modified_ = false;
    state_ = DataSetState::Inactive;
    notifyReset();
    emit stateChanged(state_);
}

void DataSet::reopen()
{
    // Back to the same row: by its ID where the dataset has one (a first column such as a
    // surname is shared by other rows), else by the first column.
    QVariant key;
    QString keyName;
    if (active() && current_ >= 0 && fieldCount() > 0) {
        const std::optional<Field> id = findField(QStringLiteral("ID"));
        keyName = id ? QStringLiteral("ID") : fields_.front()->name;
        // Read before close, which empties the buffer.
        key = id ? id->value() : currentValue(0);
    }
    close();
    open();
    // If the row is no longer in the result, the dataset stays on the first row, where open put
    // it.
    if (!key.isNull() && !rows_.empty()) locate(keyName, key);
}

// ---- navigation -----------------------------------------------------------------------

void DataSet::checkBrowseMode()
{
    requireActive();
    if (!editing()) return;
    // A changed row is posted, and if that throws the caller's move does not happen. An unchanged
    // one is cancelled, which removes an untouched new row.
    if (modified_) post();
    else cancel();
}

void DataSet::setCurrent(int row, bool fireScroll)
{
    // The hook comes before the change, so an exception from it leaves the current row where it
    // was.
    if (fireScroll) run(events.beforeScroll);
    const bool moved = row != current_;
    current_ = row;
    // Views hear of real moves only, while the scroll hooks run even when the row stays the same.
    if (moved && disabled_ == 0) emit currentRowChanged(current_);
    if (fireScroll) run(events.afterScroll);
}

void DataSet::first()
{
    checkBrowseMode();
    const bool any = haveRow(0);
    setCurrent(any ? 0 : -1, true);
    bof_ = true;
    eof_ = !any;
}

void DataSet::last()
{
    checkBrowseMode();
    fetchAll();
    // For an empty result this gives -1, the mark for no current row.
    setCurrent(rows_.size() - 1, true);
    eof_ = true;
    bof_ = rows_.empty();
}

void DataSet::next()
{
    checkBrowseMode();
    // At the end the current row stays on the last record and only eof_ changes, which is what
    // ends a loop that runs until eof.
    if (!haveRow(current_ + 1)) {
        eof_ = true;
        return;
    }
    setCurrent(current_ + 1, true);
    eof_ = bof_ = false;
}

void DataSet::prior()
{
    checkBrowseMode();
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    // The previous row is already counted in the buffer; the call is there to read it if it is
    // still unread.
    haveRow(current_ - 1);
    setCurrent(current_ - 1, true);
    eof_ = bof_ = false;
}

void DataSet::moveTo(int row)
{
    checkBrowseMode();
    // Checked after the pending edit is settled, because dropping a new row shortens the buffer.
    if (row < 0 || !haveRow(row)) throw DbError(QStringLiteral("%1: нет записи %2").arg(name()).arg(row));
    setCurrent(row, true);
    eof_ = bof_ = false;
}

bool DataSet::matches(int row, const std::vector<int>& positions, const QVariantList& values, LocateOptions o) const
{
    // Value i belongs to position i, and the row's value goes first as partialKey requires. An
    // empty list of positions matches any row.
    for (size_t i = 0; i < positions.size(); ++i)
        if (!sameValue(value(row, positions[i]), values[static_cast<qsizetype>(i)], o)) return false;
    return true;
}

// Takes field names separated by ';' with one value for each, as in "SURNAME;CITY" with two
// values. When nothing matches, the current row and any pending edit stay as they were, since the
// edit is settled in settleOn.
bool DataSet::locate(const QString& fields, const QVariantList& values, LocateOptions options)
{
    requireActive();
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw DbError(QStringLiteral("%1: число полей и значений поиска не совпадает").arg(name()));
    std::vector<int> positions;
    for (const QString& n : names) positions.push_back(field(n.trimmed()).position());
    // Asking the server for the row's place is possible only for an exact search on the key column
    // alone.
    const bool byKey = options.skipAhead && positions.size() == 1 && !options.caseInsensitive && !options.partialKey
        && fields_[static_cast<size_t>(positions[0])]->kind == FieldKind::Data
        && fields_[static_cast<size_t>(positions[0])]->dataColumn == keyColumn_;
    if (byKey && (more_ || !gaps_.empty())) {
        // Rows already read are tried first, which spares the query to the server.
        for (int r = 0; r < rows_.size(); ++r)
            if (!rows_.isUnread(r) && matches(r, positions, values, options)) return settleOn(r);
        // An empty optional gives no answer, and then the scan below decides. A row number is used
        // only if readAround confirms the key there.
        if (const std::optional<int> row = serverRowOf(values[0])) {
            if (*row < 0) return false; // the server's result has no such row
            if (readAround(*row, values[0])) return settleOn(*row);
        }
    }
    for (int r = 0;; ++r) {
        // The plain search goes through the buffer and fetches chunk after chunk, so a value that
        // is not there reads the whole result.
        if (r >= rows_.size() && !(more_ && fetchChunk() > 0)) return false;
        if (matches(r, positions, values, options)) return settleOn(r);
    }
}

bool DataSet::locate(const QString& fieldName, const QVariant& v, LocateOptions options)
{
    return locate(fieldName, QVariantList{v}, options);
}

bool DataSet::sameKey(const QVariant& a, const QVariant& b) { return sameValue(a, b, {}); }

bool DataSet::settleOn(int r)
{
    // Leaving an insert that was not typed into drops its row: the found one moves up.
    const int edited = current_, before = rows_.size();
    checkBrowseMode();
    // With a new row at 3 and the match at 7, cancelling removes row 3 and the match is then at 6.
    if (rows_.size() < before && edited < r) --r;
    setCurrent(r, true);
    eof_ = bof_ = false;
    return true;
}

// ---- editing --------------------------------------------------------------------------

void DataSet::setState(DataSetState s)
{
    if (s == state_) return;
    state_ = s;
    emit stateChanged(s);
}

void DataSet::insert()
{
    checkBrowseMode();
    readEveryGap(); // positions of unread rows hold only while no row is inserted or removed here
    // The new row goes in front of the current one, or to place 0 in an empty dataset.
    insertRow(current_ < 0 ? 0 : current_);
}

void DataSet::append()
{
    checkBrowseMode();
    fetchAll(); // after the last row of the result, not of the buffer
    insertRow(rows_.size());
}

void DataSet::insertRow(int at)
{
    run(events.beforeInsert);
    run(events.beforeScroll);
    // Kept so that a failing onNewRecord can be undone completely.
    const int previous = current_;
    const bool wasEof = eof_, wasBof = bof_;
    rows_.insertPlaceholder(at);
    // Records that buffer row numbers have departed from those of the server's result; open clears
    // it.
    shifted_ = true;
    work_.assign(static_cast<size_t>(dataColumns_), QVariant());
    current_ = at;
    modified_ = false;
    // Set directly instead of through setState, so stateChanged is sent after views have learned
    // of the row. It must precede onNewRecord, because field values can be set only while editing.
    state_ = DataSetState::Insert;
    try {
        // Defaults set by the hook go through setCurrentValue and mark the row modified, so
        // leaving it afterwards posts it instead of dropping it.
        run(events.onNewRecord);
    } catch (...) {
        // rowInserted has not been sent yet, so the placeholder can be taken out without a
        // rowRemoved.
        rows_.remove(at);
        work_.clear();
        current_ = previous;
        eof_ = wasEof;
        bof_ = wasBof;
        state_ = DataSetState::Browse;
        modified_ = false;
        throw;
    }
    eof_ = bof_ = false;
    if (disabled_ == 0) {
        emit rowInserted(at);
        emit currentRowChanged(current_);
    }
    emit stateChanged(state_);
    run(events.afterInsert);
    run(events.afterScroll);
}

void DataSet::edit()
{
    requireActive();
    if (editing()) return;
    if (current_ < 0 || current_ >= rows_.size()) throw DbError(QStringLiteral("%1: нет записи для изменения").arg(name()));
    run(events.beforeEdit);
    // Edits are made on this copy; the buffered row remains the source of old values and of what
    // cancel returns to.
    work_ = rows_.row(current_, dataColumns_);
    modified_ = false;
    setState(DataSetState::Edit);
    run(events.afterEdit);
}

Query& DataSet::statement(std::unique_ptr<Query>& slot, const QString& sql, const char* what)
{
    if (sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("%1: не задан оператор %2").arg(name(), QString::fromLatin1(what)));
    // The query object is created at first use and kept, but the text is set on each call, since
    // the SQL may have been replaced meanwhile.
    if (!slot) slot = std::make_unique<Query>(tx());
    slot->setSql(sql);
    return *slot;
}

QVariant DataSet::paramValue(const QString& paramName) const
{
    auto own = params_.constFind(paramName);
    if (master_ && master_->active()) {
        auto it = master_->infos_.constFind(paramName);
        // A parameter set on this dataset wins over a master field of the same name. With neither
        // of them the parameter is null.
        if (it != master_->infos_.constEnd() && (*it)->position >= 0 && own == params_.constEnd())
            return master_->currentValue((*it)->position);
    }
    return own == params_.constEnd() ? QVariant() : *own;
}

void DataSet::bindWrite(Query& q) const
{
    q.clearParams();
    for (const QString& p : q.paramNames()) {
        const bool old = p.startsWith(QLatin1String("OLD_"));
        // ":OLD_ID" takes the value ID had before the edit, ":ID" the present one. A name that
        // matches no field is looked up whole in paramValue.
        auto it = infos_.constFind(old ? p.mid(4) : p);
        if (it != infos_.constEnd() && (*it)->position >= 0)
            q.setParam(p, old ? oldValue((*it)->position) : currentValue((*it)->position));
        else
            q.setParam(p, paramValue(p));
    }
}

QString DataSet::labelOf(const QString& paramName) const
{
    // Follows the same order as bindWrite, so the label belongs to the field the value came from.
    const bool old = paramName.startsWith(QLatin1String("OLD_"));
    auto it = infos_.constFind(old ? paramName.mid(4) : paramName);
    if (it != infos_.constEnd() && (*it)->position >= 0) return (*it)->displayLabel();
    if (master_) {
        auto m = master_->infos_.constFind(paramName);
        if (m != master_->infos_.constEnd() && (*m)->position >= 0) return (*m)->displayLabel();
    }
    return paramName;
}

void DataSet::checkBound(Query& q) const
{
    try {
        q.checkParams();
    } catch (const ValueRefused& e) {
        // The user knows the field by its label, not by the statement's parameter.
        throw ValueRefused(labelOf(e.parameter()), e.reason(), e.parameter());
    }
}

void DataSet::requireRowWritten(Query& q) const
{
    // A statement that wrote no row (changed or removed meanwhile, or kept out by its own
    // condition) must not pass as a save or a delete.
    const StatementKind k = q.kind();
    // Other kinds of statement are let through without looking at the count.
    if ((k == StatementKind::Insert || k == StatementKind::Update || k == StatementKind::Delete) && q.rowsAffected() == 0)
        throw RowNotWritten(QStringLiteral("%1: запись не найдена или изменена другим пользователем").arg(name()));
}

void DataSet::refreshCurrentRow()
{
    if (refreshSql_.trimmed().isEmpty()) return;
    Query& q = statement(refreshQuery_, refreshSql_, "refresh");
    // Called from post while the row still counts as edited, so parameters are bound from work_
    // and OLD_ names from the buffer.
    bindWrite(q);
    checkBound(q);
    q.execute();
    if (q.eof()) return; // a row the refresh does not see keeps its buffer
    const auto& cols = q.columns();
    for (size_t c = 0; c < cols.size(); ++c) {
        // Matched by name, so the refresh may return fewer columns or another order than the
        // select. Columns unknown to the dataset are ignored.
        auto it = infos_.constFind(cols[c].name.toUpper());
        if (it != infos_.constEnd() && (*it)->kind == FieldKind::Data && (*it)->position >= 0)
            work_[static_cast<size_t>((*it)->dataColumn)] = q.row()[c];
    }
    q.close();
}

void DataSet::post()
{
    requireActive();
    if (!editing()) return;
    // The hook may still fill in fields, because binding comes after it; an exception from it
    // stops the post before anything is written.
    run(events.beforePost);
    const bool inserting = state_ == DataSetState::Insert;
    try {
        Query& q = inserting ? statement(insertQuery_, insertSql_, "insert") : statement(modifyQuery_, modifySql_, "modify");
        bindWrite(q);
        checkBound(q);
        // The refresh binds from the same row: a value it cannot take is refused before the
        // write, not after it.
        if (!refreshSql_.trimmed().isEmpty()) {
            Query& r = statement(refreshQuery_, refreshSql_, "refresh");
            bindWrite(r);
            checkBound(r);
        }
        q.execute();
        requireRowWritten(q);
    } catch (const DbError& e) {
        // The hook is informed but cannot swallow the error. The dataset stays in its editing
        // state with work_ intact, so the user can correct the value and post again.
        if (events.onPostError) events.onPostError(*this, e);
        throw;
    }
    refreshCurrentRow();
    rows_.set(current_, work_);
    // While the cursor is still open it may yet deliver this row, so its key is kept for isTwin.
    // Once the result is read to the end there is no need.
    if (more_ && dataColumns_ > 0 && !work_[static_cast<size_t>(keyColumn_)].isNull())
        writtenKeys_.push_back(work_[static_cast<size_t>(keyColumn_)]);
    work_.clear();
    modified_ = false;
    // The state must leave editing before views read the row, because value() would otherwise look
    // into work_, which is now empty.
    setState(DataSetState::Browse);
    notifyRow(current_);
    run(events.afterPost);
}

void DataSet::settleAfterRemoval(int at)
{
    // The row that took the removed one's place may still be on the server.
    if (at >= rows_.size() && more_) fetchChunk();
    // Removing row 4 of rows 0 to 4 leaves four rows. If the fetch brings another, it becomes
    // current at 4, otherwise the current row is 3.
    current_ = rows_.empty() ? -1 : std::min(at, rows_.size() - 1);
    eof_ = bof_ = rows_.empty();
}

void DataSet::cancel()
{
    requireActive();
    if (!editing()) return;
    run(events.beforeCancel);
    if (state_ == DataSetState::Insert) {
        const int at = current_;
        rows_.remove(at);
        work_.clear();
        // Changed before the signals, since work_ is already empty and a view may read values at
        // once.
        state_ = DataSetState::Browse;
        modified_ = false;
        // Sent before settleAfterRemoval, which may fetch and announce new rows: their numbers
        // already count on the removal.
        if (disabled_ == 0) emit rowRemoved(at);
        settleAfterRemoval(at);
        if (disabled_ == 0) emit currentRowChanged(current_);
        emit stateChanged(state_);
    } else {
        // The buffer was not touched by the edit, so dropping the copy brings the old values back.
        work_.clear();
        modified_ = false;
        setState(DataSetState::Browse);
        notifyRow(current_);
    }
    run(events.afterCancel);
}

void DataSet::deleteRecord()
{
    requireActive();
    // A row that was never posted is unknown to the server, so cancelling it is the whole
    // deletion.
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    // Edits are dropped first, so the delete statement is bound with the stored values.
    if (state_ == DataSetState::Edit) cancel();
    if (isEmpty() || current_ < 0) throw DbError(QStringLiteral("%1: нет записи для удаления").arg(name()));
    // Unread rows are found by their position, which the removal below would shift.
    readEveryGap();
    run(events.beforeDelete);
    try {
        Query& q = statement(deleteQuery_, deleteSql_, "delete");
        bindWrite(q);
        checkBound(q);
        q.execute();
        requireRowWritten(q);
    } catch (const DbError& e) {
        if (events.onDeleteError) events.onDeleteError(*this, e);
        throw;
    }
    run(events.beforeScroll);
    const int at = current_;
    // Reached only after the server has deleted the row; on an error the buffer still shows it.
    rows_.remove(at);
    shifted_ = true;
    if (disabled_ == 0) emit rowRemoved(at);
    settleAfterRemoval(at);
    if (disabled_ == 0) emit currentRowChanged(current_);
    run(events.afterDelete);
    run(events.afterScroll);
}

// ---- views ----------------------------------------------------------------------------

void DataSet::disableControls() { ++disabled_; }

void DataSet::enableControls()
{
    // A surplus call is ignored, so the counter does not go below zero. The call that brings it to
    // zero resets the views, because changes made meanwhile were not announced.
    if (disabled_ == 0 || --disabled_ > 0) return;
    notifyReset();
}

void DataSet::notifyReset()
{
    if (disabled_ > 0) return;
    emit rowsReset();
    // Sent after the reset and even if the number is unchanged, since the same number may now mean
    // another record.
    emit currentRowChanged(current_);
}

void DataSet::notifyRow(int row)
{
    if (disabled_ == 0 && row >= 0) emit rowChanged(row);
}

} // namespace land::db
