// The status area after Stop and the report of the run's folder are one truth: a run on the
// simulated converter with injected faults, converter restarts by hand and on the timer, a
// worker held up long enough to lose samples, a converter that falls silent and one that is
// unplugged and comes back, ends with the window's figures equal to e2010report's, to the
// millisecond and to the sample. The window runs on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

#include "FileIO.h"
#include "Forms.h"
#include "MiniJson.h"
#include "ReportCommand.h"
#include "SimEnv.h"
#include "StatusText.h"
#include "TestDisk.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

using std::chrono::milliseconds;

// Holds the worker up inside a write to its log, once, when armed: as a machine too busy to run
// it would, while the converter goes on writing.
class THoldUp {
 public:
  static inline std::atomic<bool> Armed{false};
  static inline std::atomic<bool> Holding{false};
  static inline std::atomic<bool> Done{false};
  static int Fault(TFileCall call, const std::string& name, std::size_t&) {
    if (call != TFileCall::Write || name.find("trd.log") == std::string::npos) return 0;
    if (!Armed.exchange(false)) return 0;
    Holding = true;
    std::this_thread::sleep_for(milliseconds(1500));
    Holding = false;
    Done = true;
    return 0;
  }
};

class OneTruthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetMessageBoxHook([this](const std::string& text, const std::string&, unsigned) {
      Boxes.push_back(text);
      return IDOK;
    });
    TForm1::WatchTimes.RestartAfter = milliseconds(1500);
    TForm1::WatchTimes.GiveUpAfterRestart = milliseconds(1500);
    TForm1::RetryTimes.First = milliseconds(500);
    THoldUp::Armed = THoldUp::Holding = THoldUp::Done = false;
    SetFileFaultForTesting(&THoldUp::Fault);
  }
  void TearDown() override {
    SetFileFaultForTesting(nullptr);
    Application->DestroyForms();
    Application->SetMessageBoxHook(nullptr);
    Form1 = nullptr;
    TForm1::WatchTimes = {};
    TForm1::RetryTimes = {};
  }

  std::size_t Count(const std::string& head, bool lastWorker = false) {
    std::size_t n = 0;
    for (const std::string& s : ReadLiveLogMessages(dir.Prefix() + "trd.log")) {
      if (lastWorker && s == "*** THREAD CREATED.") n = 0;
      n += s.rfind(head, 0) == 0;
    }
    return n;
  }
  // Refreshes the status area as its timer would (which also gives the run its next worker when
  // one is due) until done() holds; fails after a minute.
  void WaitFor(TForm1* f, const std::function<bool()>& done, const std::string& what) {
    ASSERT_TRUE(WaitUntil(
        [&] {
          f->tmrStatus->Tick();
          return done();
        },
        std::chrono::seconds(60)))
        << "waiting for " << what;
  }

  TSimEnv env;
  TTempDir dir;
  TTestDisk disk;  // far from full
  std::vector<std::string> Boxes;
};

