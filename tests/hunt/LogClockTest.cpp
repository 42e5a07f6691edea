// The log's own time line: steps of the clock back and forward while a worker runs, and the
// jumps that are time (between workers, after a worker's end, while its converter could not
// start).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogClock.h"
#include "LogVocabulary.h"

namespace {

// A line at a stamp given as seconds (and milliseconds) after 2024-10-27 02:00:00.000.
struct TLine {
  // Seconds after Base(), with a fraction for the milliseconds; Ms() turns the value into the
  // stamp's offset.
  double At;
  std::string Message;
};

// The origin that every row's stamps and expected log times are measured from; EXPECT_TRUE marks a
// failed conversion without stopping the test.
TTimeMs Base() {
  TTimeMs t = 0;
  EXPECT_TRUE(TimeOf(2024, 10, 27, 2, 0, 0, 0, t));
  return t;
}

// Rounds to the nearest millisecond, halves away from zero, so a product such as 3599.98 * 1000
// that lands a hair off a whole number is not cut short by the truncating cast.
TTimeMs Ms(double seconds) {
  return static_cast<TTimeMs>(seconds * 1000 + (seconds < 0 ? -0.5 : 0.5));
}

const std::string kRead = "    Data read : FLastSync = 0, sync^ = 20000, records to read = 20000";

// Each row feeds its lines to a new clock and lists the log time Next returns for each line, and
// the 1-based lines recorded as steps. A jump back, or a jump of eleven minutes while reading, is
// a step that holds the log time. Five minutes, a gap outside a worker's reading, or a reported
// sleep passes through as time.
TEST(LogClockTest, StepsAndTime) {
  struct TRow {
    const char* name;
    std::vector<TLine> lines;
    std::vector<double> logTimes;  // seconds after the base, one per line
    std::vector<std::uint64_t> stepLines;
  };
  const std::vector<TRow> rows = {
      {"steady reads", {{0, kRead}, {0.02, kRead}, {0.04, kRead}}, {0, 0.02, 0.04}, {}},
      {"summer time ends while reading: back an hour",
       {{3599.98, kRead}, {0, kRead}, {0.02, kRead}},
       {3599.98, 3599.98, 3600},
       {2}},
      {"a time service steps two seconds back",
       {{10, kRead}, {8.02, kRead}, {8.04, kRead}},
       {10, 10, 10.02},
       {2}},
      {"a forward jump of eleven minutes while reading",
       {{10, kRead}, {670.02, kRead}, {670.04, kRead}},
       {10, 10, 10.02},
       {2}},
      {"a forward jump of five minutes while reading is time",
       {{10, kRead}, {310, kRead}},
       {10, 310},
       {}},
      {"an hour between a worker's destruction and the next",
       {{10, "*** DESTROYING THREAD."}, {10, ""}, {3610, ""}, {3610, "*** THREAD CREATED."}},
       {10, 10, 3610, 3610},
       {}},
      {"an hour after a worker ended by itself, up to its destruction",
       {{10, kRead},
        {11, "=== Worker stopped: the converter was silent for 40 s"},
        {3611, ""},
        {3611, "*** DESTROYING THREAD."}},
       {10, 11, 3611, 3611},
       {}},
      {"an hour after a converter start failed",
       {{10, "ADC RESTART"}, {10, "=== ADCStart errors."}, {10, ""}, {3610, "ADC RESTART"}},
       {10, 10, 10, 3610},
       {}},
      {"a failed stop does not end the reading",
       {{10, kRead}, {10, "=== ADCStop error."}, {700, kRead}},
       {10, 10, 10},
       {3}},
      {"a new worker an hour before the last: back is always a step",
       {{3610, "*** DESTROYING THREAD."}, {10, "*** THREAD CREATED."}, {10.02, kRead}},
       {3610, 3610, 3610.02},
       {2}},
      {"a log that begins inside a worker's life", {{10, kRead}, {700, kRead}}, {10, 10}, {2}},
      {"a machine that slept for an hour while reading: time, not a step",
       {{10, kRead}, {3610.5, "=== Machine asleep for 3600.3 s"}, {3610.52, kRead}},
       {10, 3610.5, 3610.52},
       {}},
      {"a sleep of a minute and a jump of an hour besides: the jump is a step",
       {{10, kRead}, {3670, "=== Machine asleep for 60.0 s"}, {3670.02, kRead}},
       {10, 10, 10.02},
       {2}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TLogClock clock;
    std::vector<TTimeMs> times;
    for (std::size_t i = 0; i < row.lines.size(); ++i) {
      const TLogEvent e = ParseMessage(row.lines[i].Message);
      // Each message must be recognised, so a misspelt row fails here instead of reaching the
      // clock as Unknown.
      ASSERT_NE(e.Msg, TLogMsg::Unknown) << row.lines[i].Message;
      // Line numbers start at 1 to match stepLines; a step is recorded at the line whose stamp
      // jumped.
      times.push_back(clock.Next(Base() + Ms(row.lines[i].At), e, i + 1));
    }
    std::vector<TTimeMs> expected;
    for (double s : row.logTimes) expected.push_back(Base() + Ms(s));
    EXPECT_EQ(times, expected);
    std::vector<std::uint64_t> stepLines;
    for (const TClockStep& s : clock.Steps()) stepLines.push_back(s.Line);
    EXPECT_EQ(stepLines, row.stepLines);
    // Every line's stamp comes back from its log time.
    for (std::size_t i = 0; i < row.lines.size() && i < times.size(); ++i) {
      // Where consecutive lines share a log time, as a step and the line before it do, StampOf can
      // give back only one stamp, so only the last line of each such run is checked. With 3599.98
      // then 0, both at log time 3599.98, it must give back the stamp 0.
      if (i + 1 == row.lines.size() || times[i + 1] != times[i]) {
        EXPECT_EQ(clock.StampOf(times[i]), Base() + Ms(row.lines[i].At)) << i;
      }
    }
  }
}

TEST(LogClockTest, StepRecordsItsSize) {
  TLogClock clock;
  clock.Next(Base() + Ms(3599.98), ParseMessage(kRead), 7);
  clock.Next(Base(), ParseMessage(kRead), 8);
  ASSERT_EQ(clock.Steps().size(), 1u);
  const TClockStep& s = clock.Steps()[0];
  EXPECT_EQ(s.Line, 8u);
  EXPECT_EQ(s.Size(), -Ms(3599.98));
  EXPECT_EQ(s.At, Base() + Ms(3599.98));
  EXPECT_EQ(clock.Offset(), Ms(3599.98));
}

}  // namespace
