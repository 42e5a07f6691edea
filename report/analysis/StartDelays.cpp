// Which lines start the clock of a block's delay, and which stop it.
#include "StartDelays.h"

#include <algorithm>

// A checked block adds its delay only while its worker has a start; without one it goes uncounted
// here, not as a negative delay.
void TStartWatch::Event(TLogMsg msg, TTimeMs t) {
  if (IsBlockChecked(msg)) {
    const std::int64_t since = Since(t);
    if (since >= 0) FDelays.CheckedDelays.Add(since);
    return;
  }
  if (IsWorkerGaveUp(msg)) {
    FHaveStart = false;
    return;
  }
  switch (msg) {
    case TLogMsg::AdcRestart:
      FHaveStart = true;
      FLastStart = t;
      break;
    case TLogMsg::ThreadCreated:
    case TLogMsg::DestroyingThread:
    case TLogMsg::WorkerStopped:
    case TLogMsg::CannotOpenDevice:
      FHaveStart = false;
      break;
    default:
      break;
  }
}

std::int64_t TStartWatch::Since(TTimeMs t) const {
  // Clamped at 0: a line stamped before the start counts as no delay, not as a negative value that
  // Saved would treat as none.
  return FHaveStart ? std::max<TTimeMs>(t - FLastStart, 0) : -1;
}

void TStartWatch::Saved(std::int64_t since) {
  if (since >= 0)
    FDelays.SavedDelays.Add(since);
  else
    ++FDelays.SavedWithoutStart;
}
