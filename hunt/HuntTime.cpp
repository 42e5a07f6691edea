// Calendar arithmetic of the log's stamps, without the platform: the proleptic Gregorian
// calendar, days counted from 1899-12-30.
#include "HuntTime.h"

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to a civil date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 1899-12-30 is 25,569 days before 1970-01-01.
constexpr std::int64_t kEpochOffset = 25569;

}  // namespace

bool TimeOf(int year, int month, int day, int hour, int minute, int second, int milli, TTimeMs& t) {
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59 || milli > 999 || hour < 0 || minute < 0 ||
      second < 0 || milli < 0)
    return false;
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochOffset;
  t = days * MsPerDay + hour * MsPerHour + minute * MsPerMinute + second * MsPerSecond + milli;
  return true;
}
