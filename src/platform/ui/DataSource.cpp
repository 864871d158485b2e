/*
 * Relays a dataset's signals to bound controls, so they need no connections to the dataset itself.
 * Relaying stops while the source is disabled, but rebinding, toggling and the dataset's
 * destruction are announced regardless, since the controls must then reload or go blank. Before a
 * post the flow turns round: updateRecord asks the controls for what they hold.
 */
#include "DataSource.h"

#include "platform/db/DbError.h"

#include <utility>

namespace land::ui {

DataSource::DataSource(db::DataSet* dataSet, QObject* parent) : QObject(parent)
{
    setDataSet(dataSet);
}

void DataSource::setDataSet(db::DataSet* dataSet)
{
    if (dataSet == dataSet_) return;
    // The old dataset's connections go first, or its changes would still reach controls that now
    // show another one.
    for (auto& c : connections_) disconnect(c);
    connections_.clear();
    dataSet_ = dataSet;
    connectDataSet();
    emit dataSetChanged();
    emit recordChanged();
}

void DataSource::setEnabled(bool on)
{
    if (on == enabled_) return;
    enabled_ = on;
    emit dataSetChanged();
    emit recordChanged();
}

void DataSource::connectDataSet()
{
    if (!dataSet_) return;
    db::DataSet* ds = dataSet_.data();
    connections_.push_back(connect(ds, &db::DataSet::rowsReset, this, [this] {
        if (enabled_) emit dataSetChanged();
    }));
    connections_.push_back(connect(ds, &db::DataSet::currentRowChanged, this, [this] {
        if (enabled_) emit recordChanged();
    }));
    connections_.push_back(connect(ds, &db::DataSet::rowChanged, this, [this](int row) {
        if (!enabled_) return;
        emit rowChanged(row);
        // A change in row 7 while row 3 is current emits rowChanged alone.
        if (dataSet_ && row == dataSet_->recNo()) emit recordChanged();
    }));
    connections_.push_back(connect(ds, &db::DataSet::rowInserted, this, [this] {
        if (enabled_) emit recordChanged();
    }));
    connections_.push_back(connect(ds, &db::DataSet::rowRemoved, this, [this] {
        if (enabled_) emit recordChanged();
    }));
    connections_.push_back(connect(ds, &db::DataSet::stateChanged, this, [this](db::DataSetState s) {
        if (!enabled_) return;
        emit stateChanged(s);
        emit recordChanged();
    }));
    connections_.push_back(connect(ds, &QObject::destroyed, this, [this] {
        // The QPointer already reads null when destroyed is emitted, so listeners find no dataset.
        connections_.clear();
        emit dataSetChanged();
        emit recordChanged();
    }));
}

void DataSource::ensureEditing()
{
    if (!dataSet_) return;
    if (!dataSet_->editing()) dataSet_->edit();
}

void DataSource::updateRecord()
{
    if (!active()) return;
    // The controls answer during the emit, so the flag is cleared before it and read straight
    // after; a refusal left from earlier cannot stop this post.
    refused_ = false;
    emit updateRecordRequested();
    if (std::exchange(refused_, false)) throw db::Abort();
}

} // namespace land::ui
