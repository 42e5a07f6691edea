// The real program without a window (e2010watch --no-window) as a process of its own, without a
// display, on the simulated converter beside it: its runs for a time and until a signal, its
// output on a pipe and on a terminal, its exit codes, and the thread log it leaves. Every wait
// is on an event (the log's lines, the output's lines, the process's end) with a deadline that
// is generous under load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "BadOptions.h"
#include "HookScript.h"
#include "TestSupport.h"
#include "WindowStates.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

std::string OwnFolder() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string s(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  return s.substr(0, s.rfind('/') + 1);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The program, started in a folder of its own with this process's environment less any display
// and any simulator setting, plus extra. Its standard output and error go to files, or both to
// a terminal (a pseudo-terminal that this object reads).
class TProgram {
 public:
  TProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
           const std::vector<std::string>& extra = {}, bool terminal = false)
      : FOutPath(cwd + "/stdout.txt"), FErrPath(cwd + "/stderr.txt") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("ADCSIM_", 0) == 0 ||
          v.rfind("TERM=", 0) == 0)
        continue;
      env.push_back(v);
    }
    env.push_back("TERM=xterm");
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);

    if (terminal) {
      winsize size{};
      size.ws_row = 40;
      size.ws_col = 120;
      FPid = forkpty(&FTerminal, nullptr, nullptr, &size);
    } else {
      FPid = fork();
    }
    if (FPid == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      if (!terminal) {
        const int out = open(FOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(FErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
      }
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
    FStarted = TClock::now();
  }
  ~TProgram() {
    if (Running()) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FTerminal >= 0) close(FTerminal);
  }

  bool Running() {
    ReadTerminal();
    if (FPid <= 0 || FExited) return false;
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FExited = true;
      FEnded = TClock::now();
      FStatus = status;
      ReadTerminal();
    }
    return !FExited;
  }
  // The exit code, or -1 when it did not end normally within the deadline.
  int Wait(std::chrono::milliseconds deadline = 60s) {
    if (!WaitUntil([&] { return !Running(); }, deadline)) return -1;
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
  }
  // Only to the program while it runs: once it was waited for, its id may be another's.
  void Signal(int signal) {
    if (Running()) kill(FPid, signal);
  }
  // From the start (or from since) to the end.
  std::chrono::duration<double> Took(TClock::time_point since) const { return FEnded - since; }
  TClock::time_point Started() const { return FStarted; }

  std::string Out() {
    ReadTerminal();
    return FTerminal >= 0 ? FScreen : ReadFileBytes(FOutPath);
  }
  std::string Err() { return FTerminal >= 0 ? FScreen : ReadFileBytes(FErrPath); }

 private:
  // A terminal is read as it is written: a full one would hold the program up.
  void ReadTerminal() {
    if (FTerminal < 0) return;
    for (;;) {
      pollfd p{FTerminal, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
      char buffer[4096];
      const ssize_t n = read(FTerminal, buffer, sizeof buffer);
      if (n <= 0) return;
      FScreen.append(buffer, static_cast<std::size_t>(n));
    }
  }

  std::string FOutPath, FErrPath;
  pid_t FPid = -1;
  int FTerminal = -1;
  std::string FScreen;
  bool FExited = false;
  int FStatus = 0;
  TClock::time_point FStarted, FEnded;
};

class NoWindowTest : public ::testing::Test {
 protected:
  std::string Program() const { return OwnFolder() + "e2010watch"; }
  std::string Log() const { return FDir.Prefix() + "out/trd.log"; }
  std::string Folder() const { return FDir.Prefix() + "out/"; }
  std::unique_ptr<TProgram> Start(std::vector<std::string> args,
                                  const std::vector<std::string>& env = {}, bool terminal = false) {
    std::filesystem::create_directories(Folder());
    args.insert(args.begin(), {"--no-window", "--folder", Folder()});
    return std::make_unique<TProgram>(Program(), args, FDir.Path(), env, terminal);
  }
  // The log begins with a worker's creation and ends with the last worker's closing lines, and
  // every worker made was destroyed.
  void ExpectFramedLog() {
    const std::vector<std::string> m = ReadLogMessages(Log());
    ASSERT_GE(m.size(), 6u);
    EXPECT_EQ(m[0], "");
    EXPECT_EQ(m[1], "*** THREAD CREATED.");
    EXPECT_EQ(m[2], "");
    const TLogCounts n = CountLog(Log());
    EXPECT_TRUE(n.EndsWithDestructor);
    EXPECT_EQ(n.Created, n.Destroyed);
  }

