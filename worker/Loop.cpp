// TDeviceThread::Execute: the acquisition loop.
#include <algorithm>
#include <cmath>
#include <optional>

#include "DeviceThread.h"
#include "LogVocabulary.h"
#include "SampleKernels.h"
#include "SysUtils.h"
#include "WorkerHost.h"

namespace {

// The request count the loop starts from: never a value of FReqCnt, so that the first pass starts
// the converter.
constexpr std::int32_t kNoReqCntSeen = -100;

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
      FStopReason = FormatMessage(TLogEvent{TLogMsg::CannotOpenDevice}).substr(4);
      WriteLog(TLogEvent{TLogMsg::CannotOpenDevice});
      return;
    }

    std::int32_t lastReqCnt = kNoReqCntSeen;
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
        AccountUnread(TLogMsg::LostBeforeRestart);
        WriteLog(TLogEvent{TLogMsg::Empty});
        WriteLog(TLogEvent{TLogMsg::AdcRestart});
        ADCStop();
        StoreReqCnt(RequestsPerBlock);
        lastReqCnt = RequestsPerBlock;
        curReqCntIdx = lastReqCnt * SamplesPerRequest - 1;
        const bool started = ADCStart();
        FLastICnt = -1;
        WriteLog(TLogEvent{TLogMsg::Empty});
        if (step == TWatchStep::Restart && !started) {
          GiveUp({TLogMsg::GaveUpNotRestarted, {WholeSecondsMs(silentFor)}});
          break;
        }
      }

      // Without a bound ring there is nothing to read, but the pass pauses all the same: the
      // device is not flooded with requests, and the next restart request is still seen one
      // period later.
      if (data && sync) ReadRing(curReqCntIdx);

      Pause(deadline);
    }
    AccountUnread(TLogMsg::LostBeforeStop);
    ADCStop();
  } catch (...) {
    // The error ends this worker's thread only; say so in the log, which may itself be what
    // failed. The converter runs on until the worker is destroyed: what it wrote since the last
    // read is lost.
    std::exception_ptr error = std::current_exception();
    FStopReason = Describe(error);
    try {
      WriteLog({TLogMsg::WorkerStopped, {}, FStopReason});
      AccountUnread(TLogMsg::LostBeforeStop);
    } catch (...) {
    }
    throw;
  }
}

void TDeviceThread::RequestRestart() { StoreReqCnt(ReqCntRestartAsked); }

void TDeviceThread::StoreReqCnt(std::int32_t value) {
  EnterCriticalSection(Form1->FLock);
  FReqCnt.store(value);
  LeaveCriticalSection(Form1->FLock);
}

TDeviceThread::TWatchStep TDeviceThread::WatchConverter(double& silentFor) {
  std::optional<std::int64_t> position;
  if (data && sync) position = LoadSync(sync);
  const TRingWatch::TWatch w = FWatch.Look(MonotonicNow(), position);
  switch (w.Kind) {
    case TRingWatch::TWatch::Quiet:
      break;
    case TRingWatch::TWatch::Silent:
      WriteLog({TLogMsg::ConverterSilent, {TenthsMs(w.Seconds)}});
      break;
    case TRingWatch::TWatch::Writing:
      WriteLog({TLogMsg::WritingAgain, {TenthsMs(w.Seconds)}});
      break;
    case TRingWatch::TWatch::Restart:
      silentFor = w.Seconds;
      WriteLog({TLogMsg::SilenceRestart, {TenthsMs(w.Seconds)}});
      return TWatchStep::Restart;
    case TRingWatch::TWatch::GiveUp:
      GiveUp({TLogMsg::GaveUpSilent, {WholeSecondsMs(w.Seconds)}});
      return TWatchStep::GiveUp;
  }
  return TWatchStep::Go;
}

void TDeviceThread::GiveUp(const TLogEvent& event) {
  // The reason as the log gives it, after the line's "=== Worker stopped: ".
  const std::string line = FormatMessage(event);
  FStopReason = line.substr(FormatMessage(TLogEvent{TLogMsg::GaveUpOther}).size());
  WriteLog(event);
}

