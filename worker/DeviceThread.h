// TDeviceThread: the acquisition worker. One object holds one worker thread, the connection to
// the converter, the bookkeeping of the library's ring buffer, the block buffer in which blocks
// are assembled, and the thread log. Its methods live in several files by concern:
//   DeviceThread.cpp  construction, teardown, thread log
//   Connection.cpp    DeviceOpen, DeviceClose
//   AdcControl.cpp    ADCStart, ADCStop
//   Blocks.cpp        ConvertSample, AssembleRange, CheckBlock, block and drop files
//   Loop.cpp          Execute
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "BlockFile.h"
#include "FileIO.h"
#include "SampleKernels.h"
#include "Thread.h"
#include "WorkerStats.h"
#include "ldev.h"

class TDeviceThread : public TThread {
 public:
  static constexpr std::uint32_t RingSamples = BlockFile::MaxSamples;  // ring asked, FBlock's size
  static constexpr std::int32_t SamplesPerRequest = BlockFile::SamplesPerRequest;

  // Builds the worker suspended and opens its log FPath + "trd.log" (appending, or creating it),
  // then logs "*** THREAD CREATED." between two empty messages. Runs on the window's thread.
  // Raises EInOutError when the log cannot be opened; nothing is left behind then.
  TDeviceThread(const std::string& Folder, std::int32_t MinZeroCnt);
  // Tears down quietly (errors are swallowed); owners use FreeAndNil, which reports them.
  ~TDeviceThread() override;

  // The worker's memory is zero before the constructor runs, FBlock's 16 MiB included; calloc
  // gives that without touching the pages until a block uses them.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  // Runs every teardown step whatever the earlier ones did: stop acquisition, close the device,
  // the closing lines, closing the log. Returns the first error met (a log error), or null.
  // The thread must have ended; if it has not, it is terminated and waited for first.
  std::exception_ptr Shutdown() noexcept;

  // Appends time stamp, three blanks, Msg and CR LF to the log, handed to the OS before it
  // returns. Raises EInOutError.
  void WriteLog(const std::string& Msg);

  // Device connection. Worker thread; DeviceClose also from the destructor.
  bool DeviceOpen();
  bool DeviceClose();

  // Converter start and stop. Worker thread; ADCStop also from the destructor.
  bool ADCStart();
  bool ADCStop();

  // Blocks. Worker thread only.
  // The calibrated sample of a raw word for FOffset and FScale (see CalibrateSample).
  std::int16_t ConvertSample(std::int16_t value) const;
  // The per-sample step for data[first..last] (nothing if last < first): calibrates into FBlock,
  // and at each marker closes the block in hand (log line; CheckBlock, or a drop file) and opens
  // the next. iCnt, the index of the last sample held (-1: none), must be -1..8,388,607. Raises
  // EInOutError when a log line or a file cannot be written.
  void AssembleRange(std::int32_t first, std::int32_t last, int stage, std::int32_t& iCnt,
                     std::int32_t curReqCntIdx);
  // Counts the zeros of FBlock[0..FLastICnt-1], then logs the count or saves the block; leaves
  // FLastICnt one lower. Raises EInOutError when the log line or the file cannot be written.
  void CheckBlock();
  // Sets FOffset and FScale and rebuilds the table that AssembleRange converts with.
  void SetCalibration(float offset, float scale);

  // Where the worker counts its figures: its own, until the owner hands it the run's before
  // Resume (the window's status area reads them while the worker runs).
  void CountInto(TWorkerStats& stats) { FStats = &stats; }
  const TWorkerStats& Stats() const { return *FStats; }
  // Why the thread ended by itself, as the log gives it ("Cannot open device.", or the error
  // that ended it); empty when it ended because it was terminated. Read it once Finished().
  const std::string& StopReason() const { return FStopReason; }

  // Fields, in their declared order. Every field belongs to the worker's thread while it runs,
  // except FReqCnt (written by the window and by the worker's restart, both under Form1->FLock;
  // read by the worker without it) and the base's Terminated flag.
  std::string FPath;
  TLogFile FLog;
  double FPeriod = 0.0;
  std::int32_t FBufMaxIdx = 0;
  std::uint32_t FLastSync = 0;
  std::int32_t FLastICnt = 0;
  std::int32_t FMinZeroCnt = 0;
  ILDEV* pLDev = nullptr;
  IUnknown* pIUnknown = nullptr;
  HRESULT FQueryResult = 0;
  TSlotParam sl{};
  TPlataDescr pd{};
  TAsyncRequest FAsyncPar{};
  TAdcParams FAdcPar{};
  std::uint32_t FBufSize = 0;
  std::int16_t* data = nullptr;
  std::int32_t* sync = nullptr;
  float FScale = 0.0f;
  float FOffset = 0.0f;
  bool FOpened = false;
  bool FAdcStarted = false;
  std::atomic<std::int32_t> FReqCnt{0};  // -1 at creation, -10 from the window, 4 from a restart
  std::int16_t FBlock[RingSamples];      // zero from operator new

 protected:
  void Execute() override;

  using TClock = std::chrono::steady_clock;
  // The monotonic clock that overruns are measured with; a test may step it.
  virtual TClock::time_point MonotonicNow() const { return TClock::now(); }

 private:
  // Loads the library's write index, which it publishes with release ordering after the samples
  // before it: no ring word behind the loaded index is read before it was written.
  static std::int32_t LoadSync(const std::int32_t* index) {
    return __atomic_load_n(index, __ATOMIC_ACQUIRE);
  }

  // Writes FBlock[0..count-1] to a new file named FPath + prefix + time stamp (+ a suffix if the
  // name is taken) + ".dat", logs logHead + that name and returns it. See Blocks.cpp.
  std::string SaveSamples(const std::string& prefix, std::int32_t count,
                          const std::string& logHead);

  // One pass's reading of the bound ring: the stretch from FLastSync to the write position,
  // handed to block assembly; a block that reached full length is ended. See Loop.cpp.
  void ReadRing(std::int32_t curReqCntIdx);
  // Detects a pass that the device lapped; then logs the loss, abandons the block in progress and
  // moves FLastSync into the part of the ring not yet overwritten. Returns the samples to read.
  std::int64_t CheckOverrun(std::int32_t curSync, std::int64_t ringSize, std::int64_t stretch);
  // After a lap, skips the words of data[first..last] before the first marker, counting them as
  // lost; returns the index reading goes on from (last + 1 when there is no marker).
  std::int32_t SkipToMarker(std::int32_t first, std::int32_t last);
  // Sleeps for the rest of the pass, whole milliseconds, never longer than a period.
  void Pause(double deadline);

  TSampleCalibration FCalibration;  // ConvertSample for FOffset and FScale, fast
  bool FShutDown = false;
  TWorkerStats FOwnStats;
  TWorkerStats* FStats = &FOwnStats;
  std::string FStopReason;       // written by the thread before it finishes
  double FRateHz = 0.0;          // the rate the library reported; 0: unknown, no lap check
  TClock::time_point FReadTime;  // when the write position was last read
  bool FSkipToMarker = false;    // after a lap: no block is read until the next marker
  bool FSyncOutOfRing = false;   // one line per stretch of bad write positions
};

// Clears worker, then tears the object down completely and frees it (every step runs, the
// thread is joined, memory freed); a log error met on the way is raised only afterwards.
void FreeAndNil(TDeviceThread*& worker);
