#pragma once

#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"

#include <QString>

namespace land::core {

// A failed check of the administration shows its own message; the save then fails with the
// action's message too, and the row stays in edit so the administrator can correct it.
[[noreturn]] inline void refuse(const QString& message)
{
    ui::ShowError(message);
    throw db::DbError(message);
}

} // namespace land::core
