// Date and time: the tokens of FormatDateTime, and the day count that Now and the loop's deadlines
// are kept in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SysUtils.h"

namespace {

// 5 March 2024, 14:07:09.123 and 9 January 2003, 04:05:06.007: two-digit and one-digit fields.
const TLocalTime kAfternoon = {2024, 3, 5, 14, 7, 9, 123};
const TLocalTime kMorning = {2003, 1, 9, 4, 5, 6, 7};

// The format with every ':' replaced by the time separator in force.
std::string Sep(std::string s) {
  for (char& c : s)
    if (c == ':') c = TimeSeparator();
  return s;
}

TEST(FormatDateTime, Tokens) {
  struct TRow {
    const char* name;
    const char* format;
    TLocalTime time;
    std::string expected;
  };
  const std::vector<TRow> rows = {
      {"the log's time stamp", "yyyy-mm-dd hh:mm:ss.zzz", kAfternoon,
       Sep("2024-03-05 14:07:09.123")},
      {"the file names' time stamp", "yyyymmddhhmmsszzz", kAfternoon, "20240305140709123"},
      {"every field zero-padded", "yyyy-mm-dd hh:mm:ss.zzz", kMorning,
       Sep("2003-01-09 04:05:06.007")},
      {"midnight of new year", "yyyymmddhhmmsszzz", {2000, 1, 1, 0, 0, 0, 0}, "20000101000000000"},
      {"a year below 1000 in four digits", "yyyy", {999, 1, 1, 0, 0, 0, 0}, "0999"},
      {"two-digit year", "yy", kMorning, "03"},
      {"three or more y give four digits", "yyy|yyyyy", kMorning, "2003|2003"},
      {"one-letter tokens without padding", "d.m h n s z", kMorning, "9.1 4 5 6 7"},
      {"one-letter tokens keep two digits", "d.m h n s z", kAfternoon, "5.3 14 7 9 123"},
      {"mm is the month where no hour precedes", "mm/dd", kAfternoon, "03/05"},
      {"mm right after hh is the minute", "hhmm", kAfternoon, "1407"},
      {"literal characters keep the hour's claim", "hh'mm h-m", kMorning, "04'05 4-5"},
      {"another token ends the hour's claim", "hh ss mm", kAfternoon, "14 09 03"},
      {"nn is always the minute", "mm nn", kAfternoon, "03 07"},
      {"upper-case tokens", "YYYY-MM-DD HH:NN:SS.ZZZ", kAfternoon, Sep("2024-03-05 14:07:09.123")},
      {"other characters stand for themselves", "[yyyy] at T", kAfternoon, "[2024] at T"},
      {"colon is the time separator", ":", kAfternoon, std::string(1, TimeSeparator())},
      {"empty format", "", kAfternoon, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatDateTime(row.format, row.time), row.expected);
  }
}

TEST(FormatDateTime, TimeSeparatorIsAColonUnderOrdinarySettings) {
#ifndef _WIN32
  EXPECT_EQ(TimeSeparator(), ':');
#else
  // The user's regional setting; a single character that is neither a digit nor a blank.
  EXPECT_TRUE(TimeSeparator() != ' ' && (TimeSeparator() < '0' || TimeSeparator() > '9'));
#endif
}

TEST(DateTime, DayCountsRoundTripToTheMillisecond) {
  struct TRow {
    const char* name;
    TLocalTime time;
    std::optional<double> days;  // where the fraction is exact
  };
  const std::vector<TRow> rows = {
      {"the epoch", {1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {"the day before the epoch", {1899, 12, 29, 0, 0, 0, 0}, -1.0},
      {"noon after the epoch", {1899, 12, 30, 12, 0, 0, 0}, 0.5},
      {"1 March 1900 (1900 had no 29 February)", {1900, 3, 1, 0, 0, 0, 0}, 61.0},
      {"a leap day", {2024, 2, 29, 0, 0, 0, 0}, 45351.0},
      {"the last millisecond of a year", {2024, 12, 31, 23, 59, 59, 999}, std::nullopt},
      {"the far future", {9999, 12, 31, 23, 59, 59, 999}, std::nullopt},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TDateTime t = EncodeDateTime(row.time);
    if (row.days) {
      EXPECT_EQ(t, *row.days);
    }
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", DecodeDateTime(t)),
              FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", row.time));
  }
}

TEST(DateTime, FormattingADayCountMatchesItsBrokenDownTime) {
  EXPECT_EQ(FormatDateTime("yyyymmddhhmmsszzz", EncodeDateTime(kAfternoon)), "20240305140709123");
  // A day count a hair below the next millisecond rounds up to it, not down into the day before.
  const TDateTime midnight = EncodeDateTime({2024, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(FormatDateTime("yyyymmddhhmmsszzz", midnight - 1e-12), "20240101000000000");
}

}  // namespace
