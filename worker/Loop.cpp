// TDeviceThread::Execute: the acquisition loop.
#include <algorithm>
#include <cmath>
#include <optional>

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
    FWatch.Begin(MonotonicNow());

    while (!Terminated()) {
      const TDateTime deadline = Now() + FPeriod;

      FAsyncPar.Code = 7;
      FAsyncPar.Arg544 = 1;
      pLDev->AsyncRequest(&FAsyncPar);

      CheckDisk();
      double silentFor = 0.0;
      const TWatchStep step = WatchConverter(silentFor);
      if (step == TWatchStep::GiveUp) break;

      // The watchdog's restart is the operator's: the same lines, the same steps.
      if (FReqCnt.load() != lastReqCnt || step == TWatchStep::Restart) {
        FWatching = false;  // until the restarted converter's first samples are read
        WriteLog("");
        WriteLog(std::string(LogText::AdcRestart));
        FStats->ConverterStarts.fetch_add(1);
        ADCStop();
        EnterCriticalSection(Form1->FLock);
        FReqCnt.store(4);
        LeaveCriticalSection(Form1->FLock);
        lastReqCnt = 4;
        curReqCntIdx = lastReqCnt * SamplesPerRequest - 1;
        const bool started = ADCStart();
        FLastICnt = -1;
        WriteLog("");
        if (step == TWatchStep::Restart && !started) {
          GiveUp(std::string(LogText::SilentFor) + IntToStr(std::llround(silentFor)) +
                 std::string(LogText::Seconds) + std::string(LogText::NotRestarted));
          break;
        }
      }

      // Without a bound ring there is nothing to read, but the pass pauses all the same: the
      // device is not flooded with requests, and the next restart request is still seen one
      // period later.
      if (data && sync) ReadRing(curReqCntIdx);

      Pause(deadline);
    }
    ADCStop();
    CloseSilence();
  } catch (...) {
    // The error ends this worker's thread only; say so in the log, which may itself be what
    // failed.
    std::exception_ptr error = std::current_exception();
    FStopReason = Describe(error);
    CloseSilence();
    try {
      WriteLog(std::string(LogText::WorkerStopped) + FStopReason);
    } catch (...) {
    }
    throw;
  }
}

TDeviceThread::TWatchStep TDeviceThread::WatchConverter(double& silentFor) {
  std::optional<std::int64_t> position;
  if (data && sync) position = LoadSync(sync);
  const TRingWatch::TWatch w = FWatch.Look(MonotonicNow(), position);
  switch (w.Kind) {
    case TRingWatch::TWatch::Quiet:
      break;
    case TRingWatch::TWatch::Silent:
      FWatching = false;  // the silence is no time watched
      FStats->Silences.fetch_add(1);
      // 0 stands for no silence: a silence that began at the clock's very epoch shows as 1 ns.
      FStats->SilentSinceNs.store(
          std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     FWatch.LastProgress().time_since_epoch())
                                     .count(),
                                 1));
      WriteLog(std::string(LogText::ConverterSilent) + FloatToStrFixed(w.Seconds, 1) +
               std::string(LogText::Seconds));
      break;
    case TRingWatch::TWatch::Writing:
      FStats->SilentSinceNs.store(0);
      FStats->SilentSeconds.store(FStats->SilentSeconds.load() + w.Seconds);
      WriteLog(std::string(LogText::ConverterWritingAgain) + FloatToStrFixed(w.Seconds, 1) +
               std::string(LogText::Seconds));
      break;
    case TRingWatch::TWatch::Restart:
      silentFor = w.Seconds;
      WriteLog(std::string(LogText::SilenceRestart) + FloatToStrFixed(w.Seconds, 1) +
               std::string(LogText::SilenceRestartEnd));
      return TWatchStep::Restart;
    case TRingWatch::TWatch::GiveUp:
      GiveUp(std::string(LogText::SilentFor) + IntToStr(std::llround(w.Seconds)) +
             std::string(LogText::Seconds));
      return TWatchStep::GiveUp;
  }
  return TWatchStep::Go;
}

void TDeviceThread::GiveUp(const std::string& reason) {
  FStopReason = reason;
  WriteLog(std::string(LogText::WorkerGaveUp) + reason);
}

void TDeviceThread::CloseSilence() {
  const std::int64_t since = FStats->SilentSinceNs.exchange(0);
  if (since == 0 || !FWatch.Silent()) return;
  const double seconds =
      std::chrono::duration<double>(MonotonicNow() - FWatch.LastProgress()).count();
  FStats->SilentSeconds.store(FStats->SilentSeconds.load() + seconds);
}

void TDeviceThread::CountLost(std::int64_t samples) {
  FStats->SamplesLost.fetch_add(static_cast<std::uint64_t>(samples));
  if (FRateHz > 0.0)
    FStats->WatchedSeconds.store(FStats->WatchedSeconds.load() -
                                 static_cast<double>(samples) / FRateHz);
}

void TDeviceThread::CountWatched() {
  const TClock::time_point now = MonotonicNow();
  if (FWatching)
    FStats->WatchedSeconds.store(FStats->WatchedSeconds.load() +
                                 std::chrono::duration<double>(now - FLastDataRead).count());
  FWatching = true;
  FLastDataRead = now;
}

