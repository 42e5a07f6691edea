// The simulated device's operations.
#include "SimDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "SimReplay.h"

namespace {

// gAlive counts objects between constructor and destructor and is what Alive reports. gCreated
// numbers the header notes, and it is only incremented once a source exists, so a failed Create
// uses up no number.
std::atomic<int> gAlive{0};
std::atomic<unsigned> gCreated{0};

constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002u);  // E_NOINTERFACE
constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003u);      // E_POINTER
// Failure result of the operation bodies; OpenLDevice's body returns 1 too, which its caller takes
// as success.
constexpr LResult kFailed = 1;

// Hexadecimal for the calibration constants, so that the note gives their exact bits.
std::string HexFloat(float value) {
  char text[64];
  // "%a" prints the exact bits, because widening a float to double loses nothing.
  std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
  return text;
}

std::string Number(double value) {
  char text[64];
  // Ten significant digits: 0.001 prints as "0.001" and 1e-12 as "1e-12".
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The windows of the header note, those that are set.
std::string Windows(const TSimSettings& settings) {
  // Empty when neither window is set; each part starts with a space so it appends straight onto
  // the note.
  std::string text;
  if (settings.Silent) text += " silent=" + settings.Silent->Text();
  if (settings.Unplug) text += " unplug=" + settings.Unplug->Text();
  return text;
}

}  // namespace

TSimDevice* TSimDevice::Create(const TSimSettings& settings, TSimClock::time_point unplugOrigin,
                               std::string& error, TSimTime& time) {
  // The manifest is optional: with the setting empty, Note drops every text.
  std::unique_ptr<TSimManifest> manifest;
  if (!settings.Manifest.empty()) {
    manifest.reset(TSimManifest::Open(settings.Manifest, error));
    if (!manifest) return nullptr;
  }
  std::unique_ptr<TSimSource> source;
  TSimStream* stream = nullptr;
  // A replay file takes precedence over the generator, so FStream stays null and StartAcquisition
  // never sets a block length.
  if (!settings.Replay.empty()) {
    source = TSimReplay::Load(settings.Replay, error);
  } else {
    TSimStreamConfig config;
    config.Offset = settings.Offset;
    config.Scale = settings.Scale;
    config.Seed = settings.Seed;
    config.ZeroRate = settings.ZeroRate;
    config.ShortRate = settings.ShortRate;
    config.LongRate = settings.LongRate;
    auto generator = TSimStream::Create(config, manifest.get(), error);
    // The raw pointer is taken before the move, so FStream aliases the object that FSource then
    // owns.
    stream = generator.get();
    source = std::move(generator);
  }
  // A null source ends creation here, and the unique_ptr closes any manifest already opened.
  if (!source) return nullptr;

  std::optional<TSimSpan> unplug;
  // The window is placed from the shared origin, not from this object's creation, so every object
  // sees the same absolute span.
  if (settings.Unplug) unplug = settings.Unplug->On(unplugOrigin);
  // The object starts with one reference (FRefs is initialised to 1).
  TSimDevice* device = new TSimDevice(settings, unplug, time);
  device->FManifest = std::move(manifest);
  device->FSource = std::move(source);
  device->FStream = stream;
  const unsigned serial = ++gCreated;
  if (settings.Replay.empty())
    device->Note("adcsim device " + std::to_string(serial) + " created: seed=" +
                 std::to_string(settings.Seed) + " zero_rate=" + Number(settings.ZeroRate) +
                 " short_rate=" + Number(settings.ShortRate) + " long_rate=" +
                 Number(settings.LongRate) + " offset=" + HexFloat(settings.Offset) +
                 " scale=" + HexFloat(settings.Scale) + Windows(settings));
  else
    device->Note("adcsim device " + std::to_string(serial) + " created: replay=" + settings.Replay +
                 " (faults off)" + Windows(settings));
  device->Note(
      "fault lines: <block> <kind> <position> <length>; blocks are counted from 0 "
      "since CreateInstance, positions from the marker as 0");
  // Called last: the alarm's actions use Note, FSource and StopProducer, which need the manifest
  // and source set above.
  device->WatchUnplug();
  return device;
}

