// Local time, formatting, sleep and integer conversion for the rest of the program.
#include "SysUtils.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Null means the real clock; the release store in SetClockForTesting pairs with the acquire load
// in NowLocal, so a thread that sees the test clock also sees what was set up before it was
// installed.
std::atomic<TLocalTime (*)()> gClock{nullptr};

TLocalTime RealNowLocal() {
#ifdef _WIN32
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
#else
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The broken-down time changes once a second; the conversion, which takes the time zone's
  // lock, is done once per second and thread, not for every log line.
  thread_local time_t cachedSecond = -1;
  thread_local tm lt{};
  if (ts.tv_sec != cachedSecond) {
    localtime_r(&ts.tv_sec, &lt);
    cachedSecond = ts.tv_sec;
  }
  // struct tm counts years from 1900 and months from 0, so both are shifted here; the milliseconds
  // come from the fresh timespec, not from the cached second.
  return {lt.tm_year + 1900,
          lt.tm_mon + 1,
          lt.tm_mday,
          lt.tm_hour,
          lt.tm_min,
          lt.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
#endif
}

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromEpoch(int y, int m, int d) {
  // Days since 1970-01-01 by Howard Hinnant's algorithm, then shifted.
  y -= m <= 2;
  // Years are counted from March, so a leap day ends its year; the era division rounds towards
  // minus infinity for negative years. Worked: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306,
  // doe 135080, and 584388 + 135080 - 719468 = 0, shifted to 25569.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;
}

void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
  // The inverse of DaysFromEpoch: the same shift undone, then era, year of era and March-based day
  // of year are peeled off in turn, and mp (0 for March) is mapped back to a calendar month.
  std::int64_t z = days - 25569 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

void AppendPadded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  // Only pads and never truncates: 7 at width 2 gives "07", but year 12345 at width 4 stays
  // "12345".
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

char TimeSeparator() {
#ifdef _WIN32
  // The user's regional setting, read once; a colon under ordinary settings.
  static const char separator = [] {
    char buf[8] = {};
    // A return above 1 means at least one character plus the terminating NUL; only the first
    // character is kept.
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, buf, sizeof buf) > 1 ? buf[0] : ':';
  }();
  return separator;
#else
  return ':';
#endif
}

TLocalTime NowLocal() {
  auto clock = gClock.load(std::memory_order_acquire);
  return clock ? clock() : RealNowLocal();
}

void SetClockForTesting(TLocalTime (*clock)()) { gClock.store(clock, std::memory_order_release); }

TDateTime EncodeDateTime(const TLocalTime& t) {
  // Built in double from the broken-down fields, so a TLocalTime with out-of-range fields still
  // yields a number rather than failing.
  const double ms = ((t.Hour * 60.0 + t.Minute) * 60.0 + t.Second) * 1000.0 + t.MilliSecond;
  return static_cast<double>(DaysFromEpoch(t.Year, t.Month, t.Day)) + ms / MSecsPerDay;
}

TLocalTime DecodeDateTime(TDateTime t) {
  // Rounding to whole milliseconds first keeps a value such as 0.99999999 from decoding as
  // 23:59:59.999 plus a fraction. C++ division truncates towards zero, so negative totals are
  // corrected: -0.25 gives -21600000 ms, days 0 and ms -21600000, which become day -1 and 64800000
  // ms, 18:00 on 1899-12-29.
  std::int64_t totalMs = std::llround(t * MSecsPerDay);
  std::int64_t days = totalMs / 86400000;
  std::int64_t ms = totalMs % 86400000;
  if (ms < 0) {
    ms += 86400000;
    --days;
  }
  TLocalTime r{};
  CivilFromDays(days, r.Year, r.Month, r.Day);
  r.MilliSecond = static_cast<int>(ms % 1000);
  r.Second = static_cast<int>(ms / 1000 % 60);
  r.Minute = static_cast<int>(ms / 60000 % 60);
  r.Hour = static_cast<int>(ms / 3600000);
  return r;
}

TDateTime Now() { return EncodeDateTime(NowLocal()); }

