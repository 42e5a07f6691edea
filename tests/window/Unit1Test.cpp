// TForm1 on the headless backend, with the simulated converter library from the program's
// folder: the states and their transitions, the corrections of the number edits, worker
// replacement on the timer, and every failure path of starting and replacing a worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceThreadProbe.h"
#include "Forms.h"
#include "SimEnv.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WindowStates.h"

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct TBox {
  std::string Text, Caption;
  unsigned Flags;
  bool TimerOn;  // tmrMain when the box was shown
};

class Unit1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetMessageBoxHook(
        [this](const std::string& text, const std::string& caption, unsigned flags) {
          const auto* form = static_cast<TForm1*>(Form1);
          Boxes.push_back({text, caption, flags, form && form->tmrMain->Enabled()});
          return IDOK;
        });
  }

  void TearDown() override {
    Application->DestroyForms();
    Application->SetMessageBoxHook(nullptr);
    Form1 = nullptr;
    TForm1::LibraryName = "lcomp.dll";
  }

  // Creates the window as the program does, with the folder edit set to folder.
  TForm1* Open(const std::string& folder) {
    Application->CreateForm<TForm1>(Form1);
    auto* form = static_cast<TForm1*>(Form1);
    EXPECT_TRUE(Boxes.empty()) << "the simulated library did not load: " << Boxes[0].Text;
    form->edtFolder->SetText(folder);
    return form;
  }

  static TWindowState StateOf(const TForm1& f) {
    return {"actual",
            f.edtFolder->Enabled(),
            f.edtTimerInterval->Enabled(),
            f.edtMinZeroCnt->Enabled(),
            f.btnStartTrd->Enabled(),
            f.btnStopTrd->Enabled(),
            f.btnRestartADC->Enabled(),
            f.btnAutoRestADC->Enabled(),
            f.btnAutoRestADC->Caption(),
            f.btnRestartTrd->Enabled(),
            f.btnAutoRestTrd->Enabled(),
            f.btnAutoRestTrd->Caption(),
            f.lblTimerInterval->Enabled(),
            f.lblMinZeroCnt->Enabled(),
            f.tmrMain->Enabled(),
            f.Worker() != nullptr};
  }

  // The mode that the window's state row names.
  static TForm1::TMode ModeOf(const TWindowState& state) {
    const std::pair<const TWindowState*, TForm1::TMode> modes[] = {
        {&kIdle, TForm1::TMode::Idle},
        {&kRunning, TForm1::TMode::Running},
        {&kAutoADC, TForm1::TMode::AutoAdc},
        {&kAutoTrd, TForm1::TMode::AutoTrd},
    };
    for (const auto& [row, mode] : modes)
      if (row->Name == state.Name) return mode;
    ADD_FAILURE() << "no mode for " << state.Name;
    return TForm1::TMode::Idle;
  }

  // Waits until the current worker has opened the device and acted on the last restart
  // request: the first pass always restarts the converter and writes 4 back.
  static bool WorkerSettled(const TForm1& f) {
    return WaitUntil([&] {
      return f.Worker() && Probe(f.Worker()).FReqCnt.load() == TDeviceThreadProbe::RequestsPerBlock;
    });
  }

  // The event as the operator (or the timer) raises it. Close destroys the window.
  static void Raise(TForm1*& f, TWindowEvent event) {
    switch (event) {
      case TWindowEvent::ClickStart:
        f->btnStartTrd->Click();
        break;
      case TWindowEvent::ClickStop:
        f->btnStopTrd->Click();
        break;
      case TWindowEvent::ClickRestartADC:
        f->btnRestartADC->Click();
        break;
      case TWindowEvent::ClickRestartTrd:
        f->btnRestartTrd->Click();
        break;
      case TWindowEvent::ClickAutoRestADC:
        f->btnAutoRestADC->Click();
        break;
      case TWindowEvent::ClickAutoRestTrd:
        f->btnAutoRestTrd->Click();
        break;
      case TWindowEvent::Tick:
        f->tmrMain->Tick();
        break;
      case TWindowEvent::Close:
        Application->DestroyForms();
        f = nullptr;
        return;
    }
    if (f->Worker()) {
      ASSERT_TRUE(WorkerSettled(*f));
    }
  }

  std::vector<TBox> Boxes;
};

