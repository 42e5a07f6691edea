// A program of the user's, run directly in a group of its own: posix_spawn into a new process
// group on POSIX systems, CreateProcessW into a job object on Windows.
#include "Process.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include <cwctype>

#include "WinPath.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;
#endif

namespace {

#ifdef _WIN32

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  std::string reason = message.empty() ? "error" : Utf8FromWide(message);
  return reason + " (OS error " + std::to_string(code) + ")";
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const wint_t x = std::towupper(a[i]), y = std::towupper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::wstring NameOf(const std::wstring& entry) {
  // "=C:=C:\..." entries of the current folders begin with their '='.
  const std::size_t eq = entry.find(L'=', 1);
  return entry.substr(0, eq);
}

// This process's environment less the variables named in vars, plus vars, sorted by name
// without case as the system keeps a block, each entry ended by a NUL and the block by another.
std::wstring EnvironmentBlock(const TChildProcess::TVars& vars) {
  std::vector<std::wstring> entries;
  std::vector<std::wstring> names;
  for (const auto& [name, value] : vars) {
    names.push_back(WidePath(name));
    entries.push_back(names.back() + L"=" + WidePath(value));
  }
  if (wchar_t* own = GetEnvironmentStringsW()) {
    for (const wchar_t* p = own; *p; p += std::wcslen(p) + 1) {
      const std::wstring entry = p;
      const std::wstring name = NameOf(entry);
      const bool replaced = std::any_of(names.begin(), names.end(), [&](const std::wstring& n) {
        return CompareNoCase(n, name) == 0;
      });
      if (!replaced) entries.push_back(entry);
    }
    FreeEnvironmentStringsW(own);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return CompareNoCase(NameOf(a), NameOf(b)) < 0;
                   });
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

std::wstring SystemCmd() {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  std::wstring path = n > 0 && n < MAX_PATH ? std::wstring(folder, n) : L"C:\\Windows\\System32";
  return path + L"\\cmd.exe";
}

#else

// This process's environment less the variables named in vars, plus vars.
std::vector<std::string> Environment(const TChildProcess::TVars& vars) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced =
        std::any_of(vars.begin(), vars.end(), [&](const auto& v) { return v.first == name; });
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

#endif

}  // namespace

#ifdef _WIN32

TChildProcess::~TChildProcess() {
  if (FProcess) {
    Kill();
    WaitForSingleObject(static_cast<HANDLE>(FProcess), INFINITE);
    CloseHandle(static_cast<HANDLE>(FProcess));
  }
  if (FJob) CloseHandle(static_cast<HANDLE>(FJob));
}

bool TChildProcess::Start(const std::string& program, const TVars& vars, std::string& why) {
  std::wstring application = WidePath(program);
  std::wstring commandLine = L"\"" + application + L"\"";
  if (EndsWithNoCase(program, ".cmd") || EndsWithNoCase(program, ".bat")) {
    // cmd.exe reads its command line itself and expands %...% even inside quotes: a path with a
    // '%' cannot be handed to it unchanged.
    if (program.find('%') != std::string::npos) {
      why = "a .cmd or .bat path with a '%' cannot be run through cmd.exe";
      return false;
    }
    // /d: no AutoRun commands; /s /c: the text between the first and the last quote is the
    // command, the quoted path.
    commandLine = L"cmd.exe /d /s /c \"\"" + application + L"\"\"";
    application = SystemCmd();
  }
  if (GetFileAttributesW(WidePath(program).c_str()) == INVALID_FILE_ATTRIBUTES) {
    why = SystemMessage(GetLastError());
    return false;
  }

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nulIn = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  HANDLE nulOut = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nulIn;
  si.hStdOutput = nulOut;
  si.hStdError = nulOut;
  std::wstring environment = EnvironmentBlock(vars);
  PROCESS_INFORMATION pi{};
  // Suspended until it is in its job, so that nothing it starts escapes the job; without a
  // console window of its own.
  const BOOL started = CreateProcessW(
      application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
      CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP,
      environment.data(), nullptr, &si, &pi);
  const DWORD error = GetLastError();
  if (nulIn != INVALID_HANDLE_VALUE) CloseHandle(nulIn);
  if (nulOut != INVALID_HANDLE_VALUE) CloseHandle(nulOut);
  if (!started) {
    why = SystemMessage(error);
    return false;
  }
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job && !AssignProcessToJobObject(job, pi.hProcess)) {
    // A system that does not nest jobs, with this process in one: the program alone is ended.
    CloseHandle(job);
    job = nullptr;
  }
  FJob = job;
  FProcess = pi.hProcess;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FRunning = true;
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  return true;
}

