// A night nobody watches, with the window on the headless backend and the simulated converter:
// the converter stops writing and comes back, or the device is unplugged and plugged in again.
// Every step shows in the log and in the state line, the run gets a new worker on its own, and
// no box waits for a click. The watchdog's and the ladder's times are shortened; their full
// lengths are the pure units' tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Forms.h"
#include "SimEnv.h"
#include "TestDisk.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

class UnattendedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetMessageBoxHook([this](const std::string& text, const std::string&, unsigned) {
      Boxes.push_back(text);
      return IDOK;
    });
    TForm1::WatchTimes.RestartAfter = milliseconds(2000);
    TForm1::WatchTimes.GiveUpAfterRestart = milliseconds(5000);
    TForm1::RetryTimes.First = milliseconds(1000);
  }
  void TearDown() override {
    Application->DestroyForms();
    Application->SetMessageBoxHook(nullptr);
    Form1 = nullptr;
    TForm1::WatchTimes = {};
    TForm1::RetryTimes = {};
  }

  TForm1* Open() {
    Application->CreateForm<TForm1>(Form1);
    auto* form = static_cast<TForm1*>(Form1);
    form->edtFolder->SetText(dir.Prefix());
    return form;
  }
  Lines Log() { return ReadLiveLogMessages(dir.Prefix() + "trd.log"); }
  std::size_t Count(const std::string& head) {
    const Lines m = Log();
    return static_cast<std::size_t>(std::count_if(
        m.begin(), m.end(), [&](const std::string& s) { return s.rfind(head, 0) == 0; }));
  }
  // Lines that begin with head since the last worker was created.
  std::size_t CountInLastWorker(const std::string& head) {
    const Lines m = Log();
    std::size_t n = 0;
    for (const std::string& s : m) {
      if (s == "*** THREAD CREATED.") n = 0;
      n += s.rfind(head, 0) == 0;
    }
    return n;
  }
  // Refreshes the status area as its timer would, keeping every state line it showed, until
  // done() holds.
  bool WaitFor(TForm1* f, const std::function<bool()>& done) {
    return WaitUntil(
        [&] {
          f->tmrStatus->Tick();
          const std::string state = f->lblState->Caption();
          if (States.empty() || States.back() != state) States.push_back(state);
          return done();
        },
        std::chrono::seconds(60));
  }
  // ... until the log holds n lines that begin with head.
  bool WaitForLines(TForm1* f, const std::string& head, std::size_t n) {
    return WaitFor(f, [&] { return Count(head) >= n; });
  }
  bool Showed(const std::string& text) const {
    return std::any_of(States.begin(), States.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  TSimEnv env;
  TTempDir dir;
  TTestDisk disk;
  Lines States;
  std::vector<std::string> Boxes;
};

// The converter stops writing for four seconds in the middle of the run: noticed, restarted by
// the worker after two, and writing again three seconds before the worker would give up; the
// same worker goes on.
TEST_F(UnattendedTest, ASilenceIsNoticedRestartedAndOutlived) {
  env.Set("ADCSIM_SILENT", "1500+4000");
  TForm1* f = Open();
  f->btnStartTrd->Click();
  ASSERT_TRUE(WaitForLines(f, "=== Converter silent: no new samples for ", 1));
  ASSERT_TRUE(WaitForLines(f, "=== Converter writing again after ", 1));
  ASSERT_TRUE(WaitForLines(f, "      ZeroCount", Count("      ZeroCount") + 3))
      << "the hunt goes on";
  f->tmrStatus->Tick();
  f->btnStopTrd->Click();

  EXPECT_TRUE(Showed("; converter silent for 00:00:0")) << States.front();
  EXPECT_FALSE(Showed("Worker stopped"));
  EXPECT_EQ(Count("=== Converter silent: "), 1u);
  EXPECT_EQ(Count("=== Restarting the converter after "), 1u);
  EXPECT_EQ(Count("ADC RESTART"), 2u);
  EXPECT_EQ(Count("*** THREAD CREATED."), 1u);
  EXPECT_EQ(f->RunView().Coverage.Silences, 1u);
  EXPECT_GE(f->RunView().Coverage.SilentTime, 3000);
  EXPECT_EQ(f->lblSilences->Caption().rfind("Converter silent: 1 time, 00:00:0", 0), 0u)
      << f->lblSilences->Caption();
  EXPECT_TRUE(Boxes.empty());
}

// The device is unplugged for eight seconds: the silence, a converter restart that fails, the
// worker ended with its reason after about two, the window's tries with their waits (the one a
// second later and the one two seconds after that find the device still gone), and the hunt
// going on on a new worker once the device is back.
TEST_F(UnattendedTest, AnUnpluggedDeviceIsOutlivedByNewWorkers) {
  env.Set("ADCSIM_UNPLUG", "1500+8000");
  TForm1* f = Open();
  f->btnStartTrd->Click();
  ASSERT_TRUE(WaitForLines(f, "=== Worker stopped: the converter was silent for ", 1));
  ASSERT_TRUE(WaitForLines(f, "=== Cannot open device.", 2));
  ASSERT_TRUE(WaitFor(f, [&] { return CountInLastWorker("      ZeroCount") >= 3; }))
      << "the hunt goes on";
  f->tmrStatus->Tick();

  // The first worker's end, in the order it happened.
  const Lines m = Log();
  auto at = [&](const std::string& head) {
    return std::find_if(m.begin(), m.end(),
                        [&](const std::string& s) { return s.rfind(head, 0) == 0; }) -
           m.begin();
  };
  EXPECT_LT(at("=== Converter silent: "), at("=== Restarting the converter after "));
  EXPECT_LT(at("=== Restarting the converter after "), at("=== ADCStart errors."));
  EXPECT_LT(at("=== ADCStart errors."), at("=== Worker stopped: the converter was silent for "));
  EXPECT_EQ(m[static_cast<std::size_t>(at("=== Worker stopped: "))],
            "=== Worker stopped: the converter was silent for 2 s and could not be restarted");
  EXPECT_LT(at("=== Worker stopped: "), at("=== pLDev.OpenLDevice error."));

  EXPECT_TRUE(Showed("Running 00:00:0")) << States.front();
  EXPECT_TRUE(Showed("; converter silent for 00:00:0"));
  EXPECT_TRUE(
      Showed("Worker stopped: the converter was silent for 2 s and could not be "
             "restarted; next try in 00:00:01 (try 2)"));
  EXPECT_TRUE(Showed("Worker stopped: Cannot open device.; next try in 00:00:02 (try 3)"));
  EXPECT_TRUE(Showed("Worker stopped: Cannot open device.; next try in 00:00:04 (try 4)"));
  EXPECT_EQ(f->lblState->Caption().rfind("Running 00:00:", 0), 0u) << f->lblState->Caption();
  EXPECT_FALSE(f->lblState->Warning());
  // Every try made a worker, and each counts.
  const std::size_t workers = Count("*** THREAD CREATED.");
  EXPECT_GE(workers, 4u);
  EXPECT_EQ(f->RunView().Hunt.Workers, workers);
  EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  f->btnStopTrd->Click();
  EXPECT_EQ(Count("*** DESTROYING THREAD."), workers);
}

// Auto Rst ADC at its shortest interval restarts the converter about every pass: the converter
// writes between the restarts, and no silence may be raised however the passes and the ticks
// fall on a busy machine.
TEST_F(UnattendedTest, AutoRstADCAtItsShortestIntervalRaisesNoSilence) {
  TForm1::WatchTimes = {};  // the real threshold
  TForm1* f = Open();
  f->edtTimerInterval->SetText("25");
  f->btnStartTrd->Click();
  f->btnAutoRestADC->Click();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    f->tmrMain->Tick();
    f->tmrStatus->Tick();
    std::this_thread::sleep_for(milliseconds(25));
  }
  f->btnAutoRestADC->Click();
  f->btnStopTrd->Click();
  EXPECT_GE(Count("ADC RESTART"), 20u);
  EXPECT_EQ(Count("=== Converter silent"), 0u);
  EXPECT_EQ(f->RunView().Hunt.SilentLines, 0u);
  EXPECT_TRUE(Boxes.empty());
}

}  // namespace
