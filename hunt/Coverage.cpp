// The worker's life as the log tells it, turned into hunts and gaps as the lines come: time is
// given to a cause when it has passed, and taken back only by the lines that date a gap back,
// within the stretch since the last read.
#include "Coverage.h"

#include <algorithm>
#include <cmath>

std::string_view GapCauseName(TGapCause cause) {
  switch (cause) {
    case TGapCause::MachineAsleep:
      return "machine_asleep";
    case TGapCause::WorkerDown:
      return "worker_down";
    case TGapCause::ConverterRestart:
      return "converter_restart";
    case TGapCause::ConverterSilent:
      return "converter_silent";
    case TGapCause::HeldUp:
      return "held_up";
    case TGapCause::SamplesLost:
      return "samples_lost";
  }
  return "";
}

namespace {
std::size_t Index(TGapCause c) { return static_cast<std::size_t>(c); }
}  // namespace

std::size_t TCoverageTracker::Top() const {
  for (std::size_t c = 0; c < GapCauses; ++c)
    if (FOpen[c]) return c;
  return Watched;
}

void TCoverageTracker::Attribute(TTimeMs from, TTimeMs to, std::size_t cause) {
  if (to <= from) return;
  const TTimeMs length = to - from;
  FFigures.Span += length;
  if (cause == Watched)
    FFigures.Watched += length;
  else
    FFigures.ByCause[cause] += length;
  if (!FHistory.empty() && FHistory.back().Cause == cause && FHistory.back().To == from)
    FHistory.back().To = to;
  else
    FHistory.push_back({from, to, cause});
}

// The time of [from, to] since the anchor that went to a cause of lower precedence, or was
// watched, goes to cause.
void TCoverageTracker::Reattribute(TTimeMs from, TTimeMs to, TGapCause cause) {
  from = std::max(from, FAnchor);
  const std::size_t c = Index(cause);
  if (to <= from) return;
  std::vector<TSegment> out;
  out.reserve(FHistory.size() + 2);
  auto put = [&](TTimeMs a, TTimeMs b, std::size_t k) {
    if (b <= a) return;
    if (!out.empty() && out.back().Cause == k && out.back().To == a)
      out.back().To = b;
    else
      out.push_back({a, b, k});
  };
  for (const TSegment& s : FHistory) {
    const TTimeMs a = std::max(s.From, from), b = std::min(s.To, to);
    if (b <= a || s.Cause <= c) {
      put(s.From, s.To, s.Cause);
      continue;
    }
    const TTimeMs moved = b - a;
    if (s.Cause == Watched)
      FFigures.Watched -= moved;
    else
      FFigures.ByCause[s.Cause] -= moved;
    FFigures.ByCause[c] += moved;
    put(s.From, a, s.Cause);
    put(a, b, c);
    put(b, s.To, s.Cause);
  }
  FHistory.swap(out);
}

// The stretch since the anchor can no longer change: its gaps are recorded.
void TCoverageTracker::Settle() {
  if (FRecord) {
    for (const TSegment& s : FHistory) {
      if (s.Cause == Watched) continue;
      const auto cause = static_cast<TGapCause>(s.Cause);
      std::vector<TGap>& gaps = FFigures.Gaps;
      if (!gaps.empty() && gaps.back().Cause == cause && gaps.back().To == s.From)
        gaps.back().To = s.To;
      else
        gaps.push_back({cause, s.From, s.To});
    }
  }
  FHistory.clear();
  FAnchor = FCursor;
}

void TCoverageTracker::Advance(TTimeMs t) {
  if (!FInHunt || FWorker == TWorker::None || t <= FCursor) return;
  Attribute(FCursor, t, Top());
  FCursor = t;
  if (FRecord) FFigures.Hunts.back().To = t;
}

void TCoverageTracker::StartHunt(TTimeMs t) {
  FInHunt = true;
  FHuntFrom = t;
  FCursor = t;
  FAnchor = t;
  FOpen = {};
  FSilent = false;
  ++FFigures.HuntCount;
  if (FRecord) FFigures.Hunts.push_back({t, t});
}

void TCoverageTracker::EndHunt(TTimeMs t) {
  CloseSilence(t);
  Settle();
  FOpen = {};
  FInHunt = false;
  if (FRecord) FFigures.Hunts.back().To = t;
}

void TCoverageTracker::CloseSilence(TTimeMs t) {
  if (!FSilent) return;
  FSilent = false;
  FOpen[Index(TGapCause::ConverterSilent)] = false;
  const TTimeMs length = t - FSilentFrom;
  if (length <= 0) return;
  ++FFigures.Silences;
  FFigures.SilentTime += length;
  FFigures.LongestSilence = std::max(FFigures.LongestSilence, length);
}

