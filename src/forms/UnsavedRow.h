#pragma once

#include "platform/db/DataSet.h"

namespace land::forms {

// A delete asked for on a new row that was never written only drops that row: no question,
// no statement, no log row, and the row that was current before stays as it is. True when
// the list's row was such a row (the caller's delete then ends there).
inline bool dropUnsavedRow(db::DataSet& list)
{
    if (!list.active() || list.state() != db::DataSetState::Insert) return false;
    list.cancel();
    return true;
}

} // namespace land::forms
