// The acquisition loop, stepped pass by pass through the scripted device: every pass begins
// with the periodic request, where the test writes the ring, moves the write index, asks for a
// restart or terminates the worker, on the worker's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>

#include "DeviceThread.h"
#include "DeviceThreadProbe.h"
#include "FakeDevice.h"
#include "TestDisk.h"
#include "TestSupport.h"

namespace {

using Lines = std::vector<std::string>;
constexpr std::uint32_t kRing = 8388608;

// The local time the log is stamped with: 2026-12-16 10:00:00.000 and whatever the test has
// stepped the workers' clocks by, so that the figures counted from the stamps hold the test's
// times too.
std::atomic<std::int64_t> gSteppedUs{0};
TLocalTime SteppedLocalTime() {
  const TDateTime base = EncodeDateTime({2026, 12, 16, 10, 0, 0, 0});
  return DecodeDateTime(base + static_cast<double>(gSteppedUs.load() / 1000) / MSecsPerDay);
}

// A worker whose monotonic clock stands still unless the test moves it: the time between two
// passes is what the test says, however long the machine really took.
class TClockedWorker : public TDeviceThread {
 public:
  using TDeviceThread::TDeviceThread;
  void Advance(std::chrono::microseconds by) {
    FNow.fetch_add(by.count());
    gSteppedUs.fetch_add(by.count());
  }
  // The machine is suspended: the wall clock and the clock that runs through a sleep move on, the
  // monotonic clock does not.
  void Suspend(std::chrono::microseconds by) {
    FSlept.fetch_add(by.count());
    gSteppedUs.fetch_add(by.count());
  }

 protected:
  TClock::time_point MonotonicNow() const override {
    return TClock::time_point(std::chrono::microseconds(FNow.load()));
  }
  TSleepClocks SleepClocksNow() const override {
    return {FNow.load() * 1000, (FNow.load() + FSlept.load()) * 1000};
  }

 private:
  std::atomic<std::int64_t> FNow{0};
  std::atomic<std::int64_t> FSlept{0};
};

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSteppedUs = 0;
    SetClockForTesting(&SteppedLocalTime);
    fake.Install();
    fake.Offset = 0.0f;  // raw words are stored as they are: a 0 in the ring is a zero sample
    fake.Scale = 1.0f;
    worker = clocked = new TClockedWorker(dir.Prefix(), 3);
  }
  void TearDown() override {
    if (worker) FreeAndNil(worker);
    SetClockForTesting(nullptr);
  }

  // The worker's figures now, as the status area would show them.
  static TRunView View(const TDeviceThread* w) { return w->Stats().View(LogStampOf(NowLocal())); }
  TRunView View() const { return View(worker); }
  // Milliseconds of the hunt given to a cause.
  static TTimeMs Gap(const TRunView& v, TGapCause cause) {
    return v.Coverage.ByCause[static_cast<std::size_t>(cause)];
  }

  // Runs the worker; at the request of pass k (k = 1 for the first pass) runs passes[k], and
  // terminates it at the pass after the last step. Returns the error that ended it, if any.
  std::exception_ptr Run(std::map<int, std::function<void()>> passes) {
    const int last = passes.empty() ? 0 : passes.rbegin()->first;
    fake.OnAsyncRequest = [this, passes, last](int call) {
      const int pass = call - 1;
      auto it = passes.find(pass);
      if (it != passes.end()) it->second();
      if (pass > last) worker->Terminate();
    };
    worker->Resume();
    worker->WaitFor();
    return worker->FatalException();
  }

  // The messages after the creation lines, before the destruction lines, with the time stamps
  // of file names replaced by <stamp>.
  Lines Events() {
    if (worker) FreeAndNil(worker);
    Lines m = ReadLogMessages(dir.Prefix() + "trd.log");
    Lines events(m.begin() + 3, m.end() - 3);
    static const std::regex stamp("[0-9]{17}(_[0-9]+)?\\.dat");
    for (auto& line : events) line = std::regex_replace(line, stamp, "<stamp>.dat");
    return events;
  }
  // Sample files of the folder whose names begin with prefix ("drop" or a digit), in order.
  std::vector<std::vector<std::int16_t>> Saved(const std::string& kind) {
    std::vector<std::vector<std::int16_t>> files;
    for (const auto& name : dir.Files()) {
      const bool drop = name.rfind("drop", 0) == 0;
      if (name == "trd.log" || drop != (kind == "drop")) continue;
      files.push_back(ReadSamples(dir.Prefix() + name));
    }
    return files;
  }

  TTempDir dir;
  TTestHost host;
  TTestDisk disk;  // far from full, whatever the machine's disk holds
  TFakeDevice fake;
  TDeviceThread* worker = nullptr;
  TClockedWorker* clocked = nullptr;
};

// A block: the marker word, then count - 1 ordinary samples of the given value.
std::vector<std::int16_t> Block(std::int32_t count, std::int16_t value = 100,
                                std::int16_t marker = 0x2001) {
  std::vector<std::int16_t> b(static_cast<std::size_t>(count), value);
  b[0] = marker;
  return b;
}

