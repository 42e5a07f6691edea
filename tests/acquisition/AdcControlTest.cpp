// ADCStart and ADCStop against the scripted device: the parameter record byte for byte, the
// granted ring, every failure with its lines, and what stays bound afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "DeviceThread.h"
#include "DeviceThreadProbe.h"
#include "FakeDevice.h"
#include "TestSupport.h"

namespace {

using Ops = std::vector<std::string>;

class AdcControlTest : public ::testing::Test {
 protected:
  void Open() {
    ASSERT_TRUE(worker->DeviceOpen());
    Probe(worker).FReqCnt = TDeviceThreadProbe::RequestsPerBlock;
    fake.Calls.clear();
  }
  std::vector<std::string> Events() { return rig.Events(); }

  TTestHost host;
  TFakeRig rig;
  TFakeDevice& fake = rig.Fake;
  TDeviceThread*& worker = rig.Worker;
  std::string Folder() const { return rig.Folder(); }
};

// The converter parameters as they must reach the library, over a record whose other bytes the
// library had filled with 0xAB.
std::string ExpectedAdcPar(std::int32_t blockLength) {
  std::string b(sizeof(TAdcParams), '\xAB');
  auto put32 = [&](int at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); };
  auto put64 = [&](int at, double v) { std::memcpy(b.data() + at, &v, 8); };
  put32(0, 1);
  put32(8, 9000);
  put32(12, 64);
  put32(16, 1);
  put64(20, 1000.0);
  put64(28, 0.0);
  put32(40, 1);
  put32(52, 0);
  put32(56, blockLength);
  put32(60, 132);
  put32(64, 0);
  put32(68, 0);
  put32(72, 64);
  put32(76, 1024);
  put32(80, 1);
  put32(84, 0);
  put32(596, 1);
  put32(600, 1);
  return b;
}

TEST_F(AdcControlTest, StartWritesTheRecordBindsTheRingAndReadsFromTheWritePosition) {
  Open();
  std::memset(&Probe(worker).FAdcPar, 0xAB, sizeof Probe(worker).FAdcPar);
  fake.Sync = 1234;
  ASSERT_TRUE(worker->ADCStart());
  EXPECT_EQ(fake.Ops(), (Ops{"AllocateStreamBuffer(8388608,1)", "ApplyAdcParameters",
                             "BindStreamBuffer(8388608,1)", "PrepareStart", "StartAcquisition"}));
  // The little-endian image, the unaligned doubles at 20 and 28 included.
  EXPECT_EQ(fake.Calls[1].Bytes, ExpectedAdcPar(36000));
  EXPECT_EQ(RecordBytes(Probe(worker).FAdcPar), ExpectedAdcPar(36000));
  EXPECT_TRUE(Probe(worker).FAdcStarted);
  EXPECT_EQ(Probe(worker).FBufSize, 8388608u);
  EXPECT_EQ(Probe(worker).FBufMaxIdx, 8388607);
  EXPECT_EQ(Probe(worker).data, fake.Ring.data());
  EXPECT_EQ(Probe(worker).sync, &fake.Sync);
  EXPECT_EQ(Probe(worker).FLastSync, 1234u);
  EXPECT_TRUE(Events().empty());

  fake.Calls.clear();
  EXPECT_TRUE(worker->ADCStart());  // already running: nothing called, nothing rewritten
  EXPECT_TRUE(fake.Calls.empty());
}

TEST_F(AdcControlTest, BlockLengthFollowsTheRequestCount) {
  Open();
  Probe(worker).FReqCnt = 2;
  ASSERT_TRUE(worker->ADCStart());
  EXPECT_EQ(Probe(worker).FAdcPar.BlockLength, 18000);
}

TEST_F(AdcControlTest, GrantedRingLengthSetsTheLastIndex) {
  fake.GrantedRing = 1000;
  Open();
  ASSERT_TRUE(worker->ADCStart());
  EXPECT_EQ(Probe(worker).FBufSize, 1000u);
  EXPECT_EQ(Probe(worker).FBufMaxIdx, 999);
}

struct RefuseCase {
  const char* name;
  bool open;
  std::int32_t reqCnt;
};

TEST_F(AdcControlTest, RefusesSilentlyWithoutConnectionOrPositiveRequestCount) {
  const std::vector<RefuseCase> cases = {
      {"no connection", false, 4},
      {"restart asked", true, TDeviceThreadProbe::ReqCntRestartAsked},
      {"zero", true, 0},
      {"at creation", true, TDeviceThreadProbe::ReqCntAtCreation}};
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRig rig;
    TFakeDevice& f = rig.Fake;
    TDeviceThread*& w = rig.Worker;
    if (c.open) {
      ASSERT_TRUE(w->DeviceOpen());
    }
    Probe(w).FReqCnt = c.reqCnt;
    f.Calls.clear();
    EXPECT_FALSE(w->ADCStart());
    EXPECT_FALSE(Probe(w).FAdcStarted);
    EXPECT_TRUE(f.Calls.empty());
    EXPECT_EQ(RecordBytes(Probe(w).FAdcPar), std::string(sizeof(TAdcParams), '\0'));
    EXPECT_EQ(rig.Events().size(), 0u);
  }
}

