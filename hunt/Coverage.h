// How much of a hunt was watched: a pure unit that takes the worker's events in log order, with
// their log times (LogClock), and gives the hunts, the stretches in which no samples were read
// and checked (the gaps), each with its cause, and the time watched. It counts as the events come,
// so that the window's status area, fed line by line while the hunt runs, and the report, fed the
// same lines from the log afterwards, hold the same figures.
//
// A hunt runs from its first worker's creation to its last worker's destruction. The window
// replaces a worker in place (Restart Trd, the auto-restart timer, its retries after a worker
// ended by itself) by destroying the old one and creating the next at once; after the
// operator's Stop the next creation comes when someone presses Start. A creation more than
// NewHuntAfter after the previous worker's end therefore begins a new hunt, and the time between
// belongs to none.
//
// Time passes from one event to the next in the state the first left: a worker that is not
// reading, a converter start not yet read from, a silence, or else watched. Three kinds of line
// date a gap back from their own time: a silence noticed after it began, samples lost (their
// number at the rate), and a machine that slept. Such a gap reaches back no further than the
// last read of new samples: what came before it was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "HuntTime.h"

// The causes of a gap, by precedence: where two overlap, the time goes to the first. A machine
// asleep explains everything; a worker that is not reading explains whatever its converter did
// meanwhile; a converter start explains a silence around it; a silence explains samples that
// were not written, and so not lost.
enum class TGapCause : std::uint8_t {
  MachineAsleep,     // the machine was suspended: the time its line names, up to the line
  WorkerDown,        // no worker reading: from a worker's creation or end, or a failed converter
                     // start, to the next read
  ConverterRestart,  // from a converter start to the first read after it
  ConverterSilent,   // from when the converter fell silent to when it wrote again (or the
                     // worker's end)
  HeldUp,            // samples thrown away unread by a converter restart or stop that came
                     // before the worker read again: from the last read to the line
  SamplesLost,       // lost samples, as the time the stream takes for them, up to the line
};
inline constexpr std::size_t GapCauses = 6;
std::string_view GapCauseName(TGapCause cause);  // "worker_down", ... as in the JSON

struct TGap {
  TGapCause Cause = TGapCause::WorkerDown;
  TTimeMs From = 0, To = 0;  // log time
  bool operator==(const TGap&) const = default;
};

struct THunt {
  TTimeMs From = 0, To = 0;  // log time
  bool operator==(const THunt&) const = default;
};

struct TCoverage {
  // Only when the tracker records them: the hunts, and the gaps in order, inside the hunts, none
  // overlapping, none empty, neighbours of one cause joined.
  std::vector<THunt> Hunts;
  std::vector<TGap> Gaps;
  std::uint64_t HuntCount = 0;
  TTimeMs Span = 0;     // the hunts' length
  TTimeMs Watched = 0;  // Span less the gaps
  std::array<TTimeMs, GapCauses> ByCause{};
  // The converter silences as they were, before the precedence: how many ended in a hunt, their
  // total length within the hunts and the longest.
  std::uint64_t Silences = 0;
  TTimeMs SilentTime = 0, LongestSilence = 0;
  std::uint64_t LossesUntimed = 0;  // lost-sample lines timed from the last read: no rate or count
  std::uint64_t WorkersCutOff = 0;  // workers whose log ends without their end or destruction
};

class TCoverageTracker {
 public:
  // Far longer than the window takes to free a worker and create the next (a file closed and
  // opened: milliseconds, a second on a busy machine), far shorter than an operator takes to
  // press Stop and then Start again.
  static constexpr TTimeMs NewHuntAfter = 5 * MsPerSecond;

  // record: keep the hunts and the gaps themselves, not only their sums.
  explicit TCoverageTracker(bool record = false) : FRecord(record) {}

  // Every stamped line of the worker's that none of the calls below stands for.
  void Line(TTimeMs t);
  void Created(TTimeMs t);         // "*** THREAD CREATED."
  void Ended(TTimeMs t);           // the worker ended by itself: "=== Cannot open device.",
                                   // "=== Worker stopped..."
  void Destroyed(TTimeMs t);       // "*** DESTROYING THREAD."
  void StartFailed(TTimeMs t);     // the converter could not be started
  void ConverterStart(TTimeMs t);  // "ADC RESTART"
  void Read(TTimeMs t);            // "Data read": new samples were read
  void Silent(TTimeMs t, TTimeMs silentFor);  // noticed at t, silent since t - silentFor
  void WritingAgain(TTimeMs t);
  // samples lost, timed at rateHz; samples < 0 (no count) or no rate: the time since the last
  // read.
  void Lost(TTimeMs t, std::int64_t samples, double rateHz);
  // Samples written since the last read thrown away by a converter restart or stop.
  void Unread(TTimeMs t);
  void Slept(TTimeMs t, TTimeMs slept);  // the machine slept for slept, up to t

  // The figures so far: the hunts up to the last line (or the last worker's destruction).
  const TCoverage& Figures() const { return FFigures; }
  // The figures as if the time up to now (a log time at or after the last line) had passed in
  // the present state, the worker still alive: for a view of a hunt that goes on.
  TCoverage Peek(TTimeMs now) const;
  // The log's end ends the last hunt: at the last worker's destruction, or at its last line.
  void Finish();

  // A silence going on, and since when (log time).
  bool SilentNow(TTimeMs& since) const;

 private:
  enum class TWorker { None, Alive, Ended };
  static constexpr std::size_t Watched = GapCauses;  // a segment's cause when it was watched
  struct TSegment {
    TTimeMs From, To;
    std::size_t Cause;
  };

  void Advance(TTimeMs t);
  void Attribute(TTimeMs from, TTimeMs to, std::size_t cause);
  void Reattribute(TTimeMs from, TTimeMs to, TGapCause cause);
  void Settle();
  void StartHunt(TTimeMs t);
  void EndHunt(TTimeMs t);
  void WorkerGone(TTimeMs t);
  void CloseSilence(TTimeMs t);
  std::size_t Top() const;

  bool FRecord;
  TCoverage FFigures;
  bool FSeenLine = false;
  bool FInHunt = false;
  TWorker FWorker = TWorker::None;
  TTimeMs FHuntFrom = 0;
  TTimeMs FCursor = 0;    // the time attributed so far reaches here
  TTimeMs FAnchor = 0;    // the last read (or the hunt's or the worker's start)
  TTimeMs FLastLine = 0;
  TTimeMs FWorkerEnd = 0;  // when the last worker was destroyed
  std::array<bool, GapCauses> FOpen{};
  bool FSilent = false;
  TTimeMs FSilentFrom = 0;
  std::vector<TSegment> FHistory;  // since the anchor, in order, neighbours of one cause joined
};