  TTempDir FDir;
};

TEST_F(NoWindowTest, RunsForItsTimeWithoutADisplayAndPrintsTheStatusArea) {
  auto p = Start({"--for", "3s"});
  ASSERT_EQ(p->Wait(), 0) << p->Err();
  ExpectFramedLog();
  EXPECT_EQ(CountLog(Log()).Created, 1);
  const std::vector<std::string> out = Lines(p->Out());
  ASSERT_GE(out.size(), 4u) << p->Out();
  // A time stamp, two blanks, then the values used; the status area in one line; the stop; the
  // status area after it.
  for (const std::string& line : out) {
    ASSERT_GE(line.size(), 21u) << line;
    EXPECT_EQ(line.substr(19, 2), "  ") << line;
  }
  EXPECT_EQ(out[0].substr(21), "Start Trd: folder \"" + Folder() +
                                   "\", threshold 3, interval 2000 ms, no auto restart, for 3s");
  EXPECT_EQ(out[1].substr(21, 18), "Running 00:00:00 |") << out[1];
  for (const char* part : {" | Blocks: ", " | Last saved: none | ",
                           " | Starts: ", " | Samples: ", " | Converter silent: never | ",
                           " | Disk: ", " | Library: simulated converter, "})
    EXPECT_TRUE(Contains(out[1], part)) << part << " in " << out[1];
  EXPECT_EQ(out[out.size() - 2].substr(21), "Stop Trd: the --for time of 3s is over");
  EXPECT_EQ(out.back().substr(21, 14), "Idle | Blocks:") << out.back();
  EXPECT_EQ(p->Err(), "");
}

TEST_F(NoWindowTest, ASignalStopsTheRunAtOnceWithTheClosingLinesWritten) {
  struct TCase {
    const char* name;
    std::vector<int> signals;  // sent at once
    int later;                 // sent once the stop has begun; 0: none
    const char* stop;          // the stop's line; empty: either signal's
  };
  const std::vector<TCase> cases = {
      {"SIGTERM", {SIGTERM}, 0, "Stop Trd: SIGTERM"},
      {"SIGINT, as Ctrl+C sends", {SIGINT}, 0, "Stop Trd: SIGINT"},
      {"SIGINT and SIGTERM together: one stop", {SIGINT, SIGTERM}, 0, ""},
      {"a second signal while stopping is ignored", {SIGTERM}, SIGTERM, "Stop Trd: SIGTERM"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(Folder());
    auto p = Start({"--for", "1h"});
    // In the middle of the run: the worker reads the converter.
    ASSERT_TRUE(WaitUntil(
        [&] {
          return Contains(p->Out(), "Running 00:00:00 | ") && CountLog(Log()).AdcRestarts == 1 &&
                 Contains(ReadFileBytes(Log()), "Data read");
        },
        60s))
        << p->Out();
    const TClock::time_point sent = TClock::now();
    for (int s : row.signals) p->Signal(s);
    if (row.later) {
      // Whether it comes while the worker stops or after, it changes nothing.
      ASSERT_TRUE(WaitUntil([&] { return Contains(p->Out(), "  Stop Trd: ") || !p->Running(); }));
      p->Signal(row.later);
    }
    ASSERT_EQ(p->Wait(), 0) << p->Err();
    // The program's contract is 2 s; this bound only catches a stop that waits on something,
    // with room for a loaded machine. The time is printed.
    const double took = p->Took(sent).count();
    std::printf("%s: ended %.3f s after the signal\n", row.name, took);
    EXPECT_LT(took, 10.0);
    ExpectFramedLog();
    const std::vector<std::string> out = Lines(p->Out());
    ASSERT_GE(out.size(), 2u);
    int stops = 0;
    for (const std::string& line : out) stops += Contains(line, "  Stop Trd: ");
    EXPECT_EQ(stops, 1) << p->Out();
    const std::string stop = out[out.size() - 2].substr(21);
    if (*row.stop)
      EXPECT_EQ(stop, row.stop);
    else
      EXPECT_TRUE(stop == "Stop Trd: SIGINT" || stop == "Stop Trd: SIGTERM") << stop;
    EXPECT_EQ(out.back().substr(21, 7), "Idle | ");
    EXPECT_EQ(p->Err(), "");
  }
}

TEST_F(NoWindowTest, BadOptionsExitWithTheUsageAndTouchNothing) {
  for (const TBadOptions& row : kBadOptions) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    TProgram p(Program(), row.Args, dir.Path());
    ASSERT_EQ(p.Wait(), 2) << p.Err();
    const std::string err = p.Err();
    EXPECT_EQ(err.rfind("e2010watch: " + row.Error, 0), 0u) << err;
    EXPECT_TRUE(Contains(err, "\n\nUsage: e2010watch\n")) << err;
    EXPECT_TRUE(Contains(err, "Exit codes: ")) << err;
    EXPECT_EQ(p.Out(), "");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
  }
}

