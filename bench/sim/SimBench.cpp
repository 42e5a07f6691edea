// Speed of the simulated converter. BM_StreamFill: words per second of the generator alone.
// BM_Producer: the producer thread streaming through the library at a given rate, reporting
// the rate it delivers, the CPU time it takes per second of stream, and how far the published
// write index trails real time, in chunks (a chunk is a millisecond of words): median, 99th
// percentile and maximum of samples taken every 200 microseconds. The index trails by up to
// one chunk by design (a chunk is published when its last word is due); more than that means
// the producer was not scheduled in time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "DeviceLibrary.h"
#include "SimStream.h"
#include "ldev.h"

namespace {

using TClock = std::chrono::steady_clock;

#ifdef _WIN32
double CpuSeconds(bool wholeProcess) {
  FILETIME create, exit, kernel, user;
  if (wholeProcess)
    GetProcessTimes(GetCurrentProcess(), &create, &exit, &kernel, &user);
  else
    GetThreadTimes(GetCurrentThread(), &create, &exit, &kernel, &user);
  auto seconds = [](FILETIME t) {
    return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
}
#else
double CpuSeconds(bool wholeProcess) {
  timespec t{};
  clock_gettime(wholeProcess ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
#endif

void BM_StreamFill(benchmark::State& state) {
  TSimStreamConfig config;
  config.Offset = 0.75f;
  config.Scale = 0x1.004p+0f;
  if (state.range(0)) config.ZeroRate = config.ShortRate = config.LongRate = 0.1;
  std::string error;
  auto stream = TSimStream::Create(config, nullptr, error);
  if (!stream) throw std::runtime_error(error);
  stream->SetBlockLength(36000);
  std::vector<std::int16_t> chunk(20000);  // one millisecond at 20 MS/s
  for (auto _ : state) {
    stream->Fill(chunk.data(), chunk.size());
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_StreamFill)->ArgName("faults")->Arg(0)->Arg(1);

// A device opened and parameterised as the program does it, with its ring bound.
struct TBenchDevice {
  explicit TBenchDevice(double rateKHz) {
    if (!LoadDeviceLibrary(LCOMP_PATH)) throw std::runtime_error("cannot load " LCOMP_PATH);
    IUnknown* unknown = CreateInstance(0);
    if (!unknown) throw std::runtime_error("CreateInstance failed");
    void* object = nullptr;
    unknown->QueryInterface(IID_ILDEV, &object);
    unknown->Release();
    Dev = static_cast<ILDEV*>(object);
    Size = 8388608;
    TAdcParams ap{};
    ap.RateKHz = rateKHz;
    ap.BlockLength = 36000;
    if (!Dev || Dev->OpenLDevice() == -1 || Dev->LoadBios("e2010m") != 0 ||
        Dev->AllocateStreamBuffer(&Size, 1) != 0 || Dev->ApplyAdcParameters(&ap) != 0 ||
        Dev->BindStreamBuffer(&ap, &Size, &Data, &Sync, 1) != 0 || !Sync)
      throw std::runtime_error("the device did not open");
  }
  ~TBenchDevice() {
    Dev->ShutdownLDevice();
    Dev->Release();
  }
  std::int32_t Index() const {
    return std::atomic_ref<std::int32_t>(*Sync).load(std::memory_order_acquire);
  }
  ILDEV* Dev = nullptr;
  std::uint32_t Size = 0;
  std::int16_t* Data = nullptr;
  std::int32_t* Sync = nullptr;
};

void BM_Producer(benchmark::State& state) {
  const double rateKHz = static_cast<double>(state.range(0));
  const double rateHz = rateKHz * 1000.0;
  const double chunk = rateHz * 1e-3;
  TBenchDevice device(rateKHz);
  double words = 0, wall = 0, cpu = 0;
  std::vector<double> lags;  // samples of how far the index trails real time, in words
  for (auto _ : state) {
    std::uint32_t last = static_cast<std::uint32_t>(device.Index());
    std::uint64_t published = 0;
    const double process0 = CpuSeconds(true), self0 = CpuSeconds(false);
    // Taken before the start, so that the lag is rather overstated than understated.
    const TClock::time_point start = TClock::now();
    if (device.Dev->StartAcquisition() != 0) throw std::runtime_error("StartAcquisition failed");
    double elapsed = 0;
    while (elapsed < 1.0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const TClock::time_point before = TClock::now();
      const auto now = static_cast<std::uint32_t>(device.Index());
      const TClock::time_point after = TClock::now();
      elapsed = std::chrono::duration<double>(after - start).count();
      published += (now + device.Size - last) % device.Size;
      last = now;
      // A sample whose index read took long (this thread was preempted) says nothing exact.
      if (after - before < std::chrono::microseconds(20))
        lags.push_back(elapsed * rateHz - static_cast<double>(published));
    }
    device.Dev->StopAcquisition();
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    state.SetIterationTime(seconds);
    words += static_cast<double>(published);
    wall += seconds;
    // The producer's CPU: the process's less this sampling thread's own.
    cpu += (CpuSeconds(true) - process0) - (CpuSeconds(false) - self0);
  }
  state.counters["samples_per_second"] = words / wall;
  state.counters["cpu_per_stream_second"] = cpu / wall;
  std::sort(lags.begin(), lags.end());
  auto quantile = [&](double q) {
    return lags[std::min(lags.size() - 1, static_cast<std::size_t>(q * lags.size()))] / chunk;
  };
  state.counters["lag_chunks_p50"] = quantile(0.5);
  state.counters["lag_chunks_p99"] = quantile(0.99);
  state.counters["lag_chunks_max"] = lags.back() / chunk;
}
BENCHMARK(BM_Producer)
    ->ArgName("kHz")
    ->Arg(1000)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
