#pragma once

#include <QString>

namespace land::core {

// The record history viewer "Режим просмотра истории записи".
bool ShowHistory(const QString& tableName, double internalId, double landId);

} // namespace land::core
