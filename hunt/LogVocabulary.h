// The messages of the thread log, declared once: each message's fixed texts, its fields and their
// order stand in one table (LogVocabulary.cpp). The worker writes its lines with FormatMessage;
// the model of the hunt and the report read them back with ParseLogLine and ParseMessage. A
// round-trip test over the whole table proves that every line the worker can write parses back
// to the event it was written from. Adding a message is one entry in the table and one name
// below, plus the places that act on it.
//
// A line is the time stamp (LogStampFormat, 23 characters), LogStampGap and the message, ended by
// LineEnd. Changing a text in the table changes the log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "HuntTime.h"

namespace LogText {
inline constexpr std::string_view LogStampFormat = "yyyy-mm-dd hh:mm:ss.zzz";
inline constexpr std::size_t LogStampLength = 23;
inline constexpr std::string_view LogStampGap = "   ";
inline constexpr std::string_view LineEnd = "\r\n";
}  // namespace LogText

// Every message of the worker, and what a reader makes of a line that is none. The fields of each
// (Num[0], Num[1], ... and Text) are given in the order the line gives them; durations are in
// milliseconds, written with the decimals the table says.
enum class TLogMsg : std::uint8_t {
  NotTheLogs,  // (ParseLogLine only) no stamp and gap: garbage, binary, another program's text
  Unknown,     // stamped, but no message of the worker, or one with a malformed value
  Malformed,   // the worker's by its head, but a value could not be read: its values unused

  Empty,  // the empty message that frames the life and restart lines

  // A worker's life, each between two empty messages.
  ThreadCreated,
  DestroyingThread,

  // Opening the device: each failure names the failed call; then CannotOpenDevice.
  CreateInstanceError,
  QueryInterfaceError,
  OpenLDeviceError,
  GetSlotParamError,
  BoardTypeError,
  LoadBiosError,
  ReadPlataDescrError,
  CannotOpenDevice,

  // Converter start and stop. AdcRestart stands between two empty messages.
  AdcRestart,
  AdcStartErrors,
  AdcStartException,
  AdcStopError,
  AdcStopException,
  RingRefused,  // the ring the library bound cannot be read: its size

  // The loop's reading.
  DataRead,          // FLastSync, sync^ (the write position), records to read
  WriteOutsideRing,  // FLastSync, sync^, ring size
  UpdateData,        // a block is complete and is checked next
  ReadingOverrun,    // FLastICnt, curReqCntIdx: a block ended at a pass's end past full length

  // Samples lost, by cause: about how many (Num[0]), and the time named (Num[1], ms).
  LostOverrun,        // the ring was overrun between two reads
  LostStalledWrite,   // a file write held the worker up longer than the ring lasts
  LostHeldUp,         // the worker was held up otherwise longer than the ring lasts
  LostSkipped,        // words skipped up to the next marker after an overrun
  LostBeforeRestart,  // unread when the converter was restarted: the time since the last read
  LostBeforeStop,     // unread when the converter was stopped: the time since the last read
  LostOther,          // a tail no worker of today writes; Num[0] -1 when no number is given

  // The end of a worker by itself.
  WorkerStopped,       // Text: the error's message
  GaveUpSilent,        // the converter's silence, Num[0] ms (whole seconds)
  GaveUpNotRestarted,  // the same, after a restart for it failed
  GaveUpOther,         // another reason, Text; no worker of today writes it

  // The watch on the converter and on the machine. Durations with one decimal.
  ConverterSilent,  // no new samples for Num[0] ms, when noticed
  WritingAgain,     // new samples after a silence of Num[0] ms
  SilenceRestart,   // the converter restarted after Num[0] ms of silence
  MachineSlept,     // the machine was suspended for Num[0] ms between two lines

  // The output folder's disk. Text: the free space ("812 MB", "2.3 GB").
  DiskNearlyFull,
  DiskRoomAgain,
  // The oldest write not yet on stable storage has waited Num[0] ms (whole seconds), more than
  // the flusher's limit.
  FlushBehind,

  // Block assembly: iCnt, i, data[i], curReqCntIdx at a marker, in a pass's first or second
  // stretch.
  StartShift1,
  StartShift2,
  PartialDropped,   // Text: the drop file's name as formed (folder prefix as typed, then name)
  PartialNotSaved,  // a drop not written, the disk nearly full: its samples
  ZeroCountOk,      // zeros
  ZeroCountSaved,   // zeros; Text: the block file's name as formed
  ZeroCountNotSaved,  // zeros, the disk nearly full
};

