// Command line, standard streams and stop requests of the program without a window, for POSIX
// systems and for Windows.
#include "Console.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include "WinPath.h"
#else
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// The stop requests' one state: the handler of the console events on Windows is a plain
// function, called on a thread the system makes.
struct TStopState {
  std::mutex Lock;  // guards OnStop; held while it runs, so that it is never called after removal
  std::function<void(const std::string&)> OnStop;
  std::atomic<bool> Requested{false};
  std::atomic<bool> Closing{false};  // POSIX: the listener is to end
};
TStopState gStop;

void RequestStop(const std::string& what) {
  if (gStop.Requested.exchange(true)) return;
  std::lock_guard<std::mutex> lock(gStop.Lock);
  if (gStop.OnStop) gStop.OnStop(what);
}

}  // namespace

#ifdef _WIN32

namespace {

HANDLE gOut = nullptr, gErr = nullptr;
HANDLE gFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset; never closed

bool Usable(HANDLE h) {
  return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

void Write(HANDLE h, const std::string& text) {
  if (!Usable(h) || text.empty()) return;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    const std::wstring wide = WidePath(text);
    DWORD written = 0;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(left), &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
      RequestStop("Ctrl+C");
      return TRUE;
    case CTRL_BREAK_EVENT:
      RequestStop("Ctrl+Break");
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process as soon as this returns: the loop stops the worker, which
      // writes its closing lines, first. The system's own limit (5 s or so) still holds.
      RequestStop("the console is closing");
      WaitForSingleObject(gFinished, 20000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return args;
  for (int i = 1; i < n; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

void UseParentConsole() {
  gOut = GetStdHandle(STD_OUTPUT_HANDLE);
  gErr = GetStdHandle(STD_ERROR_HANDLE);
  // Also when both streams were redirected: Ctrl+C reaches only a program attached to the console.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  auto console = [] {
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  };
  if (!Usable(gOut)) gOut = console();
  if (!Usable(gErr)) gErr = console();
}

bool OutputIsTerminal() {
  DWORD mode = 0;
  if (!Usable(gOut) || !GetConsoleMode(gOut, &mode)) return false;
  return SetConsoleMode(gOut, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!Usable(gOut) || !GetConsoleScreenBufferInfo(gOut, &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

void WriteOut(const std::string& text) { Write(gOut, text); }
void WriteErr(const std::string& text) { Write(gErr, text); }

TStopRequests::TStopRequests(std::function<void(const std::string& what)> onStop) {
  {
    std::lock_guard<std::mutex> lock(gStop.Lock);
    gStop.OnStop = std::move(onStop);
  }
  // A program started in a new process group has Ctrl+C switched off; it is switched on again.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

TStopRequests::~TStopRequests() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  {
    std::lock_guard<std::mutex> lock(gStop.Lock);
    gStop.OnStop = nullptr;
  }
  Finished();
}

void TStopRequests::Finished() { SetEvent(gFinished); }

#else

namespace {

void Write(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void UseParentConsole() { signal(SIGPIPE, SIG_IGN); }

bool OutputIsTerminal() {
  if (!isatty(STDOUT_FILENO)) return false;
  // A terminal that says it cannot move the cursor gets the lines of a pipe.
  const char* term = getenv("TERM");
  return !(term && std::string(term) == "dumb");
}

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void WriteOut(const std::string& text) { Write(STDOUT_FILENO, text); }
void WriteErr(const std::string& text) { Write(STDERR_FILENO, text); }

TStopRequests::TStopRequests(std::function<void(const std::string& what)> onStop) {
  {
    std::lock_guard<std::mutex> lock(gStop.Lock);
    gStop.OnStop = std::move(onStop);
  }
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The signals wait here, in a thread that does nothing else, rather than in a handler that
  // could do nothing safely.
  FListener = std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (gStop.Closing.load()) return;
      RequestStop(signal == SIGINT ? "SIGINT" : "SIGTERM");
    }
  });
}

TStopRequests::~TStopRequests() {
  {
    std::lock_guard<std::mutex> lock(gStop.Lock);
    gStop.OnStop = nullptr;
  }
  gStop.Closing.store(true);
  // Wakes the listener with a signal meant for it alone.
  pthread_kill(FListener.native_handle(), SIGTERM);
  FListener.join();
}

void TStopRequests::Finished() {}

#endif