std::vector<std::int16_t> Concat(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Lines kRestart = {"", "ADC RESTART", ""};

TEST_F(LoopTest, FirstPassStartsTheConverterAndTerminateStopsIt) {
  Run({});
  EXPECT_EQ(fake.Count("StartAcquisition"), 1);
  EXPECT_EQ(fake.Count("StopAcquisition"), 1);  // at the end of the loop, not before the start
  EXPECT_EQ(fake.Ops().back(), "StopAcquisition");
  EXPECT_EQ(Events(), kRestart);
}

TEST_F(LoopTest, PeriodicRequestCarriesCode7AndTheOpeningWord) {
  Run({{1, [] {}}});
  const auto last = std::find_if(fake.Calls.rbegin(), fake.Calls.rend(),
                                 [](const TFakeCall& c) { return c.Op == "AsyncRequest"; });
  const std::string& bytes = last->Bytes;
  TAsyncRequest r{};
  ASSERT_EQ(bytes.size(), sizeof r);
  std::memcpy(&r, bytes.data(), sizeof r);
  EXPECT_EQ(r.Code, 7);
  EXPECT_EQ(r.Arg544, 1);
  EXPECT_EQ(r.Arg1056, 1);
}

TEST_F(LoopTest, TerminateBeforeTheFirstPassRunsNoPass) {
  fake.OnAsyncRequest = [this](int) { worker->Terminate(); };
  worker->Resume();
  worker->WaitFor();
  EXPECT_EQ(fake.Count("AsyncRequest"), 1);  // only the open's
  EXPECT_EQ(fake.Count("StopAcquisition"), 0);
  EXPECT_EQ(Events(), Lines{});
}

TEST_F(LoopTest, DeviceThatCannotBeOpenedEndsTheWorker) {
  fake.BoardType = 12;
  worker->Resume();
  worker->WaitFor();
  EXPECT_FALSE(worker->FatalException());
  EXPECT_EQ(Events(), (Lines{"=== sl.BoardType <> E2010B", "=== Cannot open device."}));
}

TEST_F(LoopTest, StretchAcrossTheWrapIsReadInTwoParts) {
  // Read position 8,388,600, write position 5: 8 samples to the ring's end, then 5 from 0. A
  // marker at 8,388,605 closes the block begun at 8,388,600 in the first stretch, one at 3
  // closes the next in the second.
  Run({{1, [this] { fake.Sync = kRing - 8; }},
       {2, [this] {
          fake.Produce(kRing - 8, {0x2001, 1, 2, 3, 4, 0x2002, 5, 6, 7, 8, 9, 0x2003, 10});
        }}});
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 8388600, sync^ = 5, records to read = 13",
                   "      start shift (1): iCnt = 5, i = 8388605, data[i] = 8194 "
                   "curReqCntIdx = 35999",
                   "        Partial update dropped to " + dir.Prefix() + "drop" + "<stamp>.dat",
                   "      start shift (2): iCnt = 6, i = 3, data[i] = 8195 curReqCntIdx = 35999",
                   "        Partial update dropped to " + dir.Prefix() + "drop" + "<stamp>.dat"}));
  using S = std::vector<std::int16_t>;
  EXPECT_EQ(Saved("drop"), (std::vector<S>{S{0x4001, 1, 2, 3, 4}, S{0x4002, 5, 6, 7, 8, 9}}));
}

TEST_F(LoopTest, WrapToExactlyZeroLeavesTheSecondStretchEmpty) {
  Run({{1, [this] { fake.Sync = kRing - 3; }},
       {2,
        [this] {
          fake.Produce(kRing - 3, {0x2001, 1, 2});
        }},
       {3, [this] { EXPECT_EQ(Probe(worker).FLastSync, 0u); }}});
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 8388605, sync^ = 0, records to read = 3"}));
}

TEST_F(LoopTest, FullBlockIsEndedAtTheEndOfThePass) {
  // Exactly full: checked without an overrun line; the next marker opens a block silently.
  // Longer: the overrun line, and only the first full length is examined.
  std::vector<std::int16_t> full = Block(36000, 7);
  full[100] = full[200] = full[300] = 0;  // three zeros: saved
  std::vector<std::int16_t> longer = Block(40001, 9);
  longer[36000] = longer[36001] = longer[36002] = longer[36003] = 0;  // beyond the full length
  Run({{2, [&] { fake.Produce(0, full); }},
       {3, [&] { fake.Produce(36000, longer); }},
       {4, [&] { fake.Produce(76001, Block(10)); }}});
  EXPECT_EQ(
      Events(),
      (Lines{"", "ADC RESTART", "",
             "    Data read : FLastSync = 0, sync^ = 36000, records to read = 36000",
             "=== Update data.",
             "      ZeroCount = 3, data recorded to " + dir.Prefix() + "<stamp>.dat",
             "    Data read : FLastSync = 36000, sync^ = 76001, records to read = 40001",
             "=== Update data.", "      Reading overrun : FLastICnt = 40000, curReqCntIdx = 35999",
             "      ZeroCount OK (0)",
             "    Data read : FLastSync = 76001, sync^ = 76011, records to read = 10"}));
  ASSERT_EQ(Saved("block").size(), 1u);
  std::vector<std::int16_t> expected = full;
  expected[0] = 0x4001;
  EXPECT_EQ(Saved("block")[0], expected);
}

