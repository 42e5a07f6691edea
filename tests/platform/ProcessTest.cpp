// Programs of the user's run for the event hooks: started directly with the variables and nothing
// else, whatever the variables hold; refused when they cannot be started; their exit told; ended
// with what they started. Shell scripts on POSIX systems, .cmd files under Windows (Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Process.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
// Every name built by Script, and the missing-script case, ends in this suffix: cmd.exe batch
// files under Windows and shell scripts elsewhere.
const char* const kScript = ".cmd";
#else
const char* const kScript = ".sh";
#endif

// A script of the system's kind in dir: the POSIX shell's body or cmd.exe's, made executable.
std::string Script(const TTempDir& dir, const std::string& name, const std::string& posix,
                   const std::string& cmd) {
  // Names are appended to Prefix() with no separator, so Prefix() already ends in one. For
  // example, "hook" becomes Prefix() + "hook.sh" on POSIX.
  const std::string path = dir.Prefix() + name + kScript;
#ifdef _WIN32
  (void)posix;
  // Its output in UTF-8, as the variables hold their text.
  WriteFileBytes(path, "@echo off\r\nchcp 65001 >NUL\r\n" + cmd);
#else
  (void)cmd;
  // The #! line is required. The refusal test shows that a file without one is not run, because
  // the program is started directly and never handed to a shell.
  WriteFileBytes(path, "#!/bin/sh\n" + posix);
  // Mode 0755 sets the execute bits. Without them Start refuses the file, as the "not executable"
  // case expects.
  chmod(path.c_str(), 0755);
#endif
  return path;
}

// The lines of a file, without their ends (LF or CR LF).
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(path);
  std::size_t start = 0;
  // Only text up to the last '\n' becomes lines, so a final line without its end is not returned.
  // The scripts here end every line they write.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    // cmd.exe writes CR LF. Dropping the CR lets both systems compare the same line text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// This is a whole-line match that ignores order and other lines. The extra variables that env or
// set print do not matter.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each value goes through E2010_MESSAGE to one script. The script writes its argument count, its
// standard input and its E2010_ variables to out.txt beside itself. The second and third values
// hold shell and cmd.exe metacharacters; any run that read them as commands would create the file
// "injected".
TEST(ProcessTest, TheProgramGetsTheVariablesAsTheyAreAndNothingElse) {
  TTempDir dir;
  // The variables' values reach the program whole, however a shell would read them.
  const std::vector<std::string> values = {
      "Last saved: 20261216101112123.dat (4 zeros)",
      "$(touch injected) `touch injected` ; touch injected",
      "\"quoted\" 'single' & | < > ^ %PATH% !x! \\ back",
      "Охота на нули",
      "",
  };
  // The POSIX body prints "args=$#" and "in=" followed by all of standard input, then the matching
  // variables sorted. The cmd body echoes %*, which is empty with no arguments, so Windows expects
  // "args=" rather than "args=0". It then prints the first line that set /p read.
  const std::string script =
      Script(dir, "hook",
             "out=\"$(dirname \"$0\")/out.txt\"\n"
             "{ echo \"args=$#\"; echo \"in=$(cat)\"; env | grep '^E2010_\\|^HOOK_TEST_' | sort; } "
             ">\"$out\"\n",
             "set /p IN=\r\n"
             "echo args=%*>\"%~dp0out.txt\"\r\n"
             "echo in=%IN%>>\"%~dp0out.txt\"\r\n"
             "set E2010_>>\"%~dp0out.txt\"\r\n");
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    // The output file is removed before each run, so a run that wrote nothing cannot pass on the
    // previous value's lines.
    std::filesystem::remove(Utf8Path(dir.Prefix() + "out.txt"));
    TChildProcess p;
    std::string why;
    // Start takes the path, the variables as name/value pairs and a string that receives the
    // system's reason when it returns false.
    ASSERT_TRUE(p.Start(script, {{"E2010_MESSAGE", value}, {"E2010_EVENT", "block-saved"}}, why))
        << why;
    // Wait returns true if the program ended within the timeout. Exited then tells an ordinary
    // exit from an end by a signal.
    ASSERT_TRUE(p.Wait(60s));
    EXPECT_TRUE(p.Exited());
    const std::vector<std::string> lines = FileLines(dir.Prefix() + "out.txt");
#ifdef _WIN32
    EXPECT_TRUE(Has(lines, "args=")) << "no argument";
#else
    EXPECT_TRUE(Has(lines, "args=0")) << "no argument";
#endif
    // A bare "in=" means standard input gave the program nothing to read.
    EXPECT_TRUE(Has(lines, "in=")) << "standard input empty";
    EXPECT_TRUE(Has(lines, "E2010_EVENT=block-saved"));
    // For the empty value, only a clean run and the other lines are checked; its own variable line
    // is not looked for.
    if (!value.empty()) {
      EXPECT_TRUE(Has(lines, "E2010_MESSAGE=" + value));
    }
    // No shell or cmd.exe read any value as commands on the way to the program.
    EXPECT_FALSE(std::filesystem::exists(Utf8Path(dir.Prefix() + "injected")));
  }
}