// A message with its values. Text views the caller's string (the writer's) or the line (a
// reader's); it lives no longer than that.
struct TLogEvent {
  TLogMsg Msg = TLogMsg::Unknown;
  std::array<std::int64_t, 4> Num{};
  std::string_view Text;

  constexpr TLogEvent() = default;
  constexpr TLogEvent(TLogMsg msg, std::array<std::int64_t, 4> num = {}, std::string_view text = {})
      : Msg(msg), Num(num), Text(text) {}
  bool operator==(const TLogEvent&) const = default;
};

// One entry of the table: the message and its pattern, literal text with fields: {n} a signed
// integer, {u} a count (digits only), {s1} seconds with one decimal and {s0} whole seconds (both
// held in ms; read with up to three decimals), {name} a file name as formed (the rest of the line,
// whose last path component is not empty), {text} any text (the rest of the line, or up to the
// literal text that ends it). Written is false for the fallbacks that only read lines of other
// forms; the worker writes every other entry.
struct TLogPattern {
  TLogMsg Msg;
  std::string_view Pattern;
  bool Written = true;
};
std::span<const TLogPattern> LogPatterns();

// The message of an event, as the worker writes it. Num and Text are taken as the message's
// pattern needs them; a duration is written rounded to its decimals.
std::string FormatMessage(const TLogEvent& event);
void AppendMessage(std::string& out, const TLogEvent& event);

// The event a message (without stamp and gap) stands for: the first entry of the table it
// matches, else Unknown. Text views message.
TLogEvent ParseMessage(std::string_view message);

// A whole line (without its line end): its stamp and its event. Lines without the stamp and gap
// give NotTheLogs. The time separator may be any printable character other than a digit or a
// blank (it follows the regional settings on Windows), the same at both places.
struct TLogLine {
  TTimeMs Time = 0;  // the stamp; meaningful unless the event is NotTheLogs
  TLogEvent Event;
  std::string_view Message;  // everything after the stamp and the gap
};
TLogLine ParseLogLine(std::string_view line);

// "1.0", "12.3", "40": a duration in seconds with at most three decimals, as milliseconds;
// false when text is not one.
bool ParseSeconds(std::string_view text, std::int64_t& ms);
// seconds rounded to a tenth, as the log writes it, in ms.
std::int64_t TenthsMs(double seconds);
// seconds rounded to whole seconds (halves away from zero), in ms.
std::int64_t WholeSecondsMs(double seconds);

// The last path component of a name as the worker formed it (prefix as typed, then the file
// name): the part after the last '/' or '\'.
std::string_view LastPathComponent(std::string_view name);
// The file an error message names: file "X", its last path component; empty if none.
std::string_view NamedInError(std::string_view message);

// Groups of messages that readers treat alike, by their places in TLogMsg.
// One of the failed calls of opening the device.
constexpr bool IsDeviceError(TLogMsg m) {
  return m >= TLogMsg::CreateInstanceError && m <= TLogMsg::ReadPlataDescrError;
}
// One of the Lost... messages.
constexpr bool IsSamplesLost(TLogMsg m) {
  return m >= TLogMsg::LostOverrun && m <= TLogMsg::LostOther;
}
// One of the GaveUp... messages.
constexpr bool IsWorkerGaveUp(TLogMsg m) {
  return m >= TLogMsg::GaveUpSilent && m <= TLogMsg::GaveUpOther;
}
constexpr bool IsStartShift(TLogMsg m) {
  return m == TLogMsg::StartShift1 || m == TLogMsg::StartShift2;
}
// A ZeroCount line of any kind.
constexpr bool IsBlockChecked(TLogMsg m) {
  return m == TLogMsg::ZeroCountOk || m == TLogMsg::ZeroCountSaved ||
         m == TLogMsg::ZeroCountNotSaved;
}

// Samples lost by cause: the Lost... messages in groups, in the order the report lists them.
enum class TLostWhy : std::uint8_t {
  Overrun,       // LostOverrun
  StalledWrite,  // LostStalledWrite
  Skipped,       // LostSkipped
  HeldUp,        // LostHeldUp
  Other,         // LostOther
  Unread,        // LostBeforeRestart, LostBeforeStop
};
inline constexpr std::size_t LostCauses = 6;
TLostWhy LostWhyOf(TLogMsg m);  // for a Lost... message