TEST_F(LoopTest, RestartAbandonsTheBlockInProgress) {
  // Two requests before the worker looks: one restart. The block begun before it leaves no file,
  // and the marker after it opens the next block without a line.
  Run({{2, [&] { fake.Produce(0, Block(100)); }},
       {3,
        [&] {
          worker->RequestRestart();
          worker->RequestRestart();
        }},
       {4, [&] { fake.Produce(fake.Sync, Concat(Block(50), Block(5))); }}});
  EXPECT_EQ(fake.Count("StartAcquisition"), 2);
  EXPECT_EQ(
      Events(),
      (Lines{"", "ADC RESTART", "",
             "    Data read : FLastSync = 0, sync^ = 100, records to read = 100", "", "ADC RESTART",
             "", "    Data read : FLastSync = 100, sync^ = 155, records to read = 55",
             "      start shift (2): iCnt = 50, i = 150, data[i] = 8193 curReqCntIdx = 35999",
             "        Partial update dropped to " + dir.Prefix() + "drop<stamp>.dat"}));
  EXPECT_EQ(Saved("drop").size(), 1u);
}

TEST_F(LoopTest, WritePositionOutsideTheRingIsNeverFollowed) {
  fake.GrantedRing = 100;
  Run({{2, [&] { fake.Produce(0, Block(10)); }},
       {3, [&] { fake.Publish(-4); }},
       {4, [&] { fake.Publish(101); }},
       {5, [&] { fake.Publish(100); }},
       {6, [&] { fake.Publish(5000); }}});
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 0, sync^ = 10, records to read = 10",
                   "=== Write position outside the ring: FLastSync = 10, sync^ = -4, ring size = "
                   "100",
                   "    Data read : FLastSync = 10, sync^ = 100, records to read = 90",
                   "=== Write position outside the ring: FLastSync = 100, sync^ = 5000, ring "
                   "size = 100"}));
}

TEST_F(LoopTest, FailedStartLeavesTheRingUnboundUntilTheNextRequest) {
  fake.Answer("AllocateStreamBuffer", 1, 1);
  Run({{2, [&] { EXPECT_EQ(Probe(worker).data, nullptr); }},
       {3, [&] { worker->RequestRestart(); }},
       {4, [&] { fake.Produce(0, Block(4)); }}});
  EXPECT_EQ(Events(), (Lines{"", "ADC RESTART", "=== ADCStart errors.", "", "", "ADC RESTART", "",
                             "    Data read : FLastSync = 0, sync^ = 4, records to read = 4"}));
}

TEST_F(LoopTest, PassesWithoutARingStillPause) {
  fake.Answer("AllocateStreamBuffer", 1);  // no start ever binds a ring
  std::vector<std::chrono::steady_clock::time_point> at;
  std::map<int, std::function<void()>> passes;
  for (int k = 1; k <= 11; ++k) passes[k] = [&] { at.push_back(std::chrono::steady_clock::now()); };
  passes[6] = [&] {
    at.push_back(std::chrono::steady_clock::now());
    worker->RequestRestart();
  };
  Run(passes);
  // Every pass waits for its deadline, 20 ms after its start in whole milliseconds; a busy
  // machine only makes the passes longer.
  ASSERT_EQ(at.size(), 11u);
  EXPECT_GE(at.back() - at.front(), std::chrono::milliseconds(10 * 18));
  // The restart asked for in the sixth pass is made in that pass, and fails again.
  EXPECT_EQ(fake.Count("AllocateStreamBuffer"), 2);
  EXPECT_EQ(Events(), (Lines{"", "ADC RESTART", "=== ADCStart errors.", "", "", "ADC RESTART",
                             "=== ADCStart errors.", ""}));
}

// At 1 sample per millisecond a ring of 1000 lasts a second. The worker is held up for three
// seconds: the device went round the ring three times, and the positions alone would show only
// the 50 samples past the last lap.
TEST_F(LoopTest, WorkerHeldUpLongerThanItsRingLastsReportsTheLossAndStitchesNothing) {
  fake.GrantedRing = 1000;
  fake.ReportRateKHz = 1.0;
  std::int32_t heldICnt = -2;
  Run({{1, [&] { clocked->Advance(std::chrono::milliseconds(20)); }},
       {2,
        [&] {
          clocked->Advance(std::chrono::milliseconds(20));
          fake.Produce(0, Block(300));  // a block in progress
        }},
       {3,
        [&] {
          clocked->Advance(std::chrono::milliseconds(3050));
          // What the ring holds after three laps: ordinary words, one marker at 900; the write
          // position is at 350.
          std::vector<std::int16_t> lap(1050, 100);
          lap[600] = 0x2002;  // lands at ring index 900
          fake.Produce(300, lap);
        }},
       {4, [&] {
          clocked->Advance(std::chrono::milliseconds(20));
          heldICnt = Probe(worker).FLastICnt;
        }}});
  const TRunView v = View();
  EXPECT_EQ(v.Hunt.SamplesLost, 2600u);
  EXPECT_EQ(v.Hunt.SamplesRead, 300u + 500u);
  // The log's one read before the lap gives no rate to time the loss at: the whole 3.05 s since
  // that read counts as lost, none of it as watched.
  EXPECT_EQ(Gap(v, TGapCause::SamplesLost), 3050);
  EXPECT_EQ(v.Coverage.LossesUntimed, 1u);
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 0, sync^ = 300, records to read = 300",
                   // Two rings beyond the one in the ring with the 50 past it, the older half of
                   // the ring, and the words before the first marker in the newer half.
                   "=== Samples lost: about 2600 (the ring was overrun between two reads)",
                   "    Data read : FLastSync = 850, sync^ = 350, records to read = 500"}));
  // The block in progress was abandoned, the words before the marker skipped: no drop file, and
  // the block that the marker opened holds 100 + 350 words.
  EXPECT_TRUE(Saved("drop").empty());
  EXPECT_EQ(heldICnt, 449);
}

