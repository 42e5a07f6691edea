// The simulated device's object and records: reference counting, the interface ids, the
// records it fills, the open and firmware rules, the ring it grants, and stopping.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "SimHarness.h"
#include "TestSupport.h"

namespace {

// An interface id the device must refuse. Only its difference from IID_ILDEV and IID_IUnknown
// matters.
constexpr TGuid kOtherId = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// After every test, TearDown checks that no device object is still alive. Each test must therefore
// release every object it creates. Settings are put through FEnv before a run is made.
class SimDevice : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(SimAlive(), 0) << "a device object was leaked"; }
  TSimEnv FEnv;
};

TEST_F(SimDevice, ReferencesAreCountedAndTheLastReleaseFreesTheObject) {
  IUnknown* unknown = SimCreate();
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(SimAlive(), 1);

  void* ildev = nullptr;
  void* iunknown = nullptr;
  // other starts out non-null, so the later nullptr shows that the refused query cleared it.
  void* other = &other;
  EXPECT_EQ(unknown->QueryInterface(IID_ILDEV, &ildev), 0);
  EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, &iunknown), 0);
  EXPECT_LT(unknown->QueryInterface(kOtherId, &other), 0);
  EXPECT_EQ(other, nullptr);
  ASSERT_NE(ildev, nullptr);
  // The IUnknown answer is the ILDEV object seen through its IUnknown base: both queries reach one
  // object.
  EXPECT_EQ(iunknown, static_cast<void*>(static_cast<IUnknown*>(static_cast<ILDEV*>(ildev))));

  // 1 from CreateInstance, 2 from the two answered queries.
  EXPECT_EQ(unknown->AddRef(), 4u);
  EXPECT_EQ(unknown->Release(), 3u);
  EXPECT_EQ(static_cast<IUnknown*>(iunknown)->Release(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  // Three releases bring the count from 4 to 1, and the object is still alive.
  EXPECT_EQ(SimAlive(), 1);
  // The release that drops the count to 0 frees the object.
  EXPECT_EQ(static_cast<ILDEV*>(ildev)->Release(), 0u);
  EXPECT_EQ(SimAlive(), 0);
}

// Asking for slot 1 yields nothing and leaves no object behind.
TEST_F(SimDevice, OnlySlotZeroHasADevice) {
  EXPECT_EQ(SimCreate(1), nullptr);
  EXPECT_EQ(SimAlive(), 0);
}

// Both records are first filled with 0xEE, so the expected values can only have been written by
// the device. Fields are copied out at fixed byte offsets with memcpy, because offsets such as 54
// are not aligned for a float.
TEST_F(SimDevice, FillsTheRecordsAtTheirByteOffsets) {
  TSimRun run;
  unsigned char sl[sizeof(TSlotParam)];
  std::memset(sl, 0xEE, sizeof sl);
  ASSERT_EQ(run.Dev->GetSlotParam(reinterpret_cast<TSlotParam*>(sl)), 0);
  std::int32_t board = 0;
  std::memcpy(&board, sl + 36, 4);
  EXPECT_EQ(board, 39);

  unsigned char pd[sizeof(TPlataDescr)];
  std::memset(pd, 0xEE, sizeof pd);
  ASSERT_EQ(run.Dev->ReadPlataDescr(reinterpret_cast<TPlataDescr*>(pd)), 0);
  float offset = 0, scale = 0;
  std::memcpy(&offset, pd + 54, 4);
  std::memcpy(&scale, pd + 102, 4);
  // Plausible constants that still make the calibration matter: raw 0 is not read as 0.
  EXPECT_NE(offset, 0.0f);
  EXPECT_NE(scale, 1.0f);
  EXPECT_GT(scale, 0.9f);
  EXPECT_LT(scale, 1.1f);
  EXPECT_NE(Calibrate(0, offset, scale), 0);

  // Only the exact lower-case name "e2010m" loads. Any other name, including one that differs only
  // in case, returns 1.
  EXPECT_EQ(run.Dev->LoadBios("e2010m"), 0);
  EXPECT_EQ(run.Dev->LoadBios("e2010"), 1);
  EXPECT_EQ(run.Dev->LoadBios("E2010M"), 1);
}

// The ring size of 9,000,000 replaces the 8,388,608 that was asked for. sync starts out pointing
// at size, so its nullptr proves BindStreamBuffer set it.
TEST_F(SimDevice, SettingsBoardTypeRingAndNullSyncChangeWhatTheDeviceReports) {
  FEnv.Set("ADCSIM_BOARD_TYPE", "40").Set("ADCSIM_RING", "9000000").Set("ADCSIM_NULL_SYNC", "1");
  TSimRun run;
  TSlotParam sl{};
  ASSERT_EQ(run.Dev->GetSlotParam(&sl), 0);
  EXPECT_EQ(sl.BoardType, 40);

  std::uint32_t size = 8388608;
  ASSERT_EQ(run.Dev->AllocateStreamBuffer(&size, 1), 0);
  TAdcParams ap{};
  ap.RateKHz = 1000.0;
  ap.BlockLength = 36000;
  ASSERT_EQ(run.Dev->ApplyAdcParameters(&ap), 0);
  std::int16_t* data = nullptr;
  std::int32_t* sync = reinterpret_cast<std::int32_t*>(&size);
  ASSERT_EQ(run.Dev->BindStreamBuffer(&ap, &size, &data, &sync, 1), 0);
  EXPECT_EQ(size, 9000000u);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(sync, nullptr);
  // A write at the last index reaches the end of the granted length.
  data[size - 1] = 1;  // the whole granted length is there
}

// 5,000,011 is not a power of two, and it is granted unchanged. Collect reads the first 5,000
// words.
TEST_F(SimDevice, BindGrantsTheLengthAskedAndTheIndexStartsAtZero) {
  TSimRun run;
  run.Start(5000011, 100);
  EXPECT_EQ(run.Size, 5000011u);
  ASSERT_NE(run.SyncPtr, nullptr);
  const auto words = run.Collect(5000);
  EXPECT_TRUE(IsMarker(words[0])) << "the first start begins with block 0's marker at index 0";
}

TEST_F(SimDevice, OperationsNeedAnOpenDeviceAndStartNeedsTheFirmware) {
  IUnknown* unknown = SimCreate();
  ASSERT_NE(unknown, nullptr);
  void* object = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_ILDEV, &object), 0);
  // After this release, dev holds the only reference, so dev->Release below returns 0.
  unknown->Release();
  ILDEV* dev = static_cast<ILDEV*>(object);
  TSlotParam sl{};
  TPlataDescr pd{};
  TAsyncRequest request{};
  std::uint32_t size = 1000;
  // Each of these operations returns 1 until OpenLDevice has run.
  EXPECT_EQ(dev->GetSlotParam(&sl), 1);
  EXPECT_EQ(dev->LoadBios("e2010m"), 1);
  EXPECT_EQ(dev->ReadPlataDescr(&pd), 1);
  EXPECT_EQ(dev->AsyncRequest(&request), 1);
  EXPECT_EQ(dev->AllocateStreamBuffer(&size, 1), 1);
  EXPECT_EQ(dev->ShutdownLDevice(), 0) << "closing a closed device is harmless";

  EXPECT_NE(dev->OpenLDevice(), -1);
  // A stream buffer can be allocated without firmware, but StartAcquisition needs LoadBios to have
  // succeeded since the last open.
  EXPECT_EQ(dev->AllocateStreamBuffer(&size, 1), 0);
  EXPECT_EQ(dev->StartAcquisition(), 1) << "no firmware loaded";
  EXPECT_EQ(dev->LoadBios("e2010m"), 0);
  EXPECT_EQ(dev->StartAcquisition(), 0);
  EXPECT_EQ(dev->StartAcquisition(), 0) << "already running";

  // A new open needs the firmware again.
  EXPECT_EQ(dev->ShutdownLDevice(), 0);
  EXPECT_EQ(dev->StartAcquisition(), 1);
  EXPECT_NE(dev->OpenLDevice(), -1);
  // Reopening clears the loaded firmware, so starting fails again until LoadBios is called.
  EXPECT_EQ(dev->StartAcquisition(), 1);
  EXPECT_EQ(dev->Release(), 0u);
}

