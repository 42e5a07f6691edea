// Speed of block assembly and the zero check on a realistic stream, with memcpy of the same
// stream as the bandwidth reference of the machine they run on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceThread.h"
#include "DeviceThreadProbe.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kBlock = 36000;        // 4 requests of 9000 samples
constexpr std::int32_t kRing = 233 * kBlock;  // about 8 Mi words, a whole number of blocks
constexpr std::int32_t kPass = 200000;        // 20 ms at 10 M samples per second
constexpr float kOffset = -3.25f;             // calibration of a typical board
constexpr float kScale = 1.00034f;

// A folder of its own for the thread log; removed with its contents at the end.
class TBenchDir {
 public:
  TBenchDir() {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path path = fs::temp_directory_path() / ("e2010bench-" + std::to_string(seed()));
      if (fs::create_directory(path)) {
        FPath = path.string();
        return;
      }
    }
    throw std::runtime_error("cannot create a folder for the thread log");
  }
  ~TBenchDir() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  std::string Prefix() const { return FPath + "/"; }

 private:
  std::string FPath;
};

// A marker every kBlock words, and between them a noisy sine well away from zero, so that
// every block is complete, checked and passes without a file.
std::vector<std::int16_t> MakeStream() {
  std::vector<std::int16_t> ring(kRing);
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> noise(-40, 40);
  for (std::int32_t i = 0; i < kRing; ++i) {
    if (i % kBlock == 0) {
      ring[i] = static_cast<std::int16_t>(0x6000 + 100 + (i / kBlock) % 4000);  // 100..4099
    } else {
      ring[i] = static_cast<std::int16_t>(4000 + 3000 * std::sin(i * 0.0123) + noise(rng));
    }
  }
  return ring;
}

struct TWorkerDeleter {
  void operator()(TDeviceThread* p) const {
    TDeviceThread* w = p;
    FreeAndNil(w);
  }
};
using TWorkerPtr = std::unique_ptr<TDeviceThread, TWorkerDeleter>;

// Argument "vector": 1 lets the 512-bit forms run where the processor has them (what the
// program does), 0 runs the baseline forms that other processors get. The counter "vector" says
// which form the calibration took.
void BM_AssembleRange(benchmark::State& state) {
  AllowVectorUnit(state.range(0) != 0);
  TBenchDir dir;
  std::vector<std::int16_t> ring = MakeStream();
  TWorkerPtr trd(new TDeviceThread(dir.Prefix(), 3));
  trd->SetCalibration(kOffset, kScale);
  TDeviceThreadProbe probe(*trd);
  probe.data = ring.data();
  const std::int32_t curReqCntIdx = kBlock - 1;
  std::int32_t iCnt = -1;
  std::int32_t lastSync = 0;
  for (auto _ : state) {
    // One sweep of the ring in passes, split at the wrap as the loop does.
    for (std::int64_t done = 0; done < kRing; done += kPass) {
      const std::int32_t curSync = static_cast<std::int32_t>((lastSync + kPass) % kRing);
      if (curSync < lastSync) {
        trd->AssembleRange(lastSync, kRing - 1, 1, iCnt, curReqCntIdx);
        lastSync = 0;
      }
      trd->AssembleRange(lastSync, curSync - 1, 2, iCnt, curReqCntIdx);
      lastSync = curSync;
    }
    benchmark::DoNotOptimize(probe.FBlock);
  }
  state.SetItemsProcessed(state.iterations() * kRing);
  auto calibration = std::make_unique<TSampleCalibration>();
  calibration->Set(kOffset, kScale);
  state.counters["vector"] = calibration->Vectorised();
  AllowVectorUnit(true);
}
BENCHMARK(BM_AssembleRange)->ArgName("vector")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::int16_t> ring = MakeStream();
  std::vector<std::int16_t> block(kBlock);
  for (auto _ : state) {
    for (std::int32_t i = 0; i < kRing; i += kBlock) {
      std::memcpy(block.data(), ring.data() + i, kBlock * sizeof(std::int16_t));
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * kRing);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The whole check of one complete block below the threshold: the count and its log line.
void BM_CheckBlock(benchmark::State& state) {
  AllowVectorUnit(state.range(0) != 0);
  TBenchDir dir;
  TWorkerPtr trd(new TDeviceThread(dir.Prefix(), 1000));
  TDeviceThreadProbe probe(*trd);
  std::vector<std::int16_t> ring = MakeStream();
  std::memcpy(probe.FBlock, ring.data(), kBlock * sizeof(std::int16_t));
  for (std::int32_t i = 17; i < kBlock; i += 4001) probe.FBlock[i] = 0;  // a few zeros
  for (auto _ : state) {
    probe.FLastICnt = kBlock;
    trd->CheckBlock();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  AllowVectorUnit(true);
}
BENCHMARK(BM_CheckBlock)->ArgName("vector")->Arg(1)->Arg(0);

// The count alone, without the log line that CheckBlock writes.
void BM_CountZeros(benchmark::State& state) {
  AllowVectorUnit(state.range(0) != 0);
  std::vector<std::int16_t> block = MakeStream();
  block.resize(kBlock);
  for (auto _ : state) benchmark::DoNotOptimize(CountZeros(block.data(), kBlock));
  state.SetItemsProcessed(state.iterations() * kBlock);
  AllowVectorUnit(true);
}
BENCHMARK(BM_CountZeros)->ArgName("vector")->Arg(1)->Arg(0);

}  // namespace