struct FailCase {
  const char* name;
  std::function<void(TFakeDevice&)> script;
  std::vector<std::string> log;
  Ops ops;
  bool ringBound;
};

TEST_F(AdcControlTest, FailuresAreLoggedAndLeaveAcquisitionStopped) {
  const Ops all = {"AllocateStreamBuffer(8388608,1)", "ApplyAdcParameters",
                   "BindStreamBuffer(8388608,1)", "PrepareStart", "StartAcquisition"};
  const std::vector<FailCase> cases = {
      {"allocate fails",
       [](TFakeDevice& f) { f.Answer("AllocateStreamBuffer", 1); },
       {"=== ADCStart errors."},
       {all[0]},
       false},
      {"apply fails",
       [](TFakeDevice& f) { f.Answer("ApplyAdcParameters", 1); },
       {"=== ADCStart errors."},
       {all[0], all[1]},
       false},
      {"apply raises",
       [](TFakeDevice& f) { f.Raise("ApplyAdcParameters"); },
       {"=== ADCStart exception.", "=== ADCStart errors."},
       {all[0], all[1]},
       false},
      {"bind fails",
       [](TFakeDevice& f) { f.Answer("BindStreamBuffer", 1); },
       {"=== ADCStart errors."},
       {all[0], all[1], all[2]},
       false},
      {"prepare fails",
       [](TFakeDevice& f) { f.Answer("PrepareStart", 1); },
       {"=== ADCStart errors."},
       {all[0], all[1], all[2], all[3]},
       true},
      {"start fails",
       [](TFakeDevice& f) { f.Answer("StartAcquisition", 1); },
       {"=== ADCStart errors."},
       all,
       true},
      {"start raises",
       [](TFakeDevice& f) { f.Raise("StartAcquisition"); },
       {"=== ADCStart exception.", "=== ADCStart errors."},
       all,
       true},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRig rig;
    TFakeDevice& f = rig.Fake;
    TDeviceThread*& w = rig.Worker;
    ASSERT_TRUE(w->DeviceOpen());
    Probe(w).FReqCnt = TDeviceThreadProbe::RequestsPerBlock;
    c.script(f);
    f.Calls.clear();
    f.Sync = 77;
    Probe(w).FLastSync = 5;
    EXPECT_FALSE(w->ADCStart());
    EXPECT_FALSE(Probe(w).FAdcStarted);
    EXPECT_EQ(f.Ops(), c.ops);
    EXPECT_EQ(rig.Events(), c.log);
    if (c.ops.size() == 1) {
      // Allocation failed: the record is not written.
      EXPECT_EQ(RecordBytes(Probe(w).FAdcPar), std::string(sizeof(TAdcParams), '\0'));
    }
    EXPECT_EQ(Probe(w).data != nullptr, c.ringBound);
    EXPECT_EQ(Probe(w).sync != nullptr, c.ringBound);
    // A bound ring is read from the write position of the moment it was bound, never from a
    // stale one; an unbound ring leaves the read position alone.
    EXPECT_EQ(Probe(w).FLastSync, c.ringBound ? 77u : 5u);
    f.Calls.clear();
    EXPECT_TRUE(w->ADCStop());  // not running: nothing to stop
    EXPECT_TRUE(f.Calls.empty());
  }
}

TEST_F(AdcControlTest, NullWriteIndexFailsWithoutALine) {
  fake.NullSync = true;
  Open();
  Probe(worker).FLastSync = 9;
  EXPECT_FALSE(worker->ADCStart());
  EXPECT_FALSE(Probe(worker).FAdcStarted);
  EXPECT_EQ(Probe(worker).FLastSync, 0u);
  EXPECT_TRUE(Events().empty());
}

// A ring of no samples, or of more than 32-bit ring indices can reach, is never read through:
// the start fails with a line that says why, and no ring stays bound for the loop to read.
TEST_F(AdcControlTest, ARingThatCannotBeReadIsRefusedAtBinding) {
  struct Row {
    const char* name;
    std::uint32_t granted;
  };
  for (const Row& row : {Row{"empty", 0u}, Row{"beyond 32-bit indices", 2147483648u},
                         Row{"largest unsigned", 4294967295u}}) {
    SCOPED_TRACE(row.name);
    TFakeRig rig;
    rig.Fake.GrantedRing = row.granted;
    ASSERT_TRUE(rig.Worker->DeviceOpen());
    Probe(rig.Worker).FReqCnt = TDeviceThreadProbe::RequestsPerBlock;
    EXPECT_FALSE(rig.Worker->ADCStart());
    EXPECT_FALSE(Probe(rig.Worker).FAdcStarted);
    EXPECT_EQ(Probe(rig.Worker).data, nullptr);
    EXPECT_EQ(Probe(rig.Worker).sync, nullptr);
    EXPECT_EQ(rig.Fake.Count("StartAcquisition"), 0);
    EXPECT_EQ(rig.Events(),
              (std::vector<std::string>{"=== Ring of " + std::to_string(row.granted) +
                                            " samples refused: 1 to 2147483647 can be read",
                                        "=== ADCStart errors."}));
  }
  // The largest readable ring is taken.
  fake.Install();  // the rigs above took CreateInstance over
  fake.GrantedRing = 2147483647u;
  Open();
  EXPECT_TRUE(worker->ADCStart());
  EXPECT_EQ(Probe(worker).FBufMaxIdx, 2147483646);
}

