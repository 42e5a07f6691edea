// Soak: a real worker on the simulated converter at 10 MS/s with faults injected, for a set
// number of seconds (--seconds=N, default 10), its log and files flushed by a flusher as in the
// program. Reports the samples delivered and consumed, the blocks checked, the faults injected
// and caught, the worker's and the flusher's CPU per second of stream and the process's peak
// memory. --hook=PROGRAM has the event hooks hear the worker's lines and run PROGRAM for their
// events, as --on-event does; their thread's CPU and their programs' are reported too. Not run by
// the tests.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "DeviceLibrary.h"
#include "DeviceThread.h"
#include "FaultAudit.h"
#include "Files.h"
#include "Fixtures.h"
#include "Hooks.h"
#include "SimEnv.h"
#include "ThreadCpu.h"
#include "TestDisk.h"

namespace {

int gSeconds = 10;
std::string gHook;  // --hook: the event hooks' program; empty: no hooks

struct TSoakFigures {
  double Seconds = 0, WorkerCpu = 0, FlusherCpu = 0;
  TFlusher::TCounts Flushes;
  double HooksCpu = 0, ProgramsCpu = 0;  // the hooks' thread, and the programs it ran
  std::uint64_t HookCalls = 0;
  std::int64_t Delivered = 0, Consumed = 0;
  TAuditResult Audit;
  std::uint64_t Alarms = 0;
  long PeakKiB = 0;
};

TSoakFigures RunSoak(int seconds) {
  TTempDir dir;
  const std::string manifest = dir.Prefix() + "manifest.txt";
  TSimEnv env;
  env.Set("ADCSIM_RATE_KHZ", "10000")
      .Set("ADCSIM_SEED", "7")
      .Set("ADCSIM_ZERO_RATE", "0.02")
      .Set("ADCSIM_SHORT_RATE", "0.01")
      .Set("ADCSIM_LONG_RATE", "0.01")
      .Set("ADCSIM_MANIFEST", manifest);
  if (LoadDeviceLibrary(LCOMP_PATH) != 1) throw std::runtime_error("cannot load " LCOMP_PATH);

  TTestHost host;
  TTestDisk disk;  // the soak measures the worker, not the machine's disk
  TSoakFigures f;
  TFlusher flusher;
  TWorkerStats stats;
  std::unique_ptr<THooks> hooks;
  if (!gHook.empty()) {
    hooks = std::make_unique<THooks>(gHook);
    stats.SetListener(hooks.get());
  }
  TDeviceThread* worker = new TDeviceThread(dir.Prefix(), 3, &stats, &flusher);
  const auto start = std::chrono::steady_clock::now();
  worker->Resume();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  f.WorkerCpu = ThreadCpuSeconds("acquisition");
  // The one flusher of this process, made just above.
  f.FlusherCpu = std::max(0.0, ThreadCpuSeconds("flusher"));
  if (hooks) f.HooksCpu = ThreadCpuSeconds("hooks");
  f.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  worker->Terminate();
  worker->WaitFor();
  FreeAndNil(worker);
  flusher.WaitUntilFlushed(std::chrono::seconds(60));
  f.Flushes = flusher.Counts();
  if (hooks) {
    hooks->Finish(std::chrono::seconds(5));
    f.HookCalls = hooks->Calls();
    stats.SetListener(nullptr);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    f.ProgramsCpu =
        static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
        static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
  }

  const TManifest m = TManifest::Read(manifest);
  if (m.Starts.size() == 1 && m.Stops.size() == 1) {
    for (std::uint64_t b = m.Starts[0].Block; b < m.Stops[0].Block; ++b)
      f.Delivered += m.LengthOf(b, 36000);
    f.Delivered += m.Stops[0].Word - m.Starts[0].Word;
  }
  std::vector<std::string> messages;
  for (const auto& line : SplitLogLines(ReadFileBytes(dir.Prefix() + "trd.log")))
    messages.push_back(MessageOf(line));
  static const std::regex read(R"(    Data read : .*, records to read = (\d+))");
  for (const auto& line : messages) {
    std::smatch s;
    if (std::regex_match(line, s, read)) f.Consumed += std::stoll(s[1]);
    // A healthy soak raises no alarm of the converter's watch, of the ring or of the disk.
    for (const char* alarm : {"=== Converter silent", "=== Restarting the converter",
                              "=== Worker stopped", "=== Samples lost", "=== Disk"})
      if (line.rfind(alarm, 0) == 0) ++f.Alarms;
  }
  f.Audit = Audit(m, ReadOutcomes(messages), 3);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  f.PeakKiB = usage.ru_maxrss;
  return f;
}

void BM_Soak(benchmark::State& state) {
  TSoakFigures f;
  for (auto _ : state) {
    f = RunSoak(gSeconds);
    state.SetIterationTime(f.Seconds);
  }
  state.counters["delivered_MS"] = static_cast<double>(f.Delivered) / 1e6;
  state.counters["consumed_MS"] = static_cast<double>(f.Consumed) / 1e6;
  state.counters["blocks_checked"] = static_cast<double>(f.Audit.Checked);
  state.counters["faults_injected"] = static_cast<double>(f.Audit.Injected);
  state.counters["faults_caught"] = static_cast<double>(f.Audit.Caught);
  state.counters["mismatches"] = static_cast<double>(f.Audit.Errors.size());
  state.counters["alarms"] = static_cast<double>(f.Alarms);
  state.counters["worker_cpu_s_per_s"] = f.WorkerCpu / f.Seconds;
  state.counters["flusher_cpu_s_per_s"] = f.FlusherCpu / f.Seconds;
  state.counters["peak_MiB"] = static_cast<double>(f.PeakKiB) / 1024.0;
  std::printf(
      "soak %.1f s at 10 MS/s: delivered %lld samples, consumed %lld (unread at the stop %lld); "
      "blocks %llu, checked %llu; faults injected %llu, caught %llu (zero runs below the "
      "threshold %llu); mismatches %zu; alarms %llu (silences, losses, disk marks); worker CPU "
      "%.4f s per s of stream (%.2f%% of a core); flusher CPU %.2f%% of a core for %llu files, "
      "%llu folders and %llu log flushes (%llu failed); peak memory %.1f MiB\n",
      f.Seconds, static_cast<long long>(f.Delivered), static_cast<long long>(f.Consumed),
      static_cast<long long>(f.Delivered - f.Consumed),
      static_cast<unsigned long long>(f.Audit.Blocks),
      static_cast<unsigned long long>(f.Audit.Checked),
      static_cast<unsigned long long>(f.Audit.Injected),
      static_cast<unsigned long long>(f.Audit.Caught),
      static_cast<unsigned long long>(f.Audit.ZeroBelow), f.Audit.Errors.size(),
      static_cast<unsigned long long>(f.Alarms), f.WorkerCpu / f.Seconds,
      100.0 * f.WorkerCpu / f.Seconds, 100.0 * f.FlusherCpu / f.Seconds,
      static_cast<unsigned long long>(f.Flushes.Files),
      static_cast<unsigned long long>(f.Flushes.Folders),
      static_cast<unsigned long long>(f.Flushes.Logs),
      static_cast<unsigned long long>(f.Flushes.Failed), static_cast<double>(f.PeakKiB) / 1024.0);
  for (const auto& e : f.Audit.Errors) std::printf("  mismatch: %s\n", e.c_str());
  if (!gHook.empty()) {
    state.counters["hook_calls"] = static_cast<double>(f.HookCalls);
    state.counters["hooks_cpu_s_per_s"] = f.HooksCpu / f.Seconds;
    state.counters["hook_programs_cpu_s_per_s"] = f.ProgramsCpu / f.Seconds;
    std::printf(
        "hooks: %llu calls of %s; their thread %.4f s CPU per s (%.2f%% of a core), their "
        "programs %.4f s per s (%.2f%% of a core); with the worker %.2f%% of a core\n",
        static_cast<unsigned long long>(f.HookCalls), gHook.c_str(), f.HooksCpu / f.Seconds,
        100.0 * f.HooksCpu / f.Seconds, f.ProgramsCpu / f.Seconds,
        100.0 * f.ProgramsCpu / f.Seconds,
        100.0 * (f.WorkerCpu + f.HooksCpu + f.ProgramsCpu) / f.Seconds);
  }
}

BENCHMARK(BM_Soak)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // --seconds=N and --hook=PROGRAM are ours; the rest goes to the benchmark library.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0)
      gSeconds = std::atoi(argv[i] + 10);
    else if (std::strncmp(argv[i], "--hook=", 7) == 0)
      gHook = argv[i] + 7;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