int TSimDevice::Alive() { return gAlive.load(); }

TSimDevice::TSimDevice(const TSimSettings& settings, std::optional<TSimSpan> unplug, TSimTime& time)
    : FSettings(settings),
      FTime(time),
      FMade(time.Now()),
      FUnplug(unplug),
      FAlarm(time),
      FProducer(time) {
  // Balanced by the destructor, which Release reaches when the count drops to 0.
  ++gAlive;
}

TSimDevice::~TSimDevice() {
  FAlarm.Stop();  // before taking FControl, which its action takes
  {
    std::lock_guard<std::mutex> lock(FControl);
    // StopProducer expects FControl held; its stop note is still written, since members outlive
    // the destructor's body.
    StopProducer();
  }
  --gAlive;
}

void TSimDevice::Note(const std::string& text) {
  if (FManifest) FManifest->Note(text);
}

bool TSimDevice::Gone() const { return FUnplug && FUnplug->Seen(FMade, FTime.Now()); }

void TSimDevice::WatchUnplug() {
  // Nothing to watch without a window, or when the object was made at or after a bounded window's
  // end, since such an object works.
  if (!FUnplug || (FUnplug->Until && FMade >= *FUnplug->Until)) return;
  std::vector<TSimAlarm::TEvent> events;
  // Made before the window: the alarm unplugs it at From. Made inside it: only the note is due
  // now, because no producer can have started yet.
  if (FMade < FUnplug->From)
    events.push_back({FUnplug->From, [this] { Unplug(); }});
  else
    Note("unplugged");
  // The end event only writes a note, so it is skipped when there is no manifest to write to.
  if (FUnplug->Until && FManifest)
    events.push_back({*FUnplug->Until, [this] { Note("plugged back"); }});
  // No thread is started when the list is empty, for example for an object made inside a window
  // that has no end and no manifest.
  if (!events.empty()) FAlarm.Start(std::move(events));
}

void TSimDevice::Unplug() {
  // Runs on the alarm thread and takes FControl like every operation, so it cannot interleave with
  // a StartAcquisition.
  std::lock_guard<std::mutex> lock(FControl);
  Note("unplugged");
  // Stopped as at the window's start, whenever this thread got to run.
  StopProducer(FUnplug->From);
}

std::optional<std::int32_t> TSimDevice::Injected(TSimOp op) {
  // Incremented before matching, so the first call is #1. The counter is atomic, so concurrent
  // calls get distinct numbers.
  const std::uint32_t call = ++FCalls[static_cast<std::size_t>(op)];
  const auto failure = FSettings.Failures.Match(op, call);
  if (!failure) return std::nullopt;
  // The throw comes after counting, so a thrown call still counts for "#N".
  if (failure->Throw) SimThrowInjected(op);
  return failure->Code;
}

template <class TBody>
LResult TSimDevice::Guarded(TSimOp op, TBody body) {
  // An unplugged object counts the call but never consults ADCSIM_FAIL; it returns the operation's
  // default failure code.
  if (Gone()) {
    ++FCalls[static_cast<std::size_t>(op)];
    return SimDefaultFailureCode(op);
  }
  const auto code = Injected(op);
  if (!code) return body();
  // An injected code the caller reads as success still runs the body for its effects, and the
  // body's own result is discarded. For example, OpenLDevice injected with 5 sets FOpen and
  // returns 5. A failure code skips the body.
  if (SimCodeMeansSuccess(op, *code)) body();
  return *code;
}

HRESULT LDEV_CALL TSimDevice::QueryInterface(const TGuid& iid, void** object) {
  // Not Guarded, so it keeps working when unplugged. The call is counted even when object is null.
  const auto code = Injected(TSimOp::QueryInterface);
  if (!object) return code.value_or(kPointer);
  if (code && !SimCodeMeansSuccess(TSimOp::QueryInterface, *code)) {
    *object = nullptr;
    return *code;
  }
  // An unknown id always nulls the output; an injected success code then replaces E_NOINTERFACE as
  // the result.
  if (!(iid == IID_ILDEV || iid == IID_IUnknown)) {
    *object = nullptr;
    return code.value_or(kNoInterface);
  }
  // A reference is added only when a pointer is actually handed out.
  ++FRefs;
  *object = static_cast<ILDEV*>(this);
  return code.value_or(0);
}

