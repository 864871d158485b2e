#include "FieldLink.h"

#include "DataAware.h"
#include "Messages.h"
#include "platform/db/DbError.h"

#include <QValidator>
#include <algorithm>
#include <QWidget>

namespace land::ui {

// Starts at w itself, so an inner editor leads to the bound control around it. The window is still
// tested, but nothing above it.
DataAware* dataAwareOf(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (auto* d = dynamic_cast<DataAware*>(w)) return d;
        if (w->isWindow()) break;
    }
    return nullptr;
}

QString fieldText(const QVariant& v, const db::FieldInfo* field)
{
    if (v.isNull()) return {};
    // Eight stars whatever the length of the value; only NULL, handled above, shows as empty.
    if (field && field->passwordMask) return QString(8, QLatin1Char('*'));
    // The id of a registered type is known only at run time, so it cannot be a case label below.
    if (v.userType() == qMetaTypeId<db::Numeric>()) return v.value<db::Numeric>().toString();
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    // 15 significant digits hide binary noise: 0.1 + 0.2 shows as 0.3, not 0.30000000000000004.
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
    }
}

namespace {

class NumberValidator final : public QValidator {
public:
    // decimals: digits allowed after the separator, -1 for any; bounded: the value must lie
    // within range, as scaled by `decimals`.
    NumberValidator(int decimals, bool bounded, db::StorageRange range, QObject* parent)
        : QValidator(parent), decimals_(decimals), bounded_(bounded), range_(range)
    {
    }

    State validate(QString& input, int&) const override
    {
        if (input.isEmpty()) return Acceptable;
        qsizetype i = 0;
        if (input[0] == QLatin1Char('-') || input[0] == QLatin1Char('+')) {
            if (input[0] == QLatin1Char('-') && bounded_ && range_.min >= 0) return Invalid;
            ++i;
        }
        // fraction is -1 until a separator is met, then counts the digits after it.
        int digits = 0, fraction = -1;
        for (; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
                if (fraction >= 0 || decimals_ == 0) return Invalid;
                fraction = 0;
            } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                ++digits;
                // With 2 decimals "1.25" brings fraction to 2 and passes; a third digit makes it 3
                // and is refused. A decimals_ of -1 still counts but never refuses.
                if (fraction >= 0 && ++fraction > decimals_ && decimals_ >= 0) return Invalid;
            } else {
                return Invalid;
            }
        }
        if (digits == 0) return Intermediate; // a sign or a separator typed first
        if (!bounded_) return Acceptable;
        // More digits only make the number larger: beyond the range it can never come back.
        try {
            // scaled() is the value in units of the last decimal, as range_ is: with 2 decimals
            // "12.5" gives 1250. A text that parse() rejects with a DbError is refused like one
            // out of range.
            const std::int64_t v = db::Numeric::parse(input, std::max(decimals_, 0)).scaled();
            return v < range_.min || v > range_.max ? Invalid : Acceptable;
        } catch (const db::DbError&) {
            return Invalid;
        }
    }

private:
    int decimals_;
    bool bounded_;
    db::StorageRange range_;
};

} // namespace

QValidator* createNumberValidator(const db::FieldInfo* field, QObject* parent)
{
    if (!field || field->kind != db::FieldKind::Data) return nullptr;
    db::Column column = field->column;
    db::StorageRange range;
    switch (column.type) {
    case db::FieldType::SmallInt: case db::FieldType::Integer: case db::FieldType::BigInt:
        db::storageRange(column, range);
        return new NumberValidator(0, true, range, parent);
    case db::FieldType::Numeric:
        // Changes the local copy only; the dataset's field description keeps its size.
        if (column.size == 0) column.size = 8;
        db::storageRange(column, range);
        return new NumberValidator(column.scale, true, range, parent);
    case db::FieldType::Double:
        // range is not filled here; bounded = false keeps validate() from reading it.
        return new NumberValidator(-1, false, range, parent);
    default:
        return nullptr;
    }
}

FieldLink::FieldLink(QObject* parent) : QObject(parent) {}

void FieldLink::bind(DataSource* source, const QString& fieldName)
{
    source_ = source;
    fieldName_ = fieldName;
    reconnect();
    emit changed();
}

void FieldLink::reconnect()
{
    for (auto& c : connections_) disconnect(c);
    connections_.clear();
    if (!source_) return;
    auto refresh = [this] {
        if (!writing_) emit changed();
    };
    connections_.push_back(connect(source_, &DataSource::recordChanged, this, refresh));
    connections_.push_back(connect(source_, &DataSource::dataSetChanged, this, refresh));
    connections_.push_back(connect(source_, &DataSource::updateRecordRequested, this, &FieldLink::updateRecordRequested));
    // The QPointer is already null when destroyed() arrives, so the control reads an empty value.
    connections_.push_back(connect(source_, &QObject::destroyed, this, [this] { emit changed(); }));
}

db::FieldInfo* FieldLink::field() const
{
    db::DataSet* ds = dataSet();
    if (!ds || !ds->active() || fieldName_.isEmpty()) return nullptr;
    auto f = ds->findField(fieldName_);
    return f ? &f->info() : nullptr;
}

QVariant FieldLink::value() const
{
    if (!active()) return {};
    return dataSet()->currentValue(field()->position);
}

bool takesValues(const db::DataSet& ds)
{
    auto given = [](const QString& sql) { return std::any_of(sql.begin(), sql.end(), [](QChar c) { return !c.isSpace(); }); };
    return ds.state() == db::DataSetState::Insert ? given(ds.insertSql()) : given(ds.modifySql());
}

bool FieldLink::readOnly() const
{
    const db::FieldInfo* f = field();
    return !source_ || !source_->active() || !f || f->readOnly || f->kind == db::FieldKind::Calculated
        || !takesValues(*dataSet());
}

void FieldLink::write(const QVariant& v)
{
    db::FieldInfo* f = field();
    if (!f || !source_ || !source_->active()) return;
    // A control that missed the dataset's change still writes nothing the save would refuse.
    if (!takesValues(*dataSet())) throw db::Abort();
    const bool was = writing_;
    writing_ = true;
    try {
        source_->ensureEditing();
        dataSet()->setCurrentValue(f->position, v);
    } catch (...) {
        writing_ = was;
        throw;
    }
    writing_ = was;
}

// True also when write() had no field or open source and did nothing. On failure writing_ is
// already restored, so changed() comes after the write.
bool FieldLink::tryWrite(const QVariant& v)
{
    const bool ok = guarded([&] { write(v); });
    if (!ok) emit changed(); // show what the record really holds
    return ok;
}

} // namespace land::ui
