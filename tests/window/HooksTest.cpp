// The event hooks with a real program: what it is told for each event the worker's lines and the
// window give, the saved blocks adding up over the calls' counts, a failing program told once, a
// program that runs too long ended with its children, the end that waits for the run-stopped
// call but not for ever; and the window's own events on the headless backend, through an
// unplugged device's stops, their repeats and the hunt's return. The program is a shell script
// on POSIX systems and a .cmd file under Windows (Wine) that appends the E2010_ variables of each
// call to a file (HookScript.h), which the tests wait on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Forms.h"
#include "HookScript.h"
#include "Hooks.h"
#include "Process.h"
#include "SimEnv.h"
#include "TestDisk.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
const char* const kScript = ".cmd";
#else
const char* const kScript = ".sh";
#endif

using TVars = THookScript::TCall;
std::string Var(const TVars& call, const std::string& name) { return THookScript::Var(call, name); }

// The hooks' times for a test: no spacing, no wait for looks nobody publishes.
THooks::TTimes Quick() {
  THooks::TTimes t;
  t.Queue.Spacing = 0ms;
  return t;
}

TTimeMs Stamp(int h, int m, int s, int ms) {
  TTimeMs t = 0;
  EXPECT_TRUE(TimeOf(2026, 12, 16, h, m, s, ms, t));
  return t;
}

std::string Read(int records) {
  return "    Data read : FLastSync = 0, sync^ = " + std::to_string(records) +
         ", records to read = " + std::to_string(records);
}

