// The simulated device's times over a long run, on a clock the test steps: restarted the way the
// program restarts its converter, with the converter stopped a while at each restart, the device
// keeps ADCSIM_SILENT counted from its first start and ADCSIM_UNPLUG from the first
// CreateInstance, to the millisecond, however long the run; each run of the converter writes
// exactly the words due at the rate in the clock time outside the silence. No real-time wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "Manifest.h"
#include "SimDevice.h"
#include "SimSteppedTime.h"
#include "TestSupport.h"

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The device as the program holds it: opened, and started and stopped as ADCStart and ADCStop
// do it.
class TProgramDevice {
 public:
  explicit TProgramDevice(TSimDevice* dev) : FDev(dev) {}
  ~TProgramDevice() {
    if (FDev) FDev->Release();
  }
  TProgramDevice(const TProgramDevice&) = delete;
  TProgramDevice& operator=(const TProgramDevice&) = delete;

  ILDEV* Dev() const { return FDev; }
  bool Open() {
    TPlataDescr pd{};
    return FDev->OpenLDevice() != -1 && FDev->LoadBios("e2010m") == 0 &&
           FDev->ReadPlataDescr(&pd) == 0;
  }
  // ADCStart's calls; whether each succeeded.
  bool Start(double rateKHz) {
    std::uint32_t size = 1u << 22;
    TAdcParams ap{};
    ap.RateKHz = rateKHz;
    ap.BlockLength = 36000;
    std::int16_t* data = nullptr;
    return FDev->AllocateStreamBuffer(&size, 1) == 0 && FDev->ApplyAdcParameters(&ap) == 0 &&
           FDev->BindStreamBuffer(&ap, &size, &data, &FSync, 1) == 0 && FDev->PrepareStart() == 0 &&
           FDev->StartAcquisition() == 0;
  }
  bool Stop() { return FDev->StopAcquisition() == 0; }  // ADCStop's call
  // Whether an operation that changes nothing works.
  bool Answers() {
    TSlotParam sl{};
    return FDev->GetSlotParam(&sl) == 0;
  }
  std::int32_t Index() const {
    return std::atomic_ref<std::int32_t>(*FSync).load(std::memory_order_acquire);
  }

 private:
  ILDEV* FDev;
  std::int32_t* FSync = nullptr;
};

class SimDeviceClock : public ::testing::Test {
 protected:
  // The test's own time line: milliseconds since the first CreateInstance.
  TSimClock::time_point At(long long ms) const { return FOrigin + milliseconds(ms); }

  // CreateInstance as the library does it: the unplugged window counts from the first call
  // that saw the setting's value.
  TSimDevice* Create() {
    std::string error;
    TSimDevice* dev = TSimDevice::Create(
        FSettings, FTimeline.Origin(FSettings.UnplugText, FTime.Now()), error, FTime);
    EXPECT_NE(dev, nullptr) << error;
    return dev;
  }
  std::vector<std::string> Notes() const { return TManifest::Read(Manifest()).Notes; }
  // Waits until the manifest has count notes that begin with prefix.
  bool WaitForNote(const std::string& prefix, int count) const;
  std::string Manifest() const { return FDir.Path() + "/manifest.txt"; }

  // Moves the clock to t and waits until threads threads (the device's alarm, its producer)
  // have looked at it and wait again: whatever t calls for has happened.
  void StepTo(TSimClock::time_point t, int threads) {
    FTime.Set(t);
    ASSERT_TRUE(FTime.Settled(threads)) << "the device's threads did not settle";
  }

  const TSimClock::time_point FOrigin = TSimClock::time_point(hours(1000));
  TSimSteppedTime FTime{FOrigin};
  TSimTimeline FTimeline;
  TSimSettings FSettings;
  TTempDir FDir;
};

// The index of the ring after the note "<what> block=<b> word=<w> ring=<i>", and where the
// stream stood.
std::int32_t RingOf(const std::string& note) {
  return static_cast<std::int32_t>(std::stol(note.substr(note.find(" ring=") + 6)));
}
std::string WhereOf(const std::string& note) {
  const std::size_t from = note.find("block=");
  return note.substr(from, note.find(" ring=") - from);
}
int CountNotes(const std::vector<std::string>& notes, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      notes.begin(), notes.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }));
}

bool SimDeviceClock::WaitForNote(const std::string& prefix, int count) const {
  return WaitUntil([&] { return CountNotes(Notes(), prefix) >= count; });
}