// The machine sleeps for an hour in the middle of a pass: the first line after it says so, and the
// hour is a gap of its own, not time watched and not a step of the clock. The monotonic clock stood
// still, so the ring's bookkeeping sees no lap.
TEST_F(LoopTest, AMachineThatSleptSaysSoAtItsFirstLine) {
  fake.GrantedRing = 1000;
  fake.ReportRateKHz = 1.0;
  Run({{1, [&] { clocked->Advance(std::chrono::milliseconds(20)); }},
       {2,
        [&] {
          clocked->Advance(std::chrono::milliseconds(20));
          fake.Produce(0, Block(300));
        }},
       {3, [&] {
          clocked->Suspend(std::chrono::hours(1));
          clocked->Advance(std::chrono::milliseconds(20));
          fake.Produce(300, Block(10));
        }}});
  const TRunView v = View();
  EXPECT_EQ(Gap(v, TGapCause::MachineAsleep), 3600000);
  EXPECT_EQ(v.Hunt.Sleeps, 1u);
  EXPECT_EQ(v.Hunt.SamplesLost, 0u);
  EXPECT_GT(v.Coverage.Span, 3600000);
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 0, sync^ = 300, records to read = 300",
                   "=== Machine asleep for 3600.0 s",
                   "    Data read : FLastSync = 300, sync^ = 310, records to read = 10",
                   "      start shift (2): iCnt = 300, i = 300, data[i] = 8193 curReqCntIdx = 35999",
                   "        Partial update dropped to " + dir.Prefix() + "drop<stamp>.dat"}));
}

// Positions that did not move while the clock says the device could have gone round the ring:
// a converter that wrote nothing (a held-up worker over a silent converter), not whole laps.
TEST_F(LoopTest, PositionsThatDidNotMoveAreNoLap) {
  fake.GrantedRing = 1000;
  fake.ReportRateKHz = 1.0;
  Run({{2, [&] { fake.Produce(0, Block(300)); }},
       {3, [&] { clocked->Advance(std::chrono::milliseconds(900)); }},
       {4, [&] { fake.Produce(300, Block(10)); }}});
  EXPECT_EQ(View().Hunt.SamplesLost, 0u);
  EXPECT_EQ(
      Events(),
      (Lines{"", "ADC RESTART", "",
             "    Data read : FLastSync = 0, sync^ = 300, records to read = 300",
             "    Data read : FLastSync = 300, sync^ = 310, records to read = 10",
             "      start shift (2): iCnt = 300, i = 300, data[i] = 8193 curReqCntIdx = 35999",
             "        Partial update dropped to " + dir.Prefix() + "drop<stamp>.dat"}));
}

TEST_F(LoopTest, NoLossWhileTheClockAgreesWithThePositions) {
  // More than half a ring's time between two reads, and the positions show as much: 600
  // written, 600 read. A device that stops writing (a stream that ended) raises nothing while
  // the worker keeps its pace.
  fake.GrantedRing = 1000;
  fake.ReportRateKHz = 1.0;
  Run({{1, [&] { clocked->Advance(std::chrono::milliseconds(20)); }},
       {2,
        [&] {
          clocked->Advance(std::chrono::milliseconds(600));
          fake.Produce(0, Block(600));
        }},
       {3, [&] { clocked->Advance(std::chrono::milliseconds(20)); }},
       {4, [&] { clocked->Advance(std::chrono::milliseconds(400)); }}});
  EXPECT_EQ(View().Hunt.SamplesLost, 0u);
  EXPECT_EQ(View().Hunt.SamplesRead, 600u);
  EXPECT_EQ(Events(), (Lines{"", "ADC RESTART", "",
                             "    Data read : FLastSync = 0, sync^ = 600, records to read = 600"}));
}

TEST_F(LoopTest, ErrorEndsOnlyTheWorkerAndIsLogged) {
  // The block file cannot be written: its line names the intended file, then the error ends
  // the thread with acquisition still running, which the destructor stops.
  std::vector<std::int16_t> full = Block(36000, 0);
  const std::exception_ptr error = Run({{2, [&] {
                                           Probe(worker).FPath = dir.Prefix() + "missing/";
                                           fake.Produce(0, full);
                                         }}});
  EXPECT_THROW(std::rethrow_exception(error), EInOutError);
  EXPECT_TRUE(Probe(worker).FAdcStarted);
  // The block was checked, as its line says, and saved nowhere.
  EXPECT_EQ(View().Hunt.BlocksChecked, 1u);
  EXPECT_EQ(View().Hunt.BlocksSaved, 0u);
  EXPECT_EQ(View().Hunt.BlocksWriteFailed, 1u);
  EXPECT_EQ(worker->Stats().LastSaved().Name, "");
  const std::string intended = dir.Prefix() + "missing/<stamp>.dat";
  Lines events = Events();
  ASSERT_EQ(events.size(), 7u);
  // The last line names the error; its wording after the file name is the system's own.
  const std::string stopped =
      "=== Worker stopped by an error: Cannot create file \"" + intended + "\": ";
  EXPECT_EQ(events.back().substr(0, stopped.size()), stopped);
  events.pop_back();
  EXPECT_EQ(events,
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 0, sync^ = 36000, records to read = 36000",
                   "=== Update data.", "      ZeroCount = 35999, data recorded to " + intended}));
  EXPECT_EQ(fake.Ops().back(), "Release");
  EXPECT_EQ(fake.Count("StopAcquisition"), 1);
}