TEST(HooksTest, EachEventOfTheLogIsToldInTheVariables) {
  const std::string folder = "out/";
  const std::string file = folder + "20261216031245123.dat";
  const std::string drop = folder + "drop20261216031245123.dat";
  struct TExpected {
    std::string event, file, zeros, message;
    int ms;  // of its time, 03:12:45.ms: the stamp of the line that tells of it
  };
  struct TCase {
    const char* name;
    std::vector<std::string> lines;  // the worker's, one a millisecond from 03:12:45.123
    std::vector<TExpected> calls;
  };
  const std::vector<TCase> cases = {
      {"a block saved, told once the next line shows its file was written",
       {"      ZeroCount = 4, data recorded to " + file, Read(20000)},
       {{"block-saved", FullPathOf(file), "4", "Last saved: 20261216031245123.dat (4 zeros)",
         123}}},
      {"a block whose file could not be written",
       {"      ZeroCount = 9, data recorded to " + file,
        "=== Worker stopped by an error: Cannot write to file \"" + file +
            "\": disk full (OS error 28); the incomplete file was removed"},
       {{"block-not-saved", FullPathOf(file), "9",
         "Worker stopped by an error: Cannot write to file \"" + file +
             "\": disk full (OS error 28); the incomplete file was removed",
         123}}},
      {"a drop",
       {"        Partial update dropped to " + drop, Read(20000)},
       {{"block-dropped", FullPathOf(drop), "", "Partial update dropped to " + drop, 123}}},
      {"blocks not saved for the disk",
       {"=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved",
        "      ZeroCount = 5, not saved (disk nearly full)"},
       {{"disk-nearly-full", "", "",
         "Disk nearly full: 812 MB free; blocks are checked and logged but not saved", 123},
        {"block-not-saved", "", "5", "ZeroCount = 5, not saved (disk nearly full)", 124}}},
      {"a silence and its end",
       {"=== Converter silent: no new samples for 1.0 s",
        "=== Converter writing again after 12.3 s"},
       {{"converter-silent", "", "", "Converter silent: no new samples for 1.0 s", 123},
        {"converter-writing", "", "", "Converter writing again after 12.3 s", 124}}},
      {"samples lost",
       {"=== Samples lost: about 4000 (the ring was overrun between two reads)"},
       {{"samples-lost", "", "",
         "Samples lost: about 4000 (the ring was overrun between two reads)", 123}}},
      {"lines that tell nothing", {Read(20000), "      ZeroCount OK (1)", "=== Update data."}, {}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    THookScript script(dir);
    THooks hooks(script.Path(), Quick());
    hooks.SetFolder(folder);
    TWorkerStats stats;
    stats.SetListener(&hooks);
    int ms = 123;
    for (const std::string& line : row.lines)
      stats.Logged(Stamp(3, 12, 45, ms++), ParseMessage(line));
    ASSERT_TRUE(hooks.Finish(60s));
    const std::vector<TVars> calls = script.Calls();
    ASSERT_EQ(calls.size(), row.calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const TVars& c = calls[i];
      const TExpected& e = row.calls[i];
      SCOPED_TRACE(e.event);
      EXPECT_EQ(Var(c, "E2010_EVENT"), e.event);
      EXPECT_EQ(Var(c, "E2010_FILE"), e.file);
      EXPECT_EQ(Var(c, "E2010_ZEROS"), e.zeros);
      EXPECT_EQ(Var(c, "E2010_MESSAGE"), e.message);
      EXPECT_EQ(Var(c, "E2010_COUNT"), "1");
      EXPECT_EQ(Var(c, "E2010_FOLDER"), FullPathOf(folder));
      EXPECT_EQ(Var(c, "E2010_STATUS"), "") << "nobody published a look";
      EXPECT_EQ(Var(c, "E2010_TIME"), "2026-12-16 03:12:45." + std::to_string(e.ms));
    }
    EXPECT_EQ(hooks.Told(), "");
  }
}

TEST(HooksTest, TheSavedBlocksAddUpOverTheCallsCounts) {
  TTempDir dir;
  THookScript script(dir);
  THooks::TTimes times;
  times.Queue.Spacing = 200ms;
  THooks hooks(script.Path(), times);
  TWorkerStats stats;
  stats.SetListener(&hooks);
  // 500 blocks saved, in a burst and then a few at a time while calls are made.
  constexpr int kBlocks = 500;
  for (int i = 0; i < kBlocks; ++i) {
    const std::string name = "out/2026121603" + std::to_string(100000 + i) + ".dat";
    stats.Logged(Stamp(3, 0, 0, 0) + i,
                 ParseMessage("      ZeroCount = 3, data recorded to " + name));
    stats.Logged(Stamp(3, 0, 0, 0) + i, ParseMessage(Read(36000)));
    if (i > 400 && i % 20 == 0) script.WaitForCalls(hooks.Calls());
  }
  ASSERT_TRUE(hooks.Finish(60s));
  std::uint64_t counted = 0;
  const std::vector<TVars> calls = script.Calls();
  for (const TVars& c : calls) {
    EXPECT_EQ(Var(c, "E2010_EVENT"), "block-saved");
    counted += std::stoull(Var(c, "E2010_COUNT"));
  }
  EXPECT_EQ(counted, static_cast<std::uint64_t>(kBlocks));
  EXPECT_LT(calls.size(), 20u) << "a call for every few blocks";
  // The last call names the newest block.
  EXPECT_EQ(Var(calls.back(), "E2010_FILE"),
            FullPathOf("out/2026121603" + std::to_string(100000 + kBlocks - 1) + ".dat"));
}

TEST(HooksTest, AFailingProgramIsToldOncePerKindOfFailureAndRun) {
  TTempDir dir;
  struct TCase {
    const char* name;
    std::string program;
    std::string told;  // for run-started, the first event
  };
  THookScript failing(dir, "exit 3\n", "exit /b 3\r\n");
  const std::string missing = dir.Prefix() + "missing" + kScript;
  const std::vector<TCase> cases = {
      {"exits with 3", failing.Path(),
       "Hook \"" + failing.Path() + "\" exited with code 3 for run-started"},
      {"cannot be started", missing,
       "Hook \"" + missing + "\" could not be started for run-started: "},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    THooks hooks(row.program, Quick());
    hooks.Post(THuntEvent::RunStarted);
    ASSERT_TRUE(WaitUntil([&] { return !hooks.Told().empty(); }, 60s));
    EXPECT_EQ(hooks.Told().rfind(row.told, 0), 0u) << hooks.Told();
    // More of the same failure: nothing new is told.
    hooks.Post(THuntEvent::BlockSaved);
    hooks.Post(THuntEvent::Heartbeat);
    ASSERT_TRUE(WaitUntil([&] { return hooks.Calls() == 3; }, 60s));
    ASSERT_TRUE(hooks.Finish(60s));
    EXPECT_EQ(hooks.Told().rfind(row.told, 0), 0u) << hooks.Told();
  }
  // A new run tells it again.
  THooks hooks(failing.Path(), Quick());
  hooks.Post(THuntEvent::Heartbeat);
  ASSERT_TRUE(WaitUntil([&] { return !hooks.Told().empty(); }, 60s));
  EXPECT_NE(hooks.Told().find(" for heartbeat"), std::string::npos) << hooks.Told();
  hooks.Post(THuntEvent::RunStarted);
  EXPECT_EQ(hooks.Told(), "");
  ASSERT_TRUE(WaitUntil([&] { return !hooks.Told().empty(); }, 60s));
  EXPECT_NE(hooks.Told().find(" for run-started"), std::string::npos) << hooks.Told();
}

TEST(HooksTest, AProgramThatRunsTooLongIsEndedWithItsChildren) {
  TTempDir dir;
  THookScript script(dir,
                     "sleep 3600 & echo $! >\"$d/child.pid\"\n"
                     "echo $$ >\"$d/self.tmp\" && mv \"$d/self.tmp\" \"$d/self.pid\"\n"
                     "wait\n",
                     "echo started>\"%~dp0self.pid\"\r\nping -n 3600 127.0.0.1 >NUL\r\n");
  THooks::TTimes times = Quick();
  times.RunLimit = 1s;
  THooks hooks(script.Path(), times);
  hooks.Post(THuntEvent::BlockSaved, "Last saved: x.dat (3 zeros)");
  ASSERT_TRUE(WaitUntil([&] { return !hooks.Told().empty(); }, 60s));
  EXPECT_EQ(hooks.Told(), "Hook \"" + script.Path() +
                              "\" ran over 1 s for block-saved and was ended with its children");
#ifndef _WIN32
  const int child = std::stoi(ReadFileBytes(dir.Prefix() + "child.pid"));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::string stat = ReadFileBytes("/proc/" + std::to_string(child) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
      },
      60s))
      << "the program's child " << child << " still runs";
