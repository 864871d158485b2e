// Which report each kind is: the one place a report's definition is chosen.

#include "Form2ReportSheet.h"
#include "FreePlotsReport.h"
#include "GeneralReportSheet.h"
#include "MainReport.h"
#include "ReportRun.h"

namespace land::reports {

ReportDefinition reportDefinition(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Main: return mainReport();
    case ReportKind::FreePlots: return freePlotsReport();
    case ReportKind::General: return generalReport();
    case ReportKind::Form2: return form2Report();
    }
    return {};
}

} // namespace land::reports
