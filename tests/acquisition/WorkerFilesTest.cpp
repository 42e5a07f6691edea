// Real workers on the simulated converter and what they leave in their folder when the folder has
// a Russian name, when the disk fills up under the block files or under the log, when an earlier
// run left the log's last line cut off, and when the disk is slow to put the files on stable
// storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "DeviceLibrary.h"
#include "DeviceThread.h"
#include "FaultAudit.h"
#include "FlushSpy.h"
#include "FullDisk.h"
#include "SimEnv.h"
#include "TestDisk.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using TCalls = std::vector<TFlushSpy::TCall>;
constexpr std::chrono::seconds kPatience{60};

// The flusher's clock, stepped by the test.
std::atomic<std::int64_t> gFlusherNs{1'000'000'000};
TFlusher::TClock::time_point FlusherNow() {
  return TFlusher::TClock::time_point(std::chrono::nanoseconds(gFlusherNs.load()));
}

std::size_t CountHead(const Lines& messages, const std::string& head) {
  return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](auto& m) {
    return m.rfind(head, 0) == 0;
  }));
}

class WorkerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadDeviceLibrary(LCOMP_PATH), 1);
    env.Set("ADCSIM_RATE_KHZ", "4000");
  }
  void TearDown() override {
    TFullDisk::Uninstall();
    if (worker) {
      worker->Terminate();
      worker->WaitFor();
      try {
        FreeAndNil(worker);
      } catch (const EInOutError&) {
      }
    }
  }
  std::vector<TOutcome> Outcomes(const std::string& log) {
    return ReadOutcomes(ReadLogMessages(log));
  }
  std::vector<TOutcome> OutcomesSoFar(const std::string& log) {
    return ReadOutcomes(ReadLiveLogMessages(log));
  }
  // Waits until the log names at least n saved blocks and n drop files, or the worker has ended.
  void WaitForFiles(const std::string& log, std::size_t n) {
    auto enough = [&] {
      std::size_t saved = 0, dropped = 0;
      for (const TOutcome& o : OutcomesSoFar(log)) {
        saved += o.Kind == TOutcome::Saved;
        dropped += o.Kind == TOutcome::Dropped;
      }
      return saved >= n && dropped >= n;
    };
    ASSERT_TRUE(
        WaitUntil([&] { return worker->Finished() || enough(); }, std::chrono::seconds(60)));
    if (!enough()) {
      const Lines m = ReadLiveLogMessages(log);
      FAIL() << "the worker ended: " << (m.empty() ? "" : m.back());
    }
  }
  void WaitForEnd() {
    ASSERT_TRUE(WaitUntil([&] { return worker->Finished(); }, std::chrono::seconds(60)));
  }

  TSimEnv env;
  TTempDir dir;
  TTestHost host;
  TDeviceThread* worker = nullptr;
};