// Two variables are set in this process's own environment. The program must inherit HOOK_TEST_KEPT
// unchanged, see HOOK_TEST_OLD replaced by the value passed to Start, and gain HOOK_TEST_NEW.
TEST(ProcessTest, ItsOwnVariablesReplaceThoseOfTheSameNameAndTheRestIsKept) {
  TTempDir dir;
  const std::string script =
      Script(dir, "hook", "env | grep '^HOOK_TEST_' | sort >\"$(dirname \"$0\")/out.txt\"\n",
             "set HOOK_TEST_>\"%~dp0out.txt\"\r\n");
#ifdef _WIN32
  SetEnvironmentVariableA("HOOK_TEST_KEPT", "kept");
  SetEnvironmentVariableA("HOOK_TEST_OLD", "stale");
#else
  setenv("HOOK_TEST_KEPT", "kept", 1);
  setenv("HOOK_TEST_OLD", "stale", 1);
#endif
  TChildProcess p;
  std::string why;
  ASSERT_TRUE(p.Start(script, {{"HOOK_TEST_OLD", "new"}, {"HOOK_TEST_NEW", "added"}}, why)) << why;
  ASSERT_TRUE(p.Wait(60s));
  // Both env | sort and cmd's set list alphabetically, so exactly these three lines are expected.
  // A leftover "HOOK_TEST_OLD=stale" line would make the comparison fail.
  EXPECT_EQ(FileLines(dir.Prefix() + "out.txt"),
            (std::vector<std::string>{"HOOK_TEST_KEPT=kept", "HOOK_TEST_NEW=added",
                                      "HOOK_TEST_OLD=new"}));
}

