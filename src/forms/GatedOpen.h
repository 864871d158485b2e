#pragma once

#include "core/Access.h"

#include <QString>
#include <functional>

namespace land::db { class DataSet; }

namespace land::forms {

// The rule itself lives in the core (the data module below this layer needs it too).
using ListRights = core::ListRights;
using core::installByRights;

// The rights-gated open: close, installByRights, the select statement (when given), bind, open.
// False, the list closed, when a select right is missing.
bool openByRights(db::DataSet& list, const ListRights& rights, const QString& selectSql = {},
                  const std::function<void(db::DataSet&)>& bind = {});

} // namespace land::forms
