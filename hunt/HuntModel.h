// THuntModel: one model of the hunt, fed the worker's lines in log order with their stamps. The
// worker hands it every line it writes, so that the window's status area and the program without
// a window show its figures while the hunt runs; the report feeds it the lines of the log. The
// status after Stop and the report of a folder that holds that one run are therefore equal by
// construction. A pure unit: no clock of its own, no thread, no file.
//
// It keeps the log's own time line (LogClock), the stream's rate measured from the reads
// (SampleRate), at which lost samples are timed, and the coverage of the hunts (Coverage).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Coverage.h"
#include "HuntEvents.h"
#include "LogClock.h"
#include "LogVocabulary.h"
#include "SampleRate.h"

// Lines about lost samples of one cause, and the samples they give.
struct TLostTally {
  std::uint64_t Lines = 0, Samples = 0;
};

// What the lines say, counted as they come.
struct THuntFigures {
  std::uint64_t Workers = 0;          // "*** THREAD CREATED."
  std::uint64_t ConverterStarts = 0;  // "ADC RESTART"
  std::uint64_t BlocksChecked = 0;    // every "ZeroCount" line
  // "ZeroCount = ..., data recorded to", less those whose file could not be written (the line is
  // followed by the worker's error naming the file).
  std::uint64_t BlocksSaved = 0;
  std::uint64_t BlocksDropped = 0;           // "Partial update dropped to", less the same
  std::uint64_t BlocksNotSavedDiskFull = 0;  // "ZeroCount = N, not saved (disk nearly full)"
  std::uint64_t DropsNotSavedDiskFull = 0;   // "Partial update of N samples not saved (...)"
  std::uint64_t BlocksWriteFailed = 0, DropsWriteFailed = 0;  // the error named their file
  std::uint64_t SamplesRead = 0;       // records to read, over every "Data read" line
  std::uint64_t SamplesLostLines = 0;  // "=== Samples lost: about N ..."
  std::uint64_t SamplesLost = 0;       // the sum of their N
  std::array<TLostTally, LostCauses> LostBy{};  // by TLostWhy
  std::uint64_t WorkerErrors = 0;        // "=== Worker stopped by an error: ..."
  std::uint64_t WorkersGivenUp = 0;      // "=== Worker stopped: ..." (the converter's silence)
  std::uint64_t DeviceOpenFailures = 0;  // "=== Cannot open device."
  std::uint64_t ConverterErrors = 0;     // ADCStart / ADCStop errors and exceptions
  std::uint64_t RingsRefused = 0;        // "=== Ring of N samples refused: ..."
  std::uint64_t SilentLines = 0;         // "=== Converter silent: ..."
  std::uint64_t WatchdogRestarts = 0;    // "=== Restarting the converter after ..."
  std::uint64_t Sleeps = 0;              // "=== Machine asleep for ..."
  std::uint64_t DiskFullMarks = 0, DiskRoomMarks = 0;  // "=== Disk nearly full", "... room again"
  bool DiskNearlyFull = false;                         // the last disk mark was "nearly full"
  std::uint64_t FlushBehindLines = 0;  // "=== Disk behind: writes N s from stable storage"

  // Blocks and drops whose files were not written: the disk nearly full, or the write failed.
  std::uint64_t NotSaved() const {
    return BlocksNotSavedDiskFull + DropsNotSavedDiskFull + BlocksWriteFailed + DropsWriteFailed;
  }
};

class THuntModel {
 public:
  // record: keep the hunts and the gaps themselves (the report), not only their sums.
  explicit THuntModel(bool record = false) : FCoverage(record) {}

  // What became of the block or drop file that the line before named, as the line after it
  // tells: written, or not (the worker's error names it).
  enum class TFileOutcome { None, Written, Failed };
  struct TFed {
    TTimeMs LogTime = 0;
    TFileOutcome File = TFileOutcome::None;
    // The events the line gives (HuntEvents.h), in their order: first that of the file the line
    // before named, now settled (block saved or dropped, or not saved when this line is the error
    // that names it), with that line's name as formed and its zeros (-1 for a drop); then the
    // line's own (a silence, its end, samples lost, a block not saved for the disk, a disk mark).
    THuntEvent Settled = THuntEvent::None;
    std::string SettledFile;
    std::int64_t SettledZeros = -1;
    TTimeMs SettledStamp = 0;  // the stamp of the line that named the file
    THuntEvent Event = THuntEvent::None;
  };
  // The next stamped line of the worker's, with its event (neither NotTheLogs nor Unknown); line:
  // its number in the log, for the clock's steps.
  TFed Feed(TTimeMs stamp, const TLogEvent& event, std::uint64_t line = 0);
  // The end of the log, or of the run: a file line still waiting counts as written, and the last
  // hunt ends.
  void Finish();

  // The counts, a block file whose line is the last fed counted as saved.
  THuntFigures Figures() const;
  const TCoverage& Coverage() const { return FCoverage.Figures(); }
  // The coverage as if the hunt had gone on to the stamp now in its present state.
  TCoverage CoverageAt(TTimeMs nowStamp) const;
  // A silence of the converter going on: since when, as a stamp.
  bool SilentSince(TTimeMs& stamp) const;
  // The stream's rate from the reads so far (0: not known yet).
  double RateHz() const { return FRate.Hz(); }
  const TLogClock& Clock() const { return FClock; }
  bool HasLines() const { return FHasLines; }
  // The first and last line's log times and stamps.
  TTimeMs First() const { return FFirst; }
  TTimeMs Last() const { return FLast; }
  TTimeMs FirstStamp() const { return FFirstStamp; }
  TTimeMs LastStamp() const { return FLastStamp; }

 private:
  void SettleFile(const TLogEvent& event, TFed& fed);

  THuntFigures FFigures;
  TLogClock FClock;
  TSampleRate FRate;
  TCoverageTracker FCoverage;
  bool FHasLines = false;
  TTimeMs FFirst = 0, FLast = 0, FFirstStamp = 0, FLastStamp = 0;
  // A block (or drop) line waits for the next line to tell whether its file was written.
  bool FFilePending = false;
  bool FFileIsDrop = false;
  std::string FFileName;        // as formed: the folder prefix, then the name
  std::int64_t FFileZeros = 0;  // the block's; -1 for a drop
  TTimeMs FFileStamp = 0;
};