// The run of the report that found the windows late: 30 minutes at a high rate, the converter
// restarted every 3 s (ADCStop, then ADCStart 20 ms later), a 20 s silence and the device
// unplugged at 1200 s for 45 s. The rate here is 1 kHz, a word per millisecond, so that every
// count is exact; the windows do not depend on it.
TEST_F(SimDeviceClock, ALongRunRestartedEvery3sKeepsBothWindowsToTheMillisecond) {
  constexpr double kRateKHz = 1.0;
  constexpr long long kFirstStart = 500;  // opening the device took half a second
  constexpr long long kPeriod = 3000;
  constexpr long long kStopped = 20;
  // 600250 ms after the first start: 230 ms into the run that starts at 600520.
  constexpr long long kSilentFrom = kFirstStart + 600250, kSilentUntil = kSilentFrom + 20000;
  constexpr long long kUnplugFrom = 1200000, kUnplugUntil = 1245000;
  FSettings.Manifest = Manifest();
  std::string error;
  ASSERT_TRUE(TSimWindow::Parse("600250+20000", FSettings.Silent.emplace(), error));
  FSettings.UnplugText = "1200000+45000";
  ASSERT_TRUE(TSimWindow::Parse(FSettings.UnplugText, FSettings.Unplug.emplace(), error));

  TProgramDevice a(Create());
  ASSERT_TRUE(a.Open());
  StepTo(At(kFirstStart), 1);  // the alarm waits for the unplugging
  ASSERT_TRUE(a.Start(kRateKHz));
  long long runStart = kFirstStart;
  long long nextStop = kFirstStart + kPeriod;
  int restarts = 0;

  // The words a run begun at runStart has written by ms: one a millisecond outside the silence.
  auto due = [&](long long ms) {
    const long long silent =
        std::max(0LL, std::min(ms, kSilentUntil) - std::max(runStart, kSilentFrom));
    return static_cast<std::int32_t>(ms - runStart - silent);
  };
  // Goes to ms, restarting the converter at each restart on the way; before each stop, and at
  // ms, the run has written exactly what is due.
  auto runTo = [&](long long ms) {
    while (nextStop <= ms) {
      StepTo(At(nextStop), 2);
      ASSERT_EQ(a.Index(), due(nextStop)) << "before the stop at " << nextStop << " ms";
      ASSERT_TRUE(a.Stop());
      StepTo(At(nextStop + kStopped), 1);
      ASSERT_TRUE(a.Start(kRateKHz)) << "at " << nextStop + kStopped << " ms";
      runStart = nextStop + kStopped;
      nextStop += kPeriod;
      ++restarts;
    }
    StepTo(At(ms), 2);
    ASSERT_EQ(a.Index(), due(ms)) << "at " << ms << " ms";
  };

  // The silence: 600250 ms after the first start, through 200 restarts and 4 s of stopped
  // converter before it.
  ASSERT_NO_FATAL_FAILURE(runTo(kSilentFrom - 1));
  EXPECT_EQ(CountNotes(Notes(), "silent "), 0);
  ASSERT_NO_FATAL_FAILURE(runTo(kSilentFrom));
  auto notes = Notes();
  ASSERT_EQ(CountNotes(notes, "silent "), 1);
  const std::string silentNote = notes.back();
  EXPECT_EQ(silentNote.rfind("silent ", 0), 0u) << silentNote;
  EXPECT_EQ(RingOf(silentNote), 230);
  // Restarts inside it write nothing: each of the 6 runs notes the silence as it begins.
  ASSERT_NO_FATAL_FAILURE(runTo(kSilentUntil - 1));
  notes = Notes();
  EXPECT_EQ(CountNotes(notes, "silent "), 7);
  EXPECT_EQ(CountNotes(notes, "writing again "), 0);
  ASSERT_NO_FATAL_FAILURE(runTo(kSilentUntil));
  notes = Notes();
  ASSERT_EQ(CountNotes(notes, "writing again "), 1);
  EXPECT_EQ(notes.back().rfind("writing again ", 0), 0u) << notes.back();
  EXPECT_EQ(WhereOf(notes.back()), WhereOf(silentNote)) << "the stream goes on where it paused";
  EXPECT_EQ(RingOf(notes.back()), 0);

  // The unplugging: 1200 s after CreateInstance, to the nanosecond.
  ASSERT_NO_FATAL_FAILURE(runTo(kUnplugFrom - 1));
  FTime.Set(At(kUnplugFrom) - nanoseconds(1));
  ASSERT_TRUE(FTime.Settled(2));
  EXPECT_TRUE(a.Answers());
  EXPECT_EQ(CountNotes(Notes(), "unplugged"), 0);
  // The alarm stops the producer, whose thread ends: that is waited for by its note before the
  // alarm's thread is waited for.
  FTime.Set(At(kUnplugFrom));
  EXPECT_FALSE(a.Answers());
  ASSERT_EQ(restarts, 399);
  ASSERT_TRUE(WaitForNote("stop ", restarts + 1)) << "each restart stopped it, and the unplugging";
  ASSERT_TRUE(FTime.Settled(1));
  notes = Notes();
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[notes.size() - 2], "unplugged");
  EXPECT_EQ(notes.back().rfind("stop ", 0), 0u) << notes.back();
  EXPECT_EQ(RingOf(notes.back()), due(kUnplugFrom));
  EXPECT_EQ(a.Index(), due(kUnplugFrom));
  // The program's next restart fails.
  StepTo(At(nextStop), 1);
  EXPECT_FALSE(a.Stop());
  EXPECT_FALSE(a.Start(kRateKHz));

  // The return: 1245 s after CreateInstance. An object made at the window's last moment is
  // gone for good; one made at its end works.
  StepTo(At(kUnplugUntil) - nanoseconds(1), 1);
  {
    TProgramDevice inside(Create());
    notes = Notes();
    EXPECT_EQ(notes.back(), "unplugged") << "made inside the window";
    EXPECT_FALSE(inside.Open());
  }
  EXPECT_EQ(CountNotes(Notes(), "plugged back"), 0);
  FTime.Set(At(kUnplugUntil));
  ASSERT_TRUE(WaitForNote("plugged back", 1));  // the alarm's last action; its thread ends
  ASSERT_TRUE(FTime.Settled(0));
  EXPECT_EQ(Notes().back(), "plugged back");
  EXPECT_FALSE(a.Answers()) << "an object that met the window stays gone";
  TProgramDevice after(Create());
  ASSERT_TRUE(after.Open());
  ASSERT_TRUE(after.Start(kRateKHz));
  StepTo(At(kUnplugUntil + 1000), 1);
  EXPECT_EQ(after.Index(), 1000);
}

}  // namespace
