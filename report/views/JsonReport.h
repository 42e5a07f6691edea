// The report's figures as JSON, for scripts.
#pragma once

#include <string>

#include "ReportData.h"

// One JSON object; see the README for its keys. Times are local, "yyyy-mm-dd hh:mm:ss.zzz".
std::string JsonReport(const TReportData& report);
