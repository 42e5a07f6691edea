// The scripted ILDEV of the unit tests.
#include "FakeDevice.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "DeviceLibrary.h"
#include "DeviceThread.h"
#include "TestSupport.h"

namespace {
// The device that CreateInstance routes to; Install sets it, and only the destructor of that same
// device clears it.
TFakeDevice* gInstalled = nullptr;

// Records the creation on the installed device with the calling thread, but does not count or
// script it through Enter. Without an installed device it returns null and records nothing.
// Otherwise it adds a reference before handing the device out, so the caller's later Release
// balances it.
IUnknown* LDEV_CALL FakeCreateInstance(std::uint32_t slot) {
  if (!gInstalled) return nullptr;
  gInstalled->Calls.push_back(
      {std::this_thread::get_id(), "CreateInstance(" + std::to_string(slot) + ")", "", ""});
  if (gInstalled->FailCreate) return nullptr;
  gInstalled->AddRef();
  return gInstalled;
}
}  // namespace

TFakeDevice::TFakeDevice() = default;

TFakeDevice::~TFakeDevice() {
  // Only the installed device unhooks CreateInstance; destroying any other fake leaves the route
  // to the installed one untouched.
  if (gInstalled == this) {
    gInstalled = nullptr;
    SetCreateInstance(nullptr);
  }
}

void TFakeDevice::Install() {
  gInstalled = this;
  SetCreateInstance(&FakeCreateInstance);
}

void TFakeDevice::Answer(const std::string& op, LResult result, int atCall) {
  FScript[op] = {result, false, atCall};
}

void TFakeDevice::Raise(const std::string& op, int atCall) { FScript[op] = {0, true, atCall}; }

std::vector<std::string> TFakeDevice::Ops() const {
  std::vector<std::string> ops;
  for (const auto& c : Calls) ops.push_back(c.Op);
  return ops;
}

int TFakeDevice::Count(const std::string& op) const {
  auto it = FCounts.find(op);
  return it == FCounts.end() ? 0 : it->second;
}

LResult TFakeDevice::Enter(const std::string& op, const void* record, std::size_t size,
                           const std::string& text) {
  Calls.push_back({std::this_thread::get_id(), op,
                   record ? std::string(static_cast<const char*>(record), size) : "", text});
  // Names that carry arguments, such as "BindStreamBuffer(4096,0)", are counted and scripted under
  // the part before the parenthesis, here "BindStreamBuffer".
  const std::string name = op.substr(0, op.find('('));  // scripts name the bare operation
  // The count rises before the script is consulted, and also for calls that then raise. So AtCall
  // 2 fires on exactly the second call, and an unscripted operation answers 0.
  const int n = ++FCounts[name];
  auto it = FScript.find(name);
  if (it == FScript.end() || (it->second.AtCall != 0 && it->second.AtCall != n)) return 0;
  if (it->second.Throw) throw std::runtime_error("fake " + name + " raised");
  return it->second.Result;
}

HRESULT TFakeDevice::QueryInterface(const TGuid& iid, void** object) {
  const LResult r = Enter("QueryInterface");
  // A scripted failure wins over everything. Otherwise any iid other than IID_ILDEV gets a fixed
  // failure code and a null object. Only the ILDEV iid hands out the device, with a reference
  // added.
  if (r < 0 || !(iid == IID_ILDEV)) {
    *object = nullptr;
    return r < 0 ? r : static_cast<HRESULT>(0x80004002u);
  }
  ++FRefs;
  *object = static_cast<ILDEV*>(this);
  return r;
}

// AddRef does not go through Enter, so it never shows in Calls, Ops or Count.
ULONG TFakeDevice::AddRef() { return static_cast<ULONG>(++FRefs); }

ULONG TFakeDevice::Release() {
  // If Release is scripted to raise, the reference count is left as it was. Otherwise a nonzero
  // scripted result replaces the remaining count as the return value.
  const LResult r = Enter("Release");
  --FRefs;
  return r ? static_cast<ULONG>(r) : static_cast<ULONG>(FRefs);
}

LResult TFakeDevice::GetSlotParam(TSlotParam* sl) {
  // The record's bytes are captured on entry, before BoardType is written, so Bytes shows what the
  // caller passed in.
  const LResult r = Enter("GetSlotParam", sl, sizeof *sl);
  sl->BoardType = BoardType;
  return r;
}

