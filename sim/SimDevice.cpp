// The simulated converter library (first cut): implements ILDEV with a producer thread that
// fills a ring with blocks of samples, each opened by a marker word.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "ldev.h"

#ifdef _WIN32
#define SIM_EXPORT extern "C" __declspec(dllexport)
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

std::atomic<int> gAlive{0};

class TSimDevice : public ILDEV {
 public:
  TSimDevice() { ++gAlive; }
  virtual ~TSimDevice() {
    Stop();
    --gAlive;
  }

  HRESULT LDEV_CALL QueryInterface(const TGuid& iid, void** object) override {
    if (iid == IID_ILDEV || iid == IID_IUnknown) {
      AddRef();
      *object = static_cast<ILDEV*>(this);
      return 0;
    }
    *object = nullptr;
    return static_cast<HRESULT>(0x80004002u);  // E_NOINTERFACE
  }
  ULONG LDEV_CALL AddRef() override { return ++FRefs; }
  ULONG LDEV_CALL Release() override {
    const ULONG n = --FRefs;
    if (n == 0) delete this;
    return n;
  }

  LResult LDEV_CALL GetSlotParam(TSlotParam* sl) override {
    sl->BoardType = E2010B;
    return 0;
  }
  LResult LDEV_CALL OpenLDevice() override { return 1; }
  LResult LDEV_CALL ShutdownLDevice() override {
    Stop();
    return 0;
  }
  LResult LDEV_CALL BindStreamBuffer(TAdcParams* ap, std::uint32_t* size, std::int16_t** data,
                                     std::int32_t** sync, std::uint32_t) override {
    FBlockLength = ap->BlockLength > 0 ? ap->BlockLength : 36000;
    *size = static_cast<std::uint32_t>(FRing.size());
    *data = FRing.data();
    *sync = &FSync;
    return 0;
  }
  LResult LDEV_CALL AllocateStreamBuffer(std::uint32_t* size, std::uint32_t) override {
    Stop();
    FRing.assign(*size, 0);
    FSync = 0;
    return 0;
  }
  LResult LDEV_CALL ApplyAdcParameters(TAdcParams* ap) override {
    FRateKHz = ap->RateKHz > 0 ? ap->RateKHz : 1000.0;
    return 0;
  }
  LResult LDEV_CALL PrepareStart() override { return 0; }
  LResult LDEV_CALL StartAcquisition() override {
    Stop();
    FRunning = true;
    FProducer = std::thread([this] { Produce(); });
    return 0;
  }
  LResult LDEV_CALL StopAcquisition() override {
    Stop();
    return 0;
  }
  LResult LDEV_CALL LoadBios(const char* name) override {
    return std::strcmp(name, "e2010m") == 0 ? 0 : 1;
  }
  LResult LDEV_CALL AsyncRequest(TAsyncRequest*) override { return 0; }
  LResult LDEV_CALL ReadPlataDescr(TPlataDescr* pd) override {
    const float offset = 0.25f, scale = 1.0f;
    std::memcpy(reinterpret_cast<char*>(pd) + 54, &offset, 4);
    std::memcpy(reinterpret_cast<char*>(pd) + 102, &scale, 4);
    return 0;
  }

 private:
  void Stop() {
    FRunning = false;
    if (FProducer.joinable()) FProducer.join();
  }

  void Produce() {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::uint64_t produced = 0;
    std::int64_t pos = 0;
    std::uint32_t w = static_cast<std::uint32_t>(__atomic_load_n(&FSync, __ATOMIC_RELAXED));
    const std::size_t n = FRing.size();
    while (FRunning) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
      const auto due = static_cast<std::uint64_t>(elapsed * FRateKHz * 1000.0);
      while (produced < due) {
        std::int16_t v;
        if (pos % FBlockLength == 0)
          v = 0x6000 ^ 0x1000;  // a marker
        else
          v = static_cast<std::int16_t>(1000.0 * std::sin(static_cast<double>(pos) * 0.01)) | 1;
        FRing[w] = v;
        w = static_cast<std::uint32_t>((w + 1) % n);
        ++pos;
        ++produced;
      }
      __atomic_store_n(&FSync, static_cast<std::int32_t>(w), __ATOMIC_RELEASE);
    }
  }

  std::atomic<ULONG> FRefs{1};
  std::vector<std::int16_t> FRing;
  std::int32_t FSync = 0;
  double FRateKHz = 1000.0;
  std::int32_t FBlockLength = 36000;
  std::atomic<bool> FRunning{false};
  std::thread FProducer;
};

}  // namespace

SIM_EXPORT IUnknown* LDEV_CALL CreateInstance(std::uint32_t) {
  return static_cast<ILDEV*>(new TSimDevice);
}

SIM_EXPORT int AdcSimAliveObjects() { return gAlive.load(); }