struct StopCase {
  const char* name;
  std::function<void(TFakeDevice&)> script;
  bool result;
  std::vector<std::string> log;
};

TEST_F(AdcControlTest, StopUnbindsTheRingWhateverTheLibrarySays) {
  const std::vector<StopCase> cases = {
      {"clean", [](TFakeDevice&) {}, true, {}},
      {"fails",
       [](TFakeDevice& f) { f.Answer("StopAcquisition", 1); },
       false,
       {"=== ADCStop error."}},
      {"raises",
       [](TFakeDevice& f) { f.Raise("StopAcquisition"); },
       false,
       {"=== ADCStop exception."}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRig rig;
    TFakeDevice& f = rig.Fake;
    TDeviceThread*& w = rig.Worker;
    ASSERT_TRUE(w->DeviceOpen());
    Probe(w).FReqCnt = TDeviceThreadProbe::RequestsPerBlock;
    ASSERT_TRUE(w->ADCStart());
    c.script(f);
    f.Calls.clear();
    EXPECT_EQ(w->ADCStop(), c.result);
    EXPECT_EQ(f.Ops(), Ops{"StopAcquisition"});
    EXPECT_FALSE(Probe(w).FAdcStarted);
    EXPECT_EQ(Probe(w).data, nullptr);
    EXPECT_EQ(Probe(w).sync, nullptr);
    EXPECT_EQ(rig.Events(), c.log);
  }
}

TEST_F(AdcControlTest, TeardownStopsAndClosesOnTheDestroyingThread) {
  // The worker's thread ends by an error on its second pass, with acquisition running; the
  // destructor, on this thread, must stop and close it.
  fake.Raise("AsyncRequest", 3);
  worker->Resume();
  worker->WaitFor();
  ASSERT_TRUE(worker->FatalException());
  ASSERT_TRUE(Probe(worker).FAdcStarted);
  fake.Calls.clear();
  FreeAndNil(worker);
  EXPECT_EQ(fake.Ops(), (Ops{"StopAcquisition", "ShutdownLDevice", "Release"}));
  for (const auto& call : fake.Calls) EXPECT_EQ(call.Thread, std::this_thread::get_id());
  EXPECT_EQ(fake.Refs(), 0);
  const auto m = ReadLogMessages(Folder() + "trd.log");
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(m.end() - 4, m.end()),
            (std::vector<std::string>{"=== Worker stopped by an error: fake AsyncRequest raised",
                                      "", "*** DESTROYING THREAD.", ""}));
}

// Whatever the device writes between the start and the first read is read: the first block's
// marker may be among it.
TEST_F(AdcControlTest, ReadingBeginsAtTheMomentOfTheStart) {
  struct Row {
    const char* name;
    std::int32_t atStart;  // the write position once StartAcquisition returns
    std::uint32_t expected;
  };
  for (const Row& row :
       {Row{"the device writes at once", 1234 + 700, 1234}, Row{"nothing written yet", 1234, 1234},
        Row{"the library resets its position", 0, 0}, Row{"reset and already written", 50, 50}}) {
    SCOPED_TRACE(row.name);
    TFakeRig rig;
    TFakeDevice& f = rig.Fake;
    ASSERT_TRUE(rig.Worker->DeviceOpen());
    Probe(rig.Worker).FReqCnt = TDeviceThreadProbe::RequestsPerBlock;
    f.Sync = 1234;
    f.OnStartAcquisition = [&] { f.Publish(row.atStart); };
    ASSERT_TRUE(rig.Worker->ADCStart());
    EXPECT_EQ(Probe(rig.Worker).FLastSync, row.expected);
  }
}

// The rate the library puts into the record is the one the stream runs at.
TEST_F(AdcControlTest, TheRateIsTheOneTheLibraryReportsBack) {
  for (const auto& [reported, expected] : std::vector<std::pair<std::optional<double>, double>>{
           {std::nullopt, 1e6}, {2500.0, 2.5e6}, {0.0, 0.0}, {-3.0, 0.0}}) {
    SCOPED_TRACE(expected);
    TFakeRig rig;
    rig.Fake.ReportRateKHz = reported;
    ASSERT_TRUE(rig.Worker->DeviceOpen());
    Probe(rig.Worker).FReqCnt = TDeviceThreadProbe::RequestsPerBlock;
    ASSERT_TRUE(rig.Worker->ADCStart());
    EXPECT_EQ(rig.Worker->Stats().RateHz.load(), expected);
  }
}

}  // namespace
