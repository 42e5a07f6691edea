// The converter's rate, which the log does not state, measured from the log's own reads: each
// "Data read" line gives the records (samples) written since the worker's previous read, and
// the stamps give the time between the two lines. Consecutive reads of one converter run are
// summed into windows of at least a second (so that the stamps' millisecond steps weigh little)
// and the rate is the median over the windows: a few windows spoilt by a stall, a lap or a
// clock step do not move it. The median is kept as the windows come, so that the rate so far
// is at hand at every line: the model of the hunt times lost samples with it. A pure unit.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "HuntTime.h"

class TSampleRate {
 public:
  static constexpr TTimeMs Window = MsPerSecond;

  // A read at log time t of records samples.
  void Read(TTimeMs t, std::int64_t records);
  // The next read is no measure of the time since this one: a converter start, a new worker, a
  // silence, lost samples (the read after them gives half a ring, not what was written), a
  // clock step.
  void Break();
  // Samples per second: the median of the windows; with no whole window, all reads paired so
  // far; 0 when no two reads could be paired.
  double Hz() const;
  std::size_t Windows() const { return FLower.size() + FUpper.size(); }

 private:
  bool FHavePrevious = false;
  TTimeMs FPrevious = 0;
  std::int64_t FSamples = 0, FAllSamples = 0;  // in the window being filled; in every pair
  TTimeMs FTime = 0, FAllTime = 0;
  // Samples per second of each whole window, in two halves: the lower half in a heap with its
  // greatest on top, the upper half with its least on top; the lower half holds the odd one.
  std::priority_queue<float> FLower;
  std::priority_queue<float, std::vector<float>, std::greater<float>> FUpper;
  void AddWindow(float hz);
};