TEST_F(Unit1Test, EveryTransitionLeavesEveryControlAsTheStateTableSays) {
  for (const TTransition& row : kTransitions) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    const std::string log = dir.Prefix() + "trd.log";
    TForm1* f = Open(dir.Prefix());
    for (TWindowEvent e : PathFromIdle(row.From)) Raise(f, e);
    ASSERT_EQ(StateDiff(StateOf(*f), *row.From), "");
    ASSERT_EQ(f->Mode(), ModeOf(*row.From));
    const TLogCounts before = CountLog(log);

    Raise(f, row.Event);

    if (row.To) {
      EXPECT_EQ(StateDiff(StateOf(*f), *row.To), "");
      EXPECT_EQ(f->Mode(), ModeOf(*row.To)) << "the mode read back from the controls";
    }
    const TLogCounts after = CountLog(log);
    const int created = after.Created - before.Created;
    const int destroyed = after.Destroyed - before.Destroyed;
    const int restarts = after.AdcRestarts - before.AdcRestarts;
    switch (row.Effect) {
      case TEffect::None:
        EXPECT_EQ(created, 0);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(restarts, 0);
        break;
      case TEffect::WorkerCreated:
        EXPECT_EQ(created, 1);
        EXPECT_EQ(destroyed, 0);
        break;
      case TEffect::WorkerDestroyed:
        EXPECT_EQ(created, 0);
        EXPECT_EQ(destroyed, 1);
        EXPECT_TRUE(after.EndsWithDestructor);
        break;
      case TEffect::AdcRestart:
        EXPECT_EQ(created, 0);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(restarts, 1);
        break;
      case TEffect::WorkerReplaced:
        EXPECT_EQ(created, 1);
        EXPECT_EQ(destroyed, 1);
        break;
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
    Application->DestroyForms();
  }
}

TEST_F(Unit1Test, StartCorrectsTheNumberEditsAndWritesTheValuesInUseBack) {
  struct TCase {
    const char* name;
    std::string interval;
    std::uint32_t intervalInUse;
    std::string minZeroCnt;
    std::int32_t minZeroCntInUse;
  };
  const std::vector<TCase> cases = {
      {"interval letters", "abc", 2000, "3", 3},
      {"interval empty", "", 2000, "3", 3},
      {"interval 10 raised to 25", "10", 25, "3", 3},
      {"interval 0 raised to 25", "0", 25, "3", 3},
      {"interval -5 raised to 25", "-5", 25, "3", 3},
      {"interval 25 kept", "25", 25, "3", 3},
      {"interval after a leading space", " 300", 300, "3", 3},
      {"interval with a trailing space", "300 ", 2000, "3", 3},
      {"interval with a plus sign", "+300", 300, "3", 3},
      {"interval in hexadecimal", "$64", 100, "3", 3},
      {"interval out of range", "2147483648", 2000, "3", 3},
      {"interval largest", "2147483647", 2147483647u, "3", 3},
      {"threshold empty", "2000", 2000, "", 3},
      {"threshold 0 raised to 3", "2000", 2000, "0", 3},
      {"threshold 2 raised to 3", "2000", 2000, "2", 3},
      {"threshold 7 kept", "2000", 2000, "7", 7},
  };
  TTempDir dir;
  TForm1* f = Open(dir.Prefix());
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    f->edtTimerInterval->SetText(row.interval);
    f->edtMinZeroCnt->SetText(row.minZeroCnt);
    f->btnStartTrd->Click();
    ASSERT_NE(f->Worker(), nullptr);
    EXPECT_EQ(f->edtTimerInterval->Text(), std::to_string(row.intervalInUse));
    EXPECT_EQ(f->tmrMain->Interval(), row.intervalInUse);
    EXPECT_FALSE(f->tmrMain->Enabled());
    EXPECT_EQ(f->edtMinZeroCnt->Text(), std::to_string(row.minZeroCntInUse));
    EXPECT_EQ(f->edtMinZeroCnt->Tag, row.minZeroCntInUse);
    EXPECT_EQ(Probe(f->Worker()).FMinZeroCnt, row.minZeroCntInUse);
    f->btnStopTrd->Click();
  }
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(Unit1Test, EachStartReadsTheEditsAndTheFolderAgain) {
  TTempDir first, second;
  TForm1* f = Open(first.Prefix());
  f->edtTimerInterval->SetText("10");
  f->btnStartTrd->Click();
  EXPECT_EQ(f->tmrMain->Interval(), 25u);
  // The folder edit stays editable while a worker runs; only the next Start reads it.
  f->edtFolder->SetText(second.Prefix());
  EXPECT_TRUE(f->edtFolder->Enabled());
  f->btnStopTrd->Click();
  f->edtTimerInterval->SetText("x");
  f->btnStartTrd->Click();
  EXPECT_EQ(f->tmrMain->Interval(), 2000u);
  EXPECT_EQ(f->edtTimerInterval->Text(), "2000");
  EXPECT_EQ(Probe(f->Worker()).FPath, second.Prefix());
  EXPECT_EQ(CountLog(first.Prefix() + "trd.log").Created, 1);
  EXPECT_EQ(CountLog(second.Prefix() + "trd.log").Created, 1);
}

