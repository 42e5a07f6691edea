// One line of the thread log, recognised: its time stamp, which of the worker's messages it is,
// and the values the report needs from it. Lines that do not begin with the log's time stamp and
// gap are not the worker's.
#pragma once

#include <cstdint>
#include <string_view>

#include "ReportTime.h"

enum class TLineKind {
  NotTheLogs,        // no time stamp and gap: garbage, binary, or another program's text
  Unknown,           // stamped, but no message the worker writes (or one with a malformed value)
  Empty,             // the empty message that frames the life and restart lines
  ThreadCreated,     // a worker was created
  DestroyingThread,  // a worker was torn down
  AdcRestart,        // a converter start, the first of each worker included
  BlockChecked,      // ZeroCount OK: Value is the zero count
  BlockSaved,        // ZeroCount = ...: Value is the zero count, Name the block file
  BlockDropped,      // Partial update dropped to: Name the drop file
  SamplesLost,       // Value is about how many samples, -1 if the line gives no number
  CannotOpenDevice,  // the worker ends without opening the device
  DeviceError,       // a failed call of the device connection (the cause of CannotOpenDevice)
  AdcError,          // the converter could not be started or stopped
  WorkerStopped,     // an error ended the worker
  Routine,           // data read, start shift, update data, overrun, write position lines
};

struct TLogLine {
  TLineKind Kind = TLineKind::NotTheLogs;
  TTimeMs Time = 0;          // the stamp; meaningful unless Kind is NotTheLogs
  std::int64_t Value = 0;    // see TLineKind
  std::string_view Name;     // file named by the line, its last path component
  std::string_view Message;  // everything after the stamp and the gap
};

// Recognises line, given without its line end. The time separator may be any character other
// than a digit or a blank (it follows the user's regional settings on Windows), the same at both
// places. Views in the result point into line.
TLogLine ParseLogLine(std::string_view line);

// The last path component of a name as the worker formed it (prefix as typed, then the file
// name): the part after the last '/' or '\'.
std::string_view LastPathComponent(std::string_view name);
