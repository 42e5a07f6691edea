// Hunts and gaps from the worker's events: each cause, the overlaps counted once, replacements
// in place against a Stop and a later Start, and logs that begin or end inside a worker's life.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Coverage.h"

namespace {

// An event: C created, E ended by itself, D destroyed, F converter start failed, S converter
// start, R read, Q silent (Value: ms silent when noticed), W writing again, L samples lost
// (Value: samples), U samples thrown away unread, Z the machine slept (Value: ms).
struct TEvent {
  // One of the letters in the legend above; any other letter reaches the tracker as a plain line.
  char What;
  TTimeMs At;
  // Only Q, L and Z read Value; the rest leave it at 0.
  std::int64_t Value = 0;
};

// Feeds the events in order into one tracker, closes it with Finish and returns its figures; the
// rate reaches only the Lost call, where it turns a sample count into time.
TCoverage Track(const std::vector<TEvent>& events, double rateHz) {
  // The tracker is built with its record argument set to true.
  TCoverageTracker c(/*record=*/true);
  for (const TEvent& e : events) {
    switch (e.What) {
      case 'C':
        c.Created(e.At);
        break;
      case 'E':
        c.Ended(e.At);
        break;
      case 'D':
        c.Destroyed(e.At);
        break;
      case 'F':
        c.StartFailed(e.At);
        break;
      case 'S':
        c.ConverterStart(e.At);
        break;
      case 'R':
        c.Read(e.At);
        break;
      case 'Q':
        c.Silent(e.At, e.Value);
        break;
      case 'W':
        c.WritingAgain(e.At);
        break;
      case 'L':
        c.Lost(e.At, e.Value, rateHz);
        break;
      case 'U':
        c.Unread(e.At);
        break;
      case 'Z':
        c.Slept(e.At, e.Value);
        break;
      default:
        // No row here uses another letter, so this path is not exercised by these tests.
        c.Line(e.At);
        break;
    }
  }
  // Finish must come before Figures: in the last row there is no D, yet the hunt is expected to
  // close at 60, the last event's time.
  c.Finish();
  return c.Figures();
}

// Short names for the gap causes the rows expect.
constexpr TGapCause Down = TGapCause::WorkerDown, Restart = TGapCause::ConverterRestart,
                    Silent = TGapCause::ConverterSilent, Lost = TGapCause::SamplesLost,
                    HeldUp = TGapCause::HeldUp, Asleep = TGapCause::MachineAsleep;

TEST(CoverageTest, HuntsAndGaps) {
  struct TRow {
    const char* name;
    std::vector<TEvent> events;
    std::vector<THunt> hunts;
    std::vector<TGap> gaps;
    // Rows default to a rate of 1e6 Hz; the row for lost samples without a rate sets it to 0.
    double rateHz = 1e6;
  };
  // Worked numbers: a Q's Value is how long it had been silent, so Q at 3000 with 1000 starts the
  // silence at 2000 unless a read came after that; 10000 lost samples at 1e6 Hz are 10 ms, so that
  // gap runs 4990 to 5000; a Created 1 or 2 ms after the last Destroyed continues the hunt, while
  // an hour or a day later starts a new one and the time between belongs to neither.
  const std::vector<TRow> rows = {
      {"a worker's start up to its first read",
       {{'C', 0}, {'S', 50}, {'R', 100}, {'R', 120}, {'D', 1000}},
       {{0, 1000}},
       {{Down, 0, 100}}},
      {"a converter restart",
       {{'C', 0}, {'S', 10}, {'R', 20}, {'S', 500}, {'R', 530}, {'D', 1000}},
       {{0, 1000}},
       {{Down, 0, 20}, {Restart, 500, 530}}},
      {"a restart without a read until the worker's end",
       {{'C', 0}, {'S', 10}, {'R', 20}, {'S', 500}, {'D', 1000}},
       {{0, 1000}},
       {{Down, 0, 20}, {Restart, 500, 1000}}},
      {"a replacement in place is one hunt",
       {{'C', 0},
        {'S', 0},
        {'R', 20},
        {'D', 1000},
        {'C', 1002},
        {'S', 1010},
        {'R', 1030},
        {'D', 2000}},
       {{0, 2000}},
       {{Down, 0, 20}, {Down, 1000, 1030}}},
      {"Stop, and Start an hour later: two hunts, the hour in neither",
       {{'C', 0},
        {'S', 0},
        {'R', 20},
        {'D', 1000},
        {'C', 3601000},
        {'S', 3601000},
        {'R', 3601020},
        {'D', 3602000}},
       {{0, 1000}, {3601000, 3602000}},
       {{Down, 0, 20}, {Down, 3601000, 3601020}}},
      {"a worker that ended by itself and waited a minute for the window's retry",
       {{'C', 0},
        {'S', 0},
        {'R', 20},
        {'E', 5000},
        {'D', 65000},
        {'C', 65001},
        {'S', 65001},
        {'R', 65020},
        {'D', 70000}},
       {{0, 70000}},
       {{Down, 0, 20}, {Down, 5000, 65020}}},
      {"a device that cannot be opened, then Stop",
       {{'C', 0}, {'E', 900}, {'D', 30000}},
       {{0, 30000}},
       {{Down, 0, 30000}}},
      {"a failed converter start until the next start's read",
       {{'C', 0}, {'S', 10}, {'F', 20}, {'S', 2000}, {'R', 2020}, {'D', 3000}},
       {{0, 3000}},
       {{Down, 0, 2020}}},
      {"a silence from when it began to the writing again",
       {{'C', 0},
        {'S', 0},
        {'R', 20},
        {'R', 2000},
        {'Q', 3000, 1000},
        {'W', 5000},
        {'R', 5000},
        {'D', 6000}},
       {{0, 6000}},
       {{Down, 0, 20}, {Silent, 2000, 5000}}},
      {"a silence ended by a read without its writing-again line",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'Q', 3000, 1000}, {'R', 4000}, {'D', 6000}},
       {{0, 6000}},
       {{Down, 0, 20}, {Silent, 2000, 4000}}},
      {"a silence, a restart for it, the worker given up and replaced: each time once",
       {{'C', 0},
        {'S', 0},
        {'R', 20},
        {'R', 2000},
        {'Q', 3000, 1000},
        {'S', 12000},
        {'E', 42000},
        {'D', 42005},
        {'C', 42006},
        {'S', 42010},
        {'R', 42100},
        {'D', 50000}},
       {{0, 50000}},
       {{Down, 0, 20}, {Silent, 2000, 12000}, {Restart, 12000, 42000}, {Down, 42000, 42100}}},
      {"lost samples as time at the rate, up to their line",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'L', 5000, 10000}, {'R', 5000}, {'D', 6000}},
       {{0, 6000}},
       {{Down, 0, 20}, {Lost, 4990, 5000}}},
      {"lost samples inside a silence count once, as the silence",
       {{'C', 0},
        {'S', 0},
        {'R', 20},
        {'Q', 3000, 1000},
        {'L', 4000, 1000000},
        {'W', 5000},
        {'D', 6000}},
       {{0, 6000}},
       {{Down, 0, 20}, {Silent, 2000, 5000}}},
      {"lost samples without a rate to time them take the time since the last read",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'L', 5000, 10000}, {'D', 6000}},
       {{0, 6000}},
       {{Down, 0, 20}, {Lost, 20, 5000}},
       0},
      {"lost samples reach back no further than the last read",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'R', 1000}, {'L', 1100, 1000000}, {'R', 1100}, {'D', 2000}},
       {{0, 2000}},
       {{Down, 0, 20}, {Lost, 1000, 1100}}},
      {"a silence reaches back no further than the last read",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'R', 2500}, {'Q', 3000, 1000}, {'W', 4000}, {'R', 4000},
        {'D', 5000}},
       {{0, 5000}},
       {{Down, 0, 20}, {Silent, 2500, 4000}}},
      {"samples thrown away by a restart after a hold-up: from the last read",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'R', 40}, {'U', 2040}, {'S', 2040}, {'R', 2060},
        {'D', 3000}},
       {{0, 3000}},
       {{Down, 0, 20}, {HeldUp, 40, 2040}, {Restart, 2040, 2060}}},
      {"thrown away at a stop: from the last read to the worker's end",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'U', 1520}, {'D', 1520}},
       {{0, 1520}},
       {{Down, 0, 20}, {HeldUp, 20, 1520}}},
      {"a machine asleep for an hour while reading",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'R', 40}, {'Z', 3600040, 3600000}, {'R', 3600060},
        {'D', 3601000}},
       {{0, 3601000}},
       {{Down, 0, 20}, {Asleep, 40, 3600040}}},
      {"asleep comes before a worker that is down",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'E', 100}, {'Z', 10100, 10000}, {'D', 20000}},
       {{0, 20000}},
       {{Down, 0, 20}, {Asleep, 100, 10100}, {Down, 10100, 20000}}},
      {"a worker cut off, the next a day later",
       {{'C', 0},
        {'S', 0},
        {'R', 20},
        {'R', 1000},
        {'C', 86400000},
        {'S', 86400000},
        {'R', 86400020},
        {'D', 86401000}},
       {{0, 1000}, {86400000, 86401000}},
       {{Down, 0, 20}, {Down, 86400000, 86400020}}},
      {"a log that begins inside a worker's life",
       {{'R', 100}, {'R', 200}, {'D', 300}},
       {{100, 300}},
       {}},
      {"a silence that began before the log",
       {{'Q', 100, 1000}, {'R', 400}, {'D', 500}},
       {{100, 500}},
       {{Silent, 100, 400}}},
      {"a log that ends inside a worker's life",
       {{'C', 0}, {'S', 0}, {'R', 20}, {'R', 40}, {'S', 60}},
       {{0, 60}},
       {{Down, 0, 20}}},
  };
  // Each row checks the hunts and gaps exactly, then checks that the totals follow from them.
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TCoverage c = Track(row.events, row.rateHz);
    EXPECT_EQ(c.Hunts, row.hunts);
    EXPECT_EQ(c.Gaps, row.gaps);
    // Span is the sum of hunt lengths and Watched is Span minus all gaps, so the expected gaps
    // never overlap; in the first row the hunt is 0 to 1000 and the gap 0 to 100, so Watched is
    // 900.
    TTimeMs span = 0, gaps = 0;
    for (const THunt& h : row.hunts) span += h.To - h.From;
    for (const TGap& g : row.gaps) gaps += g.To - g.From;
    EXPECT_EQ(c.Span, span);
    EXPECT_EQ(c.Watched, span - gaps);
  }
}