// A rate or block length of zero or less is refused. A block length of 1 is accepted.
TEST_F(SimDevice, ApplyRefusesParametersThatCannotStream) {
  struct TRow {
    const char* name;
    double rate;
    std::int32_t length;
    LResult expected;
  };
  const TRow rows[] = {
      {"the program's record", 1000.0, 36000, 0},
      {"blocks of one marker each", 1000.0, 1, 0},
      {"zero rate", 0.0, 36000, 1},
      {"negative rate", -1000.0, 36000, 1},
      {"zero block length", 1000.0, 0, 1},
      {"negative block length", 1000.0, -36000, 1},
  };
  // All the rows go through one opened device, so the refused rows come after the accepted ones.
  TSimRun run;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TAdcParams ap{};
    ap.RateKHz = row.rate;
    ap.BlockLength = row.length;
    EXPECT_EQ(run.Dev->ApplyAdcParameters(&ap), row.expected);
  }
}

// ADCSIM_RATE_KHZ overrides the record's rate, so a rate of 0 passes.
TEST_F(SimDevice, RateSettingReplacesTheRecordsRate) {
  FEnv.Set("ADCSIM_RATE_KHZ", "5000");
  TSimRun run;
  TAdcParams ap{};
  ap.RateKHz = 0.0;  // refused without the setting, see above
  ap.BlockLength = 100;
  EXPECT_EQ(run.Dev->ApplyAdcParameters(&ap), 0);
}

