// Real workers on the simulated converter library, loaded through LoadDeviceLibrary as the
// program loads it: the stream read end to end, injected faults against the simulator's
// manifest, a small ring that wraps often, restarts, and a device that cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "DynLib.h"
#include "SimWorker.h"

namespace {

using Lines = std::vector<std::string>;
constexpr std::int32_t kBlock = 36000;
constexpr float kOffset = 0.75f, kScale = 1.25f;

int AliveDevices() {
  auto alive = reinterpret_cast<int (*)()>(
      GetSharedSymbol(LoadSharedLibrary(LCOMP_PATH), "AdcSimAliveObjects"));
  return alive ? alive() : -1;
}

class WorkerSimTest : public TSimWorkerTest {
 protected:
  void SetUp() override {
    TSimWorkerTest::SetUp();
    env.Set("ADCSIM_OFFSET", "0.75");
    env.Set("ADCSIM_SCALE", "1.25");
  }
  void TearDown() override {
    TSimWorkerTest::TearDown();
    EXPECT_EQ(AliveDevices(), 0);
  }

  std::size_t Samples(const std::string& file) { return ReadSamples(file).size(); }
};

TEST_F(WorkerSimTest, OpensStartsReadsStopsAndClosesThroughTheLibrary) {
  worker = new TDeviceThread(dir.Prefix(), 3);
  ASSERT_TRUE(worker->DeviceOpen());
  EXPECT_EQ(worker->FOffset, kOffset);
  EXPECT_EQ(worker->FScale, kScale);
  worker->FReqCnt = 4;
  ASSERT_TRUE(worker->ADCStart());
  EXPECT_EQ(AliveDevices(), 1);
  const std::int32_t* sync = worker->sync;
  const std::int32_t first = __atomic_load_n(sync, __ATOMIC_ACQUIRE);
  EXPECT_TRUE(WaitUntil([&] { return __atomic_load_n(sync, __ATOMIC_ACQUIRE) != first; }));
  EXPECT_TRUE(worker->ADCStop());
  EXPECT_TRUE(worker->DeviceClose());
  EXPECT_EQ(AliveDevices(), 0);
  FreeAndNil(worker);
}

TEST_F(WorkerSimTest, FaultFreeStreamLeavesOnlyGoodBlocks) {
  env.Set("ADCSIM_RATE_KHZ", "4000");
  Start();
  WaitForBlocks(40);
  Stop();
  const TManifest manifest = TManifest::Read(Manifest());
  ASSERT_EQ(manifest.Starts.size(), 1u);
  const auto outcomes = Outcomes();
  // The one leading part of a block that the converter's start cut, then whole blocks only.
  std::size_t i = 0;
  if (manifest.Starts[0].Word != 0) {
    ASSERT_EQ(outcomes[0].Kind, TOutcome::Dropped);
    EXPECT_EQ(Samples(outcomes[0].File),
              static_cast<std::size_t>(kBlock - manifest.Starts[0].Word));
    i = 1;
  }
  for (; i < outcomes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outcomes[i].Kind, TOutcome::Checked);
    EXPECT_EQ(outcomes[i].Zeros, 0);
  }
  for (const auto& name : dir.Files())
    EXPECT_TRUE(name == "trd.log" || name == "manifest.txt" || name.rfind("drop", 0) == 0) << name;
}

TEST_F(WorkerSimTest, InjectedFaultsAreCaughtExactly) {
  env.Set("ADCSIM_RATE_KHZ", "4000");
  env.Set("ADCSIM_SEED", "20261216");
  env.Set("ADCSIM_ZERO_RATE", "0.2");
  env.Set("ADCSIM_SHORT_RATE", "0.1");
  env.Set("ADCSIM_LONG_RATE", "0.1");
  Start();
  WaitForBlocks(150);
  Stop();

  const TManifest manifest = TManifest::Read(Manifest());
  const auto outcomes = Outcomes();
  const TAuditResult audit = Audit(manifest, outcomes, 3);
  for (const auto& e : audit.Errors) ADD_FAILURE() << e;
  EXPECT_GE(audit.Blocks, 150u);
  EXPECT_GT(audit.Injected, 20u);
  EXPECT_EQ(audit.Caught, audit.Injected);
  // Every block file and drop file is one the log names; nothing else was written.
  std::size_t named = 0;
  for (const auto& o : outcomes) named += o.Kind != TOutcome::Checked;
  EXPECT_EQ(dir.Files().size(), named + 2);
}

TEST_F(WorkerSimTest, SmallRingWrapsWithoutLosingABlock) {
  // 100 ms of stream: a wrap every few passes, with room for a pass that runs late on a busy
  // machine (an overrun would go unnoticed and cut blocks).
  env.Set("ADCSIM_RING", "100000");
  Start();
  WaitForBlocks(20);
  Stop();
  std::size_t wraps = 0;
  static const std::regex read(R"(    Data read : FLastSync = (\d+), sync\^ = (\d+), .*)");
  for (const auto& m : ReadLogMessages(Log())) {
    std::smatch s;
    if (std::regex_match(m, s, read) && std::stoll(s[2]) < std::stoll(s[1])) ++wraps;
  }
  EXPECT_GE(wraps, 3u);
  const auto outcomes = Outcomes();
  for (std::size_t i = 1; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].Kind, TOutcome::Checked);
    EXPECT_EQ(outcomes[i].Zeros, 0);
  }
}

