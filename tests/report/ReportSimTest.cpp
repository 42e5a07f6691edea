// The report on a folder made the real way: workers on the simulated converter with injected
// faults, a converter restart and a second worker, then the report's figures against the log's
// own lines and against the simulator's record of what it injected.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "MiniJson.h"
#include "ReportCommand.h"
#include "SimWorker.h"

namespace {

using TRunKey = std::pair<std::int64_t, std::int64_t>;  // position, length

class ReportSimTest : public TSimWorkerTest {
 protected:
  void SetUp() override {
    TSimWorkerTest::SetUp();
    env.Set("ADCSIM_RATE_KHZ", "4000");
    env.Set("ADCSIM_ZERO_RATE", "0.2");
    env.Set("ADCSIM_SHORT_RATE", "0.1");
    env.Set("ADCSIM_LONG_RATE", "0.1");
  }

  // A worker whose converter's faults come from seed.
  void StartWithSeed(const char* seed) {
    env.Set("ADCSIM_SEED", seed);
    Start();
  }
  // The zero runs the simulator injected that the worker must save (3 zeros or more).
  std::multiset<TRunKey> InjectedZeroRuns() {
    std::multiset<TRunKey> runs;
    for (const TFault& f : TManifest::Read(Manifest()).FaultLines)
      if (f.Kind == "zero" && f.Length >= 3) runs.insert({f.Position, f.Length});
    return runs;
  }
};

TEST_F(ReportSimTest, FiguresMatchTheLogAndTheInjectedFaults) {
  StartWithSeed("20261216");
  WaitForBlocks(60);
  EnterCriticalSection(host.FLock);
  worker->FReqCnt = -10;  // "Restart ADC"
  LeaveCriticalSection(host.FLock);
  ASSERT_TRUE(WaitUntil([&] { return CountLines("ADC RESTART") == 2; }));
  WaitForBlocks(120);
  Stop();
  StartWithSeed("77");  // "Restart Trd": a new worker appends to the same log
  WaitForBlocks(180);
  Stop();

  std::ostringstream out, err;
  ASSERT_EQ(RunReport({dir.Path(), "--json"}, out, err), 0) << err.str();
  const TJson j = TJson::Parse(out.str());
  const std::vector<TOutcome> outcomes = Outcomes();
  std::size_t checked = 0, saved = 0, dropped = 0;
  std::int64_t savedZeros = 0;
  for (const TOutcome& o : outcomes) {
    checked += o.Kind != TOutcome::Dropped;
    saved += o.Kind == TOutcome::Saved;
    dropped += o.Kind == TOutcome::Dropped;
    if (o.Kind == TOutcome::Saved) savedZeros += o.Zeros;
  }
  ASSERT_GT(saved, 5u);
  ASSERT_GT(dropped, 5u);
  EXPECT_EQ(j["workers"].Int(), 2);
  EXPECT_EQ(j["converter_restarts"].Int(), 3);
  EXPECT_EQ(static_cast<std::size_t>(j["blocks_checked"].Int()), checked);
  EXPECT_EQ(static_cast<std::size_t>(j["blocks_saved"].Int()), saved);
  EXPECT_EQ(static_cast<std::size_t>(j["blocks_dropped"].Int()), dropped);
  EXPECT_EQ(j["worker_errors"].Int(), 0);
  EXPECT_EQ(j["device_open_failures"].Int(), 0);
  EXPECT_EQ(j["samples_lost_lines"].Int(), 0);

  // Every saved block holds one run of zeros, one the simulator injected, where it put it.
  std::multiset<TRunKey> injected = InjectedZeroRuns();
  ASSERT_EQ(j["saved"].Size(), saved);
  std::int64_t zeros = 0;
  for (const TJson& b : j["saved"].Items) {
    SCOPED_TRACE(b["file"].Str);
    EXPECT_EQ(b["samples"].Int(), 36000);
    ASSERT_EQ(b["zero_runs"].Size(), 1u);
    const TRunKey run{b["zero_runs"][0][0].Int(), b["zero_runs"][0][1].Int()};
    EXPECT_EQ(b["zeros"].Int(), run.second);
    const auto it = injected.find(run);
    ASSERT_NE(it, injected.end()) << run.first << " " << run.second;
    injected.erase(it);
    EXPECT_GE(b["since_converter_start_ms"].Int(), 0);
    zeros += b["zeros"].Int();
  }
  EXPECT_EQ(zeros, savedZeros);
  ASSERT_EQ(j["dropped"].Size(), dropped);
  for (const TJson& d : j["dropped"].Items)
    EXPECT_EQ(static_cast<std::size_t>(d["samples"].Int()),
              ReadSamples(dir.Prefix() + d["file"].Str).size());
  // The simulator's manifest is the only thing in the folder that is not the worker's.
  ASSERT_EQ(j["notes"].Size(), 1u);
  EXPECT_NE(j["notes"][0].Str.find("manifest.txt"), std::string::npos) << j["notes"][0].Str;

  std::ostringstream pageOut, pageErr;
  ASSERT_EQ(RunReport({dir.Path()}, pageOut, pageErr), 0) << pageErr.str();
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  EXPECT_NE(page.find("<section id=\"timing\">"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

}  // namespace
