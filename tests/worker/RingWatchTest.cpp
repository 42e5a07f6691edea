// The ring's positions and bookkeeping and the disk's marks as pure decisions: positions, a
// stepped clock and a rate in, where a position lies, what a pass may read, whether a file write
// let the device overtake it, and what the watchdog says, out.
#include <gtest/gtest.h>

#include "DiskMarks.h"
#include "RingWatch.h"

namespace {

using TTime = TRingWatch::TTime;
using std::chrono::milliseconds;

TTime At(std::int64_t ms) { return TTime(milliseconds(ms)); }

// A ring of 1000 samples at 1000 samples a second: it lasts one second.
TRingWatch Watch1k(std::int64_t position = 0) {
  TRingWatch w;
  w.Begin(At(0));
  w.Bound(At(0), 1000, 1000.0, position);
  return w;
}

// Positions on a ring of 1000: a ring index, the ring's end (1000, where the library's write
// position stands before it wraps to 0), the positions before and after a lap.
TEST(Ring, APositionIsItsPlaceOnTheRing) {
  struct Row {
    const char* name;
    std::int64_t position, wrapped;
    bool holds;  // a write position the library may publish
  };
  const std::vector<Row> rows = {
      {"the ring's start", 0, 0, true},
      {"its last index", 999, 999, true},
      {"its end is its start", 1000, 0, true},
      {"one past the end", 1001, 1, false},
      {"a lap on", 2005, 5, false},
      {"one before the start", -1, 999, false},
      {"a lap back", -1005, 995, false},
  };
  const TRing ring(1000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ring.Wrap(row.position), row.wrapped);
    EXPECT_EQ(ring.Holds(row.position), row.holds);
  }
  EXPECT_EQ(TRing(0).Size(), 1) << "no ring bound yet";
}

// From a read position to a write position (both 0..1000): how far ahead within a lap, and the
// new samples a pass reads. They part only where the write position is a whole ring on.
TEST(Ring, DistancesAcrossTheWrap) {
  struct Row {
    const char* name;
    std::int64_t from, to, ahead, stretch;
  };
  const std::vector<Row> rows = {
      {"no move", 300, 300, 0, 0},
      {"forward", 300, 350, 50, 50},
      {"across the wrap", 990, 20, 30, 30},
      {"up to the ring's end", 990, 1000, 10, 10},
      {"from the ring's end", 1000, 5, 5, 5},
      {"a whole ring from the start to the end", 0, 1000, 0, 1000},
      {"from the end round to the end", 1000, 1000, 0, 0},
      {"just behind", 21, 20, 999, 999},
  };
  const TRing ring(1000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ring.Ahead(row.from, row.to), row.ahead);
    EXPECT_EQ(ring.Stretch(row.from, row.to), row.stretch);
  }
}

// A stretch as the runs that lie on the ring without crossing its end.
TEST(Ring, AStretchFallsIntoRunsAtTheRingsEnd) {
  using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;  // index, length
  struct Row {
    const char* name;
    std::int64_t from, count;
    std::size_t stopAfter;  // the visit that says stop; 0: none does
    Runs runs;
  };
  const std::vector<Row> rows = {
      {"nothing", 500, 0, 0, {}},
      {"within the ring", 100, 50, 0, {{100, 50}}},
      {"ending at the ring's end", 990, 10, 0, {{990, 10}}},
      {"across the wrap", 990, 30, 0, {{990, 10}, {0, 20}}},
      {"from the ring's end", 1000, 5, 0, {{0, 5}}},
      {"a whole ring from its middle", 500, 1000, 0, {{500, 500}, {0, 500}}},
      {"more than a lap", 500, 1600, 0, {{500, 500}, {0, 1000}, {0, 100}}},
      {"stopped in the first run", 990, 30, 1, {{990, 10}}},
  };
  const TRing ring(1000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Runs seen;
    ring.ForEachRun(row.from, row.count, [&](std::int64_t at, std::int64_t length) {
      seen.emplace_back(at, length);
      return seen.size() != row.stopAfter;
    });
    EXPECT_EQ(seen, row.runs);
  }
}

