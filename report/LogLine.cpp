// Recognising a thread log line by the worker's own texts (LogText.h). Called for every line of
// logs of gigabytes: no allocation, and the date part of the stamp is converted once per day.
#include "LogLine.h"

#include <cstring>

#include "LogText.h"

namespace {

using namespace LogText;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && std::memcmp(s.data(), head.data(), head.size()) == 0;
}

// Digits "0".."9" only, at least one, at most 18 (no overflow); false otherwise.
bool ParseCount(std::string_view s, std::int64_t& value) {
  if (s.empty() || s.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// "yyyy-mm-dd hh?mm?ss.zzz" followed by the gap. The day's start is cached: a log holds
// millions of lines of the same day.
bool ParseStamp(std::string_view line, TTimeMs& t) {
  if (line.size() < LogStampLength + LogStampGap.size()) return false;
  const char* p = line.data();
  static constexpr int kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
  for (int i : kDigitAt)
    if (!IsDigit(p[i])) return false;
  const char sep = p[13];
  if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[16] != sep || p[19] != '.' || sep == ' ' ||
      IsDigit(sep) || static_cast<unsigned char>(sep) < 0x21 ||
      static_cast<unsigned char>(sep) > 0x7e)
    return false;
  if (std::memcmp(p + LogStampLength, LogStampGap.data(), LogStampGap.size()) != 0) return false;

  thread_local char cachedDate[10] = {};
  thread_local TTimeMs cachedDayStart = -1;
  if (cachedDayStart < 0 || std::memcmp(cachedDate, p, 10) != 0) {
    const int year = Two(p) * 100 + Two(p + 2);
    TTimeMs dayStart;
    if (!TimeOf(year, Two(p + 5), Two(p + 8), 0, 0, 0, 0, dayStart)) return false;
    std::memcpy(cachedDate, p, 10);
    cachedDayStart = dayStart;
  }
  const int hour = Two(p + 11), minute = Two(p + 14), second = Two(p + 17);
  const int milli = (p[20] - '0') * 100 + Two(p + 21);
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
  if (StartsWith(m, ZeroCountOk)) {
    const std::string_view rest = m.substr(ZeroCountOk.size());
    if (rest.size() > ZeroCountOkEnd.size() &&
        rest.substr(rest.size() - ZeroCountOkEnd.size()) == ZeroCountOkEnd &&
        ParseCount(rest.substr(0, rest.size() - ZeroCountOkEnd.size()), r.Value))
      r.Kind = TLineKind::BlockChecked;
  } else if (StartsWith(m, ZeroCountSaved)) {
    const std::string_view rest = m.substr(ZeroCountSaved.size());
    const std::size_t at = rest.find(DataRecordedTo);
    if (at != std::string_view::npos && ParseCount(rest.substr(0, at), r.Value)) {
      r.Name = LastPathComponent(rest.substr(at + DataRecordedTo.size()));
      if (!r.Name.empty()) r.Kind = TLineKind::BlockSaved;
    }
  } else if (StartsWith(m, StartShift1) || StartsWith(m, StartShift2) ||
             StartsWith(m, ReadingOverrun)) {
    r.Kind = TLineKind::Routine;
  }
}

}  // namespace

std::string_view LastPathComponent(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

TLogLine ParseLogLine(std::string_view line) {
  TLogLine r;
  if (!ParseStamp(line, r.Time)) return r;
  const std::string_view m = line.substr(LogStampLength + LogStampGap.size());
  r.Message = m;
  r.Kind = TLineKind::Unknown;
  if (m.empty()) {
    r.Kind = TLineKind::Empty;
    return r;
  }
  switch (m[0]) {
    case ' ':
      if (StartsWith(m, DataRead)) {
        r.Kind = TLineKind::Routine;
      } else if (StartsWith(m, PartialDropped)) {
        r.Name = LastPathComponent(m.substr(PartialDropped.size()));
        if (!r.Name.empty()) r.Kind = TLineKind::BlockDropped;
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
      if (m == UpdateData || StartsWith(m, WriteOutsideRing)) {
        r.Kind = TLineKind::Routine;
      } else if (StartsWith(m, SamplesLost)) {
        r.Kind = TLineKind::SamplesLost;
        std::string_view rest = m.substr(SamplesLost.size());
        std::size_t digits = 0;
        while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
        if (!ParseCount(rest.substr(0, digits), r.Value)) r.Value = -1;
      } else if (StartsWith(m, WorkerStopped)) {
        r.Kind = TLineKind::WorkerStopped;
      } else if (m == CannotOpenDevice) {
        r.Kind = TLineKind::CannotOpenDevice;
      } else if (IsOneOf(m,
                         {CreateInstanceError, QueryInterfaceError, OpenLDeviceError,
                          GetSlotParamError, BoardTypeError, LoadBiosError, ReadPlataDescrError})) {
        r.Kind = TLineKind::DeviceError;
      } else if (IsOneOf(m, {AdcStartErrors, AdcStartException, AdcStopError, AdcStopException})) {
        r.Kind = TLineKind::AdcError;
      }
      break;
    default:
      break;
  }
  return r;
}
