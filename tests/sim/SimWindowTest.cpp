// The windows of ADCSIM_SILENT and ADCSIM_UNPLUG: their text, read strictly; their spans of
// clock time, and what an object made at some moment has met of one; the shared timeline's
// origin, which only a new value of the setting moves.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SimWindow.h"

namespace {

using std::chrono::milliseconds;

// A moment the given number of milliseconds after the clock's epoch.
TSimClock::time_point At(long long ms) { return TSimClock::time_point(milliseconds(ms)); }

// Parsing each text gives the expected start and length, and Text writes it back without leading
// zeros. 4294967295 is the largest value accepted, 2^32 - 1.
TEST(SimWindow, WellFormedTextIsReadAndWrittenBack) {
  struct TRow {
    const char* name;
    const char* text;
    long long at;
    std::optional<long long> length;
    const char* written;
  };
  const TRow rows[] = {
      {"from the origin, for good", "0", 0, std::nullopt, "0"},
      {"for a while", "250+1000", 250, 1000, "250+1000"},
      {"the shortest window", "0+1", 0, 1, "0+1"},
      {"leading zeros", "007+08", 7, 8, "7+8"},
      {"the largest values", "4294967295+4294967295", 4294967295, 4294967295,
       "4294967295+4294967295"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimWindow window;
    std::string error;
    ASSERT_TRUE(TSimWindow::Parse(row.text, window, error)) << error;
    EXPECT_EQ(window.At, milliseconds(row.at));
    EXPECT_EQ(window.For.has_value(), row.length.has_value());
    if (row.length) {
      EXPECT_EQ(*window.For, milliseconds(*row.length));
    }
    EXPECT_EQ(window.Text(), row.written);
  }
}

// Each bad text must be refused with a non-empty error. The window's At is set to 77 ms first, so
// the test can see that a refusal leaves it unchanged.
TEST(SimWindow, MalformedTextIsRefused) {
  struct TRow {
    const char* name;
    const char* text;
  };
  const TRow rows[] = {
      {"empty", ""},
      {"negative start", "-5"},
      {"signed start", "+5"},
      {"plus without a length", "5+"},
      {"length zero", "5+0"},
      {"negative length", "5+-1"},
      {"two lengths", "5+3+2"},
      {"leading blank", " 5"},
      {"trailing blank", "5 "},
      {"fraction", "1.5"},
      {"hexadecimal", "0x10"},
      {"unit", "5ms"},
      {"start beyond 32 bits", "4294967296"},
      {"length beyond 32 bits", "5+4294967296"},
      {"words", "soon"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimWindow window;
    window.At = milliseconds(77);
    std::string error;
    EXPECT_FALSE(TSimWindow::Parse(row.text, window, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(window.At, milliseconds(77)) << "a refused text leaves the window as it was";
  }
}

TEST(SimWindow, PlacedOnATimelineItStartsAtAndLastsFor) {
  // On adds the window to the origin: 5000 + 250 gives From = 5250, and 5250 + 1000 gives Until =
  // 6250. A window without a length has no Until.
  const TSimSpan span = TSimWindow{milliseconds(250), milliseconds(1000)}.On(At(5000));
  EXPECT_EQ(span.From, At(5250));
  ASSERT_TRUE(span.Until);
  EXPECT_EQ(*span.Until, At(6250));
  const TSimWindow forGood{milliseconds(250), std::nullopt};
  EXPECT_FALSE(forGood.On(At(5000)).Until);
}

TEST(SimWindow, ASpanHoldsFromItsStartUpToItsEnd) {
  struct TRow {
    const char* name;
    std::optional<long long> until;
    long long now;
    bool contains;
  };
  // The span is half-open, from 100 up to but not including 200: 199 is inside and 200 is not.
  // Without an end, every moment from 100 on is inside.
  const TRow rows[] = {
      {"before", 200, 99, false},
      {"at the start", 200, 100, true},
      {"inside", 200, 150, true},
      {"last moment", 200, 199, true},
      {"at the end", 200, 200, false},
      {"for good, before", std::nullopt, 99, false},
      {"for good, long after", std::nullopt, 1000000, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimSpan span{At(100), std::nullopt};
    if (row.until) span.Until = At(*row.until);
    EXPECT_EQ(span.Contains(At(row.now)), row.contains);
  }
}

TEST(SimWindow, AnObjectHasSeenASpanWhenItExistedAtAnyMomentOfIt) {
  struct TRow {
    const char* name;
    std::optional<long long> until;  // the span starts at 100
    long long made, now;
    bool seen;
  };
  // The rows require that now has reached From and that made comes before Until, if there is one.
  // An object made at 199 has seen the span even at 5000, while one made at 200 never has.
  const TRow rows[] = {
      {"made before, not yet begun", 200, 0, 99, false},
      {"made before, at the start", 200, 0, 100, true},
      {"made before, long after the end", 200, 0, 5000, true},
      {"made inside", 200, 150, 150, true},
      {"made at the last moment, after the end", 200, 199, 5000, true},
      {"made at the end", 200, 200, 200, false},
      {"made after the end", 200, 300, 5000, false},
      {"for good: made long after the start", std::nullopt, 5000, 5000, true},
      {"for good: made before, not yet begun", std::nullopt, 0, 99, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSimSpan span{At(100), std::nullopt};
    if (row.until) span.Until = At(*row.until);
    EXPECT_EQ(span.Seen(At(row.made), At(row.now)), row.seen);
  }
}

TEST(SimWindow, TheTimelineStartsAnewOnlyWhenTheValueChanges) {
  struct TStep {
    const char* name;
    const char* text;
    long long now;
    long long origin;
  };
  // The steps share one timeline and run in order. The origin moves to the call's time whenever
  // the text differs from the previous call's, as "300+500" does after "300" at 40. An empty text
  // also counts as a value of its own.
  const TStep steps[] = {
      {"the first call", "300+500", 10, 10},
      {"the same value later", "300+500", 20, 10},
      {"another value", "300", 30, 30},
      {"the first value again", "300+500", 40, 40},
      {"unset is a value of its own", "", 50, 50},
      {"set again", "300+500", 60, 60},
      {"and kept", "300+500", 70, 60},
  };
  TSimTimeline timeline;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(timeline.Origin(step.text, At(step.now)), At(step.origin));
  }
}

}  // namespace
