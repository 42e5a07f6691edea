// The figures of one output folder's hunt, gathered from its thread log and its block and drop
// files: what the page and the JSON show. Nothing in the folder stops the gathering; whatever
// cannot be used is left out and noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BlockPicture.h"
#include "LogScan.h"
#include "ZeroPhase.h"

struct TReportOptions {
  std::size_t MaxPlots = 200;      // saved blocks plotted, newest first; totals cover all
  std::size_t PlotColumns = 920;   // envelope columns of a block's plot: one per pixel
  std::size_t Insets = 3;          // zoomed views, around the first zero runs of a block
  std::uint32_t InsetMargin = 24;  // samples shown before and after a run in a zoomed view
  std::string MadeAt;              // when the report was made, for the page's head
};

// A stretch of a block around one of its zero runs.
struct TInset {
  std::uint32_t First = 0;  // index of Samples[0] in the block
  std::vector<std::int16_t> Samples;
  TZeroRun Run;
};

// A block or drop file of the folder, with the log line that names it.
struct TFolderFile {
  std::string File;  // the name in the folder, printable
  std::uint64_t Samples = 0;
  TTimeMs Time = 0;     // the stamp of its log line, or the time in its name when no line names it
  bool Logged = false;  // a log line names it; Log holds what it says
  TFileLog Log;
};

struct TSavedBlock : TFolderFile {
  std::uint64_t Zeros = 0;
  std::vector<TZeroRun> Runs;
  // For the plotted blocks only.
  bool Plotted = false;
  std::vector<TEnvelopeColumn> Envelope;
  std::int16_t Min = 0, Max = 0;  // of the samples after index 0
  std::int16_t First = 0;         // the sample at index 0: the decoded marker
  std::vector<TInset> Insets;
};

struct TDroppedBlock : TFolderFile {};

// Something left out, or worth knowing, with a few examples.
struct TNote {
  std::string Text;
  std::vector<std::string> Examples;
};

struct TReportData {
  std::string Folder;  // as given: a folder, or a folder prefix such as "/data/hunt"
  std::string Prefix;  // the hunt's names' prefix in its folder ("hunt"), or "" for a folder
  std::string MadeAt;
  bool LogRead = false;  // the log could be opened (it may still have been cut short)
  TLogFigures Log;
  // Newest first in log order: by the log time of the line that names them (the time in the
  // name for a file no line names).
  std::vector<TSavedBlock> Saved;      // every usable block file
  std::vector<TDroppedBlock> Dropped;  // every usable drop file
  // The zero runs of the saved blocks against the transfer's phase.
  std::vector<TPhaseHistogram> Phase;
  TPhaseVerdict Verdict;
  std::uint64_t PhaseRuns = 0, PhaseRunsOnTheRing = 0;
  std::size_t MaxPlots = 0;
  std::size_t Plotted = 0;
  std::vector<TNote> Notes;
};