// The watchdog on a converter that stops writing: noticed after a second without a new sample,
// restarted as Restart ADC restarts it after ten, and given up thirty seconds after that restart.
// The clock is stepped, so no second is waited for.
TEST_F(LoopTest, ASilentConverterIsNoticedRestartedAndGivenUp) {
  using std::chrono::milliseconds;
  const std::exception_ptr error =
      Run({{2, [&] { fake.Produce(0, Block(300)); }},
           {3, [&] { clocked->Advance(milliseconds(600)); }},  // not yet
           {4, [&] { clocked->Advance(milliseconds(500)); }},
           {5, [&] { clocked->Advance(milliseconds(8900)); }},
           {6, [&] { clocked->Advance(milliseconds(29900)); }},  // not yet
           {7, [&] { clocked->Advance(milliseconds(100)); }}});
  EXPECT_FALSE(error);
  EXPECT_EQ(worker->StopReason(), "the converter was silent for 40 s");
  EXPECT_EQ(fake.Count("StartAcquisition"), 2);
  EXPECT_EQ(fake.Ops().back(), "StopAcquisition");  // the end of the loop stops the converter
  const TRunView v = View();
  EXPECT_EQ(v.Hunt.ConverterStarts, 2u);
  // The silence ran from the last read to the worker's end.
  EXPECT_EQ(v.Coverage.Silences, 1u);
  EXPECT_EQ(v.Coverage.SilentTime, 40000);
  EXPECT_FALSE(v.Silent);
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 0, sync^ = 300, records to read = 300",
                   "=== Converter silent: no new samples for 1.1 s",
                   "=== Restarting the converter after 10.0 s of silence", "", "ADC RESTART", "",
                   "=== Worker stopped: the converter was silent for 40 s"}));
}

TEST_F(LoopTest, NewSamplesEndTheSilence) {
  using std::chrono::milliseconds;
  Run({{2, [&] { fake.Produce(0, Block(300)); }},
       {3, [&] { clocked->Advance(milliseconds(1500)); }},
       {4, [&] {
          clocked->Advance(milliseconds(1600));
          fake.Produce(300, Block(10));
        }}});
  EXPECT_EQ(worker->StopReason(), "");
  const TRunView v = View();
  EXPECT_EQ(v.Coverage.Silences, 1u);
  EXPECT_EQ(v.Coverage.SilentTime, 3100);
  EXPECT_EQ(v.Coverage.Watched, 0) << "the time between the reads was silent";
  EXPECT_FALSE(v.Silent);
  EXPECT_EQ(
      Events(),
      (Lines{"", "ADC RESTART", "",
             "    Data read : FLastSync = 0, sync^ = 300, records to read = 300",
             "=== Converter silent: no new samples for 1.5 s",
             "=== Converter writing again after 3.1 s",
             "    Data read : FLastSync = 300, sync^ = 310, records to read = 10",
             "      start shift (2): iCnt = 300, i = 300, data[i] = 8193 curReqCntIdx = 35999",
             "        Partial update dropped to " + dir.Prefix() + "drop<stamp>.dat"}));
}

TEST_F(LoopTest, AConverterThatCannotBeRestartedAfterItsSilenceEndsTheWorker) {
  using std::chrono::milliseconds;
  fake.Answer("AllocateStreamBuffer", 1, 2);  // the watchdog's restart fails
  Run({{2, [&] { fake.Produce(0, Block(300)); }},
       {3, [&] { clocked->Advance(milliseconds(1500)); }},
       {4, [&] { clocked->Advance(milliseconds(8500)); }},
       {5, [] {}}});
  EXPECT_EQ(worker->StopReason(), "the converter was silent for 10 s and could not be restarted");
  EXPECT_EQ(fake.Count("AsyncRequest"), 5);  // the open's and four passes: none after the end
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 0, sync^ = 300, records to read = 300",
                   "=== Converter silent: no new samples for 1.5 s",
                   "=== Restarting the converter after 10.0 s of silence", "", "ADC RESTART",
                   "=== ADCStart errors.", "",
                   "=== Worker stopped: the converter was silent for 10 s and could not be "
                   "restarted"}));
}

// Converter restarts asked for faster than the silence threshold, as Auto Rst ADC at its
// shortest interval asks, on a machine too busy to run a pass between two requests: a converter
// that writes between the restarts is never taken for silent, and one that does not is found
// silent all the same.
TEST_F(LoopTest, RestartsAtEveryPassNeitherRaiseNorHideASilence) {
  struct Row {
    const char* name;
    bool writing;
    std::size_t silentLines;
  };
  for (const Row& row : {Row{"writing", true, 0}, Row{"silent", false, 1}}) {
    SCOPED_TRACE(row.name);
    TTempDir folder;
    TFakeDevice device;
    device.Install();
    device.GrantedRing = 100000;
    auto* w = new TClockedWorker(folder.Prefix(), 3);
    std::map<int, std::function<void()>> passes;
    std::uint32_t at = 0;
    for (int k = 2; k <= 61; ++k)  // a second and a half of 25 ms passes
      passes[k] = [&, w] {
        w->Advance(std::chrono::milliseconds(25));
        if (row.writing) {
          device.Produce(at, std::vector<std::int16_t>(25, 100));
          at += 25;
        }
        w->RequestRestart();
      };
    device.OnAsyncRequest = [&, w](int call) {
      const int pass = call - 1;
      if (auto it = passes.find(pass); it != passes.end()) it->second();
      if (pass > 61) w->Terminate();
    };
    w->Resume();
    w->WaitFor();
    EXPECT_EQ(w->StopReason(), "");
    EXPECT_EQ(View(w).Hunt.SilentLines, row.silentLines);
    TDeviceThread* d = w;
    FreeAndNil(d);
    std::size_t silent = 0;
    for (const auto& m : ReadLogMessages(folder.Prefix() + "trd.log"))
      silent += m.rfind("=== Converter silent: ", 0) == 0;
    EXPECT_EQ(silent, row.silentLines);
  }
}