void TDeviceThread::CheckDisk() {
  const TClock::time_point now = MonotonicNow();
  if (now < FNextDiskCheck) return;
  FNextDiskCheck = now + std::chrono::seconds(1);
  TDiskSpace space;
  if (!GetDiskSpace(FolderOfPrefix(FPath), space) || space.Total == 0) return;
  FStats->DiskFree.store(space.Free);
  FStats->DiskTotal.store(space.Total);
  switch (FDisk.Check(space.Free, space.Total)) {
    case TDiskMarks::TChange::None:
      break;
    case TDiskMarks::TChange::NearlyFull:
      WriteLog(std::string(LogText::DiskNearlyFull) + DiskSizeText(space.Free) +
               std::string(LogText::DiskNearlyFullEnd));
      break;
    case TDiskMarks::TChange::RoomAgain:
      WriteLog(std::string(LogText::DiskRoomAgain) + DiskSizeText(space.Free) +
               std::string(LogText::DiskRoomAgainEnd));
      break;
  }
  FStats->DiskNearlyFull.store(FDisk.NearlyFull());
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
      FWatch.Read(MonotonicNow(), curSync % ringSize, curSync);
    }
    return;
  }
  FSyncOutOfRing = false;

  const TRingWatch::TStretch stretch = FWatch.Read(MonotonicNow(), FLastSync, curSync);
  FStats->RingBehind.store(stretch.Behind);
  if (stretch.Laps > 0) AbandonLap(stretch);
  if (static_cast<std::uint32_t>(curSync) == FLastSync) return;

  CountWatched();
  const std::int64_t last = FLastSync;
  WriteLog(std::string(LogText::DataRead) + IntToStr(last) + std::string(LogText::DataReadSync) +
           IntToStr(curSync) + std::string(LogText::DataReadCount) + IntToStr(stretch.Count));

  // One stretch of the ring, after a lap from its first marker on. A stretch given up because a
  // file write let the device overtake it counts as read only up to where it was given up.
  FPassFirst = last;
  FPassEnd = curSync;
  FAbandonedFrom = -1;
  FWroteFile = false;  // a file of an earlier pass held up that pass, not this one
  std::int32_t iCnt = FLastICnt < -1 ? -1 : FLastICnt;
  auto assemble = [&](std::int32_t from, std::int32_t to, int stage) {
    if (FSkipToMarker) from = SkipToMarker(from, to);
    AssembleRange(from, to, stage, iCnt, curReqCntIdx);
    const std::int64_t end = FAbandonedFrom >= 0 ? FAbandonedFrom : std::int64_t{to} + 1;
    if (end > from) FStats->SamplesRead.fetch_add(static_cast<std::uint64_t>(end - from));
    return FAbandonedFrom < 0;
  };
  bool whole = true;
  if (curSync < last) {
    whole = assemble(static_cast<std::int32_t>(FLastSync), FBufMaxIdx, 1);
    FLastSync = 0;
  }
  if (whole && Terminated()) {
    LogSkipped();
    return;
  }
  if (whole) whole = assemble(static_cast<std::int32_t>(FLastSync), curSync - 1, 2);
  LogSkipped();
  if (!whole) {
    // The rest of the stretch may have been overwritten while a file was written: reading goes
    // on after it, at the next marker, as after a lap.
    FLastSync = static_cast<std::uint32_t>(curSync);
    FLastICnt = -1;
    return;
  }
  // The block in hand goes on in the next pass only if this pass read its words in time.
  if (iCnt >= 0) AbandonIfHeldUp(curSync, iCnt);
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

// After a lap nothing read can pass for a block: a block stitched from two laps, or cut at the
// resume point, would pass for a real block, or for a drop file of a size no device sends. The
// block in progress is abandoned, without a file, as at a converter restart, and reading goes on
// in the newer half of the ring at its first marker. The words ahead of that marker there are
// counted into this line already.
void TDeviceThread::AbandonLap(const TRingWatch::TStretch& stretch) {
  const std::int64_t ringSize = static_cast<std::int64_t>(FBufMaxIdx) + 1;
  FLastSync = static_cast<std::uint32_t>(stretch.From);
  FLastICnt = -1;
  FSkipToMarker = true;
  std::int64_t skipped = 0;
  std::int64_t at = stretch.From;
  for (std::int64_t left = stretch.Count; left > 0;) {
    const auto run = static_cast<std::int32_t>(std::min(left, ringSize - at));
    const std::int32_t found = FindMarker(data + at, run);
    skipped += found;
    if (found < run) break;
    left -= run;
    at = (at + run) % ringSize;
  }
  FSkipCounted = static_cast<std::uint64_t>(skipped);
  const std::int64_t lost = stretch.Lost + skipped;
  CountLost(lost);
  WriteLog(std::string(LogText::SamplesLost) + IntToStr(lost) +
           std::string(LogText::SamplesLostWhy));
}

std::int32_t TDeviceThread::SkipToMarker(std::int32_t first, std::int32_t last) {
  if (last < first) return first;
  const std::int32_t found = FindMarker(data + first, last - first + 1);
  const auto words = static_cast<std::uint64_t>(found);
  const std::uint64_t counted = std::min(words, FSkipCounted);
  FSkipCounted -= counted;
  FSkipUncounted += words - counted;
  if (first + found <= last) {
    FSkipToMarker = false;
    FSkipCounted = 0;
  }
  return first + found;
}

void TDeviceThread::LogSkipped() {
  if (FSkipUncounted == 0) return;
  const std::uint64_t words = FSkipUncounted;
  FSkipUncounted = 0;
  CountLost(static_cast<std::int64_t>(words));
  WriteLog(std::string(LogText::SamplesLost) + IntToStr(static_cast<std::int64_t>(words)) +
           std::string(LogText::SkippedWhy));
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