TEST_F(NoWindowTest, HelpAndVersionGoToStandardOutput) {
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<TCase> cases = {
      {"version", {"--version"}, std::string("e2010watch ") + E2010_VERSION + "\n"},
      {"help", {"--help"}, ""},
      {"help with the hunt's options", {"--no-window", "--folder", "out/", "--help"}, ""},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    TProgram p(Program(), row.args, dir.Path());
    ASSERT_EQ(p.Wait(), 0) << p.Err();
    if (row.out.empty()) {
      EXPECT_EQ(p.Out().rfind("Usage: e2010watch\n", 0), 0u) << p.Out();
    } else {
      EXPECT_EQ(p.Out(), row.out);
    }
    EXPECT_EQ(p.Err(), "");
  }
}

TEST_F(NoWindowTest, AFolderThatCannotBeUsedExitsWithTheBoxsText) {
  struct TCase {
    const char* name;
    std::string folder;  // under the test's folder
    const char* reason;
  };
  const std::vector<TCase> cases = {
      {"a folder that does not exist", "missing/", "No such file or directory"},
      {"a file for a folder", "plain/", "Not a directory"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    WriteFileBytes(dir.Prefix() + "plain", "x");
    const std::string folder = dir.Prefix() + row.folder;
    TProgram p(Program(), {"--no-window", "--folder", folder, "--for", "1h"}, dir.Path());
    ASSERT_EQ(p.Wait(), 4) << p.Err();
    // The box's text: the error's message with its full stop, one line.
    EXPECT_EQ(p.Err().rfind("Cannot open file \"" + folder + "trd.log\": " + row.reason, 0), 0u)
        << p.Err();
    EXPECT_EQ(Lines(p.Err()).size(), 1u) << p.Err();
    EXPECT_EQ(p.Err().substr(p.Err().size() - 2), ".\n") << p.Err();
    EXPECT_EQ(p.Out(), "");
  }
}

// "--folder DIR" where DIR is a folder: the files go beside it by the prefix rule, and the run
// says so once on standard error as it begins and in the state line of every look at the status
// area while it lasts, on a pipe and on a terminal.
TEST_F(NoWindowTest, AFolderTypedWithoutItsSeparatorIsToldAndTheFilesGoBesideIt) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "on a terminal" : "on a pipe");
    TTempDir dir;
    const std::string folder = dir.Prefix() + "hunt";
    std::filesystem::create_directory(folder);
    TProgram p(Program(), {"--no-window", "--folder", folder, "--for", "2s"}, dir.Path(), {},
               terminal);
    ASSERT_EQ(p.Wait(), 0) << p.Err();
    const std::string warning =
        "e2010watch: \"" + folder + "\" is a folder; the files will go beside it as \"" + folder +
        "trd.log\" and \"" + folder + "<time>.dat\"; type \"" + folder + "/\" to put them inside";
    const std::string note = "; \"" + folder + "\" is a folder";
    EXPECT_TRUE(std::filesystem::exists(folder + "trd.log"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    if (terminal) {
      const std::string screen = p.Out();
      EXPECT_TRUE(Contains(screen, warning + "\r\n")) << screen;
      // The block's first line, in each redraw until the stop, whatever its clock says.
      const std::string redrawn = "\x1b[JRunning 00:00:0";
      int drawn = 0, told = 0;
      for (auto at = screen.find(redrawn); at != std::string::npos;
           at = screen.find(redrawn, at + 1)) {
        ++drawn;
        told += screen.compare(at + redrawn.size() + 1, note.size(), note) == 0;
      }
      EXPECT_GE(drawn, 1) << screen;
      EXPECT_EQ(told, drawn) << screen;
      continue;
    }
    EXPECT_EQ(p.Err(), warning + "\n");
    const std::vector<std::string> out = Lines(p.Out());
    ASSERT_GE(out.size(), 4u) << p.Out();
    EXPECT_EQ(out[1].substr(21, 16 + note.size()), "Running 00:00:00" + note) << out[1];
    EXPECT_TRUE(Contains(
        out[1], " is a folder: files go beside it, as \"" + folder + "trd.log\" | Blocks: "))
        << out[1];
    EXPECT_EQ(out.back().substr(21, 7), "Idle | ") << "the run is over, and so is the note";
  }
}

