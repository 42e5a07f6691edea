// Gathering the report, stage by stage: one pass over the log, one read of every block file.
#include "Report.h"

#include <unordered_set>

#include "FolderFiles.h"
#include "LogFile.h"
#include "LogScan.h"
#include "Notes.h"
#include "Text.h"

namespace {

// The folder as the worker's folder text was typed: with a prefix, the folder and the prefix
// together.
TReportData Heading(const TFolderScan& scan, const TReportOptions& options) {
  TReportData report;
  report.Folder = Printable(scan.Folder + scan.Prefix, 400);
  report.Prefix = Printable(scan.Prefix, 400);
  report.MadeAt = options.MadeAt;
  report.MaxPlots = options.MaxPlots;
  return report;
}

// The log read as a stream into the model and the analyses, with the lines that name the
// folder's block and drop files kept.
TLogRead ScanLog(const TFolderScan& scan, TReportData& report) {
  std::unordered_set<std::string> wanted;
  for (const TSampleFile& f : scan.Blocks) wanted.insert(f.Name);
  for (const TSampleFile& f : scan.Drops) wanted.insert(f.Name);
  TLogScan logScan(std::move(wanted));
  TLogRead read;
  if (scan.LogIsFile) {
    read = ReadLogFile(PathIn(scan.Folder, scan.Prefix + std::string(LogFileName)),
                       [&](const char* data, std::size_t size) { logScan.Feed(data, size); });
    if (read.Opened) logScan.Finish();
  }
  report.LogRead = read.Opened;
  report.Log = std::move(logScan.Figures());
  return read;
}

// The zero runs of the saved blocks against the transfer's phase.
void WeighPhase(TReportData& report) {
  TZeroPhase phase;
  for (const TSavedBlock& b : report.Saved) {
    const bool ringKnown = b.Logged && b.Log.RingKnown;
    for (const TZeroRun& r : b.Runs) phase.Add(ringKnown, b.Log.RingStart, r.Position);
  }
  report.Phase = phase.Results();
  report.Verdict = PhaseVerdict(report.Phase);
  report.PhaseRuns = phase.Runs();
  report.PhaseRunsOnTheRing = phase.RunsOnTheRing();
}

}  // namespace

TReportData BuildReport(const TFolderScan& scan, const TReportOptions& options) {
  TReportData report = Heading(scan, options);
  const TLogRead read = ScanLog(scan, report);
  TGathered gathered;
  GatherSaved(scan, options, report, gathered);
  GatherDropped(scan, report, gathered);
  report.Log.Files.clear();  // each file's lines are its block's now
  WeighPhase(report);
  report.Notes = Notes(scan, read, gathered, report);
  return report;
}
