// The flusher: new files flushed on its thread, then their folder; a log flushed at its period,
// at once when asked and after its close; the order within a round; a flush held up at the
// spy's gate, as on a disk that sleeps, holding up neither the writer nor the log's next owner;
// the age of what waits, told once; the wait at the end; failures; work finished after the owner
// has gone. Every wait is on the spy's calls or the flusher's own wait, never on a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ExpectIoError.h"
#include "FileIO.h"
#include "FlushSpy.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TCalls = std::vector<TFlushSpy::TCall>;

// Long enough for any machine under load; a test waits this long only when it fails.
constexpr std::chrono::milliseconds kPatience = 60s;

#ifdef _WIN32
constexpr bool kFolders = false;  // NTFS keeps a new name with the file's own flush
constexpr int kIoError = 1117;    // ERROR_IO_DEVICE
#else
constexpr bool kFolders = true;
constexpr int kIoError = 5;  // EIO
#endif

// The flusher's clock, stepped by the test.
std::atomic<std::int64_t> gNowNs{1'000'000'000};
TFlusher::TClock::time_point SteppedNow() {
  return TFlusher::TClock::time_point(std::chrono::nanoseconds(gNowNs.load()));
}
void Step(std::chrono::milliseconds by) {
  gNowNs += std::chrono::duration_cast<std::chrono::nanoseconds>(by).count();
}

std::string Describe(const TCalls& calls) {
  std::string s;
  for (const auto& c : calls)
    s += (c.Call == TFileCall::FlushFolder ? "folder " : "data ") + c.Name + "\n";
  return s;
}

class FlusherTest : public ::testing::Test {
 protected:
  std::string Name(const std::string& name) const { return dir.Prefix() + name; }
  void Write(const std::string& name, TFlusher& flusher) {
    ASSERT_EQ(WriteNewFile(Name(name), "data", 4, &flusher), TCreateResult::Written);
  }
  // Every call recorded so far came from a thread other than the test's.
  void ExpectOffThisThread() {
    for (const auto& c : spy.Calls())
      EXPECT_NE(c.Thread, std::this_thread::get_id()) << c.Name;
  }

  TTempDir dir;
  TFlushSpy spy;
};

TEST_F(FlusherTest, ANewFileIsFlushedOnTheFlushersThreadThenItsFolder) {
  TFlusher flusher;
  ASSERT_EQ(WriteNewFile(Name("unflushed.dat"), "data", 4), TCreateResult::Written);
  Write("a.dat", flusher);
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
  const TCalls calls = spy.Calls();
  ASSERT_EQ(calls.size(), kFolders ? 2u : 1u) << Describe(calls);
  EXPECT_EQ(calls[0].Call, TFileCall::FlushData);
  EXPECT_EQ(calls[0].Name, Name("a.dat"));
  if (kFolders) {
    EXPECT_EQ(calls[1].Call, TFileCall::FlushFolder);
    EXPECT_EQ(calls[1].Name, dir.Prefix());
    EXPECT_EQ(calls[1].Thread, calls[0].Thread);
  }
  ExpectOffThisThread();
  EXPECT_EQ(ReadFileBytes(Name("a.dat")), "data");
  const TFlusher::TCounts counts = flusher.Counts();
  EXPECT_EQ(counts.Files, 1u);
  EXPECT_EQ(counts.Folders, kFolders ? 1u : 0u);
  EXPECT_EQ(counts.Failed, 0u);
}

// The files of a round reach stable storage before their folders, and those before the log, so
// that a line naming a file is never on the disk before the file and its name.
TEST_F(FlusherTest, ARoundFlushesItsFilesThenTheirFoldersThenTheLogs) {
  ASSERT_TRUE(fs::create_directory(Utf8Path(Name("sub"))));
  TFlusher flusher;
  TLogFile log;
  log.Open(Name("trd.log"), &flusher);
  spy.Close();
  Write("first.dat", flusher);
  ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));
  // All of this waits for the next round while the first is held up.
  log.Write("line\r\n");
  Write("b.dat", flusher);
  Write("sub/c.dat", flusher);
  log.FlushSoon();
  spy.Open();
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
  log.Close();
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));

  TCalls calls = spy.Calls();
  // The first round: first.dat (and its folder); the second: the rest.
  const std::size_t second = kFolders ? 2 : 1;
  ASSERT_GE(calls.size(), second + 3) << Describe(calls);
  std::vector<std::string> expected = {"data " + Name("b.dat"), "data " + Name("sub/c.dat")};
  if (kFolders) {
    expected.push_back("folder " + dir.Prefix());
    expected.push_back("folder " + Name("sub/"));
  }
  expected.push_back("data " + Name("trd.log"));
  std::vector<std::string> seen;
  for (std::size_t i = second; i < second + expected.size() && i < calls.size(); ++i)
    seen.push_back((calls[i].Call == TFileCall::FlushFolder ? "folder " : "data ") + calls[i].Name);
  EXPECT_EQ(seen, expected) << Describe(calls);
  ExpectOffThisThread();
}