TEST_F(WorkerFilesTest, CyrillicFolderReceivesTheLogAndTheFilesItNames) {
  const std::string folder = dir.Prefix() + "данные/";
  ASSERT_TRUE(fs::create_directory(Utf8Path(folder)));
  env.Set("ADCSIM_SEED", "7");
  env.Set("ADCSIM_ZERO_RATE", "0.4");
  env.Set("ADCSIM_SHORT_RATE", "0.3");
  worker = new TDeviceThread(folder, 1);
  worker->Resume();
  const std::string log = folder + "trd.log";
  WaitForFiles(log, 2);
  worker->Terminate();
  worker->WaitFor();
  FreeAndNil(worker);

  EXPECT_EQ(dir.Files(), Lines{"данные"});  // nothing beside it under a garbled name
  Lines expected = {"trd.log"};
  for (const TOutcome& o : Outcomes(log)) {
    if (o.Kind == TOutcome::Checked) continue;
    SCOPED_TRACE(o.File);
    ASSERT_EQ(o.File.rfind(folder, 0), 0u);
    const std::size_t samples = ReadSamples(o.File).size();
    if (o.Kind == TOutcome::Saved)
      EXPECT_EQ(samples, 36000u);
    else
      EXPECT_GT(samples, 0u);
    expected.push_back(o.File.substr(folder.size()));
  }
  std::vector<std::string> present;
  for (const auto& e : fs::directory_iterator(Utf8Path(folder)))
    present.push_back(Utf8Name(e.path().filename()));
  std::sort(present.begin(), present.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(present, expected);
}

// The block file's line stays; the error line after it says that the file it names is gone.
TEST_F(WorkerFilesTest, BlockFileOnAFullDiskIsRemovedAndTheLogSaysSo) {
  env.Set("ADCSIM_ZERO_RATE", "1");
  TFullDisk::Install(".dat", 1000);  // room for part of any block file
  worker = new TDeviceThread(dir.Prefix(), 1);
  worker->Resume();
  WaitForEnd();
  EXPECT_TRUE(worker->FatalException());
  FreeAndNil(worker);

  const Lines m = ReadLogMessages(dir.Prefix() + "trd.log");
  ASSERT_GE(m.size(), 5u);
  const std::string& named = m[m.size() - 5];
  const std::string& error = m[m.size() - 4];
  static const std::regex file(
      R"((      ZeroCount = \d+, data recorded to |        Partial update dropped to )(.*))");
  std::smatch s;
  ASSERT_TRUE(std::regex_match(named, s, file)) << named;
  const std::string name = s[2];
  EXPECT_FALSE(fs::exists(Utf8Path(name)));
  EXPECT_EQ(
      error.rfind("=== Worker stopped by an error: Cannot write to file \"" + name + "\": ", 0), 0u)
      << error;
  EXPECT_NE(
      error.find("(OS error " + std::to_string(kDiskFull) + "); the incomplete file was removed"),
      std::string::npos)
      << error;
  EXPECT_EQ(dir.Files(), Lines{"trd.log"});
}

// The log fills up while a worker runs: the line that does not fit is taken back, the worker ends,
// and once there is room again the next worker's lines follow on lines of their own.
TEST_F(WorkerFilesTest, LogOnAFullDiskKeepsWholeLinesAndTheNextWorkerFollowsOn) {
  const std::string log = dir.Prefix() + "trd.log";
  TFullDisk::Install("trd.log", 4000);
  worker = new TDeviceThread(dir.Prefix(), 3);
  worker->Resume();
  WaitForEnd();
  ASSERT_TRUE(worker->FatalException());
  try {
    std::rethrow_exception(worker->FatalException());
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, kDiskFull);
    EXPECT_EQ(e.FileName, log);
  }
  try {
    FreeAndNil(worker);  // its closing lines may not fit either
  } catch (const EInOutError&) {
  }
  const std::string full = ReadFileBytes(log);
  EXPECT_LE(full.size(), 4000u);
  EXPECT_EQ(full.substr(full.size() - 2), "\r\n");

  TFullDisk::Capacity = 1000000;
  worker = new TDeviceThread(dir.Prefix(), 3);
  FreeAndNil(worker);
  const Lines lines = ReadLogLines(log);  // fails the test on a line without its CR LF
  static const std::regex stamped(R"(\d{4}-\d{2}-\d{2} \d{2}.\d{2}.\d{2}\.\d{3}   .*)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  ASSERT_GE(lines.size(), 6u);
  const Lines next = {"", "*** THREAD CREATED.", "", "", "*** DESTROYING THREAD.", ""};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[lines.size() - 6 + i].substr(26), next[i]);
}

