// The producer's clock around a silence: no stream time passes while silent, none is caught up
// after it, a silence that began before a restart holds from the restart on, and the producer is
// woken at each change of the silence. A stepped clock, no thread.
#include <gtest/gtest.h>

#include <optional>

#include "SimPacer.h"

namespace {

using std::chrono::milliseconds;

TSimClock::time_point At(long long ms) { return TSimClock::time_point(milliseconds(ms)); }

struct TSilence {
  long long from;
  std::optional<long long> until;  // none: for good
};

TEST(SimPacer, StreamTimeStandsStillWhileSilentAndIsNotCaughtUpAfter) {
  struct TRow {
    const char* name;
    std::optional<TSilence> silence;  // the run starts at 0
    long long now;
    bool silent;
    long long stream;
    long long next;                 // stream time the producer waits for
    std::optional<long long> wake;  // none: until a stop
  };
  const TRow rows[] = {
      {"no silence", std::nullopt, 50, false, 50, 60, 60},
      {"before a silence", TSilence{100, 300}, 50, false, 50, 60, 60},
      {"a chunk's end past the silence's start wakes at the start", TSilence{100, 300}, 95, false,
       95, 105, 100},
      {"at the silence's start", TSilence{100, 300}, 100, true, 100, 101, 300},
      {"inside the silence", TSilence{100, 300}, 200, true, 100, 101, 300},
      {"at the silence's end: where it paused", TSilence{100, 300}, 300, false, 100, 110, 310},
      {"after the silence: shifted by its length", TSilence{100, 300}, 500, false, 300, 320, 520},
      {"a late producer after the silence wakes at once", TSilence{100, 300}, 500, false, 300, 250,
       450},
      {"silent from the start", TSilence{0, 100}, 0, true, 0, 1, 100},
      {"after a silence from the start", TSilence{0, 100}, 150, false, 50, 60, 160},
      {"restart inside: silent at once", TSilence{-100, 200}, 0, true, 0, 1, 200},
      {"restart inside: still silent", TSilence{-100, 200}, 150, true, 0, 1, 200},
      {"restart inside: going on after the end", TSilence{-100, 200}, 250, false, 50, 60, 260},
      {"silence over before the run", TSilence{-300, -100}, 50, false, 50, 60, 60},
      {"silence over just at the run's start", TSilence{-100, 0}, 50, false, 50, 60, 60},
      {"before a silence for good", TSilence{100, std::nullopt}, 95, false, 95, 105, 100},
      {"silent for good", TSilence{100, std::nullopt}, 100, true, 100, 101, std::nullopt},
      {"still silent for good", TSilence{100, std::nullopt}, 1000000, true, 100, 101, std::nullopt},
      {"restart inside a silence for good", TSilence{-100, std::nullopt}, 500, true, 0, 1,
       std::nullopt},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<TSimSpan> silence;
    if (row.silence) {
      silence = TSimSpan{At(row.silence->from), std::nullopt};
      if (row.silence->until) silence->Until = At(*row.silence->until);
    }
    const TSimPacer pacer(At(0), silence);
    EXPECT_EQ(pacer.Silent(At(row.now)), row.silent);
    EXPECT_EQ(pacer.Stream(At(row.now)), milliseconds(row.stream));
    const auto wake = pacer.Wake(milliseconds(row.next), At(row.now));
    EXPECT_EQ(wake.has_value(), row.wake.has_value());
    if (wake && row.wake) {
      EXPECT_EQ(*wake, At(*row.wake));
    }
  }
}

}  // namespace