// A block or drop file write that holds the pass up: longer than the device needs to come round
// to the rest of the stretch, and the rest is given up (no block or drop file is made of samples
// that may be of two laps); shorter, and it is read as usual. At 1 sample per millisecond a ring
// of 1000 lasts a second. The worker's clock moves by the stall while the drop file is written.
class TStalledDisk {
 public:
  static inline TClockedWorker* Worker = nullptr;
  static inline std::chrono::milliseconds Stall{0};
  static int Fault(TFileCall call, const std::string& name, std::size_t&) {
    if (call == TFileCall::Write && name.find("drop") != std::string::npos && Worker) {
      Worker->Advance(Stall);
      Worker = nullptr;  // the first drop file only
    }
    return 0;
  }
};

// A ring of 1000 samples at 1 kS/s, and a first drop file whose write holds the pass up for
// stall; the stream of the first pass: a short block closed at 5 (the drop file that stalls),
// then a block of 101 closed at 106 (a second drop file if the rest of the pass were read).
class LoopStallTest : public LoopTest {
 protected:
  void StallFirstDrop(std::chrono::milliseconds stall) {
    fake.GrantedRing = 1000;
    fake.ReportRateKHz = 1.0;
    TStalledDisk::Worker = clocked;
    TStalledDisk::Stall = stall;
    SetFileFaultForTesting(&TStalledDisk::Fault);
  }
  void TearDown() override {
    SetFileFaultForTesting(nullptr);
    LoopTest::TearDown();
  }
  void ProduceFirstPass() {
    fake.Produce(0, Concat(Concat(Block(5), Block(101, 100, 0x2002)), Block(11, 100, 0x2003)));
  }
};

TEST_F(LoopStallTest, AFileWriteLongerThanTheRingLastsGivesUpTheRestOfThePass) {
  StallFirstDrop(std::chrono::milliseconds(900));
  // The device goes on from 117 for the 920 samples of the stall and the next pass; its first
  // marker is 7 words in.
  std::vector<std::int16_t> after(920, 100);
  after[7] = 0x2004;
  Run({{2, [&] { ProduceFirstPass(); }}, {3, [&] {
                                            clocked->Advance(std::chrono::milliseconds(20));
                                            fake.Produce(117, after);
                                          }}});
  EXPECT_EQ(View().Hunt.SamplesLost, 111u + 7u);
  EXPECT_EQ(View().Hunt.SamplesRead, 117u + 920u);
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 0, sync^ = 117, records to read = 117",
                   "      start shift (2): iCnt = 5, i = 5, data[i] = 8194 curReqCntIdx = 35999",
                   "        Partial update dropped to " + dir.Prefix() + "drop<stamp>.dat",
                   "=== Samples lost: about 111 (a file write held the worker up for 0.9 s, "
                   "longer than the ring lasts)",
                   "    Data read : FLastSync = 117, sync^ = 37, records to read = 920",
                   "=== Samples lost: about 7 (skipped up to the next marker after an overrun)"}));
  using S = std::vector<std::int16_t>;
  EXPECT_EQ(Saved("drop"), (std::vector<S>{S{0x4001, 100, 100, 100, 100}}));
}

TEST_F(LoopStallTest, AFileWriteWellWithinTheRingKeepsThePass) {
  StallFirstDrop(std::chrono::milliseconds(700));
  Run({{2, [&] { ProduceFirstPass(); }}});
  EXPECT_EQ(Saved("drop").size(), 2u);
  EXPECT_EQ(View().Hunt.SamplesLost, 0u);
  EXPECT_EQ(View().Hunt.SamplesRead, 117u);
}

// A log write that, once armed, runs Action: the worker held up by something else than a file of
// its own, as on a busy machine, or a device that writes meanwhile.
class TStalledLog {
 public:
  static inline std::function<void()> Action;
  static int Fault(TFileCall call, const std::string& name, std::size_t&) {
    if (call == TFileCall::Write && name.find("trd.log") != std::string::npos && Action) {
      const auto action = std::move(Action);
      Action = nullptr;
      action();
    }
    return 0;
  }
};