ULONG LDEV_CALL TSimDevice::AddRef() {
  // The injected code is returned in place of the count and the count is untouched, so an injected
  // Release never frees the object.
  if (const auto code = Injected(TSimOp::AddRef)) return static_cast<ULONG>(*code);
  return ++FRefs;
}

ULONG LDEV_CALL TSimDevice::Release() {
  if (const auto code = Injected(TSimOp::Release)) return static_cast<ULONG>(*code);
  const ULONG left = --FRefs;
  // The destructor stops the alarm and the producer before the object goes.
  if (left == 0) delete this;
  return left;
}

LResult LDEV_CALL TSimDevice::GetSlotParam(TSlotParam* sl) {
  return Guarded(TSimOp::GetSlotParam, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    if (!FOpen || !sl) return kFailed;
    sl->BoardType = FSettings.BoardType;
    return 0;
  });
}

LResult LDEV_CALL TSimDevice::OpenLDevice() {
  return Guarded(TSimOp::OpenLDevice, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    FOpen = true;
    // The body's 1 counts as success for OpenLDevice, since only -1 is failure.
    return 1;
  });
}

LResult LDEV_CALL TSimDevice::ShutdownLDevice() {
  return Guarded(TSimOp::ShutdownLDevice, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    StopProducer();
    FOpen = false;
    // Clearing this makes StartAcquisition fail until LoadBios runs again after a new open; the
    // ring is kept.
    FBiosLoaded = false;
    return 0;
  });
}

LResult LDEV_CALL TSimDevice::BindStreamBuffer(TAdcParams*, std::uint32_t* size,
                                               std::int16_t** data, std::int32_t** sync,
                                               std::uint32_t) {
  return Guarded(TSimOp::BindStreamBuffer, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    // The ring must come from AllocateStreamBuffer first.
    if (!FOpen || FRing.empty() || !size || !data || !sync) return kFailed;
    *size = static_cast<std::uint32_t>(FRing.size());
    *data = FRing.data();
    *sync = FSettings.NullSync ? nullptr : &FSync;
    return 0;
  });
}

LResult LDEV_CALL TSimDevice::AllocateStreamBuffer(std::uint32_t* size, std::uint32_t) {
  return Guarded(TSimOp::AllocateStreamBuffer, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    if (!FOpen || !size) return kFailed;
    // ADCSIM_RING overrides the request. With it unset and *size 4096, the ring holds 4096
    // samples; *size is only read.
    const std::uint32_t granted = FSettings.Ring.value_or(*size);
    // Capped at INT32_MAX because the write index FSync is an int32.
    if (granted == 0 ||
        granted > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
      return kFailed;
    // Stopped first: the producer's thread writes into FRing's storage.
    StopProducer();
    try {
      // Same length: the buffer is zeroed in place, so existing pointers keep pointing at the live
      // ring.
      if (FRing.size() == granted) {
        std::fill(FRing.begin(), FRing.end(), std::int16_t{0});
      } else {
        // The new ring is allocated before anything moves, so a bad_alloc leaves the old ring in
        // place. Moving a vector keeps its buffer, so retired rings stay readable.
        std::vector<std::int16_t> ring(granted, 0);
        if (!FRing.empty()) FRetired.push_back(std::move(FRing));
        FRing = std::move(ring);
      }
    } catch (const std::bad_alloc&) {
      return kFailed;
    }
    // Reset through atomic_ref with release ordering, because a reader may be reading FSync
    // through the pointer BindStreamBuffer handed out.
    std::atomic_ref<std::int32_t>(FSync).store(0, std::memory_order_release);
    return 0;
  });
}

