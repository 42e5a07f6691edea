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
  BlockNotSaved,     // ZeroCount = ..., not saved (disk nearly full): Value is the zero count
  BlockDropped,      // Partial update dropped to: Name the drop file
  DropNotSaved,      // Partial update of N samples not saved (disk nearly full): Value is N
  SamplesLost,       // Value is about how many samples, -1 if the line gives no number; Lost why
  CannotOpenDevice,  // the worker ends without opening the device
  DeviceError,       // a failed call of the device connection (the cause of CannotOpenDevice)
  AdcError,          // the converter could not be started (Value 1) or stopped (Value 0)
  RingRefused,       // the ring the library bound cannot be read: Value is its size
  WorkerStopped,     // an error ended the worker; Name the file its message names, if any
  WorkerGaveUp,      // the converter's silence ended the worker: Value ms of silence, Value2 1
                     // when a restart of the converter was tried and failed
  ConverterSilent,   // no new samples: Value ms the silence had lasted when noticed
  WritingAgain,      // new samples after a silence: Value ms the silence lasted
  SilenceRestart,    // the converter restarted for its silence: Value ms of silence so far
  DiskNearlyFull,    // blocks are no longer saved
  DiskRoomAgain,     // blocks are saved again
  DataRead,          // Value FLastSync, Value2 sync^ (the write position), Value3 records to read
  StartShift,        // a marker: Value iCnt, Value2 its ring index i, Value3 curReqCntIdx
  UpdateData,        // a block is complete and is checked next
  ReadingOverrun,    // a block ended at the end of a pass past full length: Value FLastICnt,
                     // Value2 curReqCntIdx
  Routine,           // the write position outside the ring
};

// Why samples were lost, by the tail of the SamplesLost line.
enum class TLostWhy {
  Overrun,       // the ring was overrun between two reads
  StalledWrite,  // a file write held the worker up: Value2 of the line is the stall in ms
  Skipped,       // skipped up to the next marker after an overrun
  HeldUp,        // the worker was held up otherwise (a busy machine): Value2 the time in ms
  Other,         // a tail this report does not know
};

struct TLogLine {
  TLineKind Kind = TLineKind::NotTheLogs;
  TTimeMs Time = 0;         // the stamp; meaningful unless Kind is NotTheLogs
  std::int64_t Value = 0;   // see TLineKind
  std::int64_t Value2 = 0;  // see TLineKind
  std::int64_t Value3 = 0;  // see TLineKind
  TLostWhy Lost = TLostWhy::Other;
  std::string_view Name;     // file named by the line, its last path component
  std::string_view Message;  // everything after the stamp and the gap
};

// "1.0", "12.3", "40": a duration in seconds with at most three decimals, as milliseconds;
// false when text is not one.
bool ParseSeconds(std::string_view text, std::int64_t& ms);

// Recognises line, given without its line end. The time separator may be any character other
// than a digit or a blank (it follows the user's regional settings on Windows), the same at both
// places. Views in the result point into line.
TLogLine ParseLogLine(std::string_view line);

// The last path component of a name as the worker formed it (prefix as typed, then the file
// name): the part after the last '/' or '\'.
std::string_view LastPathComponent(std::string_view name);
