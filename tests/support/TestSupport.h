// Shared helpers of the tests: temporary folders, reading back logs and files, the window's lock
// for workers that run without a window, and waiting on a condition with a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files.h"
#include "WorkerHost.h"

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }   // without a trailing separator
  std::string Prefix() const { return FPath + "/"; }  // as the operator types a folder
  std::vector<std::string> Files() const;             // names in the folder (UTF-8), sorted

 private:
  std::string FPath;
};

// The lines of a thread log without their CR LF ends; FAILs the test if a line lacks them.
std::vector<std::string> ReadLogLines(const std::string& path);
// The messages of a thread log: every line with its time stamp and three blanks removed.
std::vector<std::string> ReadLogMessages(const std::string& path);
// The same for a log that a worker may be writing at the moment: a line that a reader can catch
// half copied into the file (one write may reach it in parts) is left out until it is whole.
std::vector<std::string> ReadLiveLogMessages(const std::string& path);

// Polls cond every few milliseconds until it holds or the deadline passes; returns the result.
bool WaitUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Stands in for the window: an initialised FLock reached through Form1, for workers in tests.
class TTestHost : public TWorkerHost {
 public:
  TTestHost();
  ~TTestHost() override;
};