// A ring that lasts 4 ms, read every 20 ms: the device goes round it several times between any
// two reads. Every pass says so, what it reports lost and what it reads add up to what the
// device wrote, and nothing read passes for a block: no check, no drop file but the one the
// converter's start may cut.
TEST_F(WorkerSimTest, RingOverrunIsReportedEveryPassAndNothingPassesForABlock) {
  env.Set("ADCSIM_RATE_KHZ", "10000");
  env.Set("ADCSIM_RING", "40000");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return CountLines("=== Samples lost: about ") >= 12; },
                        std::chrono::seconds(60)));
  Stop();

  const Lines m = ReadLogMessages(Log());
  static const std::regex lostLine(
      R"(=== Samples lost: about (\d+) \(the ring was overrun between two reads\))");
  static const std::regex readLine(
      R"(    Data read : FLastSync = \d+, sync\^ = \d+, records to read = (\d+))");
  std::int64_t lost = 0, read = 0;
  std::size_t reads = 0, lapped = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    std::smatch s;
    if (std::regex_match(m[i], s, lostLine)) lost += std::stoll(s[1]);
    if (!std::regex_match(m[i], s, readLine)) continue;
    read += std::stoll(s[1]);
    ++reads;
    if (i > 0 && m[i - 1].rfind("=== Samples lost: about ", 0) == 0) ++lapped;
  }
  // The read made in the pass that started the converter comes before any lap; every later one
  // follows its pass's report.
  EXPECT_GE(lapped + 1, reads);
  EXPECT_EQ(CountLines("      ZeroCount"), 0u);
  std::size_t drops = 0;
  for (const auto& name : dir.Files()) drops += name.rfind("drop", 0) == 0;
  EXPECT_LE(drops, 1u);

  // The device wrote from its start to its stop; the stop follows the last read by at most the
  // time between that read and the first closing line.
  const TManifest manifest = TManifest::Read(Manifest());
  ASSERT_EQ(manifest.Starts.size(), 1u);
  ASSERT_EQ(manifest.Stops.size(), 1u);
  const std::int64_t written =
      static_cast<std::int64_t>(manifest.Stops[0].Block - manifest.Starts[0].Block) * kBlock +
      manifest.Stops[0].Word - manifest.Starts[0].Word;
  // "About": the loss is what the clock says the converter could have written, and the
  // simulator's producer thread may trail the clock by a late wake-up or two (more so under Wine).
  const std::int64_t accounted = lost + read;
  EXPECT_LE(accounted, written + written / 4) << "written " << written;
  EXPECT_GE(accounted, written / 2) << "written " << written;
}

TEST_F(WorkerSimTest, RestartAbandonsTheBlockInProgressWithoutAFile) {
  Start();
  WaitForBlocks(3);
  EnterCriticalSection(host.FLock);
  worker->FReqCnt = -10;
  LeaveCriticalSection(host.FLock);
  ASSERT_TRUE(WaitUntil([&] { return CountLines("ADC RESTART") == 2; }));
  WaitForBlocks(8);
  Stop();
  // Each start cut at most one block: the only drop files are those leading parts.
  const TManifest manifest = TManifest::Read(Manifest());
  ASSERT_EQ(manifest.Starts.size(), 2u);
  std::size_t expectedDrops = 0;
  for (const auto& start : manifest.Starts) expectedDrops += start.Word != 0;
  std::size_t drops = 0;
  for (const auto& o : Outcomes()) {
    if (o.Kind == TOutcome::Dropped)
      ++drops;
    else
      EXPECT_EQ(o.Zeros, 0);
  }
  EXPECT_EQ(drops, expectedDrops);
}

TEST_F(WorkerSimTest, TerminateEndsTheWorkerAtItsNextCheck) {
  Start();
  WaitForBlocks(2);
  worker->Terminate();
  // Written from here while the worker may still run a pass: one write of a whole line.
  worker->WriteLog("-- terminate asked");
  worker->WaitFor();
  FreeAndNil(worker);
  const Lines m = ReadLogMessages(Log());
  const auto asked = std::find(m.begin(), m.end(), "-- terminate asked");
  ASSERT_NE(asked, m.end());
  // At most the pass in progress reads once more; no new pass starts.
  EXPECT_LE(std::count_if(asked, m.end(),
                          [](const std::string& s) { return s.rfind("    Data read", 0) == 0; }),
            1);
  EXPECT_EQ(Lines(m.end() - 3, m.end()), (Lines{"", "*** DESTROYING THREAD.", ""}));
}

TEST_F(WorkerSimTest, DeviceThatCannotBeOpenedIsLoggedWithItsCause) {
  env.Set("ADCSIM_FAIL", "OpenLDevice");
  Start();
  worker->WaitFor();
  FreeAndNil(worker);
  const Lines m = ReadLogMessages(Log());
  EXPECT_EQ(Lines(m.begin() + 3, m.end() - 3),
            (Lines{"=== pLDev.OpenLDevice error.", "=== Cannot open device."}));
}

}  // namespace
