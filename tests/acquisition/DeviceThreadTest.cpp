// The worker object: its thread log, construction and teardown, and its thread.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "DeviceThread.h"
#include "DeviceThreadProbe.h"
#include "ExpectIoError.h"
#include "FakeDevice.h"
#include "FullDisk.h"
#include "SysUtils.h"
#include "TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// A fixed local time makes every stamp the same 26-character prefix, so whole log lines can be
// compared.
TLocalTime FixedClock() { return {2024, 3, 5, 14, 7, 9, 123}; }

class DeviceThreadTest : public ::testing::Test {
 protected:
  // Installed before any worker is made, so the workers here reach this fake for their device
  // calls.
  void SetUp() override { fake.Install(); }
  // The prefix is joined to "trd.log" with no separator added.
  std::string Log() const { return dir.Prefix() + "trd.log"; }
  TTempDir dir;
  TTestHost host;
  TFakeDevice fake;
};

TEST_F(DeviceThreadTest, LogLinesAreStampedFramedAndEndedByCrLf) {
  SetClockForTesting(&FixedClock);
  TDeviceThread* w = new TDeviceThread(dir.Prefix(), 3);
  w->WriteLog("ADC RESTART");
  FreeAndNil(w);
  // Restores the real clock so that later tests stamp with the time of day.
  SetClockForTesting(nullptr);
  const std::string stamp = "2024-03-05 14:07:09.123   ";
  // Construction writes a blank line, THREAD CREATED and a blank line, and destruction writes the
  // same frame around DESTROYING THREAD. Every line, blank ones included, carries the stamp and
  // ends in CRLF.
  EXPECT_EQ(ReadFileBytes(Log()), stamp + "\r\n" + stamp + "*** THREAD CREATED.\r\n" + stamp +
                                      "\r\n" + stamp + "ADC RESTART\r\n" + stamp + "\r\n" + stamp +
                                      "*** DESTROYING THREAD.\r\n" + stamp + "\r\n");
}

TEST_F(DeviceThreadTest, RealClockStampHasTheFixedPattern) {
  TDeviceThread* w = new TDeviceThread(dir.Prefix(), 3);
  FreeAndNil(w);
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}   .*)");
  for (const auto& l : ReadLogLines(Log())) EXPECT_TRUE(std::regex_match(l, line)) << l;
  // A blank line is exactly the 26-character stamp.
  EXPECT_EQ(ReadLogLines(Log())[0].size(), 26u);
}

// A new worker touches nothing until it runs: its thread waits, the device is neither opened nor
// asked anything, and the records and the block buffer the library will first see hold zeros.
// Its pass lasts 20 ms to the bit of the day's fraction.
TEST_F(DeviceThreadTest, ANewWorkerTouchesNothingUntilItRuns) {
  TDeviceThread* w = new TDeviceThread(dir.Prefix(), 7);
  EXPECT_FALSE(w->Started());
  EXPECT_TRUE(fake.Calls.empty());
  EXPECT_EQ(RecordBytes(Probe(w).FAdcPar), std::string(sizeof(TAdcParams), '\0'));
  EXPECT_EQ(RecordBytes(Probe(w).FAsyncPar), std::string(sizeof(TAsyncRequest), '\0'));
  EXPECT_TRUE(std::all_of(Probe(w).FBlock, Probe(w).FBlock + TDeviceThread::RingSamples,
                          [](std::int16_t s) { return s == 0; }));
  // The double is compared bit for bit, not by value, so that no rounding can pass.
  std::uint64_t bits;
  std::memcpy(&bits, &Probe(w).FPeriod, 8);
  EXPECT_EQ(bits, 0x3E8F11A4A4DF2035u);
  FreeAndNil(w);
  EXPECT_TRUE(fake.Calls.empty()) << "destroyed unopened: nothing to stop or close";
}

TEST_F(DeviceThreadTest, LogIsAppendedAcrossWorkers) {
  WriteFileBytes(Log(), "earlier run\r\n");
  for (int i = 0; i < 2; ++i) {
    TDeviceThread* w = new TDeviceThread(dir.Prefix(), 3);
    FreeAndNil(w);
  }
  const Lines m = ReadLogLines(Log());
  // 13 = the one earlier line + 2 workers × 6 lines each.
  ASSERT_EQ(m.size(), 13u);
  EXPECT_EQ(m[0], "earlier run");
  const Lines worker = {"", "*** THREAD CREATED.", "", "", "*** DESTROYING THREAD.", ""};
  // substr(26) strips the stamp, and (i - 1) % 6 steps through each worker's six lines in turn.
  for (std::size_t i = 1; i < m.size(); ++i) EXPECT_EQ(m[i].substr(26), worker[(i - 1) % 6]);
}

