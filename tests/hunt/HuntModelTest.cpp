// The model of the hunt fed lines as the worker writes them: its counts, a file line settled by
// the line after it, the rate it times losses at, and the view of a hunt that goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HuntModel.h"

namespace {

TTimeMs At(int ms) {
  TTimeMs t = 0;
  EXPECT_TRUE(TimeOf(2026, 12, 16, 10, 0, 0, 0, t));
  return t + ms;
}

struct TLine {
  int Ms;
  std::string Message;
};

THuntModel Feed(const std::vector<TLine>& lines, bool finish = true) {
  THuntModel m(/*record=*/true);
  std::uint64_t n = 0;
  for (const TLine& l : lines) m.Feed(At(l.Ms), ParseMessage(l.Message), ++n);
  if (finish) m.Finish();
  return m;
}

std::string Read(int from, int to, int records) {
  return "    Data read : FLastSync = " + std::to_string(from) + ", sync^ = " + std::to_string(to) +
         ", records to read = " + std::to_string(records);
}

const std::vector<TLine> kLife = {{0, ""}, {0, "*** THREAD CREATED."}, {0, ""}};

TEST(HuntModelTest, CountsTheLinesAndSettlesEachFileByTheNextLine) {
  std::vector<TLine> lines = kLife;
  lines.insert(lines.end(),
               {{5, ""},
                {5, "ADC RESTART"},
                {5, ""},
                {25, Read(0, 20000, 20000)},
                {25, "      ZeroCount OK (1)"},
                {26, "      ZeroCount = 4, data recorded to /d/20261216100000026.dat"},
                // Slow writes do not undo a file written.
                {27, "=== Disk behind: writes 11 s from stable storage"},
                {45, Read(20000, 40000, 20000)},
                {46, "        Partial update dropped to /d/drop20261216100000046.dat"},
                {47, "      ZeroCount = 5, not saved (disk nearly full)"},
                {48, "=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved"},
                {65, Read(40000, 60000, 20000)},
                {66, "      ZeroCount = 9, data recorded to /d/20261216100000066.dat"},
                {66, "=== Worker stopped by an error: Cannot write to file \"/d/20261216100000066.dat\": "
                     "disk full (OS error 28); the incomplete file was removed"},
                {70, ""},
                {70, "*** DESTROYING THREAD."},
                {70, ""}});
  const THuntFigures f = Feed(lines).Figures();
  EXPECT_EQ(f.Workers, 1u);
  EXPECT_EQ(f.ConverterStarts, 1u);
  EXPECT_EQ(f.BlocksChecked, 4u);
  EXPECT_EQ(f.BlocksSaved, 1u);
  EXPECT_EQ(f.BlocksDropped, 1u);
  EXPECT_EQ(f.BlocksNotSavedDiskFull, 1u);
  EXPECT_EQ(f.BlocksWriteFailed, 1u);
  EXPECT_EQ(f.NotSaved(), 2u);
  EXPECT_EQ(f.SamplesRead, 60000u);
  EXPECT_EQ(f.WorkerErrors, 1u);
  EXPECT_TRUE(f.DiskNearlyFull);
  EXPECT_EQ(f.FlushBehindLines, 1u);

  // While its next line has not come, a saved block counts as saved.
  lines.resize(lines.size() - 4);
  EXPECT_EQ(Feed(lines, false).Figures().BlocksSaved, 2u);
}

// A loss is timed at the rate of the reads before it: 20,000 records every 20 ms is 1 MS/s, so
// 100,000 samples lost take 100 ms back from their line.
TEST(HuntModelTest, LossesAreTimedAtTheRateOfTheReadsBeforeThem) {
  std::vector<TLine> lines = kLife;
  lines.insert(lines.end(), {{0, "ADC RESTART"}});
  int ms = 0;
  for (int k = 0; k < 60; ++k, ms += 20) lines.push_back({ms, Read(0, 20000, 20000)});
  lines.push_back({ms + 200, "=== Samples lost: about 100000 (the ring was overrun between two reads)"});
  lines.push_back({ms + 200, Read(0, 20000, 10000)});
  lines.push_back({ms + 300, "*** DESTROYING THREAD."});
  const THuntModel m = Feed(lines);
  EXPECT_NEAR(m.RateHz(), 1e6, 1);
  const TCoverage& c = m.Coverage();
  EXPECT_EQ(c.ByCause[static_cast<std::size_t>(TGapCause::SamplesLost)], 100);
  EXPECT_EQ(c.Span, ms + 300);
  EXPECT_EQ(c.Watched, ms + 300 - 100);
  EXPECT_EQ(m.Figures().LostBy[static_cast<std::size_t>(TLostWhy::Overrun)].Samples, 100000u);
}

// A hunt that goes on: the time since the last line goes to the state it left, a silence is seen
// from its start, and after the last worker's destruction the time stands still.
TEST(HuntModelTest, AViewOfAHuntThatGoesOn) {
  std::vector<TLine> lines = kLife;
  lines.insert(lines.end(), {{10, "ADC RESTART"}, {30, Read(0, 20, 20)}, {50, Read(20, 40, 20)}});
  THuntModel m = Feed(lines, false);
  EXPECT_EQ(m.CoverageAt(At(1050)).Watched, 1020);
  EXPECT_EQ(m.CoverageAt(At(1050)).Span, 1050);
  m.Feed(At(1550), ParseMessage("=== Converter silent: no new samples for 1.5 s"));
  TTimeMs since = 0;
  ASSERT_TRUE(m.SilentSince(since));
  EXPECT_EQ(since, At(50)) << "no further back than the last read";
  EXPECT_EQ(m.CoverageAt(At(2050)).Watched, 20);
  m.Feed(At(2100), ParseMessage("*** DESTROYING THREAD."));
  EXPECT_FALSE(m.SilentSince(since));
  EXPECT_EQ(m.Coverage().Silences, 1u);
  EXPECT_EQ(m.Coverage().SilentTime, 2050);
  EXPECT_EQ(m.CoverageAt(At(9000)).Span, 2100);
}

// The events that someone away may want to hear of at once, as each line gives them: a file's
// line settled by the next (written, or named by the error after it), the line's own otherwise.
TEST(HuntModelTest, EachLineGivesTheEventsItTells) {
  using E = THuntEvent;
  struct TExpected {
    E settled;
    std::string file;
    std::int64_t zeros;
    int stamp;  // of the line that named the file
    E event;
  };
  struct TStep {
    int ms;
    std::string line;
    TExpected fed;
  };
  const TExpected none{E::None, "", -1, 0, E::None};
  const std::vector<TStep> steps = {
      {25, Read(0, 20000, 20000), none},
      {26, "      ZeroCount = 4, data recorded to /d/20261216100000026.dat", none},
      {45, Read(20000, 40000, 20000), {E::BlockSaved, "/d/20261216100000026.dat", 4, 26, E::None}},
      {46, "        Partial update dropped to d/drop20261216100000046.dat", none},
      {47,
       "      ZeroCount = 5, not saved (disk nearly full)",
       {E::BlockDropped, "d/drop20261216100000046.dat", -1, 46, E::BlockNotSaved}},
      {48,
       "        Partial update of 35990 samples not saved (disk nearly full)",
       {E::None, "", -1, 0, E::BlockNotSaved}},
      {49,
       "=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved",
       {E::None, "", -1, 0, E::DiskNearlyFull}},
      {50,
       "=== Disk has room again: 2.3 GB free; blocks are saved again",
       {E::None, "", -1, 0, E::DiskRoom}},
      {50,
       "=== Disk behind: writes 14 s from stable storage",
       {E::None, "", -1, 0, E::FlushBehind}},
      {51,
       "=== Converter silent: no new samples for 1.0 s",
       {E::None, "", -1, 0, E::ConverterSilent}},
      {52, "=== Converter writing again after 1.2 s", {E::None, "", -1, 0, E::ConverterWriting}},
      {53,
       "=== Samples lost: about 100 (the ring was overrun between two reads)",
       {E::None, "", -1, 0, E::SamplesLost}},
      {54,
       "=== Samples lost: about 5000000 (the worker was held up for 0.5 s before the converter "
       "was stopped)",
       {E::None, "", -1, 0, E::SamplesLost}},
      {66, "      ZeroCount = 9, data recorded to /d/20261216100000066.dat", none},
      {66,
       "=== Worker stopped by an error: Cannot write to file \"/d/20261216100000066.dat\": "
       "disk full (OS error 28); the incomplete file was removed",
       {E::BlockNotSaved, "/d/20261216100000066.dat", 9, 66, E::None}},
      {70, "=== Worker stopped: the converter was silent for 40 s", none},
      {71, "      ZeroCount OK (1)", none},
  };
  THuntModel m;
  std::uint64_t n = 0;
  for (const TLine& l : kLife) m.Feed(At(l.Ms), ParseMessage(l.Message), ++n);
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.line);
    const THuntModel::TFed fed = m.Feed(At(step.ms), ParseMessage(step.line), ++n);
    EXPECT_EQ(fed.Settled, step.fed.settled);
    EXPECT_EQ(fed.Event, step.fed.event);
    if (step.fed.settled == E::None) continue;
    EXPECT_EQ(fed.SettledFile, step.fed.file);
    EXPECT_EQ(fed.SettledZeros, step.fed.zeros);
    EXPECT_EQ(fed.SettledStamp, At(step.fed.stamp));
  }
}

}  // namespace