TEST_F(Unit1Test, AutoTrdReplacesTheWorkerAtEachTickWithTheLastStartAndTheCurrentFolder) {
  TTempDir first, second;
  const std::string firstLog = first.Prefix() + "trd.log";
  const std::string secondLog = second.Prefix() + "trd.log";
  TForm1* f = Open(first.Prefix());
  f->edtTimerInterval->SetText("300");
  f->edtMinZeroCnt->SetText("7");
  f->btnStartTrd->Click();
  ASSERT_TRUE(WorkerSettled(*f));
  f->btnAutoRestTrd->Click();
  // Texts a replacement must not read: it uses the threshold and interval of the last Start.
  f->edtTimerInterval->SetText("999");
  f->edtMinZeroCnt->SetText("11");

  f->tmrMain->Tick();
  ASSERT_NE(f->Worker(), nullptr);
  EXPECT_EQ(Probe(f->Worker()).FMinZeroCnt, 7);
  EXPECT_EQ(Probe(f->Worker()).FPath, first.Prefix());
  EXPECT_EQ(CountLog(firstLog).Created, 2);
  EXPECT_EQ(CountLog(firstLog).Destroyed, 1);

  // A folder typed meanwhile is used from the next tick on.
  f->edtFolder->SetText(second.Prefix());
  f->tmrMain->Tick();
  EXPECT_EQ(Probe(f->Worker()).FPath, second.Prefix());
  EXPECT_EQ(Probe(f->Worker()).FMinZeroCnt, 7);
  EXPECT_EQ(CountLog(firstLog).Destroyed, 2);
  EXPECT_TRUE(CountLog(firstLog).EndsWithDestructor);
  f->tmrMain->Tick();
  EXPECT_EQ(CountLog(secondLog).Created, 2);
  EXPECT_EQ(CountLog(secondLog).Destroyed, 1);

  // No control was touched by the ticks.
  EXPECT_EQ(StateDiff(StateOf(*f), kAutoTrd), "");
  EXPECT_EQ(f->tmrMain->Interval(), 300u);
  EXPECT_EQ(f->edtTimerInterval->Text(), "999");
  EXPECT_EQ(f->edtMinZeroCnt->Text(), "11");

  // Stop Auto Rst, then Stop: the worker stopped is the last replacement.
  f->btnAutoRestTrd->Click();
  f->btnStopTrd->Click();
  EXPECT_EQ(CountLog(secondLog).Destroyed, 2);
  EXPECT_TRUE(CountLog(secondLog).EndsWithDestructor);
  EXPECT_TRUE(Boxes.empty());
}

// Nobody may be watching the timer's replacements: one that cannot be made (the folder on a
// share gone for a moment) is shown in the state line and tried again, without a box and
// without leaving Auto Trd. Once the folder is back, a tick makes the worker.
TEST_F(Unit1Test, AReplacementThatCannotBeMadeIsShownAndTriedAgainWithoutABox) {
  TTempDir dir;
  const std::string missing = dir.Prefix() + "missing/";
  TForm1* f = Open(dir.Prefix());
  f->btnStartTrd->Click();
  ASSERT_TRUE(WorkerSettled(*f));
  f->btnAutoRestTrd->Click();
  f->edtFolder->SetText(missing);

  f->tmrMain->Tick();
  f->tmrStatus->Tick();
  EXPECT_TRUE(Boxes.empty()) << Boxes[0].Text;
  TWindowState noWorker = kAutoTrd;
  noWorker.Worker = false;
  EXPECT_EQ(StateDiff(StateOf(*f), noWorker), "");
  EXPECT_EQ(f->Mode(), TForm1::TMode::AutoTrd) << "a pending try is not a mode";
  const std::string state = f->lblState->Caption();
  EXPECT_EQ(state.rfind("Worker not created: Cannot open file \"" + missing + "trd.log\": ", 0), 0u)
      << state;
  // The timer's next tick, within its 2000 ms, comes before the ladder's 10 s.
  EXPECT_NE(state.find("; next try in 00:00:02 (try 2)"), std::string::npos) << state;
  EXPECT_TRUE(f->lblState->Warning());
  EXPECT_TRUE(CountLog(dir.Prefix() + "trd.log").EndsWithDestructor);

  f->tmrMain->Tick();  // still missing: try 3
  f->tmrStatus->Tick();
  EXPECT_NE(f->lblState->Caption().find("(try 3)"), std::string::npos) << f->lblState->Caption();
  f->edtFolder->SetText(dir.Prefix());
  f->tmrMain->Tick();
  ASSERT_TRUE(WorkerSettled(*f));
  f->tmrStatus->Tick();
  EXPECT_EQ(f->lblState->Caption(), "Auto Rst Trd every 2000 ms");
  EXPECT_FALSE(f->lblState->Warning());
  EXPECT_EQ(StateDiff(StateOf(*f), kAutoTrd), "");
  EXPECT_EQ(f->lblStarts->Caption(), "Starts: 2 converter, 2 worker");

  // Without a worker the other handlers do nothing harmful: Stop Auto Rst, then Stop.
  f->edtFolder->SetText(missing);
  f->tmrMain->Tick();
  f->btnAutoRestTrd->Click();
  f->btnRestartADC->Click();
  f->btnStopTrd->Click();
  EXPECT_EQ(StateDiff(StateOf(*f), kIdle), "");
  EXPECT_TRUE(Boxes.empty());
}

