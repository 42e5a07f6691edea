// Real workers on the simulated converter through a night nobody watches: a converter that falls
// silent for fifteen seconds (with the watchdog's full times), a disk that fills up and empties
// again, and a block file write that holds the worker up for longer than its ring lasts.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "SimWorker.h"

namespace {

using Lines = std::vector<std::string>;

class UnattendedSimTest : public TSimWorkerTest {
 protected:
  // The number that follows head in the first line that begins with it; -1 if there is none.
  double ValueAfter(const std::string& head) {
    for (const auto& m : ReadLogMessages(Log()))
      if (m.rfind(head, 0) == 0) return std::stod(m.substr(head.size()));
    return -1;
  }
};

// Silent from one second after the converter's start for fifteen: noticed after a second,
// restarted after ten (which does not end it), and writing again after fifteen, when the same
// worker reads on.
TEST_F(UnattendedSimTest, AFifteenSecondSilenceIsRestartedAtTenAndOutlived) {
  env.Set("ADCSIM_SILENT", "1000+15000");
  Start();
  WaitForLines("=== Converter writing again after ", 1, std::chrono::seconds(120));
  const std::size_t before = CountLines("      ZeroCount");
  WaitForLines("      ZeroCount", before + 10);
  Stop();

  EXPECT_EQ(CountLines("=== Converter silent: no new samples for "), 1u);
  EXPECT_EQ(CountLines("=== Restarting the converter after "), 1u);
  EXPECT_EQ(CountLines("=== Converter writing again after "), 1u);
  EXPECT_EQ(CountLines("ADC RESTART"), 2u);
  EXPECT_EQ(CountLines("=== Worker stopped"), 0u);
  // The worker reads every pass (20 ms) and may run late on a busy machine: the times it gives
  // are the simulator's, or a little later, never earlier.
  const double noticed = ValueAfter("=== Converter silent: no new samples for ");
  EXPECT_GE(noticed, 1.0);
  EXPECT_LT(noticed, 5.0);
  const double restarted = ValueAfter("=== Restarting the converter after ");
  EXPECT_GE(restarted, 10.0);
  EXPECT_LT(restarted, 14.0);
  const double again = ValueAfter("=== Converter writing again after ");
  EXPECT_GE(again, 14.9);
  EXPECT_LT(again, 20.0);
  // In that order, and the restart's lines right after its announcement.
  const Lines m = ReadLogMessages(Log());
  auto at = [&](const std::string& head) {
    return std::find_if(m.begin(), m.end(),
                        [&](const std::string& s) { return s.rfind(head, 0) == 0; }) -
           m.begin();
  };
  const auto restart = at("=== Restarting the converter after ");
  EXPECT_LT(at("=== Converter silent: "), restart);
  EXPECT_EQ(Lines(m.begin() + restart + 1, m.begin() + restart + 4),
            (Lines{"", "ADC RESTART", ""}));
  EXPECT_LT(restart, at("=== Converter writing again after "));
  // The stream went on where it paused: every block was whole but those cut by the converter's
  // two starts.
  std::size_t dropped = 0;
  for (const TOutcome& o : Outcomes()) {
    if (o.Kind == TOutcome::Dropped)
      ++dropped;
    else
      EXPECT_EQ(o.Zeros, 0);
  }
  EXPECT_LE(dropped, 2u);
}

// Below the disk's low mark the blocks are checked and logged, and no file is written; once the
// disk has room again the files come back. Every block of this stream has a zero run.
TEST_F(UnattendedSimTest, ANearlyFullDiskKeepsTheFilesOutUntilItHasRoomAgain) {
  constexpr std::uint64_t GB = 1000000000ull;
  env.Set("ADCSIM_RATE_KHZ", "4000").Set("ADCSIM_ZERO_RATE", "1").Set("ADCSIM_SEED", "17");
  Start();
  WaitForLines("      ZeroCount = ", 3);
  disk.Set(812000000, 100 * GB);
  WaitForLines("=== Disk nearly full: 812 MB free; ", 1);
  WaitForLines("      ZeroCount = ", CountLines("      ZeroCount = ") + 10);
  disk.Set(3 * GB, 100 * GB);
  WaitForLines("=== Disk has room again: 3.0 GB free; blocks are saved again", 1);
  WaitForLines("      ZeroCount = ", CountLines("      ZeroCount = ") + 3);
  const std::uint64_t notSaved = worker->Stats().View(LogStampOf(NowLocal())).Hunt.NotSaved();
  Stop();

  // Between the two marks no line names a file; before and after them every saved block does,
  // and the folder holds exactly those files.
  static const std::regex saved(R"(      ZeroCount = \d+, data recorded to .*)");
  static const std::regex kept(R"(      ZeroCount = \d+, not saved \(disk nearly full\))");
  int phase = 0;
  std::size_t files = 0, keptOut = 0, savedBefore = 0, savedAfter = 0;
  for (const auto& m : ReadLogMessages(Log())) {
    if (m.rfind("=== Disk nearly full: ", 0) == 0) phase = 1;
    if (m.rfind("=== Disk has room again: ", 0) == 0) phase = 2;
    if (std::regex_match(m, saved)) {
      EXPECT_NE(phase, 1) << m;
      ++files;
      (phase == 0 ? savedBefore : savedAfter) += 1;
    }
    if (std::regex_match(m, kept)) {
      EXPECT_EQ(phase, 1) << m;
      ++keptOut;
    }
    if (phase == 1) {
      EXPECT_EQ(m.find("Partial update dropped to "), std::string::npos) << m;
    }
  }
  EXPECT_GE(savedBefore, 3u);
  EXPECT_GE(savedAfter, 3u);
  EXPECT_GE(keptOut, 10u);
  EXPECT_LE(keptOut, notSaved);
  std::size_t blockFiles = 0;
  for (const auto& name : dir.Files())
    blockFiles += name != "trd.log" && name != "manifest.txt" && name.rfind("drop", 0) != 0;
  EXPECT_EQ(blockFiles, files);
}

// The first drop file's write holds the worker up for 300 ms; the ring lasts 50 ms. The rest of
// that pass's stretch is given up and counted as lost; no drop file is ever made of it. Every
// block of this stream is short by 1 to 64 words, so every drop file but one the converter's
// start may cut has such a length, and a drop file of another length would be samples of two
// laps stitched together.
class TSlowFirstDrop {
 public:
  static inline std::atomic<bool> Armed{false};
  static int Fault(TFileCall call, const std::string& name, std::size_t&) {
    if (call == TFileCall::Write && name.find("drop") != std::string::npos && Armed.exchange(false))
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
  }
};

TEST_F(UnattendedSimTest, AFileWriteLongerThanTheRingLastsMakesNoFalseDropFile) {
  env.Set("ADCSIM_RATE_KHZ", "4000").Set("ADCSIM_RING", "200000").Set("ADCSIM_SHORT_RATE", "1");
  TSlowFirstDrop::Armed = true;
  SetFileFaultForTesting(&TSlowFirstDrop::Fault);
  Start();
  WaitForLines("=== Samples lost: about ", 1);
  const std::size_t drops = CountLines("        Partial update dropped to ");
  WaitForLines("        Partial update dropped to ", drops + 20);
  Stop();
  SetFileFaultForTesting(nullptr);

  static const std::regex stalled(
      R"(=== Samples lost: about (\d+) \(a file write held the worker up for (\d+\.\d) s, longer than the ring lasts\))");
  std::size_t stalls = 0;
  for (const auto& m : ReadLogMessages(Log())) {
    std::smatch s;
    if (!std::regex_match(m, s, stalled)) continue;
    ++stalls;
    EXPECT_GT(std::stoll(s[1]), 0);
    EXPECT_GE(std::stod(s[2]), 0.3);
  }
  EXPECT_EQ(stalls, 1u);
  const TManifest manifest = TManifest::Read(Manifest());
  ASSERT_EQ(manifest.Starts.size(), 1u);
  bool first = true;
  for (const TOutcome& o : Outcomes()) {
    if (o.Kind != TOutcome::Dropped) continue;
    const std::size_t n = ReadSamples(o.File).size();
    if (first && manifest.Starts[0].Word != 0) {
      first = false;
      continue;  // the block the converter's start cut
    }
    first = false;
    EXPECT_GE(n, 36000u - 64u) << o.File;
    EXPECT_LE(n, 36000u - 1u) << o.File;
  }
}

}  // namespace
