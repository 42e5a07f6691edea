// Running a program of the user's for the event hooks (e2010watch --on-event): started directly,
// never through a shell, so that nothing of what it is told is ever read as a command; what it is
// told goes into environment variables only. Everything it starts stays in a group of its own (a
// new process group; a job object on Windows), so that a program that runs too long is ended
// with its children. What differs between the systems is in Process.cpp.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One run of one program. One thread starts it and waits for it; Kill may come from any thread.
class TChildProcess {
 public:
  using TVars = std::vector<std::pair<std::string, std::string>>;

  TChildProcess() = default;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  // A program still running is ended with its group and waited for.
  ~TChildProcess();

  // Starts program (a UTF-8 path, run as given: a name without a folder is looked for in the
  // current folder, not on the PATH) with no argument; its standard input, output and error are
  // the null device; its environment is this process's with each of vars set (a variable of this
  // process of the same name is left out; on Windows names are compared without case). On
  // Windows a .cmd or .bat file is run by the system's cmd.exe, its path cmd's one command; any
  // other file is started as a program. False, with the system's reason in why, when it cannot
  // be started (no such file, not executable, not a program).
  bool Start(const std::string& program, const TVars& vars, std::string& why);
  // Waits up to timeout for the program's end; true once it has ended.
  bool Wait(std::chrono::milliseconds timeout);
  // Ends the program and every process it started that is still in its group (job). Any thread,
  // at any time after Start; nothing once the program has ended and been waited for.
  void Kill();

  // Once Wait has returned true: how it ended. A program that a signal ended (POSIX, Kill's
  // included) or that Kill ended has no exit code.
  bool Exited() const { return FExited; }  // by itself, with ExitCode
  int ExitCode() const { return FCode; }
  int Signal() const { return FSignal; }  // POSIX: the signal that ended it; 0 otherwise

 private:
  void Reap(int status);

  std::mutex FLock;  // guards FRunning against Kill from another thread
  bool FRunning = false;
  bool FKilled = false;  // Kill reached it while it ran
  bool FExited = false;
  int FCode = 0;
  int FSignal = 0;
#ifdef _WIN32
  void* FProcess = nullptr;  // HANDLE
  void* FJob = nullptr;      // HANDLE; null when the system refused one
#else
  int FPid = -1;     // also the process group's id
  int FWaitFd = -1;  // a pidfd to wait on; -1 where the kernel has none
#endif
};

// A path or a folder prefix as the operator typed it, made absolute against the current folder
// ("out/" becomes "/home/lab/out/", "" the current folder with its separator); an absolute one as
// it is. For what a program run elsewhere is told.
std::string FullPathOf(const std::string& path);