// A worker that ends by itself in any running state is replaced after the ladder's wait, which
// doubles while the replacements end too; the state line shows the reason, the wait and the try.
// Stop ends the tries.
TEST_F(Unit1Test, AWorkerThatEndsByItselfIsReplacedAfterAWaitThatDoubles) {
  TForm1::RetryTimes.First = std::chrono::milliseconds(300);
  TSimEnv env;
  env.Set("ADCSIM_FAIL", "OpenLDevice");
  for (TWindowEvent mode :
       {TWindowEvent::ClickStart, TWindowEvent::ClickAutoRestADC, TWindowEvent::ClickAutoRestTrd}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TTempDir dir;
    const std::string log = dir.Prefix() + "trd.log";
    TForm1* f = Open(dir.Prefix());
    f->edtTimerInterval->SetText("3600000");  // the auto-restart timer stays out of this
    f->btnStartTrd->Click();
    if (mode == TWindowEvent::ClickAutoRestADC) f->btnAutoRestADC->Click();
    if (mode == TWindowEvent::ClickAutoRestTrd) f->btnAutoRestTrd->Click();
    const TWindowState before = StateOf(*f);
    const TForm1::TMode modeBefore = f->Mode();

    std::vector<std::string> seen;
    auto waitFor = [&](const std::string& text) {
      return WaitUntil([&] {
        f->tmrStatus->Tick();
        const std::string state = f->lblState->Caption();
        if (seen.empty() || seen.back() != state) seen.push_back(state);
        return state.find(text) != std::string::npos;
      });
    };
    ASSERT_TRUE(waitFor("Worker stopped: Cannot open device.; next try in 00:00:01 (try 2)"));
    EXPECT_TRUE(f->lblState->Warning());
    ASSERT_TRUE(waitFor("(try 3)"));  // the second worker ended too: 600 ms
    EXPECT_EQ(f->Mode(), modeBefore) << "a pending try is not a mode";
    EXPECT_EQ(CountLog(log).Created, 2);
    env.Set("ADCSIM_FAIL", "");
    ASSERT_TRUE(waitFor(mode == TWindowEvent::ClickStart ? "Running 00:" : " every 3600000 ms"));
    ASSERT_TRUE(WorkerSettled(*f));
    f->tmrStatus->Tick();
    EXPECT_EQ(CountLog(log).Created, 3);
    EXPECT_EQ(f->lblStarts->Caption(), "Starts: 1 converter, 3 worker");
    EXPECT_EQ(StateDiff(StateOf(*f), before), "") << "the window keeps its state";
    EXPECT_TRUE(Boxes.empty());

    // A stop ends the run and its tries.
    env.Set("ADCSIM_FAIL", "OpenLDevice");
    if (mode == TWindowEvent::ClickAutoRestADC) f->btnAutoRestADC->Click();
    if (mode == TWindowEvent::ClickAutoRestTrd) f->btnAutoRestTrd->Click();
    f->btnRestartTrd->Click();
    ASSERT_TRUE(waitFor("(try 2)"));
    f->btnStopTrd->Click();
    const int created = CountLog(log).Created;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // two waits of the ladder
    f->tmrStatus->Tick();
    EXPECT_EQ(CountLog(log).Created, created);
    EXPECT_EQ(f->lblState->Caption(), "Idle");
    EXPECT_EQ(StateDiff(StateOf(*f), kIdle), "");
    Application->DestroyForms();
    env.Set("ADCSIM_FAIL", "OpenLDevice");
  }
  TForm1::RetryTimes = {};
}

