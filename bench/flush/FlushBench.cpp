// The time from a saved block to its flush: a real worker on the simulated converter (10 MS/s,
// a zero run in every block by default, so a block file for each of the 278 blocks a second)
// with a flusher as in the program, for a set time. From the file layer's fault seam: when the
// worker closed each block or drop file, and when the flusher had flushed its data and its
// folder (the start of the flusher's next call after the folder's flush, or the end of the wait
// for the last flush). Reports the median, the 99th percentile and the worst, with the worker's
// and the flusher's CPU. Not run by the tests.
//
//   bench_flush [--seconds=N] [--rate-khz=K] [--zero-rate=P] [--folder=DIR/] [--no-flusher]
//
// --no-flusher runs the same worker without one, for its CPU without flushing.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DeviceLibrary.h"
#include "DeviceThread.h"
#include "Files.h"
#include "Fixtures.h"
#include "FlushSpy.h"
#include "SimEnv.h"
#include "ThreadCpu.h"
#include "TestDisk.h"

namespace {

using TClock = std::chrono::steady_clock;

bool IsDat(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0;
}

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  std::string rate = "10000", zeroRate = "1", folder;
  bool withFlusher = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* key) -> const char* {
      const std::size_t n = std::strlen(key);
      return a.compare(0, n, key) == 0 ? argv[i] + n : nullptr;
    };
    if (const char* v = value("--seconds="))
      seconds = std::atoi(v);
    else if (const char* v = value("--rate-khz="))
      rate = v;
    else if (const char* v = value("--zero-rate="))
      zeroRate = v;
    else if (const char* v = value("--folder="))
      folder = v;
    else if (a == "--no-flusher")
      withFlusher = false;
    else {
      std::fprintf(stderr, "bench_flush: unknown option %s\n", argv[i]);
      return 2;
    }
  }

  TTempDir dir;
  if (folder.empty()) folder = dir.Prefix();
  TSimEnv env;
  env.Set("ADCSIM_RATE_KHZ", rate).Set("ADCSIM_SEED", "11").Set("ADCSIM_ZERO_RATE", zeroRate);
  if (LoadDeviceLibrary(LCOMP_PATH) != 1) {
    std::fprintf(stderr, "bench_flush: cannot load %s\n", LCOMP_PATH);
    return 1;
  }
  TTestHost host;
  TTestDisk disk;
  TFlushSpy spy;
  spy.RecordCloses(true);
  TFlusher flusher;
  TDeviceThread* worker = new TDeviceThread(folder, 1, nullptr, withFlusher ? &flusher : nullptr);
  const auto start = TClock::now();
  worker->Resume();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double workerCpu = ThreadCpuSeconds("acquisition");
  const double flusherCpu = std::max(0.0, ThreadCpuSeconds("flusher"));
  const double ran = std::chrono::duration<double>(TClock::now() - start).count();
  worker->Terminate();
  worker->WaitFor();
  FreeAndNil(worker);
  const bool flushed = flusher.WaitUntilFlushed(std::chrono::seconds(60));
  const auto end = TClock::now();
  const TFlusher::TCounts counts = flusher.Counts();

  // Walk the calls in the order they were made.
  const std::vector<TFlushSpy::TCall> calls = spy.Calls();
  std::map<std::string, TClock::time_point> closed, durable;
  std::vector<std::string> dataDone, folderStarted;  // of the round under way
  for (const auto& c : calls) {
    if (c.Call == TFileCall::Close) {
      if (IsDat(c.Name)) closed[c.Name] = c.At;
      continue;
    }
    // Any call of the flusher's after a folder's flush: that flush has returned.
    for (const std::string& name : folderStarted) durable[name] = c.At;
    folderStarted.clear();
    if (c.Call == TFileCall::FlushData && IsDat(c.Name)) dataDone.push_back(c.Name);
    if (c.Call == TFileCall::FlushFolder) {
      folderStarted.insert(folderStarted.end(), dataDone.begin(), dataDone.end());
      dataDone.clear();
    }
  }
  for (const std::string& name : folderStarted) durable[name] = end;

  std::vector<double> delays;
  std::size_t missing = 0;
  for (const auto& [name, at] : closed) {
    const auto d = durable.find(name);
    if (d == durable.end()) {
      ++missing;
      continue;
    }
    delays.push_back(Ms(d->second - at));
  }
  std::sort(delays.begin(), delays.end());
  auto quantile = [&](double q) {
    if (delays.empty()) return 0.0;
    return delays[std::min(delays.size() - 1, static_cast<std::size_t>(q * delays.size()))];
  };
  std::size_t lostLines = 0;
  for (const auto& line : SplitLogLines(ReadFileBytes(folder + "trd.log")))
    lostLines += MessageOf(line).rfind("=== Samples lost", 0) == 0;

  std::printf(
      "flush %.1f s at %s kS/s, zero rate %s: %zu block and drop files; from its close to its "
      "data and folder flushed: median %.2f ms, 99%% %.2f ms, worst %.2f ms; %zu not flushed; "
      "flushes: %llu files, %llu folders, %llu of the log, %llu failed; all flushed at the end: "
      "%s; worker CPU %.2f%% of a core, flusher CPU %.2f%%; samples-lost lines %zu\n",
      ran, rate.c_str(), zeroRate.c_str(), closed.size(), quantile(0.5), quantile(0.99),
      delays.empty() ? 0.0 : delays.back(), missing,
      static_cast<unsigned long long>(counts.Files),
      static_cast<unsigned long long>(counts.Folders), static_cast<unsigned long long>(counts.Logs),
      static_cast<unsigned long long>(counts.Failed), flushed ? "yes" : "no",
      100.0 * workerCpu / ran, 100.0 * flusherCpu / ran, lostLines);
  return 0;
}