// The first pass's "Data read" line holds the worker up for longer than the ring of 1000 samples
// at 1 kS/s lasts, or lets the device write 920 samples at once, as one that had fallen behind
// the clock writes its backlog. Whether the block in hand is closed in that pass or carried into
// the next, it can hold words of a later lap: nothing of it may become a drop file, and the next
// pass reads on from its first marker.
class LoopHoldUpTest : public LoopStallTest {
 protected:
  void TearDown() override {
    TStalledLog::Action = nullptr;
    LoopStallTest::TearDown();
  }
  // burst: the device writes during the line instead of the clock moving on.
  void HoldUpFirstPass(const std::vector<std::int16_t>& firstPass, bool burst = false) {
    fake.GrantedRing = 1000;
    fake.ReportRateKHz = 1.0;
    SetFileFaultForTesting(&TStalledLog::Fault);
    std::vector<std::int16_t> after(920, 100);
    after[7] = 0x2004;
    Run({{2,
          [&] {
            fake.Produce(0, firstPass);
            // The next log line is the pass's "Data read".
            TStalledLog::Action = [&] {
              if (burst)
                fake.Produce(117, after);
              else
                clocked->Advance(std::chrono::milliseconds(900));
            };
          }},
         {3, [&] {
            clocked->Advance(std::chrono::milliseconds(20));
            if (!burst) fake.Produce(117, after);
          }}});
    EXPECT_EQ(View().Hunt.SamplesLost, 117u + 7u);
    EXPECT_EQ(View().Hunt.SamplesRead, 117u + 920u);
    EXPECT_EQ(Events(),
              (Lines{"", "ADC RESTART", "",
                     "    Data read : FLastSync = 0, sync^ = 117, records to read = 117",
                     std::string("=== Samples lost: about 117 (the worker was held up for ") +
                         (burst ? "0.0" : "0.9") + " s, longer than the ring lasts)",
                     "    Data read : FLastSync = 117, sync^ = 37, records to read = 920",
                     "=== Samples lost: about 7 (skipped up to the next marker after an "
                     "overrun)"}));
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"trd.log"});
  }
  const std::vector<std::int16_t> closedInThePass =
      Concat(Concat(Block(5), Block(101, 100, 0x2002)), Block(11, 100, 0x2003));
};

TEST_F(LoopHoldUpTest, ABlockClosedInThePass) { HoldUpFirstPass(closedInThePass); }

TEST_F(LoopHoldUpTest, ABlockCarriedIntoTheNextPass) { HoldUpFirstPass(Block(117)); }

// The backlog overwrites the first 37 samples, the markers at 0 and 5 among them: the pass reads
// up to the marker at 106 before it gives up what it holds.
TEST_F(LoopHoldUpTest, ADeviceWritingItsBacklogAtOnce) {
  HoldUpFirstPass(closedInThePass, true);
}

// A converter restart or a stop that comes before the worker read again after a hold-up (here in
// the first pass's "Data read" line): the samples written since the read are thrown away, and said
// to be, whole laps of the ring included; a pass's ordinary delay is no hold-up. A ring of 1000
// samples at 1 kS/s.
TEST_F(LoopTest, SamplesThrownAwayAfterAHoldUpAreLost) {
  struct TRow {
    const char* name;
    int heldMs;
    bool restart;  // a restart request comes during the hold-up; otherwise the stop
    Lines tail;
  };
  const std::vector<TRow> rows = {
      {"a restart after half a second",
       500,
       true,
       {"=== Samples lost: about 500 (the worker was held up for 0.5 s before a converter "
        "restart)",
        "", "ADC RESTART", ""}},
      // The stop came before the pass assembled what it read: those 300 go too.
      {"the stop after half a second",
       500,
       false,
       {"=== Samples lost: about 800 (the worker was held up for 0.5 s before the converter was "
        "stopped)"}},
      {"a restart after two and a half laps",
       2500,
       true,
       {"=== Samples lost: about 300 (the worker was held up for 2.5 s, longer than the ring "
        "lasts)",
        "=== Samples lost: about 2500 (the worker was held up for 2.5 s before a converter "
        "restart)",
        "", "ADC RESTART", ""}},
      {"a restart after a pass's delay", 60, true, {"", "ADC RESTART", ""}},
  };
  SetFileFaultForTesting(&TStalledLog::Fault);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir folder;
    TFakeDevice device;
    device.Install();
    device.GrantedRing = 1000;
    device.ReportRateKHz = 1.0;
    auto* w = new TClockedWorker(folder.Prefix(), 3);
    device.OnAsyncRequest = [&, w](int call) {
      const int pass = call - 1;
      if (pass == 2) {
        device.Produce(0, Block(300));
        // The device writes on while the worker is held up in its next line, the read's.
        TStalledLog::Action = [&, w] {
          w->Advance(std::chrono::milliseconds(row.heldMs));
          device.Produce(300, std::vector<std::int16_t>(static_cast<std::size_t>(row.heldMs), 100));
          if (row.restart)
            w->RequestRestart();
          else
            w->Terminate();
        };
      }
      if (pass == 4) w->Terminate();
    };
    w->Resume();
    w->WaitFor();
    const TRunView v = View(w);
    const bool lost = std::chrono::milliseconds(row.heldMs) >= TDeviceThread::HeldUpAfter;
    EXPECT_EQ(Gap(v, TGapCause::HeldUp), lost ? row.heldMs : 0);
    TDeviceThread* d = w;
    FreeAndNil(d);
    const Lines m = ReadLogMessages(folder.Prefix() + "trd.log");
    Lines expected = {"", "ADC RESTART", "",
                      "    Data read : FLastSync = 0, sync^ = 300, records to read = 300"};
    expected.insert(expected.end(), row.tail.begin(), row.tail.end());
    EXPECT_EQ(Lines(m.begin() + 3, m.end() - 3), expected);
  }
  TStalledLog::Action = nullptr;
  SetFileFaultForTesting(nullptr);
}

