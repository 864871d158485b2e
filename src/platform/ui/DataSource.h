#pragma once

#include "platform/db/DataSet.h"

#include <QObject>
#include <QPointer>

namespace land::ui {

// A dataset and the controls bound to it. Controls listen here rather than on the dataset,
// so a form can rebind a whole card to another dataset, or disable it, in one call.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(db::DataSet* dataSet = nullptr, QObject* parent = nullptr);

    db::DataSet* dataSet() const { return dataSet_.data(); }
    void setDataSet(db::DataSet* dataSet);
    // A disabled source shows nothing in its controls and accepts no edits.
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Usable: enabled, with an open dataset.
    bool active() const { return enabled_ && dataSet_ && dataSet_->active(); }

    // Puts a browsing dataset into edit; true when it is (or already was) editing.
    // Throws what the dataset throws.
    void ensureEditing();
    // Asks the controls to write what they still hold (before a post). Throws db::Abort when
    // a control refused what it holds (it has said why), so the post does not go ahead.
    void updateRecord();
    // A control's answer to updateRecordRequested: what it holds cannot be written.
    void refuseUpdate() { refused_ = true; }

signals:
    void dataSetChanged();             // another dataset, enabled toggled, reset or reopen
    void recordChanged();              // the current record moved or one of its values changed
    void rowChanged(int row);          // a value of any row changed
    void stateChanged(land::db::DataSetState state);
    void updateRecordRequested();

private:
    void connectDataSet();

    QPointer<db::DataSet> dataSet_;
    bool enabled_ = true;
    bool refused_ = false;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace land::ui
