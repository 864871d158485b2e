#pragma once

#include "ReportRun.h"

namespace land::reports {

// "Сформировать отчет": the holders of rights inside the boundary plot, from PR_REPORT, grouped
// by kind of right and, with a settlement, by farm.
ReportDefinition mainReport();

// The statement of the main report.
QString mainReportStatement();

// Writes the sheet from the statement's rows (the statement already executed, or none).
void writeMainReport(ReportContext& context, db::Query* rows);

} // namespace land::reports
