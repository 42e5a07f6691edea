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

// A run of the program against devices on a stepped clock, with its own manifest.
class TSteppedProgram {
 public:
  TSteppedProgram(const std::string& manifest, const char* silent, const char* unplug)
      : FManifest(manifest) {
    FSettings.Manifest = manifest;
    FSettings.RateKHz = 1.0;  // a word a millisecond, so that every count is exact
    std::string error;
    EXPECT_TRUE(TSimWindow::Parse(silent, FSettings.Silent.emplace(), error)) << error;
    EXPECT_TRUE(TSimWindow::Parse(unplug, FSettings.Unplug.emplace(), error)) << error;
    FSettings.UnplugText = unplug;
  }

  // The program's time line: milliseconds since the first CreateInstance.
  TSimClock::time_point At(long long ms) const { return kOrigin + milliseconds(ms); }
  const TSimSettings& Settings() const { return FSettings; }

  // CreateInstance as the library does it: the unplugged window counts from the first call
  // that saw the setting's value.
  TSimDevice* Create() {
    std::string error;
    TSimDevice* dev = TSimDevice::Create(
        FSettings, FTimeline.Origin(FSettings.UnplugText, Time.Now()), error, Time);
    EXPECT_NE(dev, nullptr) << error;
    return dev;
  }
  std::vector<std::string> Notes() const { return TManifest::Read(FManifest).Notes; }
  // Waits until the manifest has count notes that begin with prefix.
  bool WaitForNote(const std::string& prefix, int count) const {
    return WaitUntil([&] { return CountNotes(Notes(), prefix) >= count; });
  }
  // Moves the clock to t and waits until threads threads (the devices' alarms and producers)
  // have looked at it and wait again: whatever t calls for has happened, unless it ends one of
  // them.
  bool StepTo(TSimClock::time_point t, int threads) {
    Time.Set(t);
    return Time.Settled(threads);
  }

  static constexpr TSimClock::time_point kOrigin = TSimClock::time_point(hours(1000));
  TSimSteppedTime Time{kOrigin};

 private:
  std::string FManifest;
  TSimSettings FSettings;
  TSimTimeline FTimeline;
};

