// The thread log read as a stream, in pieces of any size, never held whole. Every line of the
// worker's goes to the model of the hunt (HuntModel), which counts it as the window's status area
// does; what the report keeps besides are per-minute and per-second tallies, two fixed
// histograms, a few lines of each kind for the page and the lines that name the files of the
// folder. Memory grows with the seconds the log spans and its converter starts (the gaps of the
// coverage, one rate per second of reads), not with its lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DelayHistogram.h"
#include "HuntModel.h"
#include "ReportTime.h"

// A kind of skipped or noteworthy thing: how many, and the first few as examples.
struct TExamples {
  std::uint64_t Count = 0;
  std::vector<std::string> First;  // printable, at most Keep of them
  static constexpr std::size_t Keep = 5;
  void Add(std::string_view example);
};

// A line kept for the page's lists, with its time.
struct TKeptLine {
  TTimeMs Time = 0;   // the stamp, as the log gives it
  std::string Text;   // the message, printable
  std::string Cause;  // for a device that could not be opened: the failed call's line
};

// What the log says about one file of the folder.
struct TFileLog {
  TTimeMs Time = 0;              // the stamp of the line naming the file
  TTimeMs LogTime = 0;           // its log time (LogClock), for the order of events
  std::uint64_t Line = 0;        // its line number, from 1
  std::int64_t Zeros = -1;       // the zero count the line gives (block files)
  std::int64_t SinceStart = -1;  // ms since the last converter start; -1 if none was seen
  // The ring index of the block's sample 0 (block files), when the lines before it tell it: the
  // closing marker's index less the block's length, or for a block ended at the end of a pass,
  // the write position read less the samples up to it.
  bool RingKnown = false;
  std::int64_t RingStart = 0;
  std::vector<std::string> Lines;  // the naming line with the lines around it, printable
  std::size_t NamedLine = 0;       // the naming line's index in Lines
};

// Per-minute or per-second tallies: the period's start (ms) -> count.
using TTally = std::map<TTimeMs, std::uint32_t>;

// The hunt's figures (the model's, as the window's status area shows them) and what the page
// shows besides.
struct TLogFigures : THuntFigures {
  std::uint64_t Bytes = 0, Lines = 0;
  bool HasTime = false;  // some line of the worker's was read
  // The first and last line of the worker's, in log order: their log times (LogClock) and
  // stamps. Last - First is the log's span without the clock's steps.
  TTimeMs First = 0, Last = 0;
  TTimeMs FirstStamp = 0, LastStamp = 0;
  TLogClock Clock;  // the steps of the clock, and log time back to stamps

  // The coverage of the hunts, and the stream's rate it took lost samples at (0: unknown).
  TCoverage Coverage;
  double RateHz = 0;

  TTally CheckedPerMinute;
  TTally SavedPerSecond, DroppedPerSecond, ConverterStartsPerSecond, WorkerStartsPerSecond;
  // Time from the converter start before each block to the block: every checked block (saved
  // ones included), and the saved ones alone.
  TDelayHistogram CheckedDelays, SavedDelays;
  std::uint64_t SavedWithoutStart = 0;  // saved before any converter start of their worker

  static constexpr std::size_t KeepLines = 100;  // of each list below; the counts cover all
  std::vector<TKeptLine> SamplesLostList, WorkerErrorList, DeviceOpenFailureList;
  // The watch on the converter (silences, restarts for them, workers given up, the machine's
  // sleeps), the disk marks and refused rings, and blocks whose file could not be written.
  std::vector<TKeptLine> WatchList, DiskList, RingRefusedList, WriteFailedList;

  // Lines skipped: without the log's stamp (garbage, binary), longer than MaxLine, stamped but
  // with a message the worker does not write.
  TExamples NotTheLogs, Overlong, Unknown;
  bool CutLastLine = false;  // the log ends inside a line
  std::string CutLastLineText;
  // Files the log names that are not in the folder.
  TExamples SavedMissing, DroppedMissing;

  std::unordered_map<std::string, TFileLog> Files;  // by file name, for the files wanted
};

class TLogScan {
 public:
  static constexpr std::size_t MaxLine = 64 * 1024;  // longer lines are skipped, not stored

  // wanted: the names of the block and drop files in the folder; the lines naming them are
  // kept, with their neighbours.
  explicit TLogScan(std::unordered_set<std::string> wanted);
  // The next piece of the log, cut anywhere.
  void Feed(const char* data, std::size_t size);
  // The end of the log: a last line without its line end is noted, not read.
  void Finish();
  const TLogFigures& Figures() const { return FFigures; }
  TLogFigures& Figures() { return FFigures; }

 private:
  void Line(std::string_view line);
  void Tally(TTally& tally, TTimeMs period, TTimeMs t);
  void Keep(std::vector<TKeptLine>& list, TTimeMs t, std::string_view text,
            std::string_view cause = {});
  TFileLog* FileLine(std::string_view name, std::string_view line, TTimeMs t, bool drop);
  void KeepPrevious();
  void Event(const TLogLine& l, const THuntModel::TFed& fed, std::string_view line);
  void Commit(THuntModel::TFileOutcome outcome, const TLogLine* failure);
  void RingLine(const TLogEvent& e);

  static constexpr std::size_t kBefore = 2, kAfter = 1;  // context lines around a named file

  TLogFigures FFigures;
  std::unordered_set<std::string> FWanted;
  std::string FCarry;          // a line begun in an earlier piece
  bool FSkipping = false;      // inside an overlong line: everything up to the next LF is skipped
  std::uint64_t FSkipped = 0;  // bytes of that line so far
  // The lines before the current one, oldest first; views into the piece being read or into
  // FPreviousStore.
  std::string_view FPrevious[kBefore];
  std::string FPreviousStore[kBefore];
  struct TPending {
    TFileLog* Log;
    std::size_t Missing;
  };
  std::vector<TPending> FPending;  // file lines still waiting for the lines after them

  // A block or drop line is counted when the next line shows that its file was written: the
  // worker's error naming the file means it was not.
  struct TFileLine {
    bool Drop = false;
    std::string Name;
    TTimeMs Time = 0, Stamp = 0;
    std::int64_t Since = -1;
    bool Wanted = false;
  };
  bool FHaveFileLine = false;
  TFileLine FFileLine;

  THuntModel FHunt{/*record=*/true};

  // Where the next block begins in the ring: the last write position read, the line before
  // (a marker closes the block it follows), and the block waiting for its zero count.
  bool FHaveSync = false;
  std::int64_t FSync = 0;
  std::int64_t FReqIdx = -1;  // curReqCntIdx, as the last line that gave it; -1: none yet
  bool FAfterShift = false;
  std::int64_t FShiftI = 0, FShiftCount = 0;
  bool FBlockRingKnown = false;
  std::int64_t FBlockRingStart = 0;

  bool FHaveStart = false;  // a converter start of the current worker has been seen
  TTimeMs FLastStart = 0;
  std::string FLastDeviceError;  // the cause line before "=== Cannot open device."
  TTimeMs FMinute = -1;          // the minute of FMinuteCount
  std::uint32_t* FMinuteCount = nullptr;
};
