// TDeviceThread: binding the ring, parameterising and starting the converter, and stopping it.
#include <cmath>
#include <cstdint>

#include "DeviceThread.h"
#include "LogVocabulary.h"
#include "SysUtils.h"

bool TDeviceThread::ADCStart() {
  if (!FOpened) {
    FAdcStarted = false;
    return false;
  }
  if (FAdcStarted) return true;
  const std::int32_t reqCnt = FReqCnt.load();
  if (!pLDev || reqCnt <= 0) {
    FAdcStarted = false;
    return false;
  }

  bool result = false;
  std::int32_t startSync = 0;
  double rateHz = 0.0;
  try {
    FBufSize = RingSamples;
    if (pLDev->AllocateStreamBuffer(&FBufSize, 1) == 0) {
      FAdcPar.Word0 = 1;
      FAdcPar.SamplesPerRequest = SamplesPerRequest;
      FAdcPar.Word12 = 64;
      FAdcPar.Word16 = 1;
      FAdcPar.RateKHz = 1000.0;
      FAdcPar.Word28 = 0.0;
      FAdcPar.Word40 = 1;
      FAdcPar.Word52 = 0;
      FAdcPar.BlockLength = reqCnt * SamplesPerRequest;
      FAdcPar.Word60 = 132;
      FAdcPar.Word64 = 0;
      FAdcPar.Word68 = 0;
      FAdcPar.Word72 = 64;
      FAdcPar.Word76 = 1024;
      FAdcPar.Word80 = 1;
      FAdcPar.Word84 = 0;
      FAdcPar.Word596 = 1;
      FAdcPar.Word600 = 1;
      const bool applied = pLDev->ApplyAdcParameters(&FAdcPar) == 0;
      if (applied) {
        // The library may have put the rate it actually runs at into the record: the loop
        // measures overruns against that one.
        const double rate = FAdcPar.RateKHz * 1000.0;
        rateHz = std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
        FStats->RateHz.store(rateHz);
        FRateHz = rateHz;
      }
      if (applied && pLDev->BindStreamBuffer(&FAdcPar, &FBufSize, &data, &sync, 1) == 0) {
        if (FBufSize == 0 || FBufSize > static_cast<std::uint32_t>(INT32_MAX)) {
          // Ring indices are signed 32-bit values, and an empty ring holds nothing to read:
          // such a ring is never read through.
          data = nullptr;
          sync = nullptr;
          WriteLog({TLogMsg::RingRefused, {FBufSize}});
        } else {
          FBufMaxIdx = static_cast<std::int32_t>(FBufSize - 1);
          // From here the ring is bound and the loop reads through it even if the start fails
          // below; reading from the current write position keeps it off entries never written.
          if (sync) FLastSync = static_cast<std::uint32_t>(LoadSync(sync));
          FWatch.Bound(MonotonicNow(), FBufSize, rateHz, FLastSync);
          FSkipToMarker = false;
          if (pLDev->PrepareStart() == 0) {
            // The position at the moment of the start: whatever the device writes from here on,
            // the first block's marker included, is read. Taken after the start instead, every
            // sample written meanwhile would be skipped.
            startSync = sync ? LoadSync(sync) : 0;
            FWatch.Bound(MonotonicNow(), FBufSize, rateHz, startSync);
            if (pLDev->StartAcquisition() == 0) result = true;
          }
        }
      }
    }
  } catch (...) {
    WriteLog(TLogEvent{TLogMsg::AdcStartException});
  }

  if (result) {
    if (sync) {
      // A library that resets its position at the start is read from where it now stands.
      const std::int32_t now = LoadSync(sync);
      FLastSync = static_cast<std::uint32_t>(now < startSync ? now : startSync);
      if (now < startSync) FWatch.Bound(MonotonicNow(), FBufSize, rateHz, FLastSync);
    } else {
      FLastSync = 0;
      result = false;
    }
  } else {
    WriteLog(TLogEvent{TLogMsg::AdcStartErrors});
  }
  FAdcStarted = result;
  return result;
}

bool TDeviceThread::ADCStop() {
  if (!FOpened || !FAdcStarted) return true;
  FAdcStarted = false;
  enum { Stopped, Failed, Raised } outcome = Stopped;
  if (pLDev) {
    try {
      if (pLDev->StopAcquisition() != 0) outcome = Failed;
    } catch (...) {
      outcome = Raised;
    }
  }
  // Unbound before the line is logged, so that a failing log cannot leave a stopped ring bound.
  data = nullptr;
  sync = nullptr;
  FWatch.Unbound();
  if (outcome == Failed) WriteLog(TLogEvent{TLogMsg::AdcStopError});
  if (outcome == Raised) WriteLog(TLogEvent{TLogMsg::AdcStopException});
  return outcome == Stopped;
}
