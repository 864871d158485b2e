/*
 * Hands out one shared help router, built on the first call.
 */
#include "ProgramHelp.h"

#include "AppPaths.h"
#include "platform/help/HelpRouter.h"

namespace land::core {

ui::HelpProvider& programHelp()
{
    static help::HelpRouter router({programDir(), {}, {}});
    return router;
}

} // namespace land::core
