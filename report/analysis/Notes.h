// What was left out of the report, or is worth knowing, in words for the page's notes and the
// JSON: the log's reading, its lines, the folder's files and entries, and a few counts.
#pragma once

#include <vector>

#include "FolderFiles.h"
#include "FolderScan.h"
#include "LogFile.h"
#include "ReportData.h"

// read: the log's reading, when scan.LogIsFile.
std::vector<TNote> Notes(const TFolderScan& scan, const TLogRead& read, const TGathered& gathered,
                         const TReportData& report);
