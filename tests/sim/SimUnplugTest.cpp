// ADCSIM_UNPLUG through the library: from the window's start every ILDEV operation of an object
// that has met the window fails with its caller's failure code and does nothing, for good, and
// its producer writes nothing more; IUnknown still answers and the object is freed; an object
// made after the window's end works. The window counts from the first CreateInstance that saw
// the setting's value, so each test gives a value of its own: in one process (as under Wine)
// a value already seen would go on counting from an earlier test.
#include <gtest/gtest.h>

#include <functional>

#include "SimHarness.h"
#include "TestSupport.h"

namespace {

class SimUnplug : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(SimAlive(), 0) << "a device object was leaked"; }
  std::string Manifest() const { return FDir.Path() + "/manifest.txt"; }
  TSimEnv FEnv;
  TTempDir FDir;
};

// Calls every ILDEV operation with arguments that an open, streaming device accepts; each must
// give its caller's failure code.
void ExpectEveryOperationFails(ILDEV* dev) {
  struct TRow {
    const char* name;
    std::function<LResult()> call;
    LResult failure;
  };
  TSlotParam sl{};
  TPlataDescr pd{};
  TAsyncRequest request{};
  TAdcParams ap{};
  ap.RateKHz = 1000.0;
  ap.BlockLength = 1000;
  std::uint32_t size = 1 << 16;
  std::int16_t* data = nullptr;
  std::int32_t* sync = nullptr;
  const TRow rows[] = {
      {"OpenLDevice", [&] { return dev->OpenLDevice(); }, -1},
      {"GetSlotParam", [&] { return dev->GetSlotParam(&sl); }, 1},
      {"LoadBios", [&] { return dev->LoadBios("e2010m"); }, 1},
      {"ReadPlataDescr", [&] { return dev->ReadPlataDescr(&pd); }, 1},
      {"AsyncRequest", [&] { return dev->AsyncRequest(&request); }, 1},
      {"AllocateStreamBuffer", [&] { return dev->AllocateStreamBuffer(&size, 1); }, 1},
      {"ApplyAdcParameters", [&] { return dev->ApplyAdcParameters(&ap); }, 1},
      {"BindStreamBuffer", [&] { return dev->BindStreamBuffer(&ap, &size, &data, &sync, 1); }, 1},
      {"PrepareStart", [&] { return dev->PrepareStart(); }, 1},
      {"StartAcquisition", [&] { return dev->StartAcquisition(); }, 1},
      {"StopAcquisition", [&] { return dev->StopAcquisition(); }, 1},
      {"ShutdownLDevice", [&] { return dev->ShutdownLDevice(); }, 1},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), row.failure);
  }
  EXPECT_EQ(data, nullptr) << "a failed bind gives no ring";
}

// The index of the last note that begins with prefix, or -1.
int LastNote(const std::vector<std::string>& notes, const std::string& prefix) {
  int last = -1;
  for (int i = FindNote(notes, prefix); i >= 0; i = FindNote(notes, prefix, i + 1u)) last = i;
  return last;
}

// QueryInterface, AddRef and Release answer as on any object; one reference is left.
void ExpectIUnknownAnswers(ILDEV* dev) {
  void* object = nullptr;
  EXPECT_EQ(dev->QueryInterface(IID_ILDEV, &object), 0);
  EXPECT_EQ(object, static_cast<void*>(dev));
  EXPECT_EQ(dev->AddRef(), 3u);
  EXPECT_EQ(dev->Release(), 2u);
  EXPECT_EQ(dev->Release(), 1u);
}

