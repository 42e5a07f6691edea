// Times of the report, on the platform's calendar arithmetic.
#include "ReportTime.h"

#include <cmath>
#include <cstdio>

#include "SysUtils.h"

namespace {

// Turns whole milliseconds into the day count with a fraction that DecodeDateTime takes, MsPerDay
// milliseconds to a day, and splits that into calendar fields: a value of 1.5 days decodes to
// noon, because the fraction .5 is half a day.
TLocalTime Broken(TTimeMs t) {
  return DecodeDateTime(static_cast<double>(t) / static_cast<double>(MsPerDay));
}

// Reads n decimal digits from position at, most significant first, for example "0512" gives 0, 5,
// 51, 512. It checks neither bounds nor characters, so the caller must check them first.
int Digits(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

bool ParseFileStamp(std::string_view s, TTimeMs& t) {
  // Checking the length and every character first lets the Digits calls below stay in bounds and
  // see only digits. The field widths 4+2+2+2+2+2+3 add up to 17.
  if (s.size() != 17) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // TimeOf decides whether the fields make a real time, such as month 13 or second 60 failing, and
  // its result is returned as it is.
  return TimeOf(Digits(s, 0, 4), Digits(s, 4, 2), Digits(s, 6, 2), Digits(s, 8, 2),
                Digits(s, 10, 2), Digits(s, 12, 2), Digits(s, 14, 3), t);
}

std::string FormatTime(TTimeMs t, bool withMilliseconds) {
  // Digit by digit: the page and the JSON format a time for every file.
  const TLocalTime b = Broken(t);
  // 24 bytes hold the 23 characters of "yyyy-mm-dd hh:mm:ss.zzz". No terminator is written, so
  // each return builds the string with an explicit length.
  char buf[24];
  // Writes value right to left into width places, padded with zeros: put(5, 7, 2) writes '0' then
  // '7'. A value wider than width keeps only its low digits.
  auto put = [&](int at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
      buf[at + i] = static_cast<char>('0' + value % 10);
  };
  // Holding the year to 0..9999 lets put's four places show it whole.
  if (b.Year < 0 || b.Year > 9999) return "(out of range)";
  put(0, b.Year, 4);
  buf[4] = '-';
  put(5, b.Month, 2);
  buf[7] = '-';
  put(8, b.Day, 2);
  buf[10] = ' ';
  put(11, b.Hour, 2);
  buf[13] = ':';
  put(14, b.Minute, 2);
  buf[16] = ':';
  put(17, b.Second, 2);
  // Stops after the seconds: 19 characters.
  if (!withMilliseconds) return std::string(buf, 19);
  buf[19] = '.';
  put(20, b.MilliSecond, 3);
  return std::string(buf, 23);
}

std::string FormatClock(TTimeMs t) {
  const TLocalTime b = Broken(t);
  char buf[16];
  // %02d pads hours and minutes to two digits, for example 9:05 becomes "09:05".
  std::snprintf(buf, sizeof buf, "%02d:%02d", b.Hour, b.Minute);
  return buf;
}

std::string FormatDate(TTimeMs t) {
  const TLocalTime b = Broken(t);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", b.Year, b.Month, b.Day);
  return buf;
}

// Picks the unit from the magnitude and always shows the next smaller unit truncated, not rounded.
// For example, 12,345 ms gives 12 and 345/100 = 3, so "12.3 s", and 245,000 ms gives 4 min with 5
// s left, so "4 min 05 s".
std::string FormatDuration(TTimeMs ms) {
  char buf[48];
  // The sign is kept apart so that each branch formats only the magnitude. -850 becomes "-850 ms".
  const char* sign = ms < 0 ? "-" : "";
  if (ms < 0) ms = -ms;
  if (ms < 1000)
    std::snprintf(buf, sizeof buf, "%s%lld ms", sign, static_cast<long long>(ms));
  else if (ms < MsPerMinute)
    std::snprintf(buf, sizeof buf, "%s%lld.%lld s", sign, static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000 / 100));
  else if (ms < MsPerHour)
    std::snprintf(buf, sizeof buf, "%s%lld min %02lld s", sign,
                  static_cast<long long>(ms / MsPerMinute),
                  static_cast<long long>(ms % MsPerMinute / MsPerSecond));
  else if (ms < MsPerDay)
    std::snprintf(buf, sizeof buf, "%s%lld h %02lld min", sign,
                  static_cast<long long>(ms / MsPerHour),
                  static_cast<long long>(ms % MsPerHour / MsPerMinute));
  else
    std::snprintf(buf, sizeof buf, "%s%lld d %lld h", sign, static_cast<long long>(ms / MsPerDay),
                  static_cast<long long>(ms % MsPerDay / MsPerHour));
  return buf;
}
