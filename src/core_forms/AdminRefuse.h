#pragma once

#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"

#include <QString>

namespace land::core {

// A failed check of the administration says why, in one box, and ends the action there: the
// action adds no second box of its own, and the row stays in edit for correction.
[[noreturn]] inline void refuse(const QString& message)
{
    ui::ShowError(message);
    throw db::Abort();
}

} // namespace land::core