LResult TFakeDevice::OpenLDevice() {
  const LResult r = Enter("OpenLDevice");
  return r;
}

LResult TFakeDevice::ShutdownLDevice() { return Enter("ShutdownLDevice"); }

LResult TFakeDevice::BindStreamBuffer(TAdcParams* ap, std::uint32_t* size, std::int16_t** data,
                                      std::int32_t** sync, std::uint32_t streamId) {
  const LResult r =
      Enter("BindStreamBuffer(" + std::to_string(*size) + "," + std::to_string(streamId) + ")", ap,
            sizeof *ap);
  // The requested size and stream id go into the recorded name, so a test can check what the
  // worker asked for.
  if (r != 0) return r;  // a failed bind binds nothing
  // GrantedRing overrides the requested length, and the caller sees the granted value through
  // size.
  if (GrantedRing) *size = *GrantedRing;
  // A ring of a size no reader may use (0, or beyond 32-bit indices) is announced but not made.
  Ring.assign(std::min<std::uint32_t>(*size, 1u << 24), 0);
  *data = Ring.data();
  *sync = NullSync ? nullptr : &Sync;
  return r;
}

LResult TFakeDevice::AllocateStreamBuffer(std::uint32_t* size, std::uint32_t streamId) {
  return Enter("AllocateStreamBuffer(" + std::to_string(*size) + "," + std::to_string(streamId) +
               ")");
}

LResult TFakeDevice::ApplyAdcParameters(TAdcParams* ap) {
  const LResult r = Enter("ApplyAdcParameters", ap, sizeof *ap);
  // The reported rate is written after the record was captured, so the recorded bytes keep the
  // worker's own rate.
  if (ReportRateKHz) ap->RateKHz = *ReportRateKHz;
  return r;
}

LResult TFakeDevice::PrepareStart() { return Enter("PrepareStart"); }
LResult TFakeDevice::StartAcquisition() {
  // The hook runs before Enter, so at that moment this call is not yet recorded or counted.
  if (OnStartAcquisition) OnStartAcquisition();
  return Enter("StartAcquisition");
}
LResult TFakeDevice::StopAcquisition() { return Enter("StopAcquisition"); }

LResult TFakeDevice::LoadBios(const char* name) {
  return Enter("LoadBios", nullptr, 0, name ? name : "");
}

void TFakeDevice::Produce(std::uint32_t at, const std::vector<std::int16_t>& samples) {
  for (std::int16_t v : samples) {
    // The write wraps modulo the ring length. For example, with a ring of 8, at 6 and 4 samples,
    // the samples land at 6, 7, 0 and 1, and 2 is published.
    Ring[at] = v;
    at = (at + 1) % Ring.size();
  }
  Publish(static_cast<std::int32_t>(at));
}

LResult TFakeDevice::AsyncRequest(TAsyncRequest* request) {
  // Enter has not counted this call yet, so Count+1 is its own number: the first AsyncRequest
  // passes 1.
  if (OnAsyncRequest) OnAsyncRequest(Count("AsyncRequest") + 1);
  return Enter("AsyncRequest", request, sizeof *request);
}

LResult TFakeDevice::ReadPlataDescr(TPlataDescr* pd) {
  const LResult r = Enter("ReadPlataDescr", pd, sizeof *pd);
  // The calibration is written only after the record was captured, and whatever the scripted
  // result is.
  pd->CalOffset = Offset;
  pd->CalScale = Scale;
  return r;
}

TFakeRig::TFakeRig(std::int32_t minZeroCnt) : Dir(std::make_unique<TTempDir>()) {
  // The device is installed before the worker is created, so anything the worker's construction
  // calls already reaches the fake.
  Fake.Install();
  Worker = new TDeviceThread(Dir->Prefix(), minZeroCnt);
}

TFakeRig::~TFakeRig() {
  // The worker is freed here, if the test has not freed it already. This runs before the members
  // are destroyed, so Fake unhooks itself and Dir removes the folder only after the worker is
  // gone.
  if (Worker) FreeAndNil(Worker);
}

std::string TFakeRig::Folder() const { return Dir->Prefix(); }

std::vector<std::string> TFakeRig::Events() const {
  const auto m = ReadLogMessages(Dir->Prefix() + "trd.log");
  // Drops the first three log messages; with fewer than three, every message is returned
  // unchanged.
  return m.size() < 3 ? m : std::vector<std::string>(m.begin() + 3, m.end());
}