// Another copy of the program on a folder that a running one writes to is refused at its start,
// as a worker whose log is held by another is: the log's lock, which the flusher's own handle on
// the log leaves alone. The first run goes on and ends as usual.
TEST_F(NoWindowTest, ASecondCopyOnTheSameFolderIsRefused) {
  auto first = Start({"--for", "1h"});
  ASSERT_TRUE(WaitUntil([&] { return Contains(ReadFileBytes(Log()), "Data read"); }, 60s))
      << first->Err();
  TTempDir dir;
  TProgram second(Program(), {"--no-window", "--folder", Folder(), "--for", "1h"}, dir.Path());
  ASSERT_EQ(second.Wait(), 4) << second.Err();
  EXPECT_EQ(second.Err(), "Cannot open file \"" + Log() +
                              "\": it is in use by another worker or another copy of the "
                              "program.\n");
  EXPECT_TRUE(first->Running());
  first->Signal(SIGTERM);
  ASSERT_EQ(first->Wait(), 0) << first->Err();
  ExpectFramedLog();
  EXPECT_EQ(CountLog(Log()).Created, 1);
  EXPECT_EQ(first->Err(), "");
}

TEST_F(NoWindowTest, ALibraryThatDoesNotLoadExitsWithTheBoxsText) {
  // A copy of the program in a folder without the simulated converter: it looks there, then in
  // the system's folders, which hold no converter library on a build machine.
  TTempDir dir;
  const std::string copy = dir.Prefix() + "e2010watch";
  std::filesystem::copy_file(Program(), copy);
  TProgram p(copy, {"--no-window", "--folder", dir.Prefix(), "--for", "1h"}, dir.Path());
  ASSERT_EQ(p.Wait(), 3) << p.Err();
  EXPECT_EQ(p.Err(), "Ошибка загрузки библиотеки.\n");
  EXPECT_EQ(p.Out(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.Prefix() + "trd.log"));
}

