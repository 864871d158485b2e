#pragma once

#include "ReportRun.h"

namespace land::reports {

// "Свободные земельные участки": the plots inside the boundary plot with no right on them.
ReportDefinition freePlotsReport();

// The client query of the report.
QString freePlotsStatement();

} // namespace land::reports
