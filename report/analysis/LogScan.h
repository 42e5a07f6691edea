// The log's lines, as the stream reader hands them on, fed to the model of the hunt (HuntModel),
// which counts them as the window's status area does, and to the analyses that the page needs
// besides: the tallies per minute and per second (Tallies), the delays from a converter start
// (StartDelays), the lines kept for the page's lists (KeptLines), the lines that name the
// folder's files (FileLines) and where each block lay in the ring (RingPlaces). Memory grows
// with the seconds the log spans and its converter starts (the gaps of the coverage, one rate
// per second of reads), not with its lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Examples.h"
#include "FileLines.h"
#include "HuntModel.h"
#include "KeptLines.h"
#include "LogStream.h"
#include "RingPlaces.h"
#include "StartDelays.h"
#include "Tallies.h"

// The hunt's figures (the model's, as the window's status area shows them) and each analysis's.
struct TLogFigures : THuntFigures, TTallies, TStartDelays, TKeptLines, TFileLogs {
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

  // Lines skipped: without the log's stamp (garbage, binary), longer than MaxLine, stamped but
  // with a message the worker does not write.
  TExamples NotTheLogs, Overlong, Unknown;
  bool CutLastLine = false;  // the log ends inside a line
  std::string CutLastLineText;
};

class TLogScan : TLogStream::TReader {
 public:
  static constexpr std::size_t MaxLine = TLogStream::MaxLine;

  // wanted: the names of the block and drop files in the folder; the lines naming them are
  // kept, with their neighbours.
  explicit TLogScan(std::unordered_set<std::string> wanted);
  // The next piece of the log, cut anywhere.
  void Feed(const char* data, std::size_t size) { FStream.Feed(data, size); }
  // The end of the log: a last line without its line end is noted, not read.
  void Finish();
  const TLogFigures& Figures() const { return FFigures; }
  TLogFigures& Figures() { return FFigures; }

 private:
  void Line(std::string_view line) override;
  void Event(const TLogLine& l, const THuntModel::TFed& fed, std::string_view line);
  void FileLine(const TLogLine& l, TTimeMs t, std::string_view line);
  void Settle(THuntModel::TFileOutcome outcome, const TLogLine* failure);

  TLogFigures FFigures;
  TLogStream FStream{*this};
  THuntModel FHunt{/*record=*/true};
  TTallier FTallier{FFigures};
  TStartWatch FStarts{FFigures};
  TLineKeeper FKeeper{FFigures};
  TFileLines FFiles;
  TRingPlaces FRing;

  // A block or drop line is counted when the next line shows that its file was written: the
  // worker's error naming the file means it was not.
  struct TFileLine {
    bool Drop = false;
    std::string Name;
    TTimeMs Time = 0;
    std::int64_t Since = -1;
    bool Wanted = false;
  };
  bool FHaveFileLine = false;
  TFileLine FFileLine;
};