#ifdef __linux__
// Takes the calling thread's power to write where its permissions do not allow, which root has
// by default; a worker's constructor opens its log on the calling thread.
class TWithoutDacOverride {
 public:
  TWithoutDacOverride() {
    if (syscall(SYS_capget, &FHeader, FSaved) != 0) return;
    __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    FChanged = syscall(SYS_capset, &FHeader, reduced) == 0;
  }
  ~TWithoutDacOverride() {
    if (FChanged) syscall(SYS_capset, &FHeader, FSaved);
  }

 private:
  __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct FSaved[2]{};
  bool FChanged = false;
};
#endif

// Every file under root with its contents.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& root) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files.emplace_back(e.path().string(), ReadFileBytes(e.path().string()));
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(Unit1Test, AFailedStartReportsPathAndReasonWritesNothingAndLeavesIdle) {
  struct TCase {
    const char* name;
    std::function<std::string(const TTempDir&)> folder;  // prepares the folder, returns its text
    int reason;                                          // the OS error the report names
  };
  std::unique_ptr<TDeviceThread> holder;
  const std::vector<TCase> cases = {
      {"folder does not exist", [](const TTempDir& d) { return d.Prefix() + "missing/"; }, ENOENT},
#ifndef _WIN32
      {"folder is read-only",
       [](const TTempDir& d) {
         fs::create_directory(d.Prefix() + "ro");
         fs::permissions(d.Prefix() + "ro", fs::perms::owner_read | fs::perms::owner_exec);
         return d.Prefix() + "ro/";
       },
       EACCES},
      {"folder names a file",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + "plain", "x");
         return d.Prefix() + "plain/";
       },
       ENOTDIR},
#endif
      {"log held by another worker",
       [&](const TTempDir& d) {
         holder.reset(new TDeviceThread(d.Prefix(), 3));
         return d.Prefix();
       },
       0},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    const std::string folder = row.folder(dir);
    const auto before = Snapshot(dir.Path());
    Boxes.clear();
    TForm1* f = Open(folder);
    {
#ifdef __linux__
      TWithoutDacOverride asOrdinaryUser;
#endif
      f->btnStartTrd->Click();
    }
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].Text.find(folder + "trd.log"), std::string::npos) << Boxes[0].Text;
#ifndef _WIN32
    const std::string reason = row.reason ? std::strerror(row.reason) : "in use";
    EXPECT_NE(Boxes[0].Text.find(reason), std::string::npos) << Boxes[0].Text;
#endif
    EXPECT_EQ(StateDiff(StateOf(*f), kIdle), "");
    EXPECT_EQ(f->Mode(), TForm1::TMode::Idle);
    EXPECT_EQ(Snapshot(dir.Path()), before) << "nothing may be written";
    holder.reset();
    Application->DestroyForms();
  }
}

TEST_F(Unit1Test, RestartTrdWhoseStartFailsStopsTheOldWorkerAndLeavesIdle) {
  TTempDir dir;
  TForm1* f = Open(dir.Prefix());
  f->btnStartTrd->Click();
  ASSERT_TRUE(WorkerSettled(*f));
  f->edtFolder->SetText(dir.Prefix() + "missing/");
  f->btnRestartTrd->Click();
  EXPECT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(StateDiff(StateOf(*f), kIdle), "");
  EXPECT_TRUE(CountLog(dir.Prefix() + "trd.log").EndsWithDestructor);
}

TEST_F(Unit1Test, ALibraryThatDoesNotLoadShowsTheStartUpErrorAndEndsTheProgram) {
  TForm1::LibraryName = "no-such-library.dll";
  Application->CreateForm<TForm1>(Form1);
  auto* f = static_cast<TForm1*>(Form1);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Ошибка загрузки библиотеки.");
  EXPECT_EQ(Boxes[0].Caption, "Ошибка запуска");
  EXPECT_EQ(Boxes[0].Flags, 0x10u);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(f->FLock.Mutex.has_value()) << "the lock must not be initialised";
  Application->DestroyForms();  // the end of the program: FormDestroy finds no worker, no lock
  EXPECT_EQ(Boxes.size(), 1u);
}

}  // namespace
