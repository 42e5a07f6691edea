// Recognising a thread log line by the worker's own texts (LogText.h). Called for every line of
// logs of gigabytes: no allocation, and the date part of the stamp is converted once per day.
#include "LogLine.h"

#include <cstring>

#include "LogText.h"

namespace {

using namespace LogText;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view s, std::string_view head) {
  // Plain byte comparison of the prefix, without allocation; an empty head always matches.
  return s.size() >= head.size() && std::memcmp(s.data(), head.data(), head.size()) == 0;
}

// Digits "0".."9" only, at least one, at most 18 (no overflow); false otherwise.
bool ParseCount(std::string_view s, std::int64_t& value) {
  // At most 18 digits keeps the value below 10^18, under the int64 limit; an empty string is not a
  // count.
  if (s.empty() || s.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// At at: an optional '-', 1 to 18 digits, and then tail (an empty tail: the end of s). The value
// is stored and at moves past tail. Called for every data read line: one pass, no search.
bool ValueUpTo(std::string_view s, std::size_t& at, std::string_view tail, std::int64_t& value) {
  std::size_t i = at;
  const bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  const std::size_t first = i;
  std::int64_t v = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) v = v * 10 + (s[i] - '0');
  // Rejects a sign with no digits after it and any run of more than 18 digits.
  if (i == first || i - first > 18) return false;
  // With an empty tail the digits must end s; otherwise tail must follow them at once. For "-12,
  // x" read from 0 with tail ", ", value is -12 and at becomes 5.
  if (tail.empty() ? i != s.size() : s.compare(i, tail.size(), tail) != 0) return false;
  value = negative ? -v : v;
  at = i + tail.size();
  return true;
}

// s is head + seconds + tail exactly: the seconds in ms.
bool SecondsBetween(std::string_view s, std::string_view head, std::string_view tail,
                    std::int64_t& ms) {
  // s must start with head, hold both head and tail, and end with tail; only the text between them
  // goes to ParseSeconds.
  if (!StartsWith(s, head) || s.size() < head.size() + tail.size() ||
      s.substr(s.size() - tail.size()) != tail)
    return false;
  return ParseSeconds(s.substr(head.size(), s.size() - head.size() - tail.size()), ms);
}

// Reads two ASCII digits; every caller has checked them beforehand.
int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// "yyyy-mm-dd hh?mm?ss.zzz" followed by the gap. The day's start is cached: a log holds
// millions of lines of the same day.
bool ParseStamp(std::string_view line, TTimeMs& t) {
  if (line.size() < LogStampLength + LogStampGap.size()) return false;
  const char* p = line.data();
  // The positions of the 17 digits in "yyyy-mm-dd hh?mm?ss.zzz".
  static constexpr int kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
  for (int i : kDigitAt)
    if (!IsDigit(p[i])) return false;
  const char sep = p[13];
  // The time separator at 13 must equal the one at 16 and be a printable ASCII character from 0x21
  // to 0x7e that is neither a digit nor a blank.
  if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[16] != sep || p[19] != '.' || sep == ' ' ||
      IsDigit(sep) || static_cast<unsigned char>(sep) < 0x21 ||
      static_cast<unsigned char>(sep) > 0x7e)
    return false;
  // The gap must follow the stamp exactly, or the line is not the worker's.
  if (std::memcmp(p + LogStampLength, LogStampGap.data(), LogStampGap.size()) != 0) return false;

  // Per-thread cache keyed by the ten date characters, so threads parsing at once do not share it;
  // a day start of -1 marks it empty. A date TimeOf rejects leaves the cache unchanged and fails
  // the line.
  thread_local char cachedDate[10] = {};
  thread_local TTimeMs cachedDayStart = -1;
  if (cachedDayStart < 0 || std::memcmp(cachedDate, p, 10) != 0) {
    // The year is built from its two digit pairs: "1999" gives 19 * 100 + 99.
    const int year = Two(p) * 100 + Two(p + 2);
    TTimeMs dayStart;
    if (!TimeOf(year, Two(p + 5), Two(p + 8), 0, 0, 0, 0, dayStart)) return false;
    std::memcpy(cachedDate, p, 10);
    cachedDayStart = dayStart;
  }
  const int hour = Two(p + 11), minute = Two(p + 14), second = Two(p + 17);
  // Three millisecond digits: ".045" gives 0 * 100 + 45 = 45.
  const int milli = (p[20] - '0') * 100 + Two(p + 21);
  // TimeOf has checked the date; the clock fields are range-checked here before the sum.
  if (hour > 23 || minute > 59 || second > 59) return false;
  t = cachedDayStart + hour * MsPerHour + minute * MsPerMinute + second * MsPerSecond + milli;
  return true;
}