TEST_F(OneTruthTest, TheStatusAfterStopIsTheReportOfItsFolder) {
  env.Set("ADCSIM_SEED", "23")
      .Set("ADCSIM_ZERO_RATE", "0.2")
      .Set("ADCSIM_SHORT_RATE", "0.05")
      .Set("ADCSIM_LONG_RATE", "0.05")
      .Set("ADCSIM_RING", "262144")  // a quarter of a second at 1 MS/s: a hold-up laps it
      .Set("ADCSIM_SILENT", "5000+2500")
      .Set("ADCSIM_UNPLUG", "9000+4000");
  Application->CreateForm<TForm1>(Form1);
  auto* f = static_cast<TForm1*>(Form1);
  f->edtFolder->SetText(dir.Prefix());
  f->edtTimerInterval->SetText("300");
  f->btnStartTrd->Click();
  WaitFor(f, [&] { return Count("      ZeroCount") >= 5; }, "blocks");

  // Restarts by hand and on the timer, one of them after the worker was held up: the samples it
  // did not read are thrown away with a line.
  f->btnRestartADC->Click();
  WaitFor(f, [&] { return Count("ADC RESTART") >= 2; }, "a restart by hand");
  f->btnAutoRestADC->Click();
  for (std::size_t ticks = 3; ticks <= 5; ++ticks) {
    f->tmrMain->Tick();
    WaitFor(f, [&] { return Count("ADC RESTART") >= ticks; }, "a restart on the timer");
  }
  THoldUp::Armed = true;
  WaitFor(f, [&] { return THoldUp::Holding.load() || THoldUp::Done.load(); }, "the hold-up");
  f->tmrMain->Tick();
  WaitFor(f, [&] { return Count("=== Samples lost: about ") >= 1; }, "samples lost");
  f->btnAutoRestADC->Click();

  // The silence and the unplugged device, each outlived.
  WaitFor(f, [&] { return Count("=== Converter writing again after ") >= 1; }, "the silence");
  WaitFor(f, [&] { return Count("=== Cannot open device.") >= 1; }, "the unplugged device");
  WaitFor(f, [&] { return Count("      ZeroCount", true) >= 3; }, "the hunt going on");
  f->btnStopTrd->Click();
  f->tmrStatus->Tick();
  ASSERT_TRUE(Boxes.empty()) << Boxes.front();

  const TRunView live = f->RunView();
  std::ostringstream out, err;
  ASSERT_EQ(RunReport({dir.Path(), "--json"}, out, err), 0) << err.str();
  const TJson j = TJson::Parse(out.str());

  // Every figure both show, exactly: the JSON gives milliseconds as seconds with three decimals.
  auto ms = [](const TJson& seconds) { return std::llround(seconds.Num * 1000.0); };
  const TJson& c = j["coverage"];
  EXPECT_EQ(ms(c["span_s"]), live.Coverage.Span);
  EXPECT_EQ(ms(c["watched_s"]), live.Coverage.Watched);
  for (std::size_t k = 0; k < GapCauses; ++k) {
    const std::string cause(GapCauseName(static_cast<TGapCause>(k)));
    EXPECT_EQ(ms(c["by_cause"][cause]), live.Coverage.ByCause[k]) << cause;
  }
  EXPECT_EQ(c["hunts"].Int(), 1);
  EXPECT_EQ(j["workers"].Int(), static_cast<std::int64_t>(live.Hunt.Workers));
  EXPECT_EQ(j["converter_restarts"].Int(), static_cast<std::int64_t>(live.Hunt.ConverterStarts));
  EXPECT_EQ(j["blocks_checked"].Int(), static_cast<std::int64_t>(live.Hunt.BlocksChecked));
  EXPECT_EQ(j["blocks_saved"].Int(), static_cast<std::int64_t>(live.Hunt.BlocksSaved));
  EXPECT_EQ(j["blocks_dropped"].Int(), static_cast<std::int64_t>(live.Hunt.BlocksDropped));
  EXPECT_EQ(j["blocks_not_saved"].Int() + j["drops_not_saved"].Int(),
            static_cast<std::int64_t>(live.Hunt.NotSaved()));
  EXPECT_EQ(j["samples_lost"].Int(), static_cast<std::int64_t>(live.Hunt.SamplesLost));
  EXPECT_EQ(j["silences"]["count"].Int(), static_cast<std::int64_t>(live.Coverage.Silences));
  EXPECT_EQ(ms(j["silences"]["seconds"]), live.Coverage.SilentTime);

  // What happened is in both: the faults, the restarts, the loss, the silence, the unplugging.
  EXPECT_GT(live.Hunt.BlocksSaved, 0u);
  EXPECT_GT(live.Hunt.BlocksDropped, 0u);
  EXPECT_GT(live.Hunt.SamplesLost, 0u);
  EXPECT_GE(live.Hunt.Workers, 2u);
  EXPECT_GE(live.Coverage.Silences, 2u);
  EXPECT_GT(live.Coverage.Watched, 0);
  EXPECT_LT(live.Coverage.Watched, live.Coverage.Span);

  // The last status lines read as the report's figures would make them, to the last digit.
  TCoverage reported;
  reported.Span = ms(c["span_s"]);
  reported.Watched = ms(c["watched_s"]);
  EXPECT_EQ(f->lblWatched->Caption(), WatchedText(reported));
  THuntFigures blocks;
  blocks.BlocksChecked = static_cast<std::uint64_t>(j["blocks_checked"].Int());
  blocks.BlocksSaved = static_cast<std::uint64_t>(j["blocks_saved"].Int());
  blocks.BlocksDropped = static_cast<std::uint64_t>(j["blocks_dropped"].Int());
  blocks.BlocksNotSavedDiskFull = static_cast<std::uint64_t>(j["blocks_not_saved"].Int());
  blocks.DropsNotSavedDiskFull = static_cast<std::uint64_t>(j["drops_not_saved"].Int());
  EXPECT_EQ(f->lblBlocks->Caption(), BlocksText(blocks));
}

}  // namespace
