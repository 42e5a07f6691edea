// A program for the event hooks (--on-event) written by a test: a shell script on POSIX systems,
// a .cmd file under Windows. Each call appends its E2010_ variables to calls.txt beside it, one
// NAME=VALUE line each (POSIX: also HOOK_AT=, the local time it ran, to the nanosecond), then
// "--"; what the test gives it to do comes after that.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Fixtures.h"

class THookScript {
 public:
  using TCall = std::map<std::string, std::string>;

  // folder: where it and its calls.txt go. posix, cmd: what each call does after writing its
  // variables; in posix, $d is the folder.
  THookScript(const TTempDir& folder, const std::string& posix = "", const std::string& cmd = "");
  const std::string& Path() const { return FPath; }
  std::string Folder() const { return FFolder; }

  // The calls made so far, whole.
  std::vector<TCall> Calls() const;
  // The calls once there are at least n (a test failure after a generous deadline otherwise).
  std::vector<TCall> WaitForCalls(std::size_t n) const;

  // A variable of a call; empty when the call did not have it.
  static std::string Var(const TCall& call, const std::string& name);

 private:
  std::string FFolder, FPath;
};
