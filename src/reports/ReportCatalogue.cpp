// Which report each kind is: the one place a report's definition is chosen.

#include "FreePlotsReport.h"
#include "MainReport.h"
#include "ReportRun.h"

namespace land::reports {

ReportDefinition reportDefinition(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Main: return mainReport();
    case ReportKind::FreePlots: return freePlotsReport();
    case ReportKind::General: return {};
    case ReportKind::Form2: return {};
    }
    return {};
}

} // namespace land::reports