TEST(RingWatch, ReadsTheStretchOrALapByTheClock) {
  struct Row {
    const char* name;
    std::int64_t elapsedMs, from, position;
    TRingWatch::TStretch expected;
  };
  const std::vector<Row> rows = {
      {"stretch the clock agrees with", 20, 0, 20, {20, 0, 0, 0, 20, 0.02}},
      {"wrap", 30, 990, 20, {30, 0, 0, 990, 30, 0.03}},
      {"late but within half a ring", 400, 0, 380, {380, 0, 0, 0, 380, 0.38}},
      // 3050 written, 50 seen: three rings went by; 2050 beyond the ring, its older 500 skipped,
      // reading goes on 500 behind the write position.
      {"three laps", 3050, 300, 350, {50, 3, 2550, 850, 500, 3.05}},
      // Half a ring more than the positions show is taken for a lap.
      {"a lag of half a ring", 510, 0, 10, {10, 1, 510, 510, 500, 1.01}},
      {"a lag just short of it", 509, 0, 10, {10, 0, 0, 0, 10, 0.01}},
      // Positions that did not move are a converter that wrote nothing.
      {"no movement is no lap", 5000, 300, 300, {0, 0, 0, 300, 0, 0.0}},
      {"write position at the ring's size", 20, 990, 1000, {10, 0, 0, 990, 10, 0.01}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TRingWatch w = Watch1k(row.from);
    const TRingWatch::TStretch s = w.Read(At(row.elapsedMs), row.from, row.position);
    EXPECT_EQ(s.Stretch, row.expected.Stretch);
    EXPECT_EQ(s.Laps, row.expected.Laps);
    EXPECT_EQ(s.Lost, row.expected.Lost);
    EXPECT_EQ(s.From, row.expected.From);
    EXPECT_EQ(s.Count, row.expected.Count);
    EXPECT_DOUBLE_EQ(s.Behind, row.expected.Behind);
  }
}

// How far off the count of a lap can be. A converter whose writes keep up with its clock is
// counted exactly however many laps it makes; one whose writes trail its clock by a lag that
// changes by d between two reads is counted off by d rounded to whole rings, and a change that
// comes back at the next read takes the error back. Reads every 2.3 s on the ring of a second.
TEST(RingWatch, ALapCountIsOffOnlyByTheConvertersLagInWholeRings) {
  struct Row {
    const char* name;
    std::vector<std::int64_t> lags;  // samples the writes trail the clock by, at each read
    std::vector<std::int64_t> errors;  // counted less written, at each read
  };
  const std::vector<Row> rows = {
      {"writes that keep up", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"a lag within half a ring", {0, 400, 100, 0}, {0, 0, 0, 0}},
      {"a lag of more than half a ring, caught up at the next read", {0, 600, 0}, {0, 1000, -1000}},
      {"a lag that grows slowly and is caught up at once", {0, 400, 800, 1200, 1600, 0},
       {0, 0, 0, 0, 0, -2000}},
      {"a lag built up to two and a half rings and held", {0, 1600, 2600, 2600},
       {0, 2000, 1000, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TRingWatch w = Watch1k(0);
    std::int64_t clock = 0, written = 0, position = 0;
    for (std::size_t k = 0; k < row.lags.size(); ++k) {
      clock += 2300;
      const std::int64_t now = clock - row.lags[k];  // the words written by now
      const std::int64_t step = now - written;
      written = now;
      const std::int64_t next = (position + step) % 1000;
      const TRingWatch::TStretch s = w.Read(At(clock), position, next);
      const std::int64_t counted = s.Stretch + s.Laps * 1000;
      EXPECT_EQ(counted - step, row.errors[k]) << "read " << k;
      position = next;
    }
  }
}

TEST(RingWatch, ARateNotKnownNeverLaps) {
  TRingWatch w;
  w.Begin(At(0));
  w.Bound(At(0), 1000, 0.0, 0);
  const auto s = w.Read(At(60000), 0, 10);
  EXPECT_EQ(s.Laps, 0);
  EXPECT_EQ(s.Count, 10);
  EXPECT_FALSE(w.Overtaken(At(60000), 990));
}

TEST(RingWatch, AWriteThatLetsTheDeviceReachTheUnreadRestOvertakesIt) {
  struct Row {
    const char* name;
    std::int64_t sinceReadMs, unread;
    bool overtaken;
  };
  // The device reaches the oldest unread sample after ring - unread samples; a sixteenth of the
  // ring (62.5 samples here) is kept in hand.
  for (const Row& row :
       {Row{"nothing left to read", 5000, 0, false}, Row{"well within", 500, 100, false},
        Row{"inside the margin", 840, 100, true}, Row{"past it", 900, 100, true},
        Row{"little left, long write", 930, 10, true},
        Row{"little left, shorter write", 920, 10, false}}) {
    SCOPED_TRACE(row.name);
    TRingWatch w = Watch1k();
    w.Read(At(0), 0, 0);
    EXPECT_EQ(w.Overtaken(At(row.sinceReadMs), row.unread), row.overtaken);
  }
  // A device that had fallen behind the clock and writes its backlog at once: the position it
  // reached tells what the clock cannot.
  struct Moved {
    const char* name;
    std::int64_t moved;
    bool overtaken;
  };
  for (const Moved& row : {Moved{"not far", 500, false}, Moved{"into the margin", 850, true}}) {
    SCOPED_TRACE(row.name);
    TRingWatch w = Watch1k();
    w.Read(At(0), 0, 0);
    EXPECT_EQ(w.Overtaken(At(10), 100, row.moved), row.overtaken);
  }
}

// A sequence of looks at a converter: the time of each, the position seen (-1: no ring bound),
// and what the watchdog says.
struct TLook {
  std::int64_t ms, position;
  TRingWatch::TWatch::TKind kind;
  double seconds = 0.0;
};

void Replay(TRingWatch& w, const std::vector<TLook>& looks) {
  for (std::size_t k = 0; k < looks.size(); ++k) {
    SCOPED_TRACE("look " + std::to_string(k));
    const TLook& l = looks[k];
    const auto said =
        w.Look(At(l.ms), l.position < 0 ? std::nullopt : std::optional<std::int64_t>(l.position));
    EXPECT_EQ(said.Kind, l.kind);
    if (l.kind != TRingWatch::TWatch::Quiet) {
      EXPECT_NEAR(said.Seconds, l.seconds, 1e-9);
    }
  }
}

TEST(RingWatch, WatchdogSequences) {
  using W = TRingWatch::TWatch;
  struct Row {
    const char* name;
    double rateHz;
    std::vector<TLook> looks;
  };
  const std::vector<Row> rows = {
      {"writing all along", 1e6, {{20, 5, W::Quiet}, {40, 9, W::Quiet}, {5000, 12, W::Quiet}}},
      {"silent, then writing again",
       1e6,
       {{20, 5, W::Quiet},
        {1019, 5, W::Quiet},
        {1020, 5, W::Silent, 1.0},
        {1040, 5, W::Quiet},  // said once
        {3500, 6, W::Writing, 3.48},
        {4000, 6, W::Quiet}}},
      {"restarted at ten seconds, given up thirty after",
       1e6,
       {{20, 5, W::Quiet},
        {1020, 5, W::Silent, 1.0},
        {10019, 5, W::Quiet},
        {10020, 5, W::Restart, 10.0},
        {10021, 5, W::Quiet},  // still nothing after the restart
        {40019, 5, W::Quiet},
        {40020, 5, W::GiveUp, 40.0}}},
      {"a restart's new ring that fills ends the silence",
       1e6,
       {{20, 5, W::Quiet},
        {1020, 5, W::Silent, 1.0},
        {10020, 5, W::Restart, 10.0},
        {10030, 40, W::Writing, 10.01},
        {50000, 41, W::Quiet}}},
      // At 10 kS/s two requests take 1.8 s: the threshold follows the rate.
      {"slow converter", 1e4, {{20, 5, W::Quiet}, {1819, 5, W::Quiet}, {1820, 5, W::Silent, 1.8}}},
      {"no ring bound delivers nothing",
       1e6,
       {{20, -1, W::Quiet}, {1020, -1, W::Silent, 1.0}, {10020, -1, W::Restart, 10.0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TRingWatch w;
    w.Begin(At(0));
    w.Bound(At(20), 1 << 20, row.rateHz, 5);
    Replay(w, row.looks);
  }
}

TEST(RingWatch, OnlyTheFirstStartGivesAFreshSilenceClock) {
  using W = TRingWatch::TWatch;
  TRingWatch w;
  w.Begin(At(0));
  // Opening the device took long: the first start counts from itself.
  w.Bound(At(5000), 1000, 1e6, 0);
  Replay(w, {{5500, 0, W::Quiet}, {5990, 3, W::Quiet}});
  // A later restart does not: the silence clock runs on from the last new sample.
  w.Bound(At(6500), 1000, 1e6, 0);
  Replay(w, {{6989, 0, W::Quiet}, {6990, 0, W::Silent, 1.0}});
}

TEST(DiskMarks, NearlyFullBelowTheLowMarkAndRoomyAgainAboveTwiceIt) {
  const std::uint64_t GiB = TDiskMarks::GiB;
  EXPECT_EQ(TDiskMarks::LowMark(100 * GiB), GiB);     // 5% would be 5 GiB
  EXPECT_EQ(TDiskMarks::LowMark(10 * GiB), GiB / 2);  // 5% of a small disk
  EXPECT_EQ(TDiskMarks::LowMark(0), 0u);
  using C = TDiskMarks::TChange;
  struct Step {
    std::uint64_t free;
    C change;
  };
  TDiskMarks marks;
  for (const Step& s :
       {Step{50 * GiB, C::None}, Step{GiB, C::None}, Step{GiB - 1, C::NearlyFull},
        Step{GiB / 2, C::None}, Step{2 * GiB, C::None},  // not yet above twice
        Step{2 * GiB + 1, C::RoomAgain}, Step{GiB + 1, C::None}, Step{0, C::NearlyFull}}) {
    SCOPED_TRACE(s.free);
    EXPECT_EQ(marks.Check(s.free, 100 * GiB), s.change);
  }
}

TEST(DiskMarks, SizesReadAtAGlanceAndNeverRoomier) {
  struct Row {
    std::uint64_t bytes;
    const char* text;
  };
  for (const Row& r : {Row{0, "0 kB"}, Row{999999, "999 kB"}, Row{812000000, "812 MB"},
                       Row{999999999, "999 MB"}, Row{2399999999ull, "2.3 GB"},
                       Row{41200000000ull, "41.2 GB"}, Row{1500000000000ull, "1.5 TB"}})
    EXPECT_EQ(DiskSizeText(r.bytes), r.text) << r.bytes;
}

}  // namespace
