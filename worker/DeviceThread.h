// TDeviceThread: the acquisition worker. One object holds one worker thread, the connection to
// the converter, the bookkeeping of the library's ring buffer, the block buffer in which blocks
// are assembled, and the thread log. Its methods, but for the few defined in this header, live in
// several files by concern:
//   DeviceThread.cpp  construction (operator new and delete, the constructor), teardown
//                     (Shutdown, the destructor, FreeAndNil), the thread log (WriteLog, NoteSleep,
//                     PutLine)
//   Connection.cpp    DeviceOpen, DeviceClose
//   AdcControl.cpp    ADCStart, ADCStop, refusing a ring it cannot read
//   Blocks.cpp        ConvertSample, SetCalibration, AssembleRange, CheckBlock, SaveSamples (the
//                     block and drop files); whether the device overtook what a pass still holds:
//                     AbandonIfOvertaken (after a file write), AbandonIfHeldUp (after any other
//                     hold-up), MovedSinceRead, AbandonStretch
//   Loop.cpp          Execute and its passes: the restart requests (RequestRestart, StoreReqCnt),
//                     the ring's read (ReadRing, AbandonLap, SkipToMarker, LogSkipped), the
//                     converter's watchdog (WatchConverter, GiveUp), the losses (LogLost,
//                     AccountUnread), the disk's free space (CheckDisk) and the pause (Pause)
// The decisions on positions and time live in the pure units RingWatch (positions on the ring,
// laps, stalls, silence) and DiskMarks (when files stop and start being written); the worker acts
// on them and logs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "BlockFile.h"
#include "DiskMarks.h"
#include "FileIO.h"
#include "LogVocabulary.h"
#include "RingWatch.h"
#include "SampleKernels.h"
#include "SysUtils.h"
#include "Thread.h"
#include "WorkerStats.h"
#include "ldev.h"

class TDeviceThread : public TThread {
 public:
  static constexpr std::uint32_t RingSamples = BlockFile::MaxSamples;  // ring asked, FBlock's size
  static constexpr std::int32_t SamplesPerRequest = BlockFile::SamplesPerRequest;
  // In a healthy pass the read before a converter restart or stop is a pass old: about 20 ms, up
  // to a few tens on a busy machine. A read this much older means the worker was held up, and the
  // samples written since it, which the restart or stop throws away, are logged as lost.
  static constexpr std::chrono::milliseconds HeldUpAfter{100};
  // The two sleep clocks part only while the machine is suspended; this much is a sleep.
  static constexpr std::chrono::milliseconds SleptAfter{100};

  // Builds the worker suspended and opens its log FPath + "trd.log" (appending, or creating it),
  // then logs "*** THREAD CREATED." between two empty messages. Runs on the window's thread.
  // Raises EInOutError when the log cannot be opened; nothing is left behind then. stats: where
  // its lines and readings are counted (the run's, which outlives it); its own when null.
  // flusher: puts its log and its block and drop files on stable storage, and must outlive it;
  // nothing is flushed when null.
  TDeviceThread(const std::string& Folder, std::int32_t MinZeroCnt,
                TWorkerStats* stats = nullptr, TFlusher* flusher = nullptr);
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

  // Appends time stamp, three blanks, the message and CR LF to the log, handed to the OS before
  // it returns, and hands the line's event to the figures. Raises EInOutError. A line is
  // preceded by one saying how long the machine slept, when it slept since the line before. The
  // line of a saved block or drop file and the lines of errors are flushed at once (FlushSoon),
  // the others at the flusher's period.
  void WriteLog(const TLogEvent& event);
  // The same for a message given as text (one the vocabulary may not know).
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
  // Counts the zeros of FBlock[0..FLastICnt-1], then logs the count or saves the block and
  // publishes its name and picture in the figures; leaves FLastICnt one lower. Raises EInOutError
  // when the log line or the file cannot be written.
  void CheckBlock();
  // Sets FOffset and FScale and rebuilds the table that AssembleRange converts with.
  void SetCalibration(float offset, float scale);