TEST_F(LoopTest, ANearlyFullDiskStopsTheFilesButNotTheCheck) {
  constexpr std::uint64_t GB = 1000000000ull;
  std::vector<std::int16_t> zeros = Block(36000, 7);
  zeros[1] = zeros[2] = zeros[3] = 0;
  TRingWatch::TTimes patient;
  patient.SilentAfter = std::chrono::minutes(1);  // the seconds stepped here are no silence
  worker->SetWatchTimes(patient);
  Run({{2,
        [&] {
          disk.Set(812000000, 100 * GB);
          clocked->Advance(std::chrono::seconds(1));
          fake.Produce(0, Concat(zeros, Block(50)));  // a saved block, the start of a short one
        }},
       {3, [&] { fake.Produce(36050, Concat(Block(36000, 7), Block(10))); }},
       {4,
        [&] {
          disk.Set(2100000000ull, 100 * GB);  // not yet above twice the mark (2.147 GB)
          clocked->Advance(std::chrono::seconds(1));
        }},
       {5, [&] {
          disk.Set(2400000000ull, 100 * GB);
          clocked->Advance(std::chrono::seconds(1));
          fake.Produce(72060, Concat(zeros, Block(10)));
        }}});
  const TRunView v = View();
  EXPECT_EQ(v.Hunt.NotSaved(), 2u);
  EXPECT_EQ(v.Hunt.BlocksSaved, 1u);
  EXPECT_EQ(v.Hunt.BlocksChecked, 3u);
  EXPECT_EQ(v.DiskFree, 2400000000ull);
  EXPECT_FALSE(v.Hunt.DiskNearlyFull);
  EXPECT_EQ(
      Events(),
      (Lines{"",
             "ADC RESTART",
             "",
             "=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved",
             "    Data read : FLastSync = 0, sync^ = 36050, records to read = 36050",
             "      start shift (2): iCnt = 36000, i = 36000, data[i] = 8193 curReqCntIdx = 35999",
             "=== Update data.",
             "      ZeroCount = 3, not saved (disk nearly full)",
             "    Data read : FLastSync = 36050, sync^ = 72060, records to read = 36010",
             "      start shift (2): iCnt = 50, i = 36050, data[i] = 8193 curReqCntIdx = 35999",
             "        Partial update of 50 samples not saved (disk nearly full)",
             "      start shift (2): iCnt = 36000, i = 72050, data[i] = 8193 curReqCntIdx = 35999",
             "=== Update data.",
             "      ZeroCount OK (0)",
             "=== Disk has room again: 2.4 GB free; blocks are saved again",
             "    Data read : FLastSync = 72060, sync^ = 108070, records to read = 36010",
             "      start shift (2): iCnt = 10, i = 72060, data[i] = 8193 curReqCntIdx = 35999",
             "        Partial update dropped to " + dir.Prefix() + "drop<stamp>.dat",
             "      start shift (2): iCnt = 36000, i = 108060, data[i] = 8193 curReqCntIdx = 35999",
             "=== Update data.",
             "      ZeroCount = 3, data recorded to " + dir.Prefix() + "<stamp>.dat"}));
  EXPECT_EQ(Saved("drop").size(), 1u);
  EXPECT_EQ(Saved("block").size(), 1u);
}

// Terminate during the first stretch of a wrapped pass: that stretch is finished and the read
// position goes to 0; the second stretch and the end-of-pass rule are skipped; the loop ends with
// the converter stopped. The drop file written in the first stretch is where Terminate comes.
class TTerminatingDisk {
 public:
  static inline TDeviceThread* Worker = nullptr;
  static int Fault(TFileCall call, const std::string& name, std::size_t&) {
    if (call == TFileCall::Write && name.find("drop") != std::string::npos && Worker) {
      Worker->Terminate();
      Worker = nullptr;
    }
    return 0;
  }
};

TEST_F(LoopTest, TerminateInTheFirstStretchOfAWrappedPassSkipsTheSecond) {
  TTerminatingDisk::Worker = worker;
  SetFileFaultForTesting(&TTerminatingDisk::Fault);
  fake.OnAsyncRequest = [&](int call) {
    if (call == 2) fake.Sync = kRing - 8;  // the first pass starts the converter there
    if (call == 3)                         // the second: a wrap with a marker on either side of it
      fake.Produce(kRing - 8, {0x2001, 1, 2, 0x2002, 4, 5, 6, 7, 8, 0x2003, 10});
  };
  worker->Resume();
  worker->WaitFor();
  SetFileFaultForTesting(nullptr);
  EXPECT_EQ(Probe(worker).FLastSync, 0u);
  EXPECT_EQ(fake.Ops().back(), "StopAcquisition");
  EXPECT_EQ(Events(),
            (Lines{"", "ADC RESTART", "",
                   "    Data read : FLastSync = 8388600, sync^ = 3, records to read = 11",
                   "      start shift (1): iCnt = 3, i = 8388603, data[i] = 8194 "
                   "curReqCntIdx = 35999",
                   "        Partial update dropped to " + dir.Prefix() + "drop<stamp>.dat"}));
}

// Terminate during the second stretch: it is finished, the read position and the block in
// progress are kept as after any pass, and the end-of-pass rule is skipped.
TEST_F(LoopTest, TerminateInTheSecondStretchKeepsWhatItRead) {
  TTerminatingDisk::Worker = worker;
  SetFileFaultForTesting(&TTerminatingDisk::Fault);
  fake.OnAsyncRequest = [&](int call) {
    if (call == 3) fake.Produce(0, {0x2001, 1, 2, 0x2002, 4, 5});
  };
  worker->Resume();
  worker->WaitFor();
  SetFileFaultForTesting(nullptr);
  EXPECT_EQ(Probe(worker).FLastSync, 6u);
  EXPECT_EQ(Probe(worker).FLastICnt, 2) << "the block begun at the second marker holds its 3 words";
  EXPECT_EQ(fake.Ops().back(), "StopAcquisition");
}

}  // namespace