#endif
  // Calls go on after it.
  hooks.Post(THuntEvent::Heartbeat);
  ASSERT_TRUE(WaitUntil([&] { return hooks.Calls() == 2; }, 60s));
  hooks.Finish(0ms);
}

TEST(HooksTest, TheEndWaitsForTheRunStoppedCallButNotForEver) {
  {
    SCOPED_TRACE("a program that ends");
    TTempDir dir;
    THookScript script(dir);
    THooks hooks(script.Path());  // the real spacing: the end does not wait for it
    hooks.Post(THuntEvent::RunStarted, "Start Trd");
    hooks.Post(THuntEvent::BlockSaved, "Last saved: x.dat (3 zeros)");
    hooks.Post(THuntEvent::RunStopped, "Stop Trd: SIGTERM");
    ASSERT_TRUE(hooks.Finish(60s));
    const std::vector<TVars> calls = script.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(Var(calls.back(), "E2010_EVENT"), "run-stopped");
    EXPECT_EQ(Var(calls.back(), "E2010_MESSAGE"), "Stop Trd: SIGTERM");
  }
  {
    SCOPED_TRACE("a program that hangs");
    TTempDir dir;
    THookScript script(
        dir, "echo $$ >\"$d/self.tmp\" && mv \"$d/self.tmp\" \"$d/self.pid\"\nsleep 3600\n",
        "echo started>\"%~dp0self.pid\"\r\nping -n 3600 127.0.0.1 >NUL\r\n");
    THooks hooks(script.Path(), Quick());
    hooks.Post(THuntEvent::RunStopped, "Stop Trd");
    ASSERT_TRUE(WaitUntil(
        [&] { return std::filesystem::exists(Utf8Path(dir.Prefix() + "self.pid")); }, 60s));
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(hooks.Finish(200ms));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    std::printf("the end with a program that hangs took %.3f s\n", took);
    // Only catches an end that waits for the program's own limit of 60 s.
    EXPECT_LT(took, 50.0);
    EXPECT_EQ(hooks.Told(), "Hook \"" + script.Path() +
                                "\" was still running for run-stopped when the program ended, and "
                                "was ended with its children");
  }
}

// The window's own events, through a run whose device is unplugged for eight seconds (the worker
// stops for the silence, the tries find the device gone three times, the fourth finds it back)
// and stopped: each told with the status area's line, the stops that repeat with the same reason
// merged until the hunt reads again.
class HooksFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetMessageBoxHook([this](const std::string& text, const std::string&, unsigned) {
      Boxes.push_back(text);
      return IDOK;
    });
    TForm1::WatchTimes.RestartAfter = 2000ms;
    TForm1::WatchTimes.GiveUpAfterRestart = 5000ms;
    TForm1::RetryTimes.First = 500ms;
  }
  void TearDown() override {
    Application->DestroyForms();
    Application->SetMessageBoxHook(nullptr);
    Form1 = nullptr;
    TForm1::WatchTimes = {};
    TForm1::RetryTimes = {};
    TForm1::OnEvent.clear();
    TForm1::HookTimes = {};
  }
  std::size_t Count(const std::string& head) {
    std::size_t n = 0;
    for (const std::string& s : ReadLiveLogMessages(dir.Prefix() + "trd.log"))
      n += s.rfind(head, 0) == 0;
    return n;
  }

  TSimEnv env;
  TTempDir dir;
  TTestDisk disk;
  std::vector<std::string> Boxes;
};