TEST_F(SimDevice, StopFromAnotherThreadFreezesTheWriteIndex) {
  const TTempDir dir;
  const std::string manifest = dir.Path() + "/manifest.txt";
  FEnv.Set("ADCSIM_MANIFEST", manifest);
  TSimRun run;
  run.Start(TSimRun::kCollectRing, 100, 5000.0);
  run.Collect(10000);
  LResult result = -99;
  // The thread is joined before result is read, so the read does not race the write.
  std::thread([&] { result = run.Dev->StopAcquisition(); }).join();
  EXPECT_EQ(result, 0);
  // The last note's ring= value must equal the write index read after the stop.
  const std::int32_t stopped = run.Sync();
  const auto notes = TManifest::Read(manifest).Notes;
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().rfind("stop ", 0), 0u) << notes.back();
  EXPECT_NE(notes.back().find(" ring=" + std::to_string(stopped)), std::string::npos)
      << notes.back();
  EXPECT_EQ(run.Dev->StopAcquisition(), 0) << "stopping again is harmless";
}

TEST_F(SimDevice, ShutdownStopsTheProducer) {
  const TTempDir dir;
  const std::string manifest = dir.Path() + "/manifest.txt";
  FEnv.Set("ADCSIM_MANIFEST", manifest);
  TSimRun run;
  run.Start(TSimRun::kCollectRing, 100, 5000.0);
  run.Collect(10000);
  EXPECT_EQ(run.Dev->ShutdownLDevice(), 0);
  const auto notes = TManifest::Read(manifest).Notes;
  ASSERT_FALSE(notes.empty());
  // Shutdown leaves a note whose ring= value matches the current write index.
  EXPECT_NE(notes.back().find(" ring=" + std::to_string(run.Sync())), std::string::npos)
      << notes.back();
}

TEST_F(SimDevice, ReleasingARunningDeviceStopsAndFreesIt) {
  IUnknown* unknown = SimCreate();
  ASSERT_NE(unknown, nullptr);
  void* object = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_ILDEV, &object), 0);
  unknown->Release();
  ILDEV* dev = static_cast<ILDEV*>(object);
  std::uint32_t size = 1 << 16;
  ASSERT_NE(dev->OpenLDevice(), -1);
  ASSERT_EQ(dev->LoadBios("e2010m"), 0);
  ASSERT_EQ(dev->AllocateStreamBuffer(&size, 1), 0);
  ASSERT_EQ(dev->StartAcquisition(), 0);
  // Releasing while acquisition runs returns 0. TearDown then confirms that the object was freed.
  EXPECT_EQ(dev->Release(), 0u);
}

TEST_F(SimDevice, SettingsAreReadAtEachCreateInstance) {
  FEnv.Set("ADCSIM_OFFSET", "2.5");
  TSimRun first;
  FEnv.Set("ADCSIM_OFFSET", "-3.25");
  TSimRun second;
  EXPECT_EQ(first.Offset, 2.5f);
  EXPECT_EQ(second.Offset, -3.25f);
  TPlataDescr pd{};
  ASSERT_EQ(first.Dev->ReadPlataDescr(&pd), 0);
  // The first device keeps the offset of 2.5 even though the setting was changed to -3.25 before
  // the second one was created.
  EXPECT_EQ(pd.CalOffset, 2.5f) << "a device keeps the settings it was created with";
}

}  // namespace
