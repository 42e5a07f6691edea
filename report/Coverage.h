// How much of a hunt was watched: a pure unit that takes the events of the log in log order,
// with their log times (LogClock), and gives the hunts, the stretches in which no samples were
// read from a delivering converter (the gaps), each with its cause, and the time watched.
//
// A hunt runs from its first worker's creation to its last worker's destruction. The window
// replaces a worker in place (Restart Trd, the auto-restart timer, its retries after a worker
// ended by itself) by destroying the old one and creating the next at once; after the
// operator's Stop the next creation comes when someone presses Start. A creation more than
// NewHuntAfter after the previous worker's end therefore begins a new hunt, and the time between
// belongs to none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ReportTime.h"

// The causes of a gap, by precedence: where two overlap, the time goes to the first. A worker
// that is not reading explains whatever its converter did meanwhile; a converter start explains
// a silence around it; a silence explains samples lost in it.
enum class TGapCause {
  WorkerDown,        // no worker reading: from a worker's creation or end, or a failed converter
                     // start, to the next read
  ConverterRestart,  // from a converter start to the first read after it
  ConverterSilent,   // from when the converter fell silent to when it wrote again (or the
                     // worker's end)
  SamplesLost,       // lost samples, as the time the stream takes for them, up to the line
};
inline constexpr std::size_t GapCauses = 4;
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
  std::vector<THunt> Hunts;  // in order
  std::vector<TGap> Gaps;    // in order, inside the hunts, none overlapping, none empty
  TTimeMs Span = 0;          // the hunts' length
  TTimeMs Watched = 0;       // Span less the gaps
  std::array<TTimeMs, GapCauses> ByCause{};
  // The converter silences as they were, before the precedence: how many began in a hunt, their
  // total length within the hunts and the longest.
  std::uint64_t Silences = 0;
  TTimeMs SilentTime = 0, LongestSilence = 0;
  std::uint64_t LossesUntimed = 0;  // lost-sample lines left out: no rate, or no count
  std::uint64_t WorkersCutOff = 0;  // workers whose log ends without their end or destruction
};

class TCoverageTracker {
 public:
  // Far longer than the window takes to free a worker and create the next (a file closed and
  // opened: milliseconds, a second on a busy machine), far shorter than an operator takes to
  // press Stop and then Start again.
  static constexpr TTimeMs NewHuntAfter = 5 * MsPerSecond;

  // Every stamped line of the worker's, first, in log order.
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
  void Lost(TTimeMs t, std::int64_t samples);  // samples < 0: the line gives no count

  // The hunts and gaps; lost samples take samples / rateHz of time (none when rateHz is 0).
  TCoverage Finish(double rateHz) const;

 private:
  enum class TWorker { None, Alive, Ended };
  struct TInterval {
    TGapCause Cause;
    TTimeMs From, To;
    std::size_t Hunt;
  };
  struct TLoss {
    TTimeMs At;
    std::int64_t Samples;
    std::size_t Hunt;
  };
  void Open(TGapCause cause, TTimeMs t);
  void Close(TGapCause cause, TTimeMs t);
  void CloseAll(TTimeMs t);
  void EndHunt(TTimeMs t);
  void StartHunt(TTimeMs t);
  void WorkerGone(TTimeMs t);

  bool FInHunt = false;
  bool FSeenLine = false;
  TWorker FWorker = TWorker::None;
  TTimeMs FLastLine = 0;
  TTimeMs FWorkerEnd = 0;  // when the last worker ended or was destroyed
  std::array<bool, GapCauses> FOpen{};
  std::array<TTimeMs, GapCauses> FOpenSince{};
  std::vector<THunt> FHunts;  // the current one last, its To still moving
  std::vector<TInterval> FIntervals;
  std::vector<TLoss> FLosses;
  std::uint64_t FCutOff = 0;
};
