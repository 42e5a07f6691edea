// The worker's life as the log tells it, turned into hunts and gaps; the overlaps are settled
// once, at the end, by a sweep over the gaps' ends.
#include "Coverage.h"

#include <algorithm>
#include <cmath>

std::string_view GapCauseName(TGapCause cause) {
  switch (cause) {
    case TGapCause::WorkerDown:
      return "worker_down";
    case TGapCause::ConverterRestart:
      return "converter_restart";
    case TGapCause::ConverterSilent:
      return "converter_silent";
    case TGapCause::SamplesLost:
      return "samples_lost";
  }
  return "";
}

namespace {

std::size_t Index(TGapCause c) { return static_cast<std::size_t>(c); }

}  // namespace

void TCoverageTracker::StartHunt(TTimeMs t) {
  FHunts.push_back({t, t});
  FOpen = {};
}

void TCoverageTracker::EndHunt(TTimeMs t) {
  CloseAll(t);
  FHunts.back().To = t;
}

void TCoverageTracker::Open(TGapCause cause, TTimeMs t) {
  const std::size_t c = Index(cause);
  if (FOpen[c]) return;
  FOpen[c] = true;
  FOpenSince[c] = t;
}

void TCoverageTracker::Close(TGapCause cause, TTimeMs t) {
  const std::size_t c = Index(cause);
  if (!FOpen[c]) return;
  FOpen[c] = false;
  if (t > FOpenSince[c]) FIntervals.push_back({cause, FOpenSince[c], t, FHunts.size() - 1});
}

void TCoverageTracker::CloseAll(TTimeMs t) {
  for (std::size_t c = 0; c < GapCauses; ++c) Close(static_cast<TGapCause>(c), t);
}

void TCoverageTracker::WorkerGone(TTimeMs t) {
  Close(TGapCause::ConverterRestart, t);
  Close(TGapCause::ConverterSilent, t);
  Open(TGapCause::WorkerDown, t);
}

void TCoverageTracker::Line(TTimeMs t) {
  if (!FSeenLine) {
    // The log begins inside a worker's life: the hunt begins with its first line, which is
    // taken as read.
    FSeenLine = true;
    StartHunt(t);
    FWorker = TWorker::Alive;
  }
  FLastLine = t;
}

void TCoverageTracker::Created(TTimeMs t) {
  if (!FSeenLine) {
    FSeenLine = true;
    StartHunt(t);
  } else {
    TTimeMs previousEnd = FWorkerEnd;
    if (FWorker != TWorker::None) {
      // The last worker's lines end without its destruction: the program or the machine
      // stopped. It ended with its last line.
      if (FWorker == TWorker::Alive) {
        ++FCutOff;
        WorkerGone(FLastLine);
      }
      previousEnd = FLastLine;
    }
    if (t - previousEnd > NewHuntAfter) {
      EndHunt(previousEnd);
      StartHunt(t);
    }
  }
  // Not reading until its first read; in a replacement, down since the old worker's end.
  Open(TGapCause::WorkerDown, t);
  FWorker = TWorker::Alive;
  FLastLine = t;
}

void TCoverageTracker::Ended(TTimeMs t) {
  Line(t);
  if (FWorker != TWorker::Alive) return;
  WorkerGone(t);
  FWorker = TWorker::Ended;
}

void TCoverageTracker::Destroyed(TTimeMs t) {
  Line(t);
  if (FWorker == TWorker::None) return;
  if (FWorker == TWorker::Alive) WorkerGone(t);
  FWorker = TWorker::None;
  FWorkerEnd = t;
}

void TCoverageTracker::StartFailed(TTimeMs t) {
  Line(t);
  if (FWorker == TWorker::Alive) Open(TGapCause::WorkerDown, t);
}

void TCoverageTracker::ConverterStart(TTimeMs t) {
  Line(t);
  if (FWorker == TWorker::Alive) Open(TGapCause::ConverterRestart, t);
}

void TCoverageTracker::Read(TTimeMs t) {
  Line(t);
  if (FWorker != TWorker::Alive) return;
  Close(TGapCause::WorkerDown, t);
  Close(TGapCause::ConverterRestart, t);
  Close(TGapCause::ConverterSilent, t);
}

