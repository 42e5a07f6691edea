// The report's pipeline up to its views: the folder's listing read (read/), the log's lines fed to
// the model and the analyses, the block and drop files gathered and the notes written
// (analysis/). The views (views/) write the page or the JSON from what it returns.
#pragma once

#include "FolderScan.h"
#include "ReportData.h"

// Reads scan's log as a stream and its block files, and lists its drop files.
TReportData BuildReport(const TFolderScan& scan, const TReportOptions& options);