// Each case must fail inside Start with a non-empty reason. Nothing may run, and the two scripts
// that would run would create "ran".
TEST(ProcessTest, AProgramThatCannotBeStartedIsRefusedWithTheSystemsReason) {
  TTempDir dir;
  struct TCase {
    const char* name;
    std::string path;
  };
  std::vector<TCase> cases = {
      {"no such file", dir.Prefix() + "missing.exe"},
      {"no such script", dir.Prefix() + "missing" + kScript},
  };
#ifndef _WIN32
  // This file has a #! line but no execute bits.
  WriteFileBytes(dir.Prefix() + "plain.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  // This file is executable but has no #! line.
  WriteFileBytes(dir.Prefix() + "nohashbang", "touch \"$(dirname \"$0\")/ran\"\n");
  chmod((dir.Prefix() + "nohashbang").c_str(), 0755);
  std::filesystem::create_directory(Utf8Path(dir.Prefix() + "folder"));
  cases.push_back({"not executable", dir.Prefix() + "plain.sh"});
  // A shell would run it; the program is never handed to one.
  cases.push_back({"a script without #!", dir.Prefix() + "nohashbang"});
  cases.push_back({"a folder", dir.Prefix() + "folder"});
#else
  cases.push_back({"a .cmd path with a %", dir.Prefix() + "100%.cmd"});
#endif
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TChildProcess p;
    std::string why;
    // Every case is refused at start, not reported later as a failed exit.
    EXPECT_FALSE(p.Start(row.path, {}, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(std::filesystem::exists(Utf8Path(dir.Prefix() + "ran")));
  }
}

TEST(ProcessTest, TheExitCodeIsTold) {
  TTempDir dir;
  // 255 is the largest value an exit status carries on POSIX. 0 checks that success comes back as
  // a code too.
  for (int code : {0, 1, 3, 255}) {
    SCOPED_TRACE(code);
    const std::string c = std::to_string(code);
    // Each code gets its own file, such as "exit3.sh", so no run overwrites a script another one
    // uses.
    const std::string script = Script(dir, "exit" + c, "exit " + c + "\n", "exit /b " + c + "\r\n");
    TChildProcess p;
    std::string why;
    ASSERT_TRUE(p.Start(script, {}, why)) << why;
    ASSERT_TRUE(p.Wait(60s));
    EXPECT_TRUE(p.Exited());
    EXPECT_EQ(p.ExitCode(), code);
  }
}

TEST(ProcessTest, KillEndsTheProgramAndWhatItStarted) {
  TTempDir dir;
  // The POSIX script records its background sleep's pid in child.pid first. It then writes its own
  // pid to a temporary file and renames it, so self.pid appears only complete. wait keeps the
  // shell alive. The cmd script marks its start, then keeps running with a long ping.
  const std::string script =
      Script(dir, "hang",
             "d=\"$(dirname \"$0\")\"\n"
             "sleep 3600 & echo $! >\"$d/child.pid\"\n"
             "echo $$ >\"$d/self.pid.tmp\" && mv \"$d/self.pid.tmp\" \"$d/self.pid\"\n"
             "wait\n",
             "echo started>\"%~dp0self.pid\"\r\n"
             "ping -n 3600 127.0.0.1 >NUL\r\n");
  TChildProcess p;
  std::string why;
  ASSERT_TRUE(p.Start(script, {}, why)) << why;
  // Once self.pid exists, child.pid has already been written, because the script writes it first.
  ASSERT_TRUE(
      WaitUntil([&] { return std::filesystem::exists(Utf8Path(dir.Prefix() + "self.pid")); }, 60s));
  // Wait(0ms) only checks the program, which must still be running.
  EXPECT_FALSE(p.Wait(0ms));
  p.Kill();
  ASSERT_TRUE(p.Wait(60s)) << "the program was not ended";
  // A program ended by Kill has not exited.
  EXPECT_FALSE(p.Exited());
#ifndef _WIN32
  // On POSIX, Kill ends the program with SIGKILL, and Signal reports the signal that ended it.
  EXPECT_EQ(p.Signal(), SIGKILL);
  // The program's child, in its group, ended too: gone, or a zombie its new parent has not
  // reaped yet.
  const std::string child = ReadFileBytes(dir.Prefix() + "child.pid");
  // std::stoi stops at the newline that echo wrote after the pid.
  const int pid = std::stoi(child);
  // Checking the pid keeps a bad read from sending the check to pid 0 or 1.
  ASSERT_GT(pid, 1);
  EXPECT_TRUE(WaitUntil(
      [&] {
        // In /proc/<pid>/stat the state follows the ")" that closes the command name, and "Z"
        // marks a zombie. An empty read is taken as the process being gone.
        const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
      },
      60s))
      << "the child " << pid << " still runs";
#endif
  // A second Kill after the program has ended must do no harm.
  p.Kill();  // once it has ended: nothing
}

#ifndef _WIN32
// Signal masks and ignored dispositions carry over exec on POSIX. The script can die of its own
// SIGTERM only if Start gives it the default mask and default SIGPIPE and SIGTERM handling.
// Otherwise it reaches "exit 0" and Exited turns true.
TEST(ProcessTest, SignalsThisProcessBlocksOrIgnoresReachTheProgram) {
  // The program without a window blocks SIGTERM in every thread and ignores SIGPIPE.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &old);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  TTempDir dir;
  // The cmd body is empty because this test runs only on POSIX.
  const std::string script = Script(dir, "term", "kill -TERM $$\nexit 0\n", "");
  TChildProcess p;
  std::string why;
  const bool started = p.Start(script, {}, why);
  const bool ended = started && p.Wait(60s);
  // The mask and SIGPIPE are restored before any ASSERT, because a failing ASSERT returns from the
  // test and would leave both changed for the tests after it.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGPIPE, &before, nullptr);
  ASSERT_TRUE(started) << why;
  ASSERT_TRUE(ended);
  EXPECT_FALSE(p.Exited());
  EXPECT_EQ(p.Signal(), SIGTERM);
}
#endif

// FullPathOf leaves an absolute path as typed, with or without its final separator. It prefixes a
// relative path with the current directory. An empty path gives the current directory with its
// separator.
TEST(ProcessTest, APathAsTypedIsMadeFull) {
#ifdef _WIN32
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  std::string here = cwd;
  // GetCurrentDirectoryA has no final backslash except at a drive root, so one is added only when
  // it is missing.
  if (here.back() != '\\') here += '\\';
  struct TCase {
    std::string path, full;
  };
  const std::vector<TCase> cases = {
      {"D:\\hunt\\", "D:\\hunt\\"},
      {"D:\\hunt", "D:\\hunt"},
      {"out\\", here + "out\\"},
      {"", here},
  };
#else
  // A separator is appended so that "out/" maps to here + "out/" by plain concatenation.
  const std::string here = std::filesystem::current_path().string() + "/";
  struct TCase {
    std::string path, full;
  };
  // The "./out/x.dat" case shows that a leading "./" is dropped rather than kept after the prefix.
  const std::vector<TCase> cases = {
      {"/data/hunt/", "/data/hunt/"},
      {"/data/hunt", "/data/hunt"},
      {"out/", here + "out/"},
      {"./out/x.dat", here + "out/x.dat"},
      {"", here},
  };
#endif
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(FullPathOf(row.path), row.full);
  }
}

}  // namespace
