// The real program under Xvfb, in a fresh working folder (the folder edit starts as "./"):
// driven with synthetic mouse and keyboard input through xdotool, closed as a window manager
// closes a window, and judged by the thread log it wrote and by its exit code.
//
// Set E2010_SCREENSHOTS to a folder to keep a picture of the window in each state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowStates.h"

// Last: Xlib defines macros (None, Status, Bool) that would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string OwnFolder() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string s(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  return s.substr(0, s.rfind('/') + 1);
}

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process that this test started and ends.
class TChild {
 public:
  // Starts argv[0] (searched on PATH) in folder cwd with the given environment; keepFd, if not
  // -1, is handed to the child as descriptor 3.
  TChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
         const std::string& cwd = "", int keepFd = -1) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
      if (keepFd >= 0) dup2(keepFd, 3);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, 1);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~TChild() {
    if (Running()) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  bool Running() {
    if (FPid <= 0 || FExited) return false;
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FExited = true;
      FStatus = status;
    }
    return !FExited;
  }
  // Waits for the end; returns the exit code, or -1 if it did not end normally in time.
  int Wait(std::chrono::milliseconds deadline = 20s) {
    if (!WaitUntil([&] { return !Running(); }, deadline)) return -1;
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
  }
  void Terminate() {
    if (Running()) kill(FPid, SIGTERM);
  }

 private:
  pid_t FPid = -1;
  bool FExited = false;
  int FStatus = 0;
};

std::vector<std::string> EnvironmentWith(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("DISPLAY=" + display);
  return env;
}

// A virtual X server on a display number it picks itself.
class TXvfb {
 public:
  TXvfb() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    FServer = std::make_unique<TChild>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "800x500x24",
                                 "-nolisten", "tcp", "-noreset"},
        EnvironmentWith(""), "", fds[1]);
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') {
        Display = ":" + number;
        break;
      }
      number += c;
    }
    close(fds[0]);
  }
  ~TXvfb() {
    if (FServer) {
      FServer->Terminate();
      FServer->Wait(5s);
    }
  }
  std::string Display;  // empty if the server did not start

 private:
  std::unique_ptr<TChild> FServer;
};

struct TWindow {
  Window Id = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;  // client area on the screen
};