// A disk that sleeps: the flusher's first flush is held up for the whole run, and the worker
// still writes its blocks, drops and lines, and its closing lines, as fast as ever. Afterwards
// every file the log names has been flushed once, and the log after its closing lines, all on the
// flusher's thread, never on the worker's.
TEST_F(WorkerFilesTest, AFlushHeldUpForTheWholeRunHoldsUpNothingOfTheWorker) {
  env.Set("ADCSIM_ZERO_RATE", "0.6").Set("ADCSIM_SHORT_RATE", "0.4");
  TFlushSpy spy;
  spy.RecordCloses(true);
  spy.Close();
  TFlusher flusher;
  const std::string log = dir.Prefix() + "trd.log";
  worker = new TDeviceThread(dir.Prefix(), 1, nullptr, &flusher);
  worker->Resume();
  ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));
  // 20 files of each kind, all written while that one flush waits: the flusher has no other.
  WaitForFiles(log, 20);
  worker->Terminate();
  worker->WaitFor();
  FreeAndNil(worker);
  EXPECT_EQ(flusher.Counts().Files + flusher.Counts().Logs, 0u) << "no flush has ended yet";
  ASSERT_FALSE(flusher.WaitUntilFlushed(std::chrono::milliseconds(0)));
  const std::size_t logFlushesHeld = FlushesOf(spy.Calls(), "trd.log");

  spy.Open();
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
  const TCalls calls = spy.Calls();
  // The closing lines came after every flush of the log before the gate opened.
  EXPECT_GT(FlushesOf(calls, "trd.log"), logFlushesHeld);
  std::set<std::thread::id> writers, flushers;
  for (const auto& c : calls) {
    if (c.Call != TFileCall::Close)
      flushers.insert(c.Thread);
    else if (c.Name.size() > 4 && c.Name.substr(c.Name.size() - 4) == ".dat")
      writers.insert(c.Thread);
  }
  ASSERT_EQ(writers.size(), 1u) << "the worker's thread closes the block files it writes";
  EXPECT_EQ(flushers.size(), 1u);
  EXPECT_EQ(flushers.count(*writers.begin()), 0u) << "a flush on the worker's thread";
  std::size_t files = 0;
  for (const TOutcome& o : Outcomes(log)) {
    if (o.Kind == TOutcome::Checked) continue;
    ++files;
    EXPECT_EQ(FlushesOf(calls, o.File), 1u) << o.File;
  }
  EXPECT_GE(files, 40u);
  EXPECT_EQ(flusher.Counts().Files, files);
  EXPECT_EQ(flusher.Counts().Failed, 0u);
}

// The flusher more than 10 s behind: one line in the log, however long it stays behind, and the
// model of the hunt counts it.
TEST_F(WorkerFilesTest, AFlushMoreThanTenSecondsBehindIsLoggedOnce) {
  TFlushSpy spy;
  spy.Close();
  TTestDisk disk;
  TWorkerStats stats;
  TFlusher flusher(&FlusherNow);
  const std::string log = dir.Prefix() + "trd.log";
  worker = new TDeviceThread(dir.Prefix(), 3, &stats, &flusher);
  worker->Resume();
  ASSERT_TRUE(spy.WaitForWaiting(1, kPatience));  // a flush of the log, at its period
  gFlusherNs += std::chrono::nanoseconds(std::chrono::seconds(11)).count();
  const std::string head = "=== Disk behind: writes ";
  ASSERT_TRUE(WaitUntil([&] { return CountHead(ReadLiveLogMessages(log), head) >= 1; },
                        kPatience));
  gFlusherNs += std::chrono::nanoseconds(std::chrono::seconds(5)).count();
  // Three more looks at the disk, each of which also asks the flusher.
  const std::uint64_t looks = disk.Queries();
  ASSERT_TRUE(WaitUntil([&] { return disk.Queries() >= looks + 3; }, kPatience));
  worker->Terminate();
  worker->WaitFor();
  FreeAndNil(worker);
  const Lines m = ReadLogMessages(log);
  EXPECT_EQ(CountHead(m, head), 1u);
  EXPECT_EQ(CountHead(m, "=== Disk behind: writes 11 s from stable storage"), 1u);
  EXPECT_EQ(stats.View(LogStampOf(NowLocal())).Hunt.FlushBehindLines, 1u);
  spy.Open();
  ASSERT_TRUE(flusher.WaitUntilFlushed(kPatience));
}

TEST_F(WorkerFilesTest, WorkerAfterACrashStartsOnALineOfItsOwn) {
  const std::string log = dir.Prefix() + "trd.log";
  const std::string cut =
      "2026-12-16 04:25:16.001   start shift (2): iCnt = 7, i = 2051392, data[i] =";
  WriteFileBytes(log, cut);
  worker = new TDeviceThread(dir.Prefix(), 3);
  FreeAndNil(worker);
  const Lines lines = ReadLogLines(log);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], cut);
  EXPECT_EQ(lines[2].substr(26), "*** THREAD CREATED.");
}

}  // namespace