bool IsOneOf(std::string_view m, std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts)
    if (m == t) return true;
  return false;
}

// The messages that begin with six blanks: zero counts, start shifts, overruns.
void ParseSixBlanks(std::string_view m, TLogLine& r) {
  // ZeroCountOk, a count, then ZeroCountOkEnd; rest must be longer than the end, leaving at least
  // one character for the count.
  if (StartsWith(m, ZeroCountOk)) {
    const std::string_view rest = m.substr(ZeroCountOk.size());
    if (rest.size() > ZeroCountOkEnd.size() &&
        rest.substr(rest.size() - ZeroCountOkEnd.size()) == ZeroCountOkEnd &&
        ParseCount(rest.substr(0, rest.size() - ZeroCountOkEnd.size()), r.Value))
      r.Kind = TLineKind::BlockChecked;
  } else if (StartsWith(m, ZeroCountSaved)) {
    const std::string_view rest = m.substr(ZeroCountSaved.size());
    // A saved block: count, then DataRecordedTo, then the path, of which only the last component
    // is kept; an empty name leaves the line Unknown.
    const std::size_t at = rest.find(DataRecordedTo);
    if (at != std::string_view::npos && ParseCount(rest.substr(0, at), r.Value)) {
      r.Name = LastPathComponent(rest.substr(at + DataRecordedTo.size()));
      if (!r.Name.empty()) r.Kind = TLineKind::BlockSaved;
    } else if (rest.size() > NotSavedDiskFull.size() &&
               rest.substr(rest.size() - NotSavedDiskFull.size()) == NotSavedDiskFull &&
               ParseCount(rest.substr(0, rest.size() - NotSavedDiskFull.size()), r.Value)) {
      r.Kind = TLineKind::BlockNotSaved;
    }
  } else if (StartsWith(m, StartShift1) || StartsWith(m, StartShift2)) {
    // A malformed value leaves the line routine: counted as the worker's, its values unused.
    r.Kind = TLineKind::Routine;
    std::size_t at = StartShift1.size();
    std::int64_t data = 0;
    // Four numbers in order, each ending at its tail text; the third, before StartShiftIdx, is
    // parsed only to be passed over.
    if (ValueUpTo(m, at, StartShiftI, r.Value) && ValueUpTo(m, at, StartShiftData, r.Value2) &&
        ValueUpTo(m, at, StartShiftIdx, data) && ValueUpTo(m, at, {}, r.Value3))
      r.Kind = TLineKind::StartShift;
  } else if (StartsWith(m, ReadingOverrun)) {
    r.Kind = TLineKind::Routine;
    std::size_t at = ReadingOverrun.size();
    // FLastICnt ends at ReadingOverrunIdx, curReqCntIdx at the end of the line.
    if (ValueUpTo(m, at, ReadingOverrunIdx, r.Value) && ValueUpTo(m, at, {}, r.Value2))
      r.Kind = TLineKind::ReadingOverrun;
  }
}

// The tail of a SamplesLost line after its number.
void ParseLostWhy(std::string_view tail, TLogLine& r) {
  // The tails are matched whole; one that fits none leaves Lost as Other.
  if (tail == SamplesLostWhy)
    r.Lost = TLostWhy::Overrun;
  else if (tail == SkippedWhy)
    r.Lost = TLostWhy::Skipped;
  else if (SecondsBetween(tail, StalledWhy, StalledWhyEnd, r.Value2))
    r.Lost = TLostWhy::StalledWrite;
  else if (SecondsBetween(tail, HeldUpWhy, StalledWhyEnd, r.Value2))
    r.Lost = TLostWhy::HeldUp;
}