TEST_F(SimUnplug, AnObjectThatMetTheWindowFailsForGoodAndOneMadeAfterItWorks) {
  FEnv.Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_UNPLUG", "2000+2000");
  // Made at the window's origin, two seconds before the window begins: time enough to open
  // and start it on a loaded machine.
  TSimRun a;
  a.Start(TSimRun::kCollectRing, 1000, 1000.0);
  std::vector<std::string> notes;
  const int unplugged = WaitForNote(Manifest(), "unplugged", notes);
  ASSERT_GE(unplugged, 0);
  const int stop = WaitForNote(Manifest(), "stop ", notes, static_cast<std::size_t>(unplugged));
  ASSERT_GE(stop, 0) << "the unplugging stops the running producer";
  const std::int32_t stopped = RingOf(notes[static_cast<std::size_t>(stop)]);
  EXPECT_EQ(a.Sync(), stopped);
  ExpectEveryOperationFails(a.Dev);
  EXPECT_EQ(a.Sync(), stopped) << "the failed calls did nothing, not even a new ring";
  ExpectIUnknownAnswers(a.Dev);

  // Made inside the window, which its own note says as it is made: the window lasts two seconds
  // after the note above.
  ILDEV* inside = SimConnect();
  notes = TManifest::Read(Manifest()).Notes;
  const int header = LastNote(notes, "adcsim device ");
  ASSERT_GT(header, stop);
  ASSERT_GE(FindNote(notes, "unplugged", static_cast<std::size_t>(header)), 0)
      << "the object was made after the window's end";
  ExpectEveryOperationFails(inside);

  ASSERT_GE(WaitForNote(Manifest(), "plugged back", notes, static_cast<std::size_t>(stop)), 0);
  ExpectEveryOperationFails(a.Dev);
  ExpectEveryOperationFails(inside);
  EXPECT_EQ(a.Sync(), stopped) << "the old object's producer never wrote again";
  EXPECT_EQ(inside->Release(), 0u);

  // Made after the note of the window's end.
  TSimRun after;
  after.Start(TSimRun::kCollectRing, 1000, 1000.0);
  const auto blocks = SplitAtMarkers(after.Collect(5000));
  EXPECT_EQ(blocks[0][0], 8192) << "a new connection streams from its own block 0";
}

TEST_F(SimUnplug, TheWindowCountsFromTheFirstCreateInstanceThatSawTheValue) {
  FEnv.Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_UNPLUG", "2000");
  // The window's origin is this CreateInstance: it begins two seconds later.
  ILDEV* first = SimConnect();
  EXPECT_NE(first->OpenLDevice(), -1);
  std::vector<std::string> notes;
  ASSERT_GE(WaitForNote(Manifest(), "unplugged", notes), 0);
  // Made after the first object's window began: its window is the same one, not its own.
  ILDEV* later = SimConnect();
  EXPECT_EQ(later->OpenLDevice(), -1);
  EXPECT_EQ(first->OpenLDevice(), -1);

  // A new value starts a new timeline at the CreateInstance that sees it: counted from the first
  // object's origin, more than two seconds ago, its window would have begun already.
  FEnv.Set("ADCSIM_UNPLUG", "1500");
  ILDEV* renewed = SimConnect();
  EXPECT_NE(renewed->OpenLDevice(), -1);

  for (ILDEV* dev : {first, later, renewed}) EXPECT_EQ(dev->Release(), 0u);
}

TEST_F(SimUnplug, AtZeroForGoodEveryObjectIsGoneWhateverTheFailSettingSays) {
  struct TRow {
    const char* name;
    const char* fail;
  };
  const TRow rows[] = {
      {"no injected failure", ""},
      {"injected success codes and throws give way", "OpenLDevice:5,GetSlotParam:0,LoadBios:throw"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    const std::string manifest = dir.Path() + "/manifest.txt";
    TSimEnv env;
    env.Set("ADCSIM_UNPLUG", "0").Set("ADCSIM_FAIL", row.fail).Set("ADCSIM_MANIFEST", manifest);
    ILDEV* dev = SimConnect();
    ExpectEveryOperationFails(dev);
    ExpectIUnknownAnswers(dev);
    const auto notes = TManifest::Read(manifest).Notes;
    EXPECT_GE(FindNote(notes, "unplugged"), 0) << "made inside the window";
    EXPECT_EQ(FindNote(notes, "plugged back"), -1);
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(SimAlive(), 0);
  }
}

}  // namespace
