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
bool RunningAfter(TLogMsg m, bool before) {
  switch (m) {
    case TLogMsg::ThreadCreated:
    case TLogMsg::AdcRestart:
    case TLogMsg::DataRead:
      return true;
    case TLogMsg::DestroyingThread:
    case TLogMsg::CannotOpenDevice:
    case TLogMsg::WorkerStopped:
    case TLogMsg::RingRefused:
    case TLogMsg::AdcStartErrors:  // a failed start; a failed stop changes nothing
    case TLogMsg::AdcStartException:
      return false;
    default:
      return IsWorkerGaveUp(m) ? false : before;
  }
}

}  // namespace

TTimeMs TLogClock::Next(TTimeMs stamp, const TLogEvent& event, std::uint64_t line) {
  if (!FHave) {
    FHave = true;
    FStamp = stamp;
    // A log that begins inside a worker's life: its lines count as a running worker's.
    FRunning = RunningAfter(event.Msg, true);
    return stamp;
  }
  const TTimeMs jump = stamp - FStamp;
  // A new worker may come any time after the last one; the stamps before it say nothing about
  // the time between. The time a machine slept is time, however long.
  const TTimeMs slept = event.Msg == TLogMsg::MachineSlept ? event.Num[0] : 0;
  const bool step = jump < 0 || (jump > MaxQuiet + slept && FRunning &&
                                 event.Msg != TLogMsg::ThreadCreated);
  if (step) {
    FOffset -= jump;
    FSteps.push_back({line, FStamp, stamp, FStamp + FOffset + jump, FOffset});
  }
  FStamp = stamp;
  FRunning = RunningAfter(event.Msg, FRunning);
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