// Runs as the report's run did that found the windows late (half an hour at a high rate, the
// converter restarted every 3 s, ADCStop then ADCStart 20 ms later, a 20 s silence, the device
// unplugged at 1200 s for 45 s), here up to the device's return; and as the shorter runs with
// quicker restarts, one of which restarts the converter at the very moments both windows begin
// and the silence ends. The program opens its device, starts the converter half a
// second later, restarts it at each period with the converter stopped a while, and once the
// device is gone makes a new object at the window's last moment, and one at its end. Both
// windows take effect at their moment to the millisecond (the unplugging to the nanosecond),
// each run writes the words due at the rate outside the silence, and the stream goes on after
// the silence where it paused.
TEST(SimDeviceClock, ALongRunWithRestartsKeepsBothWindowsToTheMillisecond) {
  struct TRow {
    const char* name;
    long long period, stopped;  // ms: a restart every period, the converter stopped stopped
    const char* silent;         // ADCSIM_SILENT, counted from the first start at 500 ms
    const char* unplug;         // ADCSIM_UNPLUG, counted from CreateInstance at 0
  };
  const TRow rows[] = {
      {"every 3 s for 21 minutes", 3000, 20, "600250+20000", "1200000+45000"},
      {"every 300 ms for 40 s", 300, 2, "10100+5000", "30100+5000"},
      {"every 50 ms, restarted just as the windows begin and the silence ends", 50, 5, "10000+5000",
       "30000+5000"},
  };
  constexpr long long kFirstStart = 500;  // opening the device took half a second
  TTempDir dir;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSteppedProgram program(dir.Path() + "/" + std::to_string(&row - rows) + ".txt", row.silent,
                            row.unplug);
    const double rateKHz = *program.Settings().RateKHz;
    const long long silentFrom = kFirstStart + program.Settings().Silent->At.count();
    const long long silentUntil = silentFrom + program.Settings().Silent->For->count();
    const long long unplugFrom = program.Settings().Unplug->At.count();
    const long long unplugUntil = unplugFrom + program.Settings().Unplug->For->count();

    TProgramDevice a(program.Create());
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(program.StepTo(program.At(kFirstStart), 1));  // the alarm waits for its moment
    ASSERT_TRUE(a.Start(rateKHz));
    // The producer's run counts from its thread's first look at the clock: the clock stands
    // still until it has looked.
    ASSERT_TRUE(program.Time.Settled(2));
    long long runStart = kFirstStart;
    long long nextStop = kFirstStart + row.period;
    int restarts = 0;
    int startsInSilence = 0;

    // The words the run begun at runStart has written by ms: one a millisecond outside the
    // silence.
    auto due = [&](long long ms) {
      const long long silent =
          std::max(0LL, std::min(ms, silentUntil) - std::max(runStart, silentFrom));
      return static_cast<std::int32_t>(ms - runStart - silent);
    };
    // Goes to ms, restarting the converter at each restart before it; before each stop, and at
    // ms, the run has written exactly what is due.
    auto runTo = [&](long long ms) {
      while (nextStop < ms) {
        ASSERT_TRUE(program.StepTo(program.At(nextStop), 2));
        ASSERT_EQ(a.Index(), due(nextStop)) << "before the stop at " << nextStop << " ms";
        ASSERT_TRUE(a.Stop());
        ASSERT_TRUE(program.StepTo(program.At(nextStop + row.stopped), 1));
        ASSERT_TRUE(a.Start(rateKHz)) << "at " << nextStop + row.stopped << " ms";
        ASSERT_TRUE(program.Time.Settled(2));
        runStart = nextStop + row.stopped;
        nextStop += row.period;
        ++restarts;
        if (runStart >= silentFrom && runStart < silentUntil) ++startsInSilence;
      }
      ASSERT_TRUE(program.StepTo(program.At(ms), 2));
      ASSERT_EQ(a.Index(), due(ms)) << "at " << ms << " ms";
    };

    // The silence.
    ASSERT_NO_FATAL_FAILURE(runTo(silentFrom - 1));
    EXPECT_EQ(CountNotes(program.Notes(), "silent "), 0);
    ASSERT_NO_FATAL_FAILURE(runTo(silentFrom));
    auto notes = program.Notes();
    ASSERT_EQ(CountNotes(notes, "silent "), 1);
    const std::string silentNote = notes.back();
    EXPECT_EQ(silentNote.rfind("silent ", 0), 0u) << silentNote;
    EXPECT_EQ(RingOf(silentNote), due(silentFrom));
    // The runs started inside it write nothing; each notes the silence as it begins.
    ASSERT_NO_FATAL_FAILURE(runTo(silentUntil - 1));
    notes = program.Notes();
    EXPECT_GT(startsInSilence, 0);
    EXPECT_EQ(CountNotes(notes, "silent "), 1 + startsInSilence);
    EXPECT_EQ(CountNotes(notes, "writing again "), 0);
    ASSERT_NO_FATAL_FAILURE(runTo(silentUntil));
    notes = program.Notes();
    ASSERT_EQ(CountNotes(notes, "writing again "), 1);
    EXPECT_EQ(notes.back().rfind("writing again ", 0), 0u) << notes.back();
    EXPECT_EQ(WhereOf(notes.back()), WhereOf(silentNote)) << "the stream goes on where it paused";
    EXPECT_EQ(RingOf(notes.back()), 0);

    // The unplugging, to the nanosecond.
    ASSERT_NO_FATAL_FAILURE(runTo(unplugFrom - 1));
    ASSERT_TRUE(program.StepTo(program.At(unplugFrom) - nanoseconds(1), 2));
    EXPECT_TRUE(a.Answers());
    EXPECT_EQ(CountNotes(program.Notes(), "unplugged"), 0);
    // The alarm stops the producer, whose thread ends: its note is waited for before the
    // alarm's thread is.
    program.Time.Set(program.At(unplugFrom));
    EXPECT_FALSE(a.Answers());
    ASSERT_TRUE(program.WaitForNote("stop ", restarts + 1)) << "each restart stopped it, then this";
    ASSERT_TRUE(program.Time.Settled(1));
    notes = program.Notes();
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[notes.size() - 2], "unplugged");
    EXPECT_EQ(notes.back().rfind("stop ", 0), 0u) << notes.back();
    EXPECT_EQ(RingOf(notes.back()), due(unplugFrom));
    EXPECT_EQ(a.Index(), due(unplugFrom));
    // The program's next restart fails.
    ASSERT_TRUE(program.StepTo(program.At(nextStop), 1));
    EXPECT_FALSE(a.Stop());
    EXPECT_FALSE(a.Start(rateKHz));

    // The return. An object made at the window's last moment is gone for good; one made at its
    // end works.
    ASSERT_TRUE(program.StepTo(program.At(unplugUntil) - nanoseconds(1), 1));
    {
      TProgramDevice inside(program.Create());
      EXPECT_EQ(program.Notes().back(), "unplugged") << "made inside the window";
      EXPECT_FALSE(inside.Open());
    }
    EXPECT_EQ(CountNotes(program.Notes(), "plugged back"), 0);
    program.Time.Set(program.At(unplugUntil));
    ASSERT_TRUE(program.WaitForNote("plugged back", 1));  // the alarm's last action
    ASSERT_TRUE(program.Time.Settled(0));
    EXPECT_EQ(program.Notes().back(), "plugged back");
    EXPECT_FALSE(a.Answers()) << "an object that met the window stays gone";
    TProgramDevice after(program.Create());
    ASSERT_TRUE(after.Open());
    ASSERT_TRUE(after.Start(rateKHz));
    ASSERT_TRUE(program.Time.Settled(1));
    ASSERT_TRUE(program.StepTo(program.At(unplugUntil + 1000), 1));
    EXPECT_EQ(after.Index(), 1000);
  }
}

}  // namespace
