// The report against a plain read of the same bytes, on a synthetic hunt folder: a log of about
// 100 MB as a night of a worker writes it (a data read line per pass, a check per block, a
// converter start every two seconds, a drop after each start, now and then a silence of the
// converter and lost samples, a new worker every half hour) and thousands of block files, whose
// zero runs the phase panel places in the ring.
// After the two benchmarks the ratio of their times is printed: the report's cost beyond
// reading its input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FileRead.h"
#include "FolderScan.h"
#include "ReportCommand.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBlockFiles = 4000;
constexpr int kDropFiles = 600;
constexpr std::size_t kLogBytes = 100u << 20;
constexpr std::size_t kBlock = 36000;

// The folder, made once for the whole run and removed at its end.
class TBenchFolder {
 public:
  TBenchFolder() {
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
      const fs::path p =
          fs::temp_directory_path() / ("e2010report-bench-" + std::to_string(seed()));
      if (fs::create_directory(p)) FPath = p.string();
    }
    if (FPath.empty()) throw std::runtime_error("cannot create the bench folder");
    Make();
  }
  ~TBenchFolder() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::uint64_t Bytes() const { return FBytes; }

 private:
  void Write(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((FPath + "/" + name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
      throw std::runtime_error("cannot write " + name);
    std::fclose(f);
  }

  static std::string Stamp(std::int64_t ms, const char* format) {
    // 2024-03-05 22:00:00.000 plus ms, within one night.
    const std::int64_t s = ms / 1000;
    int day = 5 + static_cast<int>((22 * 3600 + s) / 86400);
    const std::int64_t t = (22 * 3600 + s) % 86400;
    char buf[64];
    std::snprintf(buf, sizeof buf, format, day, static_cast<int>(t / 3600),
                  static_cast<int>(t / 60 % 60), static_cast<int>(t % 60),
                  static_cast<int>(ms % 1000));
    return buf;
  }

  void Make() {
    std::mt19937 rng(20240305);
    // The block file contents: a noisy sine with a few zeros; one buffer, zeros moved per file.
    std::vector<std::int16_t> block(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i)
      block[i] = static_cast<std::int16_t>(2000 * ((i / 40) % 2 ? 1 : -1) + (i % 37) + 1);
    std::string log;
    log.reserve(kLogBytes + (1 << 20));
    const std::int64_t blocksEvery = 60;  // a block file every 60 blocks, to the last of them
    int blockFiles = 0, dropFiles = 0;
    auto line = [&](std::int64_t ms, const std::string& message) {
      log += Stamp(ms, "2024-03-%02d %02d:%02d:%02d.%03d");
      log += "   ";
      log += message;
      log += "\r\n";
    };
    std::int64_t sync = 0, iCnt = 0, block_no = 0;
    for (std::int64_t pass = 0; log.size() < kLogBytes; ++pass) {
      const std::int64_t ms = pass * 20;
      if (pass % 100 == 0) {
        if (pass % 100000 == 0) {
          // Restart Trd: the old worker freed, the next created at once.
          if (pass > 0) line(ms, ""), line(ms, "*** DESTROYING THREAD."), line(ms, "");
          line(ms, ""), line(ms, "*** THREAD CREATED."), line(ms, "");
        }
        line(ms, "");
        line(ms, "ADC RESTART");
        line(ms, "");
        if (dropFiles < kDropFiles) {
          const std::string name = Stamp(ms, "drop202403%02d%02d%02d%02d%03d.dat");
          Write(name, std::string(2 * (1000 + rng() % 30000), '\1'));
          line(ms,
               "      start shift (2): iCnt = 1234, i = 5, data[i] = 25000 curReqCntIdx = 35999");
          line(ms, "        Partial update dropped to R:\\" + name);
          ++dropFiles;
        }
      }
      if (pass % 5000 == 2500) {
        line(ms, "=== Converter silent: no new samples for 1.0 s");
        line(ms + 20, "=== Converter writing again after 1.1 s");
      }
      if (pass % 7000 == 3500)
        line(ms, "=== Samples lost: about 4194304 (the ring was overrun between two reads)");
      line(ms, "    Data read : FLastSync = " + std::to_string(sync) +
                   ", sync^ = " + std::to_string(sync + 20000) + ", records to read = 20000");
      sync = (sync + 20000) % 8388608;
      iCnt += 20000;
      if (iCnt >= static_cast<std::int64_t>(kBlock)) {
        iCnt -= kBlock;
        ++block_no;
        line(ms, "      start shift (2): iCnt = 36000, i = " + std::to_string(sync) +
                     ", data[i] = 24576 curReqCntIdx = 35999");
        line(ms, "=== Update data.");
        if (block_no % blocksEvery == 0 && blockFiles < kBlockFiles) {
          const std::string name = Stamp(ms, "202403%02d%02d%02d%02d%03d.dat");
          const std::size_t at = rng() % (kBlock - 8);
          for (std::size_t k = 0; k < 4; ++k) block[at + k] = 0;
          Write(name, std::string(reinterpret_cast<const char*>(block.data()), 2 * kBlock));
          for (std::size_t k = 0; k < 4; ++k) block[at + k] = 7;
          line(ms, "      ZeroCount = 4, data recorded to R:\\" + name);
          ++blockFiles;
        } else {
          line(ms, "      ZeroCount OK (0)");
        }
      }
    }
    Write("trd.log", log);
    FBytes = log.size() + static_cast<std::uint64_t>(blockFiles) * 2 * kBlock;
  }

  std::string FPath;
  std::uint64_t FBytes = 0;
};

TBenchFolder& Folder() {
  static TBenchFolder folder;
  return folder;
}

// The bytes the report reads: the log as a stream, every block file whole.
void BM_PlainRead(benchmark::State& state) {
  const std::string folder = Folder().Path();
  std::vector<std::string> blocks;
  for (const TSampleFile& f : ScanFolder(folder).Blocks) blocks.push_back(PathIn(folder, f.Name));
  std::unique_ptr<char[]> piece(new char[1 << 20]);
  std::vector<char> contents(2 * kBlock + 2);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    TFileReader log;
    log.Open(PathIn(folder, "trd.log"));
    while (std::size_t n = log.Read(piece.get(), 1 << 20)) sum += n + piece[n - 1];
    for (const std::string& path : blocks) {
      const std::size_t n = ReadFileInto(path, contents.data(), contents.size());
      sum += n + contents[n / 2];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Folder().Bytes()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole command: the folder listed, the log read, the block files read, the page written.
void BM_Report(benchmark::State& state) {
  const std::string folder = Folder().Path();
  const std::vector<std::string> args = {folder, "-o", PathIn(folder, "report.html")};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (RunReport(args, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Folder().Bytes()));
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the JSON instead of the page.
void BM_ReportJson(benchmark::State& state) {
  const std::vector<std::string> args = {Folder().Path(), "--json"};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (RunReport(args, out, err) != 0) state.SkipWithError(err.str().c_str());
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Folder().Bytes()));
}
BENCHMARK(BM_ReportJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real and CPU time per iteration, to print the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  struct TTimes {
    double Real = 0, Cpu = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        FTimes[r.benchmark_name()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, TTimes> FTimes;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Making the folder: %d block files, %d drop files, a log of about %zu MB...\n",
              kBlockFiles, kDropFiles, kLogBytes >> 20);
  std::fflush(stdout);
  Folder();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.FTimes;
  const auto plain = t.find("BM_PlainRead/real_time");
  if (plain != t.end())
    for (const char* name : {"BM_Report/real_time", "BM_ReportJson/real_time"})
      if (auto it = t.find(name); it != t.end())
        std::printf("%s / plain read of the same bytes: %.2f real time, %.2f CPU time\n", name,
                    it->second.Real / plain->second.Real, it->second.Cpu / plain->second.Cpu);
  benchmark::Shutdown();
  return 0;
}
