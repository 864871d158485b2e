#pragma once

#include <QString>

namespace land::core {

enum AccessType { Select = 1, Insert = 2, Update = 3, Delete = 4, Execute = 5 };

// Whether the logged-in user's role holds the privilege on the object today (the system date,
// not the working date). The administrator account holds every right. Read afresh each call.
bool CheckAccess(const QString& objectName, int accessType);

} // namespace land::core
