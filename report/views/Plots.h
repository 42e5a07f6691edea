// The page's plots as inline SVG: the timeline of the log, the histogram of fault times, a saved
// block's envelope with its zero runs, and a zoomed stretch around one run. Each scales to the
// page's width (viewBox) and needs no script and no outside resource. Whatever the amount of
// data, each plot has at most one element per pixel column per series: marks and bars are
// gathered by column first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReportData.h"

// Blocks checked per minute over the log's span (log time: the clock's steps take no room, and
// are marked), a band of the hunts' coverage (watched, the gaps by cause, and no hunt), and rows
// of marks for saved and dropped blocks, converter starts and worker starts. Empty when the log
// has no time stamps. (TimelinePlot.cpp)
std::string TimelineSvg(const TLogFigures& log);

// One phase histogram: its 32 bins as bars, the level evenness would give dashed.
std::string PhaseSvg(const TPhaseHistogram& h);
// What a phase histogram counts against: "ring index mod 512", "place in the block mod 9,000".
std::string PhaseAgainst(const TPhaseHistogram& h);

// The bins of the fault-time histogram: saved blocks by the time from the last converter start,
// and what faults at random times would give (all checked blocks by the same time, scaled).
struct TDelayBins {
  std::int64_t Width = 0;  // ms
  std::vector<std::uint64_t> Saved;
  std::vector<double> Random;
  std::uint64_t SavedBeyond = 0;  // at or after the last bin's end
  double RandomBeyond = 0;
};
TDelayBins DelayBins(const TLogFigures& log);
std::string DelaySvg(const TDelayBins& bins);

// A saved block: its min/max envelope, the zero level, its zero runs marked in red.
std::string BlockSvg(const TSavedBlock& block);
// A stretch around a zero run, sample by sample, zeros in red.
std::string InsetSvg(const TInset& inset);
