// The step rule and the worker states it hangs on.
#include "LogClock.h"

#include <algorithm>
#include <iterator>

namespace {

// Whether a worker, after a line of this kind, keeps logging: from its creation and every
// converter start or read on, until it ends or its converter cannot be started. A worker whose
// converter did not start is alive but reads nothing and logs nothing until the next start: it
// may be quiet for hours, as may the time after a worker's end (until the window frees it) and
// between workers.
bool RunningAfter(const TLogLine& l, bool before) {
  switch (l.Kind) {
    case TLineKind::ThreadCreated:
    case TLineKind::AdcRestart:
    case TLineKind::DataRead:
      return true;
    case TLineKind::DestroyingThread:
    case TLineKind::CannotOpenDevice:
    case TLineKind::WorkerStopped:
    case TLineKind::WorkerGaveUp:
    case TLineKind::RingRefused:
      return false;
    case TLineKind::AdcError:
      return l.Value == 1 ? false : before;  // a failed start; a failed stop changes nothing
    default:
      return before;
  }
}

}  // namespace

TTimeMs TLogClock::Next(const TLogLine& l, std::uint64_t line) {
  const TTimeMs stamp = l.Time;
  if (!FHave) {
    FHave = true;
    FStamp = stamp;
    // A log that begins inside a worker's life: its lines count as a running worker's.
    FRunning = RunningAfter(l, true);
    return stamp;
  }
  const TTimeMs jump = stamp - FStamp;
  // A new worker may come any time after the last one; the stamps before it say nothing about
  // the time between.
  const bool step = jump < 0 || (jump > MaxQuiet && FRunning && l.Kind != TLineKind::ThreadCreated);
  if (step) {
    FOffset -= jump;
    FSteps.push_back({line, FStamp, stamp, FStamp + FOffset + jump, FOffset});
  }
  FStamp = stamp;
  FRunning = RunningAfter(l, FRunning);
  return stamp + FOffset;
}

TTimeMs TLogClock::StampOf(TTimeMs logTime) const {
  // The steps are in log order and their log times never decrease: the last step at or before
  // logTime gives the offset in force.
  auto it = std::upper_bound(FSteps.begin(), FSteps.end(), logTime,
                             [](TTimeMs t, const TClockStep& s) { return t < s.At; });
  if (it == FSteps.begin()) return logTime;
  return logTime - std::prev(it)->OffsetAfter;
}
