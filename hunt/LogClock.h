// The log's own time line. The stamps are local wall time: they step back an hour when summer
// time ends, forward when it begins, and either way when a time service sets the clock. A pure
// unit: each stamped line's stamp and kind in, in log order, its log time out. Log time runs with
// the stamps but counts no time for a step, so that spans, delays and the order of events come
// out as they were, whatever the clock did.
#pragma once

#include <cstdint>
#include <vector>

#include "HuntTime.h"
#include "LogVocabulary.h"

// A step of the clock between two lines.
struct TClockStep {
  std::uint64_t Line = 0;   // the line number (from 1) of the line after the step
  TTimeMs Before = 0;       // the stamp of the line before it
  TTimeMs After = 0;        // the stamp of the line after it
  TTimeMs At = 0;           // the log time of both lines
  TTimeMs OffsetAfter = 0;  // log time minus stamp from this step on
  TTimeMs Size() const { return After - Before; }
};

class TLogClock {
 public:
  // A running worker logs many times a second while data flows, and no more than about 40 s
  // apart while its converter is silent (it restarts the converter, then ends). A forward jump
  // longer than this between two of its lines is therefore the clock, not time; a backward jump
  // always is. The one exception is a machine that slept: the worker's first line after it says
  // how long, and so much of the jump before it is time.
  static constexpr TTimeMs MaxQuiet = 10 * MsPerMinute;

  // The log time of the next stamped line of the worker's (neither NotTheLogs nor Unknown) at
  // stamp, line its number in the log.
  TTimeMs Next(TTimeMs stamp, const TLogEvent& event, std::uint64_t line);

  const std::vector<TClockStep>& Steps() const { return FSteps; }
  // The stamp a log time had: the inverse of Next, for labels and for times shown as the log
  // gives them. A log time at a step gives the stamp after it.
  TTimeMs StampOf(TTimeMs logTime) const;
  // log time minus stamp, now.
  TTimeMs Offset() const { return FOffset; }

 private:
  bool FHave = false;
  bool FRunning = false;  // the line before belongs to a worker that logs while it lives
  TTimeMs FStamp = 0;     // of the line before
  TTimeMs FOffset = 0;
  std::vector<TClockStep> FSteps;
};