LResult LDEV_CALL TSimDevice::ApplyAdcParameters(TAdcParams* ap) {
  return Guarded(TSimOp::ApplyAdcParameters, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    if (!FOpen || !ap) return kFailed;
    // With ADCSIM_RATE_KHZ unset and a record rate of 5000, the device runs at 5000 kHz.
    const double rate = FSettings.RateKHz.value_or(ap->RateKHz);
    const std::int32_t length = ap->BlockLength;
    // Rejects infinities, NaN, zero and negative rates, and block lengths below 1.
    if (!std::isfinite(rate) || !(rate > 0.0) || length < 1) return kFailed;
    FRateKHz = rate;
    FBlockLength = static_cast<std::uint32_t>(length);
    // Like a library that can only approximate the rate asked for, the record is given back
    // the rate the stream will really run at.
    ap->RateKHz = rate;
    return 0;
  });
}

LResult LDEV_CALL TSimDevice::PrepareStart() {
  return Guarded(TSimOp::PrepareStart, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    return FOpen ? 0 : kFailed;
  });
}

LResult LDEV_CALL TSimDevice::StartAcquisition() {
  return Guarded(TSimOp::StartAcquisition, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    // Asked again under the lock: the unplugging may have stopped the producer since Guarded
    // asked, and nothing may start it after that.
    if (!FOpen || !FBiosLoaded || FRing.empty() || Gone()) return kFailed;
    // Already running: returns 0 without writing a note or touching the silence window.
    if (FProducer.Running()) return 0;
    if (FStream) FStream->SetBlockLength(FBlockLength);
    // Placed once, at the first start that runs the producer; later restarts reuse it, so the
    // silence spans stops and restarts.
    if (FSettings.Silent && !FSilence) FSilence = FSettings.Silent->On(FTime.Now());
    Note("start " + FSource->Position() + " ring=" + std::to_string(FSync) +
         " rate_khz=" + Number(FRateKHz) + " block_length=" + std::to_string(FBlockLength));
    // The hooks run on the producer's thread, which alone touches the source while it runs.
    auto noteAt = [this](const char* what) {
      return [this, what](std::int32_t index) {
        Note(what + (" " + FSource->Position()) + " ring=" + std::to_string(index));
      };
    };
    // The rate goes over in hertz: the default 1000 kHz becomes 1e6.
    FProducer.Start(*FSource, FRing.data(), static_cast<std::uint32_t>(FRing.size()), &FSync,
                    FRateKHz * 1000.0, FSilence,
                    {noteAt("end"), noteAt("silent"), noteAt("writing again")});
    return 0;
  });
}

LResult LDEV_CALL TSimDevice::StopAcquisition() {
  return Guarded(TSimOp::StopAcquisition, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    StopProducer();
    return 0;
  });
}

void TSimDevice::StopProducer(std::optional<TSimClock::time_point> at) {
  // Returns without a note when the producer is idle, so repeated stops write a single stop line.
  if (!FProducer.Running()) return;
  FProducer.Stop(at);
  Note("stop " + FSource->Position() + " ring=" + std::to_string(FSync));
}

LResult LDEV_CALL TSimDevice::LoadBios(const char* name) {
  return Guarded(TSimOp::LoadBios, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    // Only the exact, case-sensitive name is accepted.
    if (!FOpen || !name || std::strcmp(name, "e2010m") != 0) return kFailed;
    FBiosLoaded = true;
    return 0;
  });
}

// The program's request of every pass. A converter's write position never trails its clock, so
// the stream is brought up to the clock here, on the caller's thread: what the program reads
// right after is what a converter would have written by then, however late the producer's thread
// was run on a busy machine.
LResult LDEV_CALL TSimDevice::AsyncRequest(TAsyncRequest* request) {
  return Guarded(TSimOp::AsyncRequest, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    if (!FOpen || !request) return kFailed;
    // Done under FControl, so the catch-up cannot overlap a stop or start of the producer.
    FProducer.CatchUp();
    return 0;
  });
}

LResult LDEV_CALL TSimDevice::ReadPlataDescr(TPlataDescr* pd) {
  return Guarded(TSimOp::ReadPlataDescr, [&] {
    std::lock_guard<std::mutex> lock(FControl);
    if (!FOpen || !pd) return kFailed;
    // A reader applies these to raw words through SimCalibrate.
    pd->CalOffset = FSettings.Offset;
    pd->CalScale = FSettings.Scale;
    return 0;
  });
}