TEST_F(FlusherTest, TheLogIsFlushedAtItsPeriodAtOnceWhenAskedAndAfterItsClose) {
  TFlusher flusher;
  const std::string name = Name("trd.log");
  TLogFile log;
  log.Open(name, &flusher);
  // Unasked: within its period.
  log.Write("one\r\n");
  ASSERT_TRUE(spy.WaitFor([&](const TCalls& c) { return FlushesOf(c, "trd.log") >= 1; }, kPatience));

  // Asked, with the disk asleep: the writer goes on while the flush waits.
  spy.Close();
  log.Write("two\r\n");
  log.FlushSoon();
  ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));
  const std::size_t before = FlushesOf(spy.Calls(), "trd.log");
  log.Write("three\r\n");
  log.FlushSoon();
  log.Close();
  EXPECT_FALSE(log.IsOpen());
  spy.Open();
  // After the close: one more flush takes what the held one did not, and the handle goes.
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
  EXPECT_EQ(FlushesOf(spy.Calls(), "trd.log"), before + 1) << Describe(spy.Calls());
  EXPECT_EQ(ReadFileBytes(name), "one\r\ntwo\r\nthree\r\n");
  ExpectOffThisThread();
#ifdef _WIN32
  // No handle is left: a handle of ours would keep the file from being removed.
  EXPECT_TRUE(DeleteFileW(Utf8Path(name).c_str()));
#else
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    EXPECT_NE(fs::read_symlink(fd.path(), ec).string(), name) << "a handle is left open";
  }
#endif
}

// A disk that sleeps holds the flush up, and nothing else: the log's owner closes it, and the
// next owner opens it while the flusher still holds its own handle; a third is refused.
TEST_F(FlusherTest, AHeldFlushHoldsUpNeitherTheWriterNorTheLogsNextOwner) {
  TFlusher flusher;
  const std::string name = Name("trd.log");
  spy.Close();
  {
    TLogFile first;
    first.Open(name, &flusher);
    first.Write("first\r\n");
    first.FlushSoon();
    ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));
    for (int i = 0; i < 100; ++i) first.Write("more\r\n");
    ASSERT_EQ(WriteNewFile(Name("a.dat"), "data", 4, &flusher), TCreateResult::Written);
    first.Close();
  }
  TLogFile second, third;
  second.Open(name, &flusher);
  second.Write("second\r\n");
  ExpectIoError([&] { third.Open(name, &flusher); },
                {.FileName = name, .Holds = "in use by another worker or another copy"});
  second.Close();
  spy.Open();
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
  const std::string text = ReadFileBytes(name);
  EXPECT_EQ(text.substr(0, 7), "first\r\n");
  EXPECT_EQ(text.substr(text.size() - 8), "second\r\n");
  EXPECT_EQ(FlushesOf(spy.Calls(), "a.dat"), 1u);
}

TEST_F(FlusherTest, BehindIsTheAgeOfTheOldestWriteNotYetFlushedAndIsToldOnce) {
  TFlusher flusher(&SteppedNow);
  TFlusher::TClock::duration behind{};
  EXPECT_EQ(flusher.Behind(), 0s);
  spy.Close();
  Write("a.dat", flusher);
  ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));
  Step(4s);
  Write("b.dat", flusher);  // newer: the age is a.dat's
  Step(1s);
  EXPECT_EQ(flusher.Behind(), 5s);
  EXPECT_FALSE(flusher.TakeBehindNotice(behind));
  Step(5s);
  EXPECT_FALSE(flusher.TakeBehindNotice(behind)) << "10 s is not more than the limit";
  Step(1s);
  EXPECT_TRUE(flusher.TakeBehindNotice(behind));
  EXPECT_EQ(behind, 11s);
  Step(20s);
  EXPECT_FALSE(flusher.TakeBehindNotice(behind)) << "told once";
  EXPECT_EQ(behind, 31s);

  spy.Open();
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
  EXPECT_EQ(flusher.Behind(), 0s);
  EXPECT_FALSE(flusher.TakeBehindNotice(behind));  // caught up: the next stretch is told again

  // A log line waits as a file does.
  TLogFile log;
  log.Open(Name("trd.log"), &flusher);
  spy.Close();
  log.Write("line\r\n");
  log.FlushSoon();
  ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));
  Step(12s);
  EXPECT_EQ(flusher.Behind(), 12s);
  EXPECT_TRUE(flusher.TakeBehindNotice(behind));
  log.Close();
  spy.Open();
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
}

TEST_F(FlusherTest, TheWaitAtTheEndGivesUpWhileAFlushIsHeld) {
  TFlusher flusher;
  spy.Close();
  Write("a.dat", flusher);
  ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));
  EXPECT_FALSE(flusher.WaitUntilFlushed(10ms));
  spy.Open();
  EXPECT_TRUE(flusher.WaitUntilFlushed(kPatience));
}

TEST_F(FlusherTest, AFlushThatFailsIsCountedAndTheOthersGoOn) {
  TFlusher flusher;
  spy.Fail("a.dat", kIoError);
  Write("a.dat", flusher);
  Write("b.dat", flusher);
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
  EXPECT_EQ(FlushesOf(spy.Calls(), "b.dat"), 1u);
  const TFlusher::TCounts counts = flusher.Counts();
  EXPECT_EQ(counts.Files, 2u);
  EXPECT_EQ(counts.Failed, 1u);
}

TEST_F(FlusherTest, WhatWasHandedOverIsFlushedAfterTheOwnerHasGone) {
  auto flusher = std::make_unique<TFlusher>();
  spy.Close();
  Write("a.dat", *flusher);
  ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));
  Write("b.dat", *flusher);
  flusher.reset();  // does not wait for the held flush
  spy.Open();
  EXPECT_TRUE(spy.WaitFor([](const TCalls& c) { return FlushesOf(c, "b.dat") == 1; }, kPatience));
  if (kFolders) {
    EXPECT_TRUE(spy.WaitFor(
        [](const TCalls& c) { return !c.empty() && c.back().Call == TFileCall::FlushFolder; },
        kPatience));
  }
}

}  // namespace