bool TChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (!FProcess) return true;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FRunning) return true;
  }
  const DWORD ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, 0x7fffffff));
  if (WaitForSingleObject(static_cast<HANDLE>(FProcess), ms) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(FProcess), &code);
  Reap(static_cast<int>(code));
  return true;
}

void TChildProcess::Kill() {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FRunning) return;
  FKilled = true;
  if (!FJob || !TerminateJobObject(static_cast<HANDLE>(FJob), 1))
    TerminateProcess(static_cast<HANDLE>(FProcess), 1);
}

void TChildProcess::Reap(int status) {
  std::lock_guard<std::mutex> lock(FLock);
  FRunning = false;
  FExited = !FKilled;
  FCode = FKilled ? 0 : status;
}

std::string FullPathOf(const std::string& path) {
  const std::wstring wide = WidePath(path.empty() ? std::string(".\\") : path);
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD m = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (m == 0 || m >= n) return path;
  full.resize(m);
  return Utf8FromWide(full);
}

#else

TChildProcess::~TChildProcess() {
  if (FPid > 0) {
    Kill();
    Wait(std::chrono::milliseconds::max());
  }
  if (FWaitFd >= 0) close(FWaitFd);
}

bool TChildProcess::Start(const std::string& program, const TVars& vars, std::string& why) {
  std::vector<std::string> env = Environment(vars);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Files of this process are opened close-on-exec; this also catches any a library opened
  // otherwise, so that the program cannot hold the log (and its lock) after this process ends.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own (its id the program's), no signal blocked and the default action
  // for those this process blocks or ignores (the program without a window blocks SIGINT and
  // SIGTERM in every thread and ignores SIGPIPE).
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  pid_t pid = -1;
  const int error = posix_spawn(&pid, path.c_str(), &files, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) {
    why = std::string(std::strerror(error)) + " (OS error " + std::to_string(error) + ")";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FPid = pid;
    FRunning = true;
  }
#ifdef SYS_pidfd_open
  FWaitFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  return true;
}

bool TChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (FPid <= 0) return true;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FRunning) return true;
  }
  using TClock = std::chrono::steady_clock;
  const TClock::time_point deadline =
      timeout >= std::chrono::hours(24 * 365) ? TClock::time_point::max() : TClock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(FPid, &status, WNOHANG);
    if (done == FPid) {
      Reap(status);
      return true;
    }
    if (done < 0 && errno != EINTR) {
      // Reaped elsewhere (a SIGCHLD set to be ignored): its end cannot be told.
      Reap(0);
      return true;
    }
    const TClock::time_point now = TClock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (FWaitFd >= 0) {
      // Readable once the program has ended.
      pollfd p{FWaitFd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
    } else {
      // A kernel without pidfds: a look every 5 ms.
      std::this_thread::sleep_for(
          std::min(left + std::chrono::milliseconds(1), std::chrono::milliseconds(5)));
    }
  }
}

void TChildProcess::Kill() {
  std::lock_guard<std::mutex> lock(FLock);
  // The group's id is the program's own, which no other process can take before it is waited
  // for.
  if (!FRunning) return;
  FKilled = true;
  ::kill(-FPid, SIGKILL);
}

void TChildProcess::Reap(int status) {
  std::lock_guard<std::mutex> lock(FLock);
  FRunning = false;
  if (WIFEXITED(status)) {
    FExited = true;
    FCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    FSignal = WTERMSIG(status);
  }
}

std::string FullPathOf(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd(4096, '\0');
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return path;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  std::string rest = path;
  // "./out/" reads better as "/home/lab/out/".
  while (rest.size() >= 2 && rest[0] == '.' && rest[1] == '/') rest.erase(0, 2);
  return cwd + rest;
}

#endif
