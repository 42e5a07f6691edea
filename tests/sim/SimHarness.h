// Driving the simulated converter library the way the program does: loaded by its full path,
// a device created with CreateInstance and opened, a ring bound and read behind the write
// index. Also the settings per case, the reader's calibration, and the fault manifest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Manifest.h"
#include "SimEnv.h"
#include "ldev.h"

// CreateInstance(slot) of the library, loaded once per process from its build location.
IUnknown* SimCreate(std::uint32_t slot = 0);
// The library's count of live device objects.
int SimAlive();

// The reader's calibration, written here independently of the simulator.
std::int16_t Calibrate(std::int16_t word, float offset, float scale);
inline bool IsMarker(std::int16_t word) { return word > 8191; }
inline std::int16_t Decode(std::int16_t marker) {
  return static_cast<std::int16_t>(marker ^ 0x6000);
}

// A device opened as the worker opens it. Unexpected results raise std::runtime_error, which
// fails the test that made them.
class TSimRun {
 public:
  TSimRun();   // CreateInstance, QueryInterface, OpenLDevice, LoadBios, ReadPlataDescr
  ~TSimRun();  // StopAcquisition, ShutdownLDevice, Release
  TSimRun(const TSimRun&) = delete;
  TSimRun& operator=(const TSimRun&) = delete;

  // AllocateStreamBuffer(ring), ApplyAdcParameters with rate and block length,
  // BindStreamBuffer, PrepareStart, StartAcquisition.
  void Start(std::uint32_t ring, std::int32_t blockLength, double rateKHz = 1000.0);
  void Stop();
  std::int32_t Sync() const;  // the write index, loaded with acquire ordering
  // Waits until the write index reaches at least n and returns ring[0..n). Raises when the
  // index is seen to wrap first: the ring must hold far more than the words the producer
  // writes while the test looks away (kCollectRing at up to 5000 kHz holds 0.8 s).
  std::vector<std::int16_t> Collect(std::uint32_t n);
  static constexpr std::uint32_t kCollectRing = 1u << 22;

  ILDEV* Dev = nullptr;
  float Offset = 0.0f;
  float Scale = 0.0f;
  std::uint32_t Size = 0;
  std::int16_t* Data = nullptr;
  std::int32_t* SyncPtr = nullptr;
};

// One block of a stream: its words, marker first (unless it is a leading remainder).
std::vector<std::vector<std::int16_t>> SplitAtMarkers(const std::vector<std::int16_t>& words);

// CreateInstance and QueryInterface for ILDEV, the first reference released: the object as the
// worker holds it, not yet opened. Raises when either fails.
ILDEV* SimConnect();

// Waits until the manifest at path has a note that FindNote finds; the notes as then read, and
// its index in them (-1 when none came before the deadline).
int WaitForNote(const std::string& path, const std::string& prefix, std::vector<std::string>& notes,
                std::size_t from = 0);
