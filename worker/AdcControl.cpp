// TDeviceThread: binding the ring, parameterising and starting the converter, and stopping it.
#include "DeviceThread.h"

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
      if (pLDev->ApplyAdcParameters(&FAdcPar) == 0 &&
          pLDev->BindStreamBuffer(&FAdcPar, &FBufSize, &data, &sync, 1) == 0) {
        FBufMaxIdx = static_cast<std::int32_t>(FBufSize - 1);
        // From here the ring is bound and the loop reads through it even if the start fails
        // below; reading from the current write position keeps it off entries never written.
        if (sync) FLastSync = static_cast<std::uint32_t>(LoadSync(sync));
        if (pLDev->PrepareStart() == 0 && pLDev->StartAcquisition() == 0) result = true;
      }
    }
  } catch (...) {
    WriteLog("=== ADCStart exception.");
  }

  if (result) {
    if (sync) {
      FLastSync = static_cast<std::uint32_t>(LoadSync(sync));
    } else {
      FLastSync = 0;
      result = false;
    }
  } else {
    WriteLog("=== ADCStart errors.");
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
  if (outcome == Failed) WriteLog("=== ADCStop error.");
  if (outcome == Raised) WriteLog("=== ADCStop exception.");
  return outcome == Stopped;
}
