// The fixture of the tests that run real workers on the simulated converter library, loaded
// through LoadDeviceLibrary as the program loads it: a folder of its own for the log, the block
// files and the simulator's manifest, the window's lock, and the simulator's settings, all fresh
// for each case. Header-only: the library is the one the test target names in LCOMP_PATH
// (e2010_uses_sim in tests/CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceLibrary.h"
#include "DeviceThread.h"
#include "FaultAudit.h"
#include "SimEnv.h"
#include "TestDisk.h"
#include "TestSupport.h"

#ifndef LCOMP_PATH
#error "SimWorker.h needs LCOMP_PATH: call e2010_uses_sim on the test target"
#endif

// A case starts a worker on dir with Start(), waits on its log, stops it with Stop() and reads
// what it wrote. A test's own settings go into env in its case or in its SetUp after this one's.
class TSimWorkerTest : public ::testing::Test {
 protected:
  // Loads the simulated library; the simulator records its faults, starts and stops in
  // Manifest().
  void SetUp() override {
    ASSERT_EQ(LoadDeviceLibrary(LCOMP_PATH), 1);
    env.Set("ADCSIM_MANIFEST", Manifest());
  }
  // Stops a worker that the case left running.
  void TearDown() override {
    if (worker) Stop();
  }

  std::string Log() const { return dir.Prefix() + "trd.log"; }
  std::string Manifest() const { return dir.Prefix() + "manifest.txt"; }

  // A worker on dir, as Start Trd makes one, running.
  void Start(std::int32_t minZeroCnt = 3) {
    worker = new TDeviceThread(dir.Prefix(), minZeroCnt);
    worker->Resume();
  }
  // Stops it as Stop Trd does; it must not have ended by an error.
  void Stop() {
    worker->Terminate();
    worker->WaitFor();
    EXPECT_FALSE(worker->FatalException());
    FreeAndNil(worker);
  }

  // The log's messages that begin with head; also while a worker writes the log.
  std::size_t CountLines(const std::string& head) {
    std::size_t n = 0;
    for (const auto& m : ReadLiveLogMessages(Log())) n += m.rfind(head, 0) == 0;
    return n;
  }
  // Waits until the log holds at least n messages that begin with head.
  void WaitForLines(const std::string& head, std::size_t n,
                    std::chrono::seconds deadline = std::chrono::seconds(60)) {
    ASSERT_TRUE(WaitUntil([&] { return CountLines(head) >= n; }, deadline))
        << "only " << CountLines(head) << " of " << n << " lines beginning \"" << head << "\"";
  }
  // Waits until the log holds at least n block outcomes: checks and drop files.
  void WaitForBlocks(std::size_t n) {
    auto blocks = [&] {
      return CountLines("      ZeroCount") + CountLines("        Partial update");
    };
    ASSERT_TRUE(WaitUntil([&] { return blocks() >= n; }, std::chrono::seconds(60)))
        << "only " << blocks() << " of " << n << " blocks";
  }
  // What the log says became of each block so far. While the worker runs, a line it is still
  // writing is left for a later call; otherwise every line must be whole.
  std::vector<TOutcome> Outcomes() {
    const bool running = worker && !worker->Finished();
    return ReadOutcomes(running ? ReadLiveLogMessages(Log()) : ReadLogMessages(Log()));
  }

  TSimEnv env;  // every ADCSIM_ setting unset at the start and at the end
  TTempDir dir;
  TTestHost host;
  TTestDisk disk;  // far from full, whatever the machine's disk holds, unless a case fills it
  TDeviceThread* worker = nullptr;
};
