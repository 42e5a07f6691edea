// TDeviceThread::Execute: the acquisition loop.
#include <algorithm>
#include <cmath>

#include "DeviceThread.h"
#include "LogText.h"
#include "SampleKernels.h"
#include "SysUtils.h"
#include "WorkerHost.h"

namespace {

// The message of an error, for the log line that reports it.
std::string Describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void TDeviceThread::Execute() {
  try {
    if (!DeviceOpen()) {
      // The reason as the log gives it, without the line's "=== ".
      FStopReason = std::string(LogText::CannotOpenDevice.substr(4));
      WriteLog(std::string(LogText::CannotOpenDevice));
      return;
    }

    std::int32_t lastReqCnt = -100;
    std::int32_t curReqCntIdx = 0;

    while (!Terminated()) {
      const TDateTime deadline = Now() + FPeriod;

      FAsyncPar.Code = 7;
      FAsyncPar.Arg544 = 1;
      pLDev->AsyncRequest(&FAsyncPar);

      if (FReqCnt.load() != lastReqCnt) {
        WriteLog("");
        WriteLog(std::string(LogText::AdcRestart));
        FStats->ConverterStarts.fetch_add(1);
        ADCStop();
        EnterCriticalSection(Form1->FLock);
        FReqCnt.store(4);
        LeaveCriticalSection(Form1->FLock);
        lastReqCnt = 4;
        curReqCntIdx = lastReqCnt * SamplesPerRequest - 1;
        ADCStart();
        FLastICnt = -1;
        WriteLog("");
      }

      // Without a bound ring there is nothing to read, but the pass pauses all the same: the
      // device is not flooded with requests, and the next restart request is still seen one
      // period later.
      if (data && sync) ReadRing(curReqCntIdx);

      Pause(deadline);
    }
    ADCStop();
  } catch (...) {
    // The error ends this worker's thread only; say so in the log, which may itself be what
    // failed.
    std::exception_ptr error = std::current_exception();
    FStopReason = Describe(error);
    try {
      WriteLog(std::string(LogText::WorkerStopped) + FStopReason);
    } catch (...) {
    }
    throw;
  }
}

void TDeviceThread::ReadRing(std::int32_t curReqCntIdx) {
  const std::int32_t curSync = LoadSync(sync);
  const std::int64_t ringSize = static_cast<std::int64_t>(FBufMaxIdx) + 1;
  if (curSync < 0 || curSync > ringSize || FLastSync > ringSize) {
    // A write position outside the ring cannot be trusted: nothing is read this pass. The read
    // position moves to the write position once that is valid again, so FLastSync never leaves
    // the ring and no entry outside it is ever read.
    if (!FSyncOutOfRing)
      WriteLog(std::string(LogText::WriteOutsideRing) + IntToStr(FLastSync) +
               std::string(LogText::DataReadSync) + IntToStr(curSync) +
               ", ring size = " + IntToStr(ringSize));
    FSyncOutOfRing = true;
    if (curSync >= 0 && curSync <= ringSize) {
      FLastSync = static_cast<std::uint32_t>(curSync);
      FReadTime = MonotonicNow();
    }
    return;
  }
  FSyncOutOfRing = false;

  const std::int64_t cur = curSync;
  const std::int64_t stretch = cur >= FLastSync ? cur - FLastSync : (ringSize - FLastSync) + cur;
  FStats->RingBehind.store(static_cast<double>(stretch) / static_cast<double>(ringSize));
  const std::int64_t n = CheckOverrun(curSync, ringSize, stretch);
  if (static_cast<std::uint32_t>(curSync) == FLastSync) return;

  const std::int64_t last = FLastSync;
  WriteLog(std::string(LogText::DataRead) + IntToStr(last) + std::string(LogText::DataReadSync) +
           IntToStr(curSync) + std::string(LogText::DataReadCount) + IntToStr(n));

  // One stretch of the ring, after a lap from its first marker on.
  std::int32_t iCnt = FLastICnt < -1 ? -1 : FLastICnt;
  auto assemble = [&](std::int32_t from, std::int32_t to, int stage) {
    if (FSkipToMarker) from = SkipToMarker(from, to);
    AssembleRange(from, to, stage, iCnt, curReqCntIdx);
    if (to >= from) FStats->SamplesRead.fetch_add(static_cast<std::uint64_t>(to - from + 1));
  };
  if (curSync < last) {
    assemble(static_cast<std::int32_t>(FLastSync), FBufMaxIdx, 1);
    FLastSync = 0;
  }
  if (Terminated()) return;
  assemble(static_cast<std::int32_t>(FLastSync), curSync - 1, 2);
  FLastSync = static_cast<std::uint32_t>(curSync);
  FLastICnt = iCnt;
  if (Terminated() || FLastICnt < curReqCntIdx) return;

  // The block reached full length without its closing marker: end it now.
  WriteLog(std::string(LogText::UpdateData));
  if (FLastICnt > curReqCntIdx)
    WriteLog(std::string(LogText::ReadingOverrun) + IntToStr(FLastICnt) +
             std::string(LogText::ReadingOverrunIdx) + IntToStr(curReqCntIdx));
  FLastICnt = curReqCntIdx + 1;
  CheckBlock();
  FLastICnt = -1;
}

// The two positions alone cannot tell a stretch of n samples from one of n plus whole rings.
// The clock can: at the converter's rate, the device has written about rate * elapsed samples
// since the last read, and the number of whole rings closest to the difference is how often it
// went round. A device that stopped writing (a stream that ended) only ever looks behind, never
// ahead, so it raises no alarm unless the worker itself was held up for half a ring's time.
//
// After a lap the ring holds only the device's newest ringSize samples, and the oldest of them
// are being overwritten while they are read. Reading resumes in the newer half, which the device
// needs half a ring's time to reach, at the first marker there: a block stitched from two laps,
// or cut at the resume point, would pass for a real block, or for a drop file of a size no
// device sends. The block in progress is abandoned, without a file, as at a converter restart.
std::int64_t TDeviceThread::CheckOverrun(std::int32_t curSync, std::int64_t ringSize,
                                         std::int64_t stretch) {
  const TClock::time_point now = MonotonicNow();
  const double elapsed = std::chrono::duration<double>(now - FReadTime).count();
  FReadTime = now;
  if (FRateHz <= 0.0) return stretch;
  const double written = FRateHz * elapsed;
  const double laps =
      std::floor((written - static_cast<double>(stretch)) / static_cast<double>(ringSize) + 0.5);
  if (laps < 1.0) return stretch;
  // Behind by more than the ring: the share says by how many rings.
  FStats->RingBehind.store(static_cast<double>(stretch) / static_cast<double>(ringSize) + laps);

  // Beyond the ring: everything the device wrote but the ringSize samples still in it.
  const auto beyond = static_cast<std::int64_t>(static_cast<double>(stretch) +
                                                (laps - 1.0) * static_cast<double>(ringSize));
  const std::int64_t keep = ringSize / 2;
  FLastSync = static_cast<std::uint32_t>((curSync - keep + ringSize) % ringSize);
  FLastICnt = -1;
  FSkipToMarker = true;
  // The words before the first marker of the kept half are skipped too (SkipToMarker counts
  // them as it passes them); they belong to this pass's loss, so the line includes them.
  std::int64_t skipped = 0;
  std::int64_t at = FLastSync;
  for (std::int64_t left = keep; left > 0;) {
    const auto run = static_cast<std::int32_t>(std::min(left, ringSize - at));
    const std::int32_t found = FindMarker(data + at, run);
    skipped += found;
    if (found < run) break;
    left -= run;
    at = (at + run) % ringSize;
  }
  FStats->SamplesLost.fetch_add(static_cast<std::uint64_t>(beyond + (ringSize - keep)));
  WriteLog(std::string(LogText::SamplesLost) + IntToStr(beyond + (ringSize - keep) + skipped) +
           std::string(LogText::SamplesLostWhy));
  return keep;
}

std::int32_t TDeviceThread::SkipToMarker(std::int32_t first, std::int32_t last) {
  if (last < first) return first;
  const std::int32_t found = FindMarker(data + first, last - first + 1);
  FStats->SamplesLost.fetch_add(static_cast<std::uint64_t>(found));
  if (first + found <= last) FSkipToMarker = false;
  return first + found;
}

void TDeviceThread::Pause(double deadline) {
  // Whole milliseconds, and never longer than a period, even if the clock was set back during
  // the pass.
  const double remaining = deadline - Now();
  if (remaining <= 0) return;
  const double periodMs = std::round(FPeriod * MSecsPerDay);
  const double ms = std::min(std::trunc(remaining * MSecsPerDay), periodMs);
  if (ms > 0) Sleep(static_cast<std::uint32_t>(ms));
}
