// Helpers shared by the tests and the benchmarks, without GoogleTest: temporary folders, the
// window's lock for workers that run without a window, waiting on a condition, and the lines of
// a thread log.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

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

// Polls cond every few milliseconds until it holds or the deadline passes; returns the result.
bool WaitUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Stands in for the window: an initialised FLock reached through Form1, for workers in tests.
class TTestHost : public TWorkerHost {
 public:
  TTestHost();
  ~TTestHost() override;
};

// The lines of a thread log's text without their CR LF ends. A last line without its CR LF is
// returned too, and also put into unterminated when that is given.
std::vector<std::string> SplitLogLines(const std::string& text,
                                       std::string* unterminated = nullptr);
// A log line's message: the line without its time stamp and three blanks.
std::string MessageOf(const std::string& line);
