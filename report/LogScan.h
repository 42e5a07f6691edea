// The thread log read as a stream, in pieces of any size, never held whole: what the report
// keeps of it are counts, per-minute and per-second tallies, two fixed histograms, a few lines of
// each kind for the page, and the lines that name the files of the folder. Memory does not grow
// with the log's length beyond the minutes and seconds it spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DelayHistogram.h"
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
  TTimeMs Time = 0;
  std::string Text;   // the message, printable
  std::string Cause;  // for a device that could not be opened: the failed call's line
};

// What the log says about one file of the folder.
struct TFileLog {
  TTimeMs Time = 0;                // of the line naming the file
  std::int64_t Zeros = -1;         // the zero count the line gives (block files)
  std::int64_t SinceStart = -1;    // ms since the last converter start; -1 if none was seen
  std::vector<std::string> Lines;  // the naming line with the lines around it, printable
  std::size_t NamedLine = 0;       // the naming line's index in Lines
};

// Per-minute or per-second tallies: the period's start (ms) -> count.
using TTally = std::map<TTimeMs, std::uint32_t>;

struct TLogFigures {
  std::uint64_t Bytes = 0, Lines = 0;
  bool HasTime = false;         // some line of the worker's was read
  TTimeMs First = 0, Last = 0;  // earliest and latest stamp of the worker's lines

  std::uint64_t Workers = 0;             // "*** THREAD CREATED."
  std::uint64_t ConverterStarts = 0;     // "ADC RESTART"
  std::uint64_t BlocksChecked = 0;       // both "ZeroCount" lines
  std::uint64_t BlocksSaved = 0;         // "ZeroCount = ..., data recorded to"
  std::uint64_t BlocksDropped = 0;       // "Partial update dropped to"
  std::uint64_t SamplesLostLines = 0;    // "=== Samples lost: about N ..."
  std::uint64_t SamplesLost = 0;         // the sum of their N
  std::uint64_t WorkerErrors = 0;        // "=== Worker stopped by an error: ..."
  std::uint64_t DeviceOpenFailures = 0;  // "=== Cannot open device."
  std::uint64_t ConverterErrors = 0;     // ADCStart / ADCStop errors and exceptions

  TTally CheckedPerMinute;
  TTally SavedPerSecond, DroppedPerSecond, ConverterStartsPerSecond, WorkerStartsPerSecond;
  // Time from the converter start before each block to the block: every checked block (saved
  // ones included), and the saved ones alone.
  TDelayHistogram CheckedDelays, SavedDelays;
  std::uint64_t SavedWithoutStart = 0;  // saved before any converter start of their worker

  static constexpr std::size_t KeepLines = 100;  // of each list below; the counts cover all
  std::vector<TKeptLine> SamplesLostList, WorkerErrorList, DeviceOpenFailureList;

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

  bool FHaveStart = false;  // a converter start of the current worker has been seen
  TTimeMs FLastStart = 0;
  std::string FLastDeviceError;  // the cause line before "=== Cannot open device."
  TTimeMs FMinute = -1;          // the minute of FMinuteCount
  std::uint32_t* FMinuteCount = nullptr;
};
