#include "Uni_History.h"

namespace land::core {

bool ShowHistory(const QString&, double, double)
{
    return false;
}

} // namespace land::core
