// The lines the page lists by kind (lost samples, the watch on the converter, the disk, ...): the
// first KeepLines of each, with their stamps; the counts of all are the model's. Which message
// goes to which list is one table (KeptLines.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "HuntTime.h"
#include "LogVocabulary.h"

// A line kept for the page's lists, with its time.
struct TKeptLine {
  TTimeMs Time = 0;   // the stamp, as the log gives it
  std::string Text;   // the message, printable
  std::string Cause;  // for a device that could not be opened: the failed call's line
};

struct TKeptLines {
  static constexpr std::size_t KeepLines = 100;  // of each list below; the counts cover all
  std::vector<TKeptLine> SamplesLostList, WorkerErrorList, DeviceOpenFailureList;
  // The watch on the converter (silences, restarts for them, workers given up, the machine's
  // sleeps), the disk marks and refused rings, and blocks whose file could not be written.
  std::vector<TKeptLine> WatchList, DiskList, RingRefusedList, WriteFailedList;
};

class TLineKeeper {
 public:
  explicit TLineKeeper(TKeptLines& lines) : FLines(lines) {}
  // A line of the worker's.
  void Event(const TLogLine& line);
  // The line that told that the file of the block or drop line before it was not written.
  void WriteFailed(const TLogLine& line);

 private:
  void Keep(std::vector<TKeptLine>& list, const TLogLine& line, std::string_view cause = {});

  TKeptLines& FLines;
  std::string FLastDeviceError;  // the failed call's line before "=== Cannot open device."
};