TEST_F(NoWindowTest, AutoRestartsComeAsTheTicksAllow) {
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    const char* used;
    int TLogCounts::*count;
    int least, most;  // the first start, and one more for each tick the time holds
  };
  const std::vector<TCase> cases = {
      {"converter every 300 ms",
       {"--auto-adc", "300", "--for", "3s"},
       "interval 300 ms, Auto Rst ADC, for 3s",
       &TLogCounts::AdcRestarts,
       3,
       1 + 3000 / 300},
      {"worker every 500 ms",
       {"--auto-trd", "500", "--for", "3s"},
       "interval 500 ms, Auto Rst Trd, for 3s",
       &TLogCounts::Created,
       2,
       1 + 3000 / 500},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(Folder());
    auto p = Start(row.args);
    ASSERT_EQ(p->Wait(), 0) << p->Err();
    EXPECT_TRUE(Contains(Lines(p->Out()).at(0), row.used)) << p->Out();
    ExpectFramedLog();
    const int n = CountLog(Log()).*row.count;
    std::printf("%s: %d\n", row.name, n);
    EXPECT_GE(n, row.least);
    EXPECT_LE(n, row.most);
  }
}

TEST_F(NoWindowTest, TheEditsCorrectTheNumbersAsInTheWindowAndTheValuesUsedArePrinted) {
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    const char* used;
  };
  const std::vector<TCase> cases = {
      {"threshold below the least", {"--threshold", "1"}, "threshold 3, interval 2000 ms"},
      {"threshold kept", {"--threshold", "12"}, "threshold 12, interval 2000 ms"},
      {"threshold not a number", {"--threshold", "many"}, "threshold 3, interval 2000 ms"},
      {"interval below the least", {"--auto-adc", "10"}, "threshold 3, interval 25 ms"},
      {"interval in hexadecimal", {"--auto-trd", "$64"}, "threshold 3, interval 100 ms"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(Folder());
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--for", "1s"});
    auto p = Start(args);
    ASSERT_EQ(p->Wait(), 0) << p->Err();
    EXPECT_TRUE(Contains(Lines(p->Out()).at(0), row.used)) << p->Out();
  }
}

TEST_F(NoWindowTest, EventsOfTheStatusAreaGetALineEach) {
  // Blocks with zeros from the start; the converter silent from 0.5 s to 3.5 s after its first
  // start, which the worker notices after 1 s.
  auto p = Start({}, {"ADCSIM_ZERO_RATE=0.05", "ADCSIM_SILENT=500+3000"});
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string out = p->Out();
        const auto silent = out.find("; converter silent for ");
        return silent != std::string::npos && out.find("  Running ", silent) != std::string::npos &&
               Contains(out, "  Last saved: 2");
      },
      60s))
      << p->Out();
  p->Signal(SIGTERM);
  ASSERT_EQ(p->Wait(), 0) << p->Err();
  ExpectFramedLog();
  std::vector<std::string> events;
  for (const std::string& line : Lines(p->Out())) events.push_back(line.substr(21));
  // Each event line is the status line that changed, at its own time.
  bool silent = false, back = false, saved = false;
  for (const std::string& e : events) {
    if (e.rfind("Running ", 0) == 0 && !Contains(e, " | ")) {
      if (Contains(e, "; converter silent for "))
        silent = true;
      else if (silent)
        back = true;
    }
    if (e.rfind("Last saved: 2", 0) == 0) saved = true;
  }
  EXPECT_TRUE(silent && back && saved) << p->Out();
  const std::string log = ReadFileBytes(Log());
  EXPECT_TRUE(Contains(log, "=== Converter silent: no new samples for"));
}

TEST_F(NoWindowTest, AWorkerThatStopsIsShownAndReplacedWithoutEndingTheRun) {
  // The device is gone for the first 2 s: the first worker cannot open it and ends; the window's
  // first try, 10 s later, finds it back.
  auto p = Start({}, {"ADCSIM_UNPLUG=0+2000"});
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string out = p->Out();
        const auto stopped = out.find("  Worker stopped: Cannot open device.; next try in ");
        return stopped != std::string::npos && out.find("  Running ", stopped) != std::string::npos;
      },
      90s))
      << p->Out();
  EXPECT_TRUE(p->Running()) << "the run goes on";
  p->Signal(SIGTERM);
  ASSERT_EQ(p->Wait(), 0) << p->Err();
  ExpectFramedLog();
  EXPECT_EQ(CountLog(Log()).Created, 2);
  EXPECT_EQ(p->Err(), "") << "no box";
}