  // Where the worker counts its figures (the window's status area reads them while it runs).
  const TWorkerStats& Stats() const { return *FStats; }
  // Why the thread ended by itself, as the log gives it ("Cannot open device.", the error that
  // ended it, or the converter's silence); empty when it ended because it was terminated. Read
  // it once Finished().
  const std::string& StopReason() const { return FStopReason; }
  // The watchdog's times (silence, restart, giving up). The owner may shorten them before Resume.
  void SetWatchTimes(const TRingWatch::TTimes& times) { FWatch = TRingWatch(times); }
  // Asks for a converter restart, as the operator's Restart ADC does: stores the request in
  // FReqCnt under the host's lock. Any thread, while the worker exists. The loop sees it at its
  // next pass and restarts once, however many requests came since its last look.
  void RequestRestart();

 protected:
  void Execute() override;

  using TClock = std::chrono::steady_clock;
  // The monotonic clock that overruns are measured with; a test may step it.
  virtual TClock::time_point MonotonicNow() const { return TClock::now(); }
  // The clocks that tell a machine that slept; a test may step them.
  virtual TSleepClocks SleepClocksNow() const { return ReadSleepClocks(); }

 private:
  friend class TDeviceThreadProbe;  // the tests' way in

  // The values of FReqCnt, the request count of a block. The loop restarts the converter when it
  // finds a value other than the one it last stored, and starts it with blocks of
  // RequestsPerBlock requests (36,000 samples).
  static constexpr std::int32_t ReqCntAtCreation = -1;     // no start asked for yet
  static constexpr std::int32_t ReqCntRestartAsked = -10;  // a restart asked for (RequestRestart)
  static constexpr std::int32_t RequestsPerBlock = 4;      // stored by the loop's restart

  // Stores value into FReqCnt under the host's lock (Form1->FLock), which orders the window's
  // request and the loop's restart.
  void StoreReqCnt(std::int32_t value);

  // Loads the library's write index, which it publishes with release ordering after the samples
  // before it: no ring word behind the loaded index is read before it was written.
  static std::int32_t LoadSync(const std::int32_t* index) {
    return __atomic_load_n(index, __ATOMIC_ACQUIRE);
  }

  // The ring of the last start that bound one: FBufMaxIdx + 1 samples.
  TRing Ring() const { return TRing(std::int64_t{FBufMaxIdx} + 1); }

  // Writes FBlock[0..count-1] to a new file named FPath + prefix + time stamp (+ a suffix if the
  // name is taken) + ".dat", logs line with that name as its text and returns the name. See
  // Blocks.cpp.
  std::string SaveSamples(const std::string& prefix, std::int32_t count, TLogEvent line);

  // One pass's reading of the bound ring: the stretch from FLastSync to the write position,
  // handed to block assembly; a block that reached full length is ended. See Loop.cpp.
  void ReadRing(std::int32_t curReqCntIdx);
  // After a lap found at the read: logs the loss, abandons the block in progress and moves
  // FLastSync to where reading goes on.
  void AbandonLap(const TRingWatch::TStretch& stretch);
  // After a lap or a stall, skips the words of data[first..last] before the first marker,
  // counting them as lost; returns the index reading goes on from (last + 1 when there is none).
  std::int32_t SkipToMarker(std::int32_t first, std::int32_t last);
  // Logs the words skipped in this pass that no loss line has counted yet.
  void LogSkipped();
  // Called in AssembleRange after a marker at ring index i whose block went to a file: if the
  // write held the pass up long enough for the device to overtake the rest of the stretch, that
  // rest is abandoned as after a lap. Returns whether it was.
  bool AbandonIfOvertaken(std::int64_t i, std::int32_t& iCnt);
  // Called before the block in hand is judged at a marker at ring index i, and at the pass's end
  // before it is carried into the next pass: if the device can have overwritten any word of it
  // that this pass read before the pass read it, the block is abandoned with the rest of the
  // stretch, as after a lap. Returns whether it was.
  bool AbandonIfHeldUp(std::int64_t i, std::int32_t& iCnt);
  // How far the write position has gone since this pass read it, within one ring.
  std::int64_t MovedSinceRead() const;
  // Gives up the stretch from ring index next on and the block in hand: lost samples logged with
  // why, and reading goes on at the next marker.
  void AbandonStretch(std::int64_t next, std::int32_t& iCnt, std::int64_t lost, TLogMsg why,
                      TClock::time_point now);

