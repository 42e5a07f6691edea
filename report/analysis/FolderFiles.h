// The gathering of the folder's block and drop files, newest first in log order: each usable
// file with the log line that names it; a block file read once, for its zero runs, and for the
// newest ones its picture. What cannot be used is counted with examples, for the notes.
#pragma once

#include <cstdint>
#include <vector>

#include "Examples.h"
#include "FolderScan.h"
#include "ReportData.h"

// A kind of sample file: its name in the notes, and the lengths it may have.
struct TFileKind {
  const char* One;   // "block file"
  const char* Many;  // "block files"
  std::uint64_t MinBytes, MaxBytes;
};
extern const TFileKind BlockFiles, DropFiles;

// The files of one kind left out, or shown without a log line.
struct TFileChecks {
  TExamples Odd;         // an odd number of bytes
  TExamples WrongSize;   // whole samples, but not a length of the kind
  TExamples Unreadable;  // (block files) could not be read
  TExamples Unlogged;    // usable, but named by no line of the log
};

struct TGathered {
  TFileChecks Blocks, Drops;
  TExamples Mismatched;  // block files whose zeros differ from their line's count
};

// Reads every block file of scan into report.Saved (the log's lines for them taken out of
// report.Log.Files), plotting the newest options.MaxPlots.
void GatherSaved(const TFolderScan& scan, const TReportOptions& options, TReportData& report,
                 TGathered& gathered);
// Lists every drop file of scan into report.Dropped by the listing's lengths.
void GatherDropped(const TFolderScan& scan, TReportData& report, TGathered& gathered);