TEST_F(DeviceThreadTest, FolderIsAPrefixNotADirectory) {
  // "/out" is taken as a name prefix, so the log is dir/outtrd.log.
  TDeviceThread* w = new TDeviceThread(dir.Path() + "/out", 3);
  FreeAndNil(w);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/outtrd.log"));
}

struct BadFolder {
  const char* name;
  std::string folder;
  int errorCode;
};

// Each folder is unreachable. The constructor throws EInOutError carrying the error code and the
// full log path.
TEST_F(DeviceThreadTest, LogThatCannotBeOpenedRaisesAndWritesNothing) {
  WriteFileBytes(dir.Prefix() + "afile", "x");
  const std::vector<BadFolder> cases = {
      {"missing folder", dir.Prefix() + "missing/", ENOENT},
      {"folder names a file", dir.Prefix() + "afile/", ENOTDIR},
  };
  for (const BadFolder& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      new TDeviceThread(c.folder, 3);
      ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
#ifdef _WIN32
      EXPECT_NE(e.ErrorCode, 0);  // the system's own code for a path that does not lead anywhere
#else
      EXPECT_EQ(e.ErrorCode, c.errorCode);
#endif
      EXPECT_EQ(e.FileName, c.folder + "trd.log");
      EXPECT_NE(std::string(e.what()).find(c.folder + "trd.log"), std::string::npos);
    }
  }
  // Neither failure creates a file: only afile remains.
  EXPECT_EQ(dir.Files(), Lines{"afile"});
}

TEST_F(DeviceThreadTest, SecondWorkerOnTheSameLogIsRefusedUntilTheFirstIsGone) {
  // While the first worker lives its log is held, so a second worker on the same prefix throws;
  // once the first is destroyed the log can be opened again.
  TDeviceThread* first = new TDeviceThread(dir.Prefix(), 3);
  EXPECT_THROW(new TDeviceThread(dir.Prefix(), 3), EInOutError);
  FreeAndNil(first);
  TDeviceThread* second = new TDeviceThread(dir.Prefix(), 3);
  FreeAndNil(second);
  EXPECT_EQ(ReadLogLines(Log()).size(), 12u);  // the refused one wrote nothing
}

TEST_F(DeviceThreadTest, LogWriteFailureRaisesFromTheConstructor) {
  // A log whose writes fail (the disk is full) refuses the worker, and keeps no part of a line.
  TFullDisk::Install("", 0);
  ExpectIoError([&] { new TDeviceThread(dir.Prefix(), 3); }, {.Code = kDiskFull});
  TFullDisk::Uninstall();
  // The log file exists but holds no bytes: no partial line was kept.
  EXPECT_EQ(ReadFileBytes(Log()), "");
}

TEST_F(DeviceThreadTest, TeardownCompletesEveryStepBeforeReportingALogError) {
  TDeviceThread* w = new TDeviceThread(dir.Prefix(), 3);
  ASSERT_TRUE(w->DeviceOpen());
  Probe(w).FReqCnt = TDeviceThreadProbe::RequestsPerBlock;
  ASSERT_TRUE(w->ADCStart());
  // Closing the log under the worker makes each later write fail, yet the destructor must still
  // stop, shut down and release.
  Probe(w).FLog.Close();  // every further line fails
  fake.Calls.clear();
  EXPECT_THROW(FreeAndNil(w), EInOutError);
  // The pointer is cleared even though destruction ended in an exception.
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(fake.Ops(), (Lines{"StopAcquisition", "ShutdownLDevice", "Release"}));
  EXPECT_EQ(fake.Refs(), 0);
  // The log is closed and unlocked: a new worker opens it.
  TDeviceThread* next = new TDeviceThread(dir.Prefix(), 3);
  FreeAndNil(next);
}

TEST_F(DeviceThreadTest, ThreadRunsOnlyAfterResumeAndEndsOnTerminate) {
  fake.OnAsyncRequest = [](int) {};
  TDeviceThread* w = new TDeviceThread(dir.Prefix(), 3);
  EXPECT_FALSE(w->Started());
  EXPECT_TRUE(fake.Calls.empty());
  w->Resume();
  // Polls the log until the thread writes "ADC RESTART", proof that its loop has started after
  // Resume.
  ASSERT_TRUE(WaitUntil([&] {
    const Lines m = ReadLogMessages(Log());
    return std::find(m.begin(), m.end(), "ADC RESTART") != m.end();
  }));
  // Terminate asks the thread to end and WaitFor joins it. A clean end leaves no FatalException.
  w->Terminate();
  w->WaitFor();
  EXPECT_TRUE(w->Finished());
  EXPECT_FALSE(w->FatalException());
  FreeAndNil(w);
}

}  // namespace