// The mapped top-level window titled "Form1", if there is one.
TWindow FindForm(::Display* d) {
  TWindow found;
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return found;
  for (unsigned i = 0; i < n && !found.Id; ++i) {
    char* name = nullptr;
    XWindowAttributes a;
    if (XFetchName(d, children[i], &name) && name && std::strcmp(name, "Form1") == 0 &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
      Window child;
      XTranslateCoordinates(d, children[i], root, 0, 0, &found.X, &found.Y, &child);
      found.Id = children[i];
      found.Width = a.width;
      found.Height = a.height;
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

// What a window manager sends when the operator closes a window.
void CloseWindow(::Display* d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
}

class ProgramTest : public ::testing::Test {
 protected:
  // Runs xdotool with args on the test's display and waits for it.
  void Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    TChild tool(argv, EnvironmentWith(FX.Display));
    ASSERT_EQ(tool.Wait(), 0) << "xdotool " << args[0];
  }

  // A click at the middle of a control, placed as designed (left, top, width, height) and
  // scaled as the window has grown from its designed 268 x 477 (there is no frame here).
  void ClickAt(int left, int top, int width, int height) {
    const double sx = FWin.Width / 268.0, sy = FWin.Height / 477.0;
    const int x = FWin.X + static_cast<int>(std::lround((left + width / 2.0) * sx));
    const int y = FWin.Y + static_cast<int>(std::lround((top + height / 2.0) * sy));
    Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  void ClickButton(int column, int row) { ClickAt(88 * column, 96 + 32 * row, 81, 25); }

  void Screenshot(const std::string& state) {
    const char* folder = std::getenv("E2010_SCREENSHOTS");
    if (!folder || !*folder) return;
    TChild shot(
        {"import", "-window", std::to_string(FWin.Id), std::string(folder) + "/" + state + ".png"},
        EnvironmentWith(FX.Display));
    EXPECT_EQ(shot.Wait(), 0) << "screenshot of " << state;
  }

  TLogCounts Log() { return CountLog(FDir.Prefix() + "trd.log"); }

  TXvfb FX;
  TTempDir FDir;
  TWindow FWin;
};

TEST_F(ProgramTest, StartRestartStopAndCloseThroughTheRealWindow) {
  for (const char* tool : {"Xvfb", "xdotool"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is missing: scripts/deps.sh installs it";
  ASSERT_FALSE(FX.Display.empty()) << "Xvfb did not start";
  ::Display* d = XOpenDisplay(FX.Display.c_str());
  ASSERT_NE(d, nullptr);

  TChild program({OwnFolder() + "e2010watch"}, EnvironmentWith(FX.Display), FDir.Path());
  ASSERT_TRUE(WaitUntil([&] { return (FWin = FindForm(d)).Id != 0 || !program.Running(); }));
  ASSERT_NE(FWin.Id, 0u) << "the window did not appear";
  Screenshot("1-idle");

  // A short auto-restart interval, typed into its edit.
  ClickAt(176, 36, 81, 21);
  Xdo({"key", "ctrl+a"});
  Xdo({"type", "200"});

  ClickButton(0, 0);  // Start Trd
  ASSERT_TRUE(WaitUntil([&] { return Log().Created == 1 && Log().AdcRestarts == 1; }))
      << "Start Trd did not start a worker that opened the device";
  Screenshot("2-running");

  ClickButton(1, 0);  // Restart ADC
  ASSERT_TRUE(WaitUntil([&] { return Log().AdcRestarts == 2; }));

  ClickButton(1, 1);  // Auto Rst ADC: a converter restart every 200 ms
  ASSERT_TRUE(WaitUntil([&] { return Log().AdcRestarts >= 4; }));
  Screenshot("3-auto-adc");
  ClickButton(1, 1);  // Stop Auto Rst

  ClickButton(2, 1);  // Auto Rst Trd: a new worker every 200 ms
  ASSERT_TRUE(WaitUntil([&] { return Log().Created >= 3; }));
  Screenshot("4-auto-trd");
  ClickButton(2, 1);  // Stop Auto Rst

  ClickButton(0, 1);  // Stop Trd
  ASSERT_TRUE(WaitUntil([&] {
    const TLogCounts n = Log();
    return n.Destroyed == n.Created && n.EndsWithDestructor;
  }));
  Screenshot("5-idle-again");

  const int created = Log().Created;
  ClickButton(0, 0);  // Start Trd, then the window is closed with the worker running
  ASSERT_TRUE(WaitUntil([&] { return Log().Created == created + 1; }));
  CloseWindow(d, FWin.Id);
  EXPECT_EQ(program.Wait(), 0) << "the program did not end with exit code 0";
  XCloseDisplay(d);

  // Every line ends in CR LF (ReadLogLines fails otherwise); lifecycle lines and converter
  // restarts are framed by empty messages; the log ends with the last destructor's lines.
  const std::vector<std::string> m = ReadLogMessages(FDir.Prefix() + "trd.log");
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m[i] == "*** THREAD CREATED." || m[i] == "*** DESTROYING THREAD.") {
      ASSERT_TRUE(i > 0 && i + 1 < m.size());
      EXPECT_EQ(m[i - 1], "") << "line " << i;
      EXPECT_EQ(m[i + 1], "") << "line " << i;
    }
    if (m[i] == "ADC RESTART") {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(m[i - 1], "") << "line " << i;
    }
  }
  const TLogCounts n = Log();
  EXPECT_GE(n.AdcRestarts, 2);
  EXPECT_EQ(n.Created, n.Destroyed);
  EXPECT_TRUE(n.EndsWithDestructor);
}

}  // namespace
