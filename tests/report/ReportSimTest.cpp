// The report on a folder made the real way: workers on the simulated converter with injected
// faults, a converter restart and a second worker, then the report's figures against the log's
// own lines and against the simulator's record of what it injected.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "LogVocabulary.h"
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
  worker->RequestRestart();  // "Restart ADC"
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
  // No sample lost but those a machine too busy to run the worker for a tenth of a second may
  // have it throw away at the converter's restart and stops: at most one line each.
  const std::int64_t unread = j["samples_lost_by_cause"]["unread"]["lines"].Int();
  EXPECT_EQ(j["samples_lost_lines"].Int(), unread);
  EXPECT_LE(unread, 3);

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

  // One hunt (Restart Trd replaces the worker at once), watched but for the workers' and the
  // converter's starts (and a hold-up of a busy machine before them); no silence, loss or clock
  // step.
  const TJson& c = j["coverage"];
  EXPECT_EQ(c["hunts"].Int(), 1);
  // From the first worker's creation to the last one's destruction, as the log stamps them.
  TTimeMs created = -1, destroyed = -1;
  std::istringstream lines(ReadFileBytes(dir.Prefix() + "trd.log"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const TLogLine l = ParseLogLine(line);
    if (l.Event.Msg == TLogMsg::ThreadCreated && created < 0) created = l.Time;
    if (l.Event.Msg == TLogMsg::DestroyingThread) destroyed = l.Time;
  }
  ASSERT_GE(created, 0);
  EXPECT_NEAR(c["span_s"].Num, static_cast<double>(destroyed - created) / 1000.0, 0.0005);
  EXPECT_GT(c["watched_s"].Num, 0.0);
  EXPECT_LE(c["watched_s"].Num, c["span_s"].Num);
  for (const TJson& g : c["gaps"].Items) {
    EXPECT_TRUE(g["cause"].Str == "worker_down" || g["cause"].Str == "converter_restart" ||
                (g["cause"].Str == "held_up" && unread > 0))
        << g["cause"].Str;
    EXPECT_GT(g["seconds"].Num, 0.0);
  }
  EXPECT_EQ(c["by_cause"]["converter_silent"].Num, 0.0);
  EXPECT_EQ(c["by_cause"]["samples_lost"].Num, 0.0);
  EXPECT_EQ(j["silences"]["count"].Int(), 0);
  EXPECT_EQ(j["clock_steps"]["count"].Int(), 0);
  // The reads give the converter's rate, the simulator's 4 MS/s: it catches up with the clock at
  // every wake-up, so a window of a second is off by no more than the wake-ups' lateness.
  EXPECT_NEAR(c["rate_hz"].Num, 4e6, 1e6);
  // Every zero run of the saved blocks has its place in the ring.
  ASSERT_EQ(j["zero_phase"].Size(), 10u);
  std::int64_t onTheRing = 0, inBlocks = 0;
  for (const TJson& n : j["zero_phase"][0]["bins"].Items) onTheRing += n.Int();
  for (const TJson& n : j["zero_phase"][9]["bins"].Items) inBlocks += n.Int();
  EXPECT_EQ(inBlocks, static_cast<std::int64_t>(saved));
  EXPECT_EQ(onTheRing, inBlocks);

  std::ostringstream pageOut, pageErr;
  ASSERT_EQ(RunReport({dir.Path()}, pageOut, pageErr), 0) << pageErr.str();
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  EXPECT_NE(page.find("<section id=\"timing\">"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST_F(ReportSimTest, ZerosAtRandomPlacesFollowNoTransferPeriod) {
  // The simulator puts its zero runs at random places of random blocks: against every period
  // of the ring and against the request, they spread evenly.
  env.Set("ADCSIM_ZERO_RATE", "0.5");
  env.Set("ADCSIM_SHORT_RATE", "0");
  env.Set("ADCSIM_LONG_RATE", "0");
  StartWithSeed("424242");
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::size_t saved = 0;
        for (const TOutcome& o : Outcomes()) saved += o.Kind == TOutcome::Saved;
        return saved >= 60;
      },
      std::chrono::seconds(60)));
  Stop();

  std::ostringstream out, err;
  ASSERT_EQ(RunReport({dir.Path(), "--json"}, out, err), 0) << err.str();
  const TJson j = TJson::Parse(out.str());
  ASSERT_GE(j["blocks_saved"].Int(), 60);
  const TJson& phase = j["zero_phase"];
  ASSERT_EQ(phase.Size(), 10u);
  for (const TJson& h : phase.Items) {
    SCOPED_TRACE(h["period"].Kind == TJson::String ? h["period"].Str
                                                   : std::to_string(h["period"].Int()));
    std::int64_t runs = 0;
    for (const TJson& n : h["bins"].Items) runs += n.Int();
    EXPECT_EQ(runs, j["blocks_saved"].Int());
    EXPECT_FALSE(h["uneven"].B) << "p = " << h["p_value"].Num;
  }

  std::ostringstream pageOut, pageErr;
  ASSERT_EQ(RunReport({dir.Path()}, pageOut, pageErr), 0) << pageErr.str();
  EXPECT_NE(ReadFileBytes(dir.Prefix() + "report.html").find("follow <b>no transfer period</b>"),
            std::string::npos);
}

}  // namespace
