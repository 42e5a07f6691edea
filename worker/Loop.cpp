// TDeviceThread::Execute: the acquisition loop.
#include <algorithm>
#include <cmath>

#include "DeviceThread.h"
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
      WriteLog("=== Cannot open device.");
      return;
    }

    std::int32_t lastReqCnt = -100;
    std::int32_t curReqCntIdx = 0;
    bool syncOutOfRing = false;  // one line per stretch of bad write positions

    while (!Terminated()) {
      const TDateTime deadline = Now() + FPeriod;

      FAsyncPar.Code = 7;
      FAsyncPar.Arg544 = 1;
      pLDev->AsyncRequest(&FAsyncPar);

      if (FReqCnt.load() != lastReqCnt) {
        WriteLog("");
        WriteLog("ADC RESTART");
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

      // Without a bound ring there is nothing to read, and no pause either.
      if (!data || !sync) continue;

      const std::int32_t curSync = LoadSync(sync);
      const std::int64_t ringSize = static_cast<std::int64_t>(FBufMaxIdx) + 1;
      if (curSync < 0 || curSync > ringSize || FLastSync > ringSize) {
        // A write position outside the ring cannot be trusted: nothing is read this pass. The
        // read position moves to the write position once that is valid again, so FLastSync
        // never leaves the ring and no entry outside it is ever read.
        if (!syncOutOfRing)
          WriteLog("=== Write position outside the ring: FLastSync = " + IntToStr(FLastSync) +
                   ", sync^ = " + IntToStr(curSync) + ", ring size = " + IntToStr(ringSize));
        syncOutOfRing = true;
        if (curSync >= 0 && curSync <= ringSize) FLastSync = static_cast<std::uint32_t>(curSync);
      } else if (static_cast<std::uint32_t>(curSync) != FLastSync) {
        syncOutOfRing = false;
        const std::int64_t cur = curSync;
        const std::int64_t last = FLastSync;
        const std::int64_t n = cur >= last ? cur - last : (ringSize - last) + cur;
        WriteLog("    Data read : FLastSync = " + IntToStr(last) + ", sync^ = " + IntToStr(cur) +
                 ", records to read = " + IntToStr(n));

        std::int32_t iCnt = FLastICnt < -1 ? -1 : FLastICnt;
        if (cur < last) {
          AssembleRange(static_cast<std::int32_t>(FLastSync), FBufMaxIdx, 1, iCnt, curReqCntIdx);
          FLastSync = 0;
        }
        if (!Terminated()) {
          AssembleRange(static_cast<std::int32_t>(FLastSync), curSync - 1, 2, iCnt, curReqCntIdx);
          FLastSync = static_cast<std::uint32_t>(curSync);
          FLastICnt = iCnt;
          if (!Terminated() && FLastICnt >= curReqCntIdx) {
            // The block reached full length without its closing marker: end it now.
            WriteLog("=== Update data.");
            if (FLastICnt > curReqCntIdx)
              WriteLog("      Reading overrun : FLastICnt = " + IntToStr(FLastICnt) +
                       ", curReqCntIdx = " + IntToStr(curReqCntIdx));
            FLastICnt = curReqCntIdx + 1;
            CheckBlock();
            FLastICnt = -1;
          }
        }
      } else {
        syncOutOfRing = false;
      }

      // Pause for the rest of the period, in whole milliseconds and never longer than a period,
      // even if the clock was set back during the pass.
      const double remaining = deadline - Now();
      if (remaining > 0) {
        const double periodMs = std::round(FPeriod * MSecsPerDay);
        const double ms = std::min(std::trunc(remaining * MSecsPerDay), periodMs);
        if (ms > 0) Sleep(static_cast<std::uint32_t>(ms));
      }
    }
    ADCStop();
  } catch (...) {
    // The error ends this worker's thread only; say so in the log, which may itself be what
    // failed.
    std::exception_ptr error = std::current_exception();
    try {
      WriteLog("=== Worker stopped by an error: " + Describe(error));
    } catch (...) {
    }
    throw;
  }
}