TEST_F(NoWindowTest, OnATerminalTheStatusAreaIsRedrawnInPlace) {
  auto p = Start({"--for", "3s"}, {}, true);
  ASSERT_EQ(p->Wait(), 0) << p->Out();
  ExpectFramedLog();
  const std::string screen = p->Out();
  const std::string start = "Start Trd: folder \"" + Folder() + "\"";
  EXPECT_TRUE(Contains(screen, start)) << screen;
  // The block's lines, one per status line, then again after the cursor went up over them.
  EXPECT_TRUE(Contains(screen, "\r\nBlocks: ")) << screen;
  EXPECT_TRUE(Contains(screen, "\r\nLibrary: simulated converter, ")) << screen;
  const std::string up = "\r\x1b[";
  const auto redraw = screen.find(up);
  ASSERT_NE(redraw, std::string::npos) << screen;
  const std::string rows =
      screen.substr(redraw + up.size(), screen.find("A\x1b[J", redraw) - redraw - up.size());
  EXPECT_GE(std::stoi(rows), 8) << "the block has the status area's lines";
  // The stop's line above the block, then the block once more after the stop.
  const auto stop = screen.find("Stop Trd: the --for time of 3s is over\r\n");
  ASSERT_NE(stop, std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[JIdle\r\nBlocks: ", stop), std::string::npos) << screen;
}

// The local time of a hook's call or of a log's stamp, "2026-12-16 03:12:45.123456789", in
// seconds of the day (the runs here do not pass midnight, or the figures come out a day off).
double SecondsOfDay(const std::string& t) {
  if (t.size() < 19) return -1;
  return std::stoi(t.substr(11, 2)) * 3600.0 + std::stoi(t.substr(14, 2)) * 60.0 +
         std::stod(t.substr(17));
}

TEST_F(NoWindowTest, TheHooksProgramHearsTheRunAndTheSavedBlocksAddUp) {
  TTempDir hookDir;
  THookScript hook(hookDir);
  auto p = Start({"--for", "5s", "--on-event", hook.Path()}, {"ADCSIM_ZERO_RATE=0.3"});
  ASSERT_EQ(p->Wait(), 0) << p->Err();
  ExpectFramedLog();
  // The run-stopped call was waited for.
  const std::vector<THookScript::TCall> calls = hook.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(THookScript::Var(calls.front(), "E2010_EVENT"), "run-started");
  EXPECT_EQ(THookScript::Var(calls.front(), "E2010_MESSAGE"),
            "Start Trd: folder \"" + Folder() + "\", threshold 3, interval 2000 ms");
  EXPECT_EQ(THookScript::Var(calls.back(), "E2010_EVENT"), "run-stopped");
  EXPECT_EQ(THookScript::Var(calls.back(), "E2010_MESSAGE"),
            "Stop Trd: the --for time of 5s is over");
  EXPECT_EQ(THookScript::Var(calls.back(), "E2010_STATUS").rfind("Idle | Blocks: ", 0), 0u);

  // Every saved block is counted in a call; each call names a file the log names, with its zeros.
  std::map<std::string, std::string> saved;  // file: zeros, from the log
  for (const std::string& m : ReadLogMessages(Log())) {
    static const std::regex line(R"(      ZeroCount = (\d+), data recorded to (.*))");
    std::smatch s;
    if (std::regex_match(m, s, line)) saved[s[2]] = s[1];
  }
  ASSERT_GE(saved.size(), 3u) << "too few blocks saved to tell";
  std::uint64_t counted = 0, blockCalls = 0;
  double worst = 0;
  for (const auto& c : calls) {
    const std::string event = THookScript::Var(c, "E2010_EVENT");
    SCOPED_TRACE(event + ": " + THookScript::Var(c, "E2010_MESSAGE"));
    EXPECT_EQ(THookScript::Var(c, "E2010_FOLDER"), Folder());
    EXPECT_EQ(THookScript::Var(c, "E2010_STATUS").find(" | Library: simulated converter, ") !=
                  std::string::npos,
              true);
    if (event != "block-saved") continue;
    ++blockCalls;
    counted += std::stoull(THookScript::Var(c, "E2010_COUNT"));
    const std::string file = THookScript::Var(c, "E2010_FILE");
    ASSERT_EQ(saved.count(file), 1u) << file;
    EXPECT_EQ(THookScript::Var(c, "E2010_ZEROS"), saved[file]);
    EXPECT_EQ(THookScript::Var(c, "E2010_MESSAGE"),
              "Last saved: " + file.substr(Folder().size()) + " (" + saved[file] +
                  (saved[file] == "1" ? " zero)" : " zeros)"));
    worst = std::max(worst, SecondsOfDay(THookScript::Var(c, "HOOK_AT")) -
                                SecondsOfDay(THookScript::Var(c, "E2010_TIME")));
  }
  EXPECT_EQ(counted, saved.size());
  std::printf(
      "%zu blocks saved, told in %llu calls; the newest block of a call was %.3f s old at "
      "the latest\n",
      saved.size(), static_cast<unsigned long long>(blockCalls), worst);
  EXPECT_EQ(p->Err(), "");
  EXPECT_FALSE(Contains(p->Out(), "Hook \"")) << p->Out();
}

TEST_F(NoWindowTest, TheHooksProgramHearsASilenceAndItsEnd) {
  TTempDir hookDir;
  THookScript hook(hookDir);
  auto p = Start({"--on-event", hook.Path()}, {"ADCSIM_SILENT=1500+2500"});
  // Until both calls were made.
  auto has = [&](const char* event) {
    for (const auto& c : hook.Calls())
      if (THookScript::Var(c, "E2010_EVENT") == event) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil([&] { return has("converter-writing"); }, 60s)) << p->Out();
  p->Signal(SIGTERM);
  ASSERT_EQ(p->Wait(), 0) << p->Err();
  std::vector<std::string> events;
  THookScript::TCall silent;
  for (const auto& c : hook.Calls()) {
    events.push_back(THookScript::Var(c, "E2010_EVENT"));
    if (events.back() == "converter-silent") silent = c;
  }
  EXPECT_EQ(events, (std::vector<std::string>{"run-started", "converter-silent",
                                              "converter-writing", "run-stopped"}));
  EXPECT_NE(THookScript::Var(silent, "E2010_MESSAGE").find("; converter silent for 00:00:0"),
            std::string::npos)
      << THookScript::Var(silent, "E2010_MESSAGE");
  // The figure: from the silence's start (the silent line's stamp less the silence it names) to
  // the call, and the part of it the worker took to notice.
  double noticed = -1, began = -1;
  for (const std::string& line : ReadLogLines(Log())) {
    static const std::regex silentLine(
        R"((.{23})   === Converter silent: no new samples for ([0-9.]+) s)");
    std::smatch s;
    if (std::regex_match(line, s, silentLine)) {
      noticed = SecondsOfDay(s[1]);
      began = noticed - std::stod(s[2]);
    }
  }
  ASSERT_GE(began, 0);
  const double heard = SecondsOfDay(THookScript::Var(silent, "HOOK_AT"));
  std::printf(
      "silence heard %.3f s after it began (noticed by the worker after %.3f s, the call "
      "%.3f s later)\n",
      heard - began, noticed - began, heard - noticed);
  EXPECT_GE(heard, noticed);
}

TEST_F(NoWindowTest, AFailingHookIsToldOnceAndTheRunGoesOn) {
  TTempDir hookDir;
  THookScript hook(hookDir, "exit 3\n");
  auto p = Start({"--for", "4s", "--on-event", hook.Path()}, {"ADCSIM_ZERO_RATE=0.3"});
  ASSERT_EQ(p->Wait(), 0) << p->Err();
  ExpectFramedLog();
  ASSERT_GE(hook.Calls().size(), 3u) << "calls go on after the failure";
  const std::string told = "Hook \"" + hook.Path() + "\" exited with code 3 for run-started";
  std::size_t lines = 0;
  for (const std::string& line : Lines(p->Out())) {
    if (line.substr(21) == told) ++lines;
    // Nothing else says it but the status area in one line at the end.
    EXPECT_TRUE(line.substr(21) == told || !Contains(line, "Hook \"") ||
                line.substr(21, 7) == "Idle | ")
        << line;
  }
  EXPECT_EQ(lines, 1u) << p->Out();
  EXPECT_TRUE(Contains(Lines(p->Out()).back(), " | " + told)) << p->Out();
  EXPECT_EQ(p->Err(), "") << "no box";
}

TEST_F(NoWindowTest, AHookThatSleepsHoldsNothingUpAt10MSps) {
  TTempDir hookDir;
  // The first call, run-started, never ends by itself.
  THookScript hook(
      hookDir, "echo $$ >\"$d/self.tmp\" && mv \"$d/self.tmp\" \"$d/self.pid\"\nexec sleep 3600\n");
  auto p = Start({"--on-event", hook.Path()}, {"ADCSIM_RATE_KHZ=10000", "ADCSIM_ZERO_RATE=0.05"});
  ASSERT_TRUE(
      WaitUntil([&] { return std::filesystem::exists(hookDir.Prefix() + "self.pid"); }, 60s))
      << p->Out();
  const int pid = std::stoi(ReadFileBytes(hookDir.Prefix() + "self.pid"));
  auto checked = [&] {
    int n = 0;
    for (const std::string& m : ReadLiveLogMessages(Log())) n += m.rfind("      ZeroCount", 0) == 0;
    return n;
  };
  auto savedLines = [&] {
    std::size_t n = 0;
    for (const std::string& line : Lines(p->Out())) n += Contains(line, "  Last saved: 2");
    return n;
  };
  const int checkedBefore = checked();
  const std::size_t savedBefore = savedLines();
  // Four seconds of the stream checked, and the loop printing the blocks saved, while the program
  // sleeps.
  ASSERT_TRUE(WaitUntil(
      [&] { return checked() >= checkedBefore + 1100 && savedLines() >= savedBefore + 5; }, 60s))
      << checked() - checkedBefore << " blocks checked, " << savedLines() - savedBefore
      << " saved lines\n"
      << p->Out();
  EXPECT_EQ(hook.Calls().size(), 1u) << "one at a time";
  const TClock::time_point sent = TClock::now();
  p->Signal(SIGTERM);
  ASSERT_EQ(p->Wait(), 0) << p->Err();
  const double took = p->Took(sent).count();
  std::printf(
      "stopped %.3f s after the signal, the sleeping program ended at most 5 s after the "
      "worker\n",
      took);
  // Only catches an end that waits for the program's own limit of 60 s.
  EXPECT_LT(took, 30.0);
  ExpectFramedLog();
  // Nothing was lost while the stream ran (a loss at the stop is the machine's, not the hook's).
  for (const std::string& m : ReadLogMessages(Log())) {
    if (m.rfind("=== Samples lost", 0) == 0) {
      EXPECT_NE(m.find("before the converter was stopped"), std::string::npos) << m;
    }
  }
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  EXPECT_TRUE(stat.empty() || Contains(stat, ") Z ")) << "the program still runs";
  EXPECT_TRUE(Contains(Lines(p->Out()).back(),
                       " | Hook \"" + hook.Path() +
                           "\" was still running for run-started when the program ended, and was "
                           "ended with its children"))
      << p->Out();
}

}  // namespace