void TCoverageTracker::WorkerGone(TTimeMs t) {
  FOpen[Index(TGapCause::ConverterRestart)] = false;
  CloseSilence(t);
  FOpen[Index(TGapCause::WorkerDown)] = true;
}

void TCoverageTracker::Line(TTimeMs t) {
  if (!FSeenLine) {
    // The log begins inside a worker's life: the hunt begins with its first line, which is
    // taken as read.
    FSeenLine = true;
    FWorker = TWorker::Alive;
    StartHunt(t);
  } else {
    Advance(t);
  }
  FLastLine = std::max(FLastLine, t);
}

void TCoverageTracker::Created(TTimeMs t) {
  if (!FSeenLine) {
    FSeenLine = true;
    StartHunt(t);
  } else {
    TTimeMs previousEnd = FWorkerEnd;
    if (FWorker != TWorker::None) {
      // The last worker's lines end without its destruction: the program or the machine
      // stopped. It ended with its last line, where the time attributed reaches.
      if (FWorker == TWorker::Alive) {
        ++FFigures.WorkersCutOff;
        WorkerGone(FLastLine);
      }
      previousEnd = FLastLine;
    }
    if (!FInHunt || t - previousEnd > NewHuntAfter) {
      if (FInHunt) EndHunt(previousEnd);
      StartHunt(t);
    }
  }
  // Not reading until its first read; in a replacement, down since the old worker's end.
  FOpen[Index(TGapCause::WorkerDown)] = true;
  FWorker = TWorker::Alive;
  Advance(t);
  Settle();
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
  if (FWorker == TWorker::Alive) FOpen[Index(TGapCause::WorkerDown)] = true;
}

void TCoverageTracker::ConverterStart(TTimeMs t) {
  Line(t);
  if (FWorker == TWorker::Alive) FOpen[Index(TGapCause::ConverterRestart)] = true;
}

void TCoverageTracker::Read(TTimeMs t) {
  Line(t);
  if (FWorker != TWorker::Alive) return;
  FOpen[Index(TGapCause::WorkerDown)] = false;
  FOpen[Index(TGapCause::ConverterRestart)] = false;
  CloseSilence(t);
  Settle();
}

void TCoverageTracker::Silent(TTimeMs t, TTimeMs silentFor) {
  Line(t);
  if (FWorker != TWorker::Alive || FSilent) return;
  const TTimeMs from = std::max(t - std::max<TTimeMs>(silentFor, 0), FAnchor);
  Reattribute(from, t, TGapCause::ConverterSilent);
  FSilent = true;
  FSilentFrom = from;
  FOpen[Index(TGapCause::ConverterSilent)] = true;
}

void TCoverageTracker::WritingAgain(TTimeMs t) {
  Line(t);
  CloseSilence(t);
}

void TCoverageTracker::Lost(TTimeMs t, std::int64_t samples, double rateHz) {
  Line(t);
  if (FWorker == TWorker::None) return;
  if (samples < 0 || !(rateHz > 0)) {
    // No count, or no rate yet to time it at: the whole time since the last read is given up,
    // never counted as watched.
    ++FFigures.LossesUntimed;
    Reattribute(FAnchor, t, TGapCause::SamplesLost);
    return;
  }
  const auto ms =
      static_cast<TTimeMs>(std::llround(static_cast<double>(samples) * 1000.0 / rateHz));
  Reattribute(t - ms, t, TGapCause::SamplesLost);
}

void TCoverageTracker::Unread(TTimeMs t) {
  Line(t);
  if (FWorker != TWorker::Alive) return;
  Reattribute(FAnchor, t, TGapCause::HeldUp);
}

void TCoverageTracker::Slept(TTimeMs t, TTimeMs slept) {
  Line(t);
  if (FWorker == TWorker::None) return;
  Reattribute(t - std::max<TTimeMs>(slept, 0), t, TGapCause::MachineAsleep);
}

TCoverage TCoverageTracker::Peek(TTimeMs now) const {
  if (!FInHunt || FWorker == TWorker::None || now <= FCursor) return FFigures;
  TCoverage c = FFigures;
  const std::size_t top = Top();
  const TTimeMs length = now - FCursor;
  c.Span += length;
  if (top == Watched)
    c.Watched += length;
  else
    c.ByCause[top] += length;
  if (FRecord) c.Hunts.back().To = now;
  return c;
}

void TCoverageTracker::Finish() {
  if (!FSeenLine || !FInHunt) return;
  const TTimeMs end = FWorker == TWorker::None ? FWorkerEnd : FLastLine;
  if (FWorker == TWorker::Alive) WorkerGone(end);
  EndHunt(end);
}

bool TCoverageTracker::SilentNow(TTimeMs& since) const {
  if (!FSilent) return false;
  since = FSilentFrom;
  return true;
}
