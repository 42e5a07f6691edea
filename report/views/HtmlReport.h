// The report as one self-contained HTML page: inline style and SVG plots, no script, no outside
// resource of any kind.
#pragma once

#include <string>

#include "ReportData.h"

std::string HtmlReport(const TReportData& report);