// The file an error message names: file "X" (its last path component).
std::string_view NamedInError(std::string_view m) {
  static constexpr std::string_view kFile = "file \"";
  // For file "C:\d\a.bin": denied the name is a.bin. The closing quote is the one before ": ", or
  // else the last quote in m; if that is the opening quote, to is below from and no name is
  // returned.
  const std::size_t at = m.find(kFile);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + kFile.size();
  std::size_t to = m.find("\": ", from);
  if (to == std::string_view::npos) to = m.rfind('"');
  if (to == std::string_view::npos || to < from) return {};
  return LastPathComponent(m.substr(from, to - from));
}

}  // namespace

bool ParseSeconds(std::string_view text, std::int64_t& ms) {
  const std::size_t dot = text.find('.');
  // Without a dot, the whole text is the integer part.
  const std::string_view whole = text.substr(0, dot);
  std::int64_t seconds = 0;
  // At most 12 integer digits keeps seconds * 1000 within int64.
  if (!ParseCount(whole, seconds) || whole.size() > 12) return false;
  std::int64_t fraction = 0;
  if (dot != std::string_view::npos) {
    const std::string_view decimals = text.substr(dot + 1);
    if (decimals.empty() || decimals.size() > 3 || !ParseCount(decimals, fraction)) return false;
    // Decimals are scaled to milliseconds: "1.5" gives fraction 500 and 1500 ms, "12.34" gives
    // 12340 ms; a dot with no digits after it is rejected.
    for (std::size_t i = decimals.size(); i < 3; ++i) fraction *= 10;
  }
  ms = seconds * 1000 + fraction;
  return true;
}

