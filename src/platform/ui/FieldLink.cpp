#include "FieldLink.h"

#include "DataAware.h"
#include "Messages.h"

#include <QWidget>

namespace land::ui {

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
    if (field && field->passwordMask) return QString(8, QLatin1Char('*'));
    if (v.userType() == qMetaTypeId<db::Numeric>()) return v.value<db::Numeric>().toString();
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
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

bool FieldLink::readOnly() const
{
    const db::FieldInfo* f = field();
    return !source_ || !source_->active() || !f || f->readOnly || f->kind == db::FieldKind::Calculated;
}

void FieldLink::write(const QVariant& v)
{
    db::FieldInfo* f = field();
    if (!f || !source_ || !source_->active()) return;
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

bool FieldLink::tryWrite(const QVariant& v)
{
    const bool ok = guarded([&] { write(v); });
    if (!ok) emit changed(); // show what the record really holds
    return ok;
}

} // namespace land::ui