void TDeviceThread::LogLost(TLogMsg why, std::int64_t samples, double held) {
  WriteLog({why, {samples, TenthsMs(held)}});
}

void TDeviceThread::AccountUnread(TLogMsg why) {
  if (!data || !sync) return;
  const TClock::time_point now = MonotonicNow();
  const double since = FWatch.SinceRead(now);
  if (since < std::chrono::duration<double>(HeldUpAfter).count()) return;
  const std::int32_t position = LoadSync(sync);
  const TRing ring = Ring();
  if (!ring.Holds(position) || !ring.Holds(FLastSync)) return;
  const std::int64_t unread = FWatch.Unread(now, FLastSync, position);
  if (unread > 0) LogLost(why, unread, since);
}

void TDeviceThread::CheckDisk() {
  const TClock::time_point now = MonotonicNow();
  if (now < FNextDiskCheck) return;
  FNextDiskCheck = now + std::chrono::seconds(1);
  TFlusher::TClock::duration behind{};
  if (FFlusher && FFlusher->TakeBehindNotice(behind))
    WriteLog({TLogMsg::FlushBehind,
              {WholeSecondsMs(std::chrono::duration<double>(behind).count())}});
  TDiskSpace space;
  if (!GetDiskSpace(FolderOfPrefix(FPath), space) || space.Total == 0) return;
  FStats->DiskFree.store(space.Free);
  FStats->DiskTotal.store(space.Total);
  switch (FDisk.Check(space.Free, space.Total)) {
    case TDiskMarks::TChange::None:
      break;
    case TDiskMarks::TChange::NearlyFull:
      WriteLog({TLogMsg::DiskNearlyFull, {}, DiskSizeText(space.Free)});
      break;
    case TDiskMarks::TChange::RoomAgain:
      WriteLog({TLogMsg::DiskRoomAgain, {}, DiskSizeText(space.Free)});
      break;
  }
}

void TDeviceThread::ReadRing(std::int32_t curReqCntIdx) {
  const std::int32_t curSync = LoadSync(sync);
  const TRing ring = Ring();
  if (!ring.Holds(curSync) || !ring.Holds(FLastSync)) {
    // A write position outside the ring cannot be trusted: nothing is read this pass. The read
    // position moves to the write position once that is valid again, so FLastSync never leaves
    // the ring and no entry outside it is ever read.
    if (!FSyncOutOfRing) WriteLog({TLogMsg::WriteOutsideRing, {FLastSync, curSync, ring.Size()}});
    FSyncOutOfRing = true;
    if (ring.Holds(curSync)) {
      FLastSync = static_cast<std::uint32_t>(curSync);
      FWatch.Read(MonotonicNow(), ring.Wrap(curSync), curSync);
    }
    return;
  }
  FSyncOutOfRing = false;

  const TRingWatch::TStretch stretch = FWatch.Read(MonotonicNow(), FLastSync, curSync);
  FStats->RingBehind.store(stretch.Behind);
  if (stretch.Laps > 0) AbandonLap(stretch);
  if (static_cast<std::uint32_t>(curSync) == FLastSync) return;

  const std::int64_t last = FLastSync;
  WriteLog({TLogMsg::DataRead, {last, curSync, stretch.Count}});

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
  WriteLog(TLogEvent{TLogMsg::UpdateData});
  if (FLastICnt > curReqCntIdx)
    WriteLog({TLogMsg::ReadingOverrun, {FLastICnt, curReqCntIdx}});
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
  FLastSync = static_cast<std::uint32_t>(stretch.From);
  FLastICnt = -1;
  FSkipToMarker = true;
  std::int64_t skipped = 0;
  Ring().ForEachRun(stretch.From, stretch.Count, [&](std::int64_t at, std::int64_t length) {
    const auto run = static_cast<std::int32_t>(length);
    const std::int32_t found = FindMarker(data + at, run);
    skipped += found;
    return found == run;  // on into the next run only if no marker was found in this one
  });
  FSkipCounted = static_cast<std::uint64_t>(skipped);
  LogLost(TLogMsg::LostOverrun, stretch.Lost + skipped);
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
  LogLost(TLogMsg::LostSkipped, static_cast<std::int64_t>(words));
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
