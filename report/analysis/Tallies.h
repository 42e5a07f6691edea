// Counts per minute or per second of the log's time (LogClock), for the timeline: blocks checked
// per minute, and per second the saved and dropped blocks, converter starts and worker starts.
#pragma once

#include <cstdint>
#include <map>

#include "HuntTime.h"
#include "LogVocabulary.h"

// The period's start (ms) -> count.
using TTally = std::map<TTimeMs, std::uint32_t>;

// The start of the period that holds t: floor division, so that times before 1899 still begin
// at or before their period.
TTimeMs PeriodStart(TTimeMs t, TTimeMs period);

struct TTallies {
  TTally CheckedPerMinute;
  TTally SavedPerSecond, DroppedPerSecond, ConverterStartsPerSecond, WorkerStartsPerSecond;
};

class TTallier {
 public:
  explicit TTallier(TTallies& tallies) : FTallies(tallies) {}
  // A line of the worker's at log time t: checked blocks, worker and converter starts.
  void Event(TLogMsg msg, TTimeMs t);
  // A saved block or a drop whose file was written, by its line's log time.
  void FileWritten(bool drop, TTimeMs t);

 private:
  TTallies& FTallies;
  // The minute of the last checked block, and its count: most blocks fall in the same minute.
  TTimeMs FMinute = -1;
  std::uint32_t* FMinuteCount = nullptr;
};