  // The watchdog's look at the converter, once per pass: logs a silence noticed or ended, and
  // says whether to restart the converter (silentFor: the silence so far) or to give up.
  enum class TWatchStep { Go, Restart, GiveUp };
  TWatchStep WatchConverter(double& silentFor);
  // Ends the worker for its converter's silence: logs why (a GaveUp... event) and keeps the
  // reason.
  void GiveUp(const TLogEvent& event);
  // Logs a loss: how many samples, and why (a Lost... message; held: the time it names).
  void LogLost(TLogMsg why, std::int64_t samples, double held = 0.0);
  // Before a converter restart or stop (why: LostBeforeRestart or LostBeforeStop): the samples
  // written since the last read are thrown away; a hold-up of HeldUpAfter or more is logged as
  // their loss.
  void AccountUnread(TLogMsg why);
  // The line saying how long the machine slept, when the two sleep clocks parted by
  // SleptAfter since the line before.
  void NoteSleep();
  // Writes one line, stamped now: text, or else the event's message; the event goes to the
  // figures unless it is Unknown.
  void PutLine(const TLogEvent& event, const std::string* text);
  // About once a second: the free space of the output folder's disk, and the marks; and whether
  // the flusher has fallen behind, which is logged once.
  void CheckDisk();
  // Sleeps for the rest of the pass, whole milliseconds, never longer than a period.
  void Pause(double deadline);

  // Fields, in their declared order. Every field belongs to the worker's thread while it runs,
  // except FReqCnt (written by RequestRestart and by the loop's restart, both under Form1->FLock;
  // read by the loop without it) and the base's Terminated flag.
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
  std::atomic<std::int32_t> FReqCnt{0};  // ReqCntAtCreation, ReqCntRestartAsked, RequestsPerBlock
  std::int16_t FBlock[RingSamples];      // zero from operator new

  TSampleCalibration FCalibration;  // ConvertSample for FOffset and FScale, fast
  bool FShutDown = false;
  TWorkerStats FOwnStats;
  TWorkerStats* FStats = &FOwnStats;
  TFlusher* FFlusher = nullptr;  // the program's; none in tests that do not ask for one
  std::string FStopReason;  // written by the thread before it finishes
  TRingWatch FWatch;        // laps, stalls, silence: the worker's thread only
  TDiskMarks FDisk;
  TClock::time_point FNextDiskCheck{};
  std::int64_t FPassFirst = 0;       // the ring index this pass reads from
  std::int64_t FPassEnd = 0;         // the write position this pass reads up to
  std::int64_t FAbandonedFrom = -1;  // the first ring index a stalled pass did not read; -1
  bool FWroteFile = false;           // a block or drop file was written since the last look
  bool FSkipToMarker = false;        // after a lap or stall: nothing is read until a marker
  std::uint64_t FSkipCounted = 0;    // words ahead of that marker a loss line counted already
  std::uint64_t FSkipUncounted = 0;  // words skipped in this pass that no line counted yet
  bool FSyncOutOfRing = false;       // one line per stretch of bad write positions
  double FRateHz = 0.0;  // the rate of the last start, for the samples a hold-up threw away
  bool FHaveSleepClocks = false;
  std::int64_t FSleepGap = 0;  // the sleep clocks' difference at the last line, ns
};

// Clears worker, then tears the object down completely and frees it (every step runs, the
// thread is joined, memory freed); a log error met on the way is raised only afterwards.
void FreeAndNil(TDeviceThread*& worker);