std::string_view LastPathComponent(std::string_view name) {
  // Either separator counts; a name ending in one gives an empty view, which callers treat as no
  // file.
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

TLogLine ParseLogLine(std::string_view line) {
  TLogLine r;
  // A line without the stamp and gap keeps the default kind NotTheLogs.
  if (!ParseStamp(line, r.Time)) return r;
  const std::string_view m = line.substr(LogStampLength + LogStampGap.size());
  r.Message = m;
  r.Kind = TLineKind::Unknown;
  if (m.empty()) {
    r.Kind = TLineKind::Empty;
    return r;
  }
  // The first character of the message narrows which texts are compared.
  switch (m[0]) {
    case ' ':
      if (StartsWith(m, DataRead)) {
        r.Kind = TLineKind::Routine;
        std::size_t at = DataRead.size();
        if (ValueUpTo(m, at, DataReadSync, r.Value) && ValueUpTo(m, at, DataReadCount, r.Value2) &&
            ValueUpTo(m, at, {}, r.Value3))
          r.Kind = TLineKind::DataRead;
      } else if (StartsWith(m, PartialDropped)) {
        r.Name = LastPathComponent(m.substr(PartialDropped.size()));
        if (!r.Name.empty()) r.Kind = TLineKind::BlockDropped;
      } else if (StartsWith(m, PartialNotSaved)) {
        std::size_t at = PartialNotSaved.size();
        // The count must be followed by DropNotSavedDiskFull, end the message exactly and not be
        // negative.
        if (ValueUpTo(m, at, DropNotSavedDiskFull, r.Value) && at == m.size() && r.Value >= 0)
          r.Kind = TLineKind::DropNotSaved;
      } else if (StartsWith(m, "      ")) {
        ParseSixBlanks(m, r);
      }
      break;
    case '*':
      if (m == ThreadCreated)
        r.Kind = TLineKind::ThreadCreated;
      else if (m == DestroyingThread)
        r.Kind = TLineKind::DestroyingThread;
      break;
    case 'A':
      if (m == AdcRestart) r.Kind = TLineKind::AdcRestart;
      break;
    case '=':
      if (m == UpdateData) {
        r.Kind = TLineKind::UpdateData;
      } else if (StartsWith(m, WriteOutsideRing)) {
        r.Kind = TLineKind::Routine;
      } else if (StartsWith(m, SamplesLost)) {
        r.Kind = TLineKind::SamplesLost;
        std::string_view rest = m.substr(SamplesLost.size());
        std::size_t digits = 0;
        while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
        if (!ParseCount(rest.substr(0, digits), r.Value)) r.Value = -1;
        ParseLostWhy(rest.substr(digits), r);
      } else if (StartsWith(m, WorkerStopped)) {
        r.Kind = TLineKind::WorkerStopped;
        r.Name = NamedInError(m.substr(WorkerStopped.size()));
      } else if (StartsWith(m, WorkerGaveUp)) {
        // Any reason ends the worker; the silence's length is read when the reason gives it.
        r.Kind = TLineKind::WorkerGaveUp;
        // Value stays -1 when the reason gives no silence length; Value2 is 0 for plain silence
        // and 1 when the Seconds text is followed by NotRestarted.
        r.Value = -1;
        const std::string_view reason = m.substr(WorkerGaveUp.size());
        if (SecondsBetween(reason, SilentFor, Seconds, r.Value)) {
          r.Value2 = 0;
        } else if (SecondsBetween(reason, SilentFor,
                                  std::string(Seconds) + std::string(NotRestarted), r.Value)) {
          r.Value2 = 1;
        }
      } else if (StartsWith(m, ConverterSilent)) {
        if (SecondsBetween(m, ConverterSilent, Seconds, r.Value))
          r.Kind = TLineKind::ConverterSilent;
      } else if (StartsWith(m, ConverterWritingAgain)) {
        if (SecondsBetween(m, ConverterWritingAgain, Seconds, r.Value))
          r.Kind = TLineKind::WritingAgain;
      } else if (StartsWith(m, SilenceRestart)) {
        if (SecondsBetween(m, SilenceRestart, SilenceRestartEnd, r.Value))
          r.Kind = TLineKind::SilenceRestart;
      } else if (StartsWith(m, RingRefused)) {
        std::size_t at = RingRefused.size();
        // The size must be followed by RingRefusedEnd with nothing after it.
        if (ValueUpTo(m, at, RingRefusedEnd, r.Value) && at == m.size())
          r.Kind = TLineKind::RingRefused;
      } else if (StartsWith(m, DiskNearlyFull)) {
        if (m.size() >= DiskNearlyFull.size() + DiskNearlyFullEnd.size() &&
            m.substr(m.size() - DiskNearlyFullEnd.size()) == DiskNearlyFullEnd)
          r.Kind = TLineKind::DiskNearlyFull;
      } else if (StartsWith(m, DiskRoomAgain)) {
        if (m.size() >= DiskRoomAgain.size() + DiskRoomAgainEnd.size() &&
            m.substr(m.size() - DiskRoomAgainEnd.size()) == DiskRoomAgainEnd)
          r.Kind = TLineKind::DiskRoomAgain;
      } else if (m == CannotOpenDevice) {
        r.Kind = TLineKind::CannotOpenDevice;
      } else if (IsOneOf(m,
                         {CreateInstanceError, QueryInterfaceError, OpenLDeviceError,
                          GetSlotParamError, BoardTypeError, LoadBiosError, ReadPlataDescrError})) {
        r.Kind = TLineKind::DeviceError;
      } else if (IsOneOf(m, {AdcStartErrors, AdcStartException})) {
        r.Kind = TLineKind::AdcError;
        // Start failures carry Value 1; stop failures keep the default 0, which RingRunning-style
        // callers read as no change of state.
        r.Value = 1;
      } else if (IsOneOf(m, {AdcStopError, AdcStopException})) {
        r.Kind = TLineKind::AdcError;
      }
      break;
    default:
      break;
  }
  // Routine covers malformed values too, so partly parsed numbers and names are cleared.
  if (r.Kind == TLineKind::Unknown || r.Kind == TLineKind::Routine) {
    // A message that was not recognised whole gives no values.
    r.Value = r.Value2 = r.Value3 = 0;
    r.Name = {};
  }
  return r;
}