void TCoverageTracker::Silent(TTimeMs t, TTimeMs silentFor) {
  Line(t);
  if (FWorker != TWorker::Alive || FOpen[Index(TGapCause::ConverterSilent)]) return;
  Open(TGapCause::ConverterSilent, t - std::max<TTimeMs>(silentFor, 0));
}

void TCoverageTracker::WritingAgain(TTimeMs t) {
  Line(t);
  Close(TGapCause::ConverterSilent, t);
}

void TCoverageTracker::Lost(TTimeMs t, std::int64_t samples) {
  Line(t);
  if (FWorker != TWorker::None) FLosses.push_back({t, samples, FHunts.size() - 1});
}

TCoverage TCoverageTracker::Finish(double rateHz) const {
  TCoverage r;
  if (!FSeenLine) return r;
  // The log's end ends the last hunt: at the last worker's destruction, or at its last line.
  TCoverageTracker last = *this;
  const TTimeMs end = last.FWorker == TWorker::None ? last.FWorkerEnd : last.FLastLine;
  if (last.FWorker != TWorker::None) last.WorkerGone(end);
  last.EndHunt(end);
  r.Hunts = last.FHunts;
  r.WorkersCutOff = FCutOff;

  // Every gap cut to its hunt.
  std::vector<TInterval> gaps;
  gaps.reserve(last.FIntervals.size() + FLosses.size());
  auto add = [&](TGapCause cause, TTimeMs from, TTimeMs to, std::size_t hunt) {
    const THunt& h = r.Hunts[hunt];
    from = std::max(from, h.From);
    to = std::min(to, h.To);
    if (to > from) gaps.push_back({cause, from, to, hunt});
  };
  for (const TInterval& i : last.FIntervals) {
    add(i.Cause, i.From, i.To, i.Hunt);
    if (i.Cause != TGapCause::ConverterSilent) continue;
    const TTimeMs length =
        std::min(i.To, r.Hunts[i.Hunt].To) - std::max(i.From, r.Hunts[i.Hunt].From);
    if (length <= 0) continue;
    ++r.Silences;
    r.SilentTime += length;
    r.LongestSilence = std::max(r.LongestSilence, length);
  }
  for (const TLoss& l : FLosses) {
    if (rateHz <= 0 || l.Samples < 0) {
      ++r.LossesUntimed;
      continue;
    }
    const auto ms =
        static_cast<TTimeMs>(std::llround(static_cast<double>(l.Samples) * 1000.0 / rateHz));
    add(TGapCause::SamplesLost, l.At - ms, l.At, l.Hunt);
  }

  // The sweep: between two consecutive ends, the time goes to the first cause open there.
  struct TEdge {
    TTimeMs At;
    int Delta;
    std::size_t Cause;
  };
  std::vector<TEdge> edges;
  edges.reserve(2 * gaps.size());
  for (const TInterval& g : gaps) {
    edges.push_back({g.From, +1, Index(g.Cause)});
    edges.push_back({g.To, -1, Index(g.Cause)});
  }
  std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.At < b.At; });
  std::array<int, GapCauses> open{};
  for (std::size_t k = 0; k < edges.size();) {
    const TTimeMs at = edges[k].At;
    for (; k < edges.size() && edges[k].At == at; ++k) open[edges[k].Cause] += edges[k].Delta;
    if (k == edges.size()) break;
    const TTimeMs next = edges[k].At;
    for (std::size_t c = 0; c < GapCauses; ++c) {
      if (open[c] <= 0) continue;
      const auto cause = static_cast<TGapCause>(c);
      if (!r.Gaps.empty() && r.Gaps.back().Cause == cause && r.Gaps.back().To == at)
        r.Gaps.back().To = next;
      else
        r.Gaps.push_back({cause, at, next});
      break;
    }
  }

  for (const THunt& h : r.Hunts) r.Span += h.To - h.From;
  TTimeMs unwatched = 0;
  for (const TGap& g : r.Gaps) {
    r.ByCause[Index(g.Cause)] += g.To - g.From;
    unwatched += g.To - g.From;
  }
  r.Watched = r.Span - unwatched;
  return r;
}