std::string FormatDateTime(const std::string& format, const TLocalTime& t) {
  std::string out;
  bool afterHour = false;
  std::size_t i = 0;
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < format.size()) {
    const char c = static_cast<char>(format[i] | 0x20);
    std::size_t n = 0;
    switch (c) {
      case 'y':
        n = run('y');
        // Three or more y's give the four-digit year; one or two give the year modulo 100.
        if (n >= 3)
          AppendPadded(out, t.Year, 4);
        else
          AppendPadded(out, t.Year % 100, 2);
        afterHour = false;
        break;
      case 'm':
        n = run('m');
        // afterHour is set only by an h token and kept by ':' and other literal characters, so in
        // "hh:mm" the mm is minutes while in "dd.mm" it is the month.
        AppendPadded(out, afterHour ? t.Minute : t.Month, n >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 'd':
        n = run('d');
        AppendPadded(out, t.Day, n >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 'h':
        n = run('h');
        AppendPadded(out, t.Hour, n >= 2 ? 2 : 1);
        afterHour = true;
        break;
      case 'n':
        n = run('n');
        AppendPadded(out, t.Minute, n >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 's':
        n = run('s');
        AppendPadded(out, t.Second, n >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 'z':
        n = run('z');
        AppendPadded(out, t.MilliSecond, n >= 3 ? 3 : 1);
        afterHour = false;
        break;
      case ':':
        n = 1;
        out += TimeSeparator();
        break;
      default:
        // Separators keep an hour token's claim on a following "mm" ("hh:mm").
        n = 1;
        out += format[i];
        break;
    }
    i += n;
  }
  return out;
}

std::string FormatDateTime(const std::string& format, TDateTime t) {
  return FormatDateTime(format, DecodeDateTime(t));
}

TSleepClocks ReadSleepClocks() {
  TSleepClocks c;
#ifdef _WIN32
  ULONGLONG unbiased = 0;  // 100 ns units, without the time asleep
  QueryUnbiasedInterruptTime(&unbiased);
  // The unbiased count is in 100 ns units and GetTickCount64 in milliseconds; both are scaled to
  // nanoseconds so the two fields can be subtracted.
  c.Awake = static_cast<std::int64_t>(unbiased) * 100;
  c.Elapsed = static_cast<std::int64_t>(GetTickCount64()) * 1000000;
#else
  timespec awake{}, elapsed{};
  clock_gettime(CLOCK_MONOTONIC, &awake);
  clock_gettime(CLOCK_BOOTTIME, &elapsed);
  c.Awake = static_cast<std::int64_t>(awake.tv_sec) * 1000000000 + awake.tv_nsec;
  c.Elapsed = static_cast<std::int64_t>(elapsed.tv_sec) * 1000000000 + elapsed.tv_nsec;
#endif
  return c;
}

void Sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool TryStrToInt(const std::string& s, std::int32_t& value) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return false;

  std::size_t hexStart = std::string::npos;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X')
    hexStart = i + 1;
  else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'))
    hexStart = i + 2;

  if (hexStart != std::string::npos) {
    if (hexStart == s.size()) return false;
    std::uint32_t bits = 0;
    int significant = 0;
    for (std::size_t k = hexStart; k < s.size(); ++k) {
      const int d = HexDigit(s[k]);
      if (d < 0) return false;
      // Leading zeros are not counted, so "0x000000001" is accepted while nine non-zero-led digits
      // are not; "$FFFFFFFF" yields -1 through the bit cast.
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) return false;
      bits = (bits << 4) | static_cast<std::uint32_t>(d);
    }
    value = static_cast<std::int32_t>(bits);
    return true;
  }

  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    magnitude = magnitude * 10 + (s[i] - '0');
    // The limit is one above INT32_MAX so that "-2147483648" parses; the check after the loop then
    // rejects "2147483648" and "+2147483648". Checking inside the loop also stops the int64 from
    // overflowing on long digit strings.
    if (magnitude > 2147483648LL) return false;
  }
  const std::int64_t v = negative ? -magnitude : magnitude;
  if (v > 2147483647LL) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t StrToInt(const std::string& s) {
  std::int32_t v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string FloatToStrFixed(double value, int decimals) {
  char text[64];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // to_chars ignores the locale; a value whose fixed form does not fit 64 characters, such as
  // 1e300, reports value_too_large and is shown as "?".
  if (ec != std::errc()) return "?";
  return std::string(text, end);
}
