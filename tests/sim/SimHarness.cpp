// The harness of the simulator's tests.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "DeviceLibrary.h"
#include "DynLib.h"
#include "TestSupport.h"

namespace {

using TAliveFn = int (*)();

// Loads the library once per process through a function-local static. If loading or the symbol
// lookup throws, the static stays uninitialised and the next call tries again. The result is the
// exported AdcSimAliveObjects counter.
TAliveFn Library() {
  static const TAliveFn alive = [] {
    if (!LoadDeviceLibrary(LCOMP_PATH))
      throw std::runtime_error(std::string("cannot load ") + LCOMP_PATH);
    auto fn = reinterpret_cast<TAliveFn>(
        GetSharedSymbol(LoadSharedLibrary(LCOMP_PATH), "AdcSimAliveObjects"));
    if (!fn) throw std::runtime_error("AdcSimAliveObjects is not exported");
    return fn;
  }();
  return alive;
}

void Expect(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

IUnknown* SimCreate(std::uint32_t slot) {
  // Called only for its effect: the library must be loaded before CreateInstance is called.
  Library();
  return CreateInstance(slot);
}

int SimAlive() { return Library()(); }

// The words 8191 and -8192 pass unchanged. Any other word becomes (word + offset) * scale in long
// double, rounded to an integer by llrintl in the current rounding mode, then cut to 16 bits,
// wrapping outside the int16 range. With offset 0.75 and scale 0x1.004p+0, word 100 gives
// 100.848388671875, so 101.
std::int16_t Calibrate(std::int16_t word, float offset, float scale) {
  if (word == 8191 || word == -8192) return word;
  const long double v = (static_cast<long double>(word) + offset) * static_cast<long double>(scale);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(std::llrintl(v)));
}

// The IUnknown reference is released before the result is checked, so it is never kept. On success
// the ILDEV reference alone keeps the object, and any non-negative HRESULT counts as success.
ILDEV* SimConnect() {
  IUnknown* unknown = SimCreate(0);
  Expect(unknown != nullptr, "CreateInstance gave null");
  void* object = nullptr;
  const HRESULT hr = unknown->QueryInterface(IID_ILDEV, &object);
  unknown->Release();
  Expect(hr >= 0 && object, "QueryInterface failed");
  return static_cast<ILDEV*>(object);
}

TSimRun::TSimRun() {
  Dev = SimConnect();
  // Only -1 counts as a failed open; the failure tests show other OpenLDevice codes still open the
  // device.
  Expect(Dev->OpenLDevice() != -1, "OpenLDevice failed");
  Expect(Dev->LoadBios("e2010m") == 0, "LoadBios failed");
  TPlataDescr pd{};
  Expect(Dev->ReadPlataDescr(&pd) == 0, "ReadPlataDescr failed");
  Offset = pd.CalOffset;
  Scale = pd.CalScale;
}

// Results are ignored here, so a failing stop or shutdown never throws out of the destructor.
TSimRun::~TSimRun() {
  if (!Dev) return;
  Dev->StopAcquisition();
  Dev->ShutdownLDevice();
  Dev->Release();
}

// size goes in as the ring asked for and comes back as allocation and binding leave it. Size keeps
// the bound length for Collect.
void TSimRun::Start(std::uint32_t ring, std::int32_t blockLength, double rateKHz) {
  std::uint32_t size = ring;
  Expect(Dev->AllocateStreamBuffer(&size, 1) == 0, "AllocateStreamBuffer failed");
  TAdcParams ap{};
  ap.RateKHz = rateKHz;
  ap.BlockLength = blockLength;
  Expect(Dev->ApplyAdcParameters(&ap) == 0, "ApplyAdcParameters failed");
  Expect(Dev->BindStreamBuffer(&ap, &size, &Data, &SyncPtr, 1) == 0, "BindStreamBuffer failed");
  Size = size;
  Expect(Dev->PrepareStart() == 0, "PrepareStart failed");
  Expect(Dev->StartAcquisition() == 0, "StartAcquisition failed");
}

void TSimRun::Stop() { Expect(Dev->StopAcquisition() == 0, "StopAcquisition failed"); }

std::int32_t TSimRun::Sync() const {
  return std::atomic_ref<std::int32_t>(*SyncPtr).load(std::memory_order_acquire);
}

// Polls the write index and counts it as wrapped once a read is below the one before. With Size
// 4096 and n 1000, reads of 900 then 1200 return words 0 to 999, while reads of 4000 then 200
// raise instead.
std::vector<std::int16_t> TSimRun::Collect(std::uint32_t n) {
  Expect(n < Size, "Collect needs a ring longer than the words it collects");
  std::int32_t last = 0;
  bool wrapped = false;
  Expect(WaitUntil([&] {
           const std::int32_t now = Sync();
           wrapped = wrapped || now < last;
           last = now;
           return wrapped || static_cast<std::uint32_t>(now) >= n;
         }),
         "the write index did not reach " + std::to_string(n));
  Expect(!wrapped, "the ring wrapped before the words were collected");
  return std::vector<std::int16_t>(Data, Data + n);
}

// A block starts at the first word and at each marker, so words before the first marker make a
// leading block of their own. {5, 9000, 1, 9001} gives {5}, {9000, 1}, {9001}, and no words give
// no blocks.
std::vector<std::vector<std::int16_t>> SplitAtMarkers(const std::vector<std::int16_t>& words) {
  std::vector<std::vector<std::int16_t>> blocks;
  for (std::int16_t w : words) {
    if (blocks.empty() || IsMarker(w)) blocks.emplace_back();
    blocks.back().push_back(w);
  }
  return blocks;
}

// The manifest is read afresh at each poll, and notes keeps the last read. WaitUntil's result is
// unused, since found stays -1 unless a poll found the note.
int WaitForNote(const std::string& path, const std::string& prefix, std::vector<std::string>& notes,
                std::size_t from) {
  int found = -1;
  WaitUntil([&] {
    notes = TManifest::Read(path).Notes;
    found = FindNote(notes, prefix, from);
    return found >= 0;
  });
  return found;
}
