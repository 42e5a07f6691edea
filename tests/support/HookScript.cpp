// The event hooks' program of a test.
#include "HookScript.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

// Writes the script into the folder, so that its calls.txt lies beside it; only this platform's
// text is used and the other parameter is ignored.
THookScript::THookScript(const TTempDir& folder, const std::string& posix, const std::string& cmd)
    : FFolder(folder.Prefix()) {
#ifdef _WIN32
  (void)posix;
  FPath = FFolder + "hook.cmd";
  // Its output in UTF-8, as the variables hold their text. Wine's cmd.exe does not redirect a
  // bracketed group: each command is redirected on its own.
  WriteFileBytes(FPath,
                 "@echo off\r\nchcp 65001 >NUL\r\n"
                 "set E2010_>>\"%~dp0calls.txt\"\r\n"
                 "echo -->>\"%~dp0calls.txt\"\r\n" +
                     cmd);
#else
  (void)cmd;
  FPath = FFolder + "hook.sh";
  // One append redirection covers the sorted E2010_ lines, HOOK_AT and the closing "--", so the
  // test's own commands run only after the record is whole.
  WriteFileBytes(FPath,
                 "#!/bin/sh\n"
                 "d=\"$(dirname \"$0\")\"\n"
                 "{ env | grep '^E2010_' | sort; echo \"HOOK_AT=$(date '+%Y-%m-%d %H:%M:%S.%N')\";"
                 " echo --; } >>\"$d/calls.txt\"\n" +
                     posix);
  chmod(FPath.c_str(), 0755);
#endif
}

std::vector<THookScript::TCall> THookScript::Calls() const {
  std::vector<TCall> calls;
  TCall call;
  const std::string text = ReadFileBytes(FFolder + "calls.txt");
  std::size_t start = 0;
  // Only text up to the last LF is read, so a line still being appended waits for a later call,
  // and so does a record whose "--" has not arrived.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "--") {
      calls.push_back(call);
      call.clear();
      continue;
    }
    const std::size_t eq = line.find('=');
    // The split is at the first '=', so "E2010_X=a=b" gives the value "a=b"; a line without '=' is
    // skipped.
    if (eq != std::string::npos) call[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return calls;
}

// Polls for up to 60 s; on timeout it adds a non-fatal failure and still returns the calls there
// are, which may be fewer than n.
std::vector<THookScript::TCall> THookScript::WaitForCalls(std::size_t n) const {
  EXPECT_TRUE(WaitUntil([&] { return Calls().size() >= n; }, std::chrono::seconds(60)))
      << "only " << Calls().size() << " of " << n << " calls";
  return Calls();
}

std::string THookScript::Var(const TCall& call, const std::string& name) {
  const auto it = call.find(name);
  return it == call.end() ? std::string() : it->second;
}