// One worker with two silences, then a Created at 20001 with no Destroyed for the worker before
// it.
TEST(CoverageTest, SilencesAndCutOffWorkersAreCounted) {
  // First silence: Q at 3000 with 1000 starts at 2000 and W at 5000 ends it, 3000 ms. Second: Q at
  // 8000 starts at 7000, the S at 17000 turns it into a restart and the read at 17020 ends it.
  const TCoverage c = Track({{'C', 0},
                             {'S', 0},
                             {'R', 20},
                             {'Q', 3000, 1000},
                             {'W', 5000},
                             {'Q', 8000, 1000},
                             {'S', 17000},
                             {'R', 17020},
                             {'R', 20000},
                             {'C', 20001},
                             {'R', 20100}},
                            1e6);
  // Each Q counts as one silence.
  EXPECT_EQ(c.Silences, 2u);
  // Silent time runs to the next read, so the second silence adds 17020 - 7000 = 10020, which
  // includes the restart's 20 ms.
  EXPECT_EQ(c.SilentTime, 3000 + 10020);
  // The second silence, 10020 ms, is the longer of the two.
  EXPECT_EQ(c.LongestSilence, 10020);
  // The worker replaced at 20001 had no Destroyed, so it is the one counted as cut off.
  EXPECT_EQ(c.WorkersCutOff, 1u);
  // By cause, the second silence ends at the restart at 17000, so it adds only 10000 to the
  // first's 3000.
  EXPECT_EQ(c.ByCause[static_cast<std::size_t>(Silent)], 3000 + 10000);
  // The 20 ms from the S at 17000 to the read at 17020 go to the restart cause, not the silence.
  EXPECT_EQ(c.ByCause[static_cast<std::size_t>(Restart)], 20);
}

}  // namespace