TEST_F(HooksFormTest, TheWindowTellsTheRunItsStopsAndTheirRepeatsAndTheReturn) {
  env.Set("ADCSIM_UNPLUG", "1500+8000");
  TTempDir hookDir;
  THookScript script(hookDir);
  TForm1::OnEvent = script.Path();
  Application->CreateForm<TForm1>(Form1);
  auto* f = static_cast<TForm1*>(Form1);
  ASSERT_NE(f->Hooks(), nullptr);
  f->edtFolder->SetText(dir.Prefix());
  f->btnStartTrd->Click();
  // Refreshed as the status timer would, until the hunt reads again on a new worker after the
  // device came back and its call was made.
  auto kinds = [&] {
    std::vector<std::string> k;
    for (const TVars& c : script.Calls())
      if (Var(c, "E2010_EVENT") != "heartbeat") k.push_back(Var(c, "E2010_EVENT"));
    return k;
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        f->tmrStatus->Tick();
        const auto k = kinds();
        return std::find(k.begin(), k.end(), "worker-running") != k.end();
      },
      90s))
      << script.Calls().size() << " calls";
  f->btnStopTrd->Click();
  f->FinishHooks(60s);
  EXPECT_TRUE(Boxes.empty());

  std::vector<TVars> calls;
  for (const TVars& c : script.Calls()) {
    std::printf("%s x%s: %s\n", Var(c, "E2010_EVENT").c_str(), Var(c, "E2010_COUNT").c_str(),
                Var(c, "E2010_MESSAGE").c_str());
    if (Var(c, "E2010_EVENT") != "heartbeat") calls.push_back(c);
  }
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(Var(calls.front(), "E2010_EVENT"), "run-started");
  EXPECT_EQ(Var(calls.front(), "E2010_MESSAGE"),
            "Start Trd: folder \"" + dir.Prefix() + "\", threshold 3, interval 2000 ms");
  EXPECT_EQ(Var(calls.front(), "E2010_STATUS").rfind("Running 00:00:00 | Blocks: 0 checked", 0), 0u)
      << Var(calls.front(), "E2010_STATUS");
  EXPECT_EQ(Var(calls.front(), "E2010_FOLDER"), FullPathOf(dir.Prefix()));
  EXPECT_EQ(Var(calls.back(), "E2010_EVENT"), "run-stopped");
  EXPECT_EQ(Var(calls.back(), "E2010_MESSAGE"), "Stop Trd");
  EXPECT_EQ(Var(calls.back(), "E2010_STATUS").rfind("Idle | Blocks: ", 0), 0u);

  // Every stop is counted in the calls, fewer calls than stops, the last one before the return.
  std::size_t stopCalls = 0, stopsCounted = 0, silent = 0;
  std::ptrdiff_t lastStop = -1, running = -1;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const TVars& c = calls[i];
    const std::string event = Var(c, "E2010_EVENT");
    SCOPED_TRACE(event + ": " + Var(c, "E2010_MESSAGE"));
    // Each with the whole status area of its moment.
    EXPECT_NE(Var(c, "E2010_STATUS").find(" | Library: simulated converter, "), std::string::npos);
    if (event == "worker-stopped") {
      ++stopCalls;
      stopsCounted += std::stoull(Var(c, "E2010_COUNT"));
      lastStop = static_cast<std::ptrdiff_t>(i);
      EXPECT_TRUE(
          std::regex_match(Var(c, "E2010_MESSAGE"),
                           std::regex(R"(Worker stopped: .*; next try in 00:00:0\d \(try \d\))")));
    }
    if (event == "converter-silent") {
      ++silent;
      EXPECT_NE(Var(c, "E2010_MESSAGE").find("; converter silent for 00:00:0"), std::string::npos);
    }
    if (event == "worker-running") {
      running = static_cast<std::ptrdiff_t>(i);
      EXPECT_EQ(Var(c, "E2010_MESSAGE").rfind("Running 00:00:", 0), 0u);
    }
  }
  const std::size_t stops = Count("=== Worker stopped: ") + Count("=== Cannot open device.");
  EXPECT_GE(stops, 4u);
  EXPECT_EQ(stopsCounted, stops);
  EXPECT_LT(stopCalls, stops) << "the repeats of \"Cannot open device.\" were merged";
  EXPECT_LT(lastStop, running);
  EXPECT_EQ(silent, 1u);
  EXPECT_EQ(f->lblHook->Caption(), "");
}

}  // namespace
