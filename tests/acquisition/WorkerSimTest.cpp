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

#include "DeviceThreadProbe.h"
#include "DynLib.h"
#include "LogVocabulary.h"
#include "SimWorker.h"

namespace {

using Lines = std::vector<std::string>;
constexpr std::int32_t kBlock = 36000;
constexpr float kOffset = 0.75f, kScale = 1.25f;

// The time of day of a log line's stamp ("yyyy-mm-dd hh:mm:ss.zzz"), in milliseconds.
std::int64_t StampMs(const std::string& line) {
  auto field = [&](std::size_t at, std::size_t n) { return std::stoll(line.substr(at, n)); };
  return ((field(11, 2) * 60 + field(14, 2)) * 60 + field(17, 2)) * 1000 + field(20, 3);
}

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
  EXPECT_EQ(Probe(worker).FOffset, kOffset);
  EXPECT_EQ(Probe(worker).FScale, kScale);
  Probe(worker).FReqCnt = TDeviceThreadProbe::RequestsPerBlock;
  ASSERT_TRUE(worker->ADCStart());
  EXPECT_EQ(AliveDevices(), 1);
  const std::int32_t* sync = Probe(worker).sync;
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
  // A storm of faults is no silence and loses nothing (but what a machine too busy to run the
  // worker for a tenth of a second may have it throw away at the stop).
  EXPECT_EQ(CountLines("=== Converter silent"), 0u);
  for (const std::string& m : ReadLogMessages(Log()))
    if (m.rfind("=== Samples lost", 0) == 0) {
      EXPECT_NE(m.find("before the converter was stopped)"), std::string::npos) << m;
    }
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

// A ring that lasts 4 ms, read every 20 ms: the device goes round it several times between two
// reads. Every lap is reported and followed by the read of the ring's newer half from its first
// marker; no block is made of words of two laps; and what the worker reports lost and reads adds
// up to what the device wrote.
//
// How close "adds up" can be, from how the loss is estimated. The two positions give what the
// device wrote since the last read up to whole rings; the clock times the rate gives the number of
// rings, rounded to the nearest. The simulator's producer writes what the clock has made due in
// chunks of 1 ms, so at a read it trails the clock by a chunk and its wake-up latency: while that
// trailing changes by less than half a ring (2 ms) from one read to the next, the count is exact.
// A later wake-up (of the producer, or of the worker between reading the position and the clock)
// makes one pass a ring high or low and the pass after it the reverse. Those cancel, but for
// roundings near the half ring, and for the trailing at the end, which no later pass takes back:
// a producer held up before the last read until the stop (under Wine its waits go through the
// wine server, which a busy machine can hold up for a quarter of a second) has the worker count
// words that the device never wrote. So the count is bounded above by what the rate allows in the
// time the test ran the worker, and below by what the device wrote (the manifest's start to stop)
// but for what it wrote after the last read, timed by the log's stamps. kLate, 100 ms, bounds the
// roundings and a late wake-up of the worker: with three copies of this test beside busy loops
// on two cores they came to under 40 ms, under Wine too. The run lasts 250 passes (5 s), so that
// the window is some 2.5% of what was written on either side, while a lap counted a ring high or
// low in every pass is 20% off, and rings rounded down instead of to the nearest some 5%.
TEST_F(WorkerSimTest, RingOverrunIsReportedEveryPassAndNothingPassesForABlock) {
  constexpr std::int64_t kRate = 10000000, kRing = 40000, kKeep = kRing / 2;
  constexpr std::int64_t kLate = kRate / 10;  // 100 ms of words
  constexpr std::size_t kLaps = 250;
  env.Set("ADCSIM_RATE_KHZ", "10000");
  env.Set("ADCSIM_RING", std::to_string(kRing));
  const auto began = std::chrono::steady_clock::now();
  Start();
  // The laps' reports; the words skipped up to a marker in a pass that found no lap have lines
  // of their own, with the same head.
  auto laps = [&] {
    std::size_t n = 0;
    for (const auto& line : ReadLiveLogMessages(Log()))
      n += line.find(" (the ring was overrun between two reads)") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return laps() >= kLaps; }, std::chrono::seconds(60)))
      << "only " << laps() << " laps";
  Stop();
  const auto ended = std::chrono::steady_clock::now();

  const TManifest manifest = TManifest::Read(Manifest());
  ASSERT_EQ(manifest.Starts.size(), 1u);
  ASSERT_EQ(manifest.Stops.size(), 1u);
  // The ring index the device started writing at: where the first stretch is measured from.
  std::int64_t last = -1;
  static const std::regex startNote(R"(start block=\d+ word=\d+ ring=(\d+)\b.*)");
  for (const auto& note : manifest.Notes) {
    std::smatch s;
    if (std::regex_match(note, s, startNote)) last = std::stoll(s[1]);
  }
  ASSERT_GE(last, 0) << "no start note in the manifest";

  static const std::regex lostLine(
      R"(=== Samples lost: about (\d+) \(the ring was overrun between two reads\))");
  static const std::regex readLine(
      R"(    Data read : FLastSync = (\d+), sync\^ = (\d+), records to read = (\d+))");
  const Lines m = ReadLogMessages(Log());
  static const std::regex skippedLine(
      R"(=== Samples lost: about \d+ \(skipped up to the next marker after an overrun\))");
  std::int64_t written = 0;  // by the device up to the last read, as the worker counts it
  std::size_t lapped = 0, unlapped = 0;
  std::int64_t lost = -1;      // reported by the pass being read; -1: none
  std::int64_t sinceLap = -1;  // words read from a marker since the last lap; -1: no lap yet
  for (std::size_t i = 0; i < m.size(); ++i) {
    SCOPED_TRACE(m[i]);
    std::smatch s;
    if (std::regex_match(m[i], s, lostLine)) {
      lost = std::stoll(s[1]);
      ++lapped;
      continue;
    }
    // Words of a read's stretch skipped up to its first marker: counted in the read already.
    if (std::regex_match(m[i], skippedLine)) continue;
    if (m[i].rfind("      ZeroCount", 0) == 0) {
      // A block checked after a lap is one whose words were all read since that lap.
      EXPECT_TRUE(sinceLap < 0 || sinceLap >= kBlock) << sinceLap << " words since the lap";
    }
    if (!std::regex_match(m[i], s, readLine)) {
      EXPECT_EQ(lost, -1) << "a lap report without the read of the newer half after it";
      continue;
    }
    const std::int64_t from = std::stoll(s[1]), to = std::stoll(s[2]), n = std::stoll(s[3]);
    const std::int64_t stretch = (to - last + kRing) % kRing;  // what the positions show
    if (lost >= 0) {
      // Reading goes on in the newer half. The report is the words beyond the ring, the older
      // half and the words of the newer one before its first marker, which are also read: with
      // the newer half added and the stretch taken away, whole rings and those words are left.
      EXPECT_EQ(n, kKeep);
      EXPECT_EQ(from, (to - kKeep + kRing) % kRing);
      const std::int64_t rest = lost + kKeep - stretch;
      EXPECT_GE(rest / kRing, 1);
      EXPECT_LE(rest % kRing, kKeep) << "more words skipped than the newer half holds";
      written += stretch + rest / kRing * kRing;
      sinceLap = kKeep - rest % kRing;
      lost = -1;
    } else {
      // A read without a lap: the stretch the positions show, from where the last read ended.
      EXPECT_EQ(from, last);
      EXPECT_EQ(n, stretch);
      written += n;
      if (sinceLap >= 0) sinceLap += n;
      ++unlapped;
    }
    last = to;
  }
  EXPECT_GE(lapped, kLaps);
  // A read finds no lap right after the converter's start, and in a pass that started at once
  // because the one before it ran over its period: now and then on a busy machine, not for a
  // tenth of the passes.
  EXPECT_LE(unlapped, kLaps / 10);
  // No block passed for one but those read whole since a lap: each checked, none with a zero
  // (none was injected); no drop file but the one the converter's start may cut.
  for (const TOutcome& o : Outcomes()) {
    EXPECT_NE(o.Kind, TOutcome::Saved) << o.File;
    EXPECT_EQ(o.Zeros, 0);
  }
  std::size_t drops = 0;
  for (const auto& name : dir.Files()) drops += name.rfind("drop", 0) == 0;
  EXPECT_LE(drops, 1u);

  const std::int64_t device =
      static_cast<std::int64_t>(manifest.Stops[0].Block - manifest.Starts[0].Block) * kBlock +
      manifest.Stops[0].Word - manifest.Starts[0].Word;
  const auto ran = static_cast<std::int64_t>(std::chrono::duration<double>(ended - began).count() *
                                             static_cast<double>(kRate));
  EXPECT_LE(written, ran + kLate + kKeep)
      << "the rate allowed " << ran << ", the device wrote " << device;
  // After the last read the device goes on writing until the worker stops it, just before its
  // closing line. That tail is never read; on a loaded machine it holds however long the worker's
  // thread waited to be run, so it is measured from the two lines' stamps.
  std::int64_t lastReadMs = -1, closedMs = -1;
  for (const auto& line : ReadLogLines(Log())) {
    const std::string message = MessageOf(line);
    if (std::regex_match(message, readLine)) lastReadMs = StampMs(line);
    if (message == "*** DESTROYING THREAD.") closedMs = StampMs(line);
  }
  ASSERT_GE(lastReadMs, 0);
  ASSERT_GE(closedMs, 0);
  const std::int64_t dayMs = 86400000;
  const std::int64_t tail = ((closedMs - lastReadMs + dayMs) % dayMs + 1) * (kRate / 1000);
  EXPECT_GE(written, device - tail - kLate - kKeep)
      << "the device wrote " << device << ", " << tail << " of them after the last read";
}

TEST_F(WorkerSimTest, RestartAbandonsTheBlockInProgressWithoutAFile) {
  Start();
  WaitForBlocks(3);
  worker->RequestRestart();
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
