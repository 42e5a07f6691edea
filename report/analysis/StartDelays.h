// The time from the converter start before each block to the block, for the histogram of fault
// times: every checked block (saved ones included), and the saved ones alone. A start counts for
// its own worker only: a worker's creation, end or failure to open the device forgets it.
#pragma once

#include <cstdint>

#include "DelayHistogram.h"
#include "HuntTime.h"
#include "LogVocabulary.h"

struct TStartDelays {
  TDelayHistogram CheckedDelays, SavedDelays;
  std::uint64_t SavedWithoutStart = 0;  // saved before any converter start of their worker
};

class TStartWatch {
 public:
  explicit TStartWatch(TStartDelays& delays) : FDelays(delays) {}
  // A line of the worker's at log time t.
  void Event(TLogMsg msg, TTimeMs t);
  // ms from the last converter start of the current worker to t; -1 when there was none.
  std::int64_t Since(TTimeMs t) const;
  // A saved block whose file was written, since ms after the start (-1: none).
  void Saved(std::int64_t since);

 private:
  TStartDelays& FDelays;
  bool FHaveStart = false;
  TTimeMs FLastStart = 0;
};
