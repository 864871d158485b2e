#pragma once

#include "DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QValidator;

namespace land::ui {

// The text a control shows for a value of a field: dates day.month.year, timestamps with the
// time, exact numerics with every digit of their scale, NULL as "".
QString fieldText(const QVariant& value, const db::FieldInfo* field = nullptr);

// The validator a line editor of a numeric data field gets, so a cell takes only what its
// column can hold: SMALLINT, INTEGER and BIGINT integers within their storage range;
// NUMERIC/DECIMAL with at most the column's scale of decimals, within their storage range;
// DOUBLE any decimal. '.' and ',' both separate the fraction; an empty text is an empty
// field. nullptr for any other field.
QValidator* createNumberValidator(const db::FieldInfo* field, QObject* parent);

// Whether a value typed into the dataset's current record could be saved: a new record
// needs the insert statement, any other the update statement.
bool takesValues(const db::DataSet& ds);

// One control's link to a field of a data source's current record.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent = nullptr);

    void bind(DataSource* source, const QString& fieldName);
    DataSource* dataSource() const { return source_.data(); }
    db::DataSet* dataSet() const { return source_ ? source_->dataSet() : nullptr; }
    const QString& fieldName() const { return fieldName_; }

    // The field in the open dataset, or nullptr.
    db::FieldInfo* field() const;
    bool active() const { return source_ && source_->active() && field() && dataSet()->recNo() >= 0; }
    QVariant value() const;
    // Read-only: no open dataset, no such field, the field is, or it is calculated, or the
    // dataset could not write the record: a new one without an insert statement, any other
    // without an update statement (the role lacks the right).
    bool readOnly() const;

    // Writes into the current record, putting a browsing dataset into edit first. Throws.
    void write(const QVariant& value);
    // The same, with errors shown in an error box; false when it failed.
    bool tryWrite(const QVariant& value);
    bool writing() const { return writing_; }

signals:
    // The control should show value() again (not while its own write is under way).
    void changed();
    void updateRecordRequested();

private:
    void reconnect();

    QPointer<DataSource> source_;
    QString fieldName_;
    bool writing_ = false;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace land::ui
