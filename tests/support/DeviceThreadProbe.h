// TDeviceThreadProbe: the tests' and benchmarks' way into a worker's private fields, to set up
// what a case needs before it calls a method (a request count, a ring, a block in hand) and to
// check what the method left. The worker declares it its friend; nothing in the program uses it.
// Probe(w).FLastSync reads and writes the field itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "DeviceThread.h"

class TDeviceThreadProbe {
 public:
  // FReqCnt's values: created, a restart asked for, the count a restart stores.
  static constexpr std::int32_t ReqCntAtCreation = TDeviceThread::ReqCntAtCreation;
  static constexpr std::int32_t ReqCntRestartAsked = TDeviceThread::ReqCntRestartAsked;
  static constexpr std::int32_t RequestsPerBlock = TDeviceThread::RequestsPerBlock;

  explicit TDeviceThreadProbe(TDeviceThread& w)
      : FPath(w.FPath),
        FLog(w.FLog),
        FPeriod(w.FPeriod),
        FBufMaxIdx(w.FBufMaxIdx),
        FLastSync(w.FLastSync),
        FLastICnt(w.FLastICnt),
        FMinZeroCnt(w.FMinZeroCnt),
        pLDev(w.pLDev),
        FAsyncPar(w.FAsyncPar),
        FAdcPar(w.FAdcPar),
        FBufSize(w.FBufSize),
        data(w.data),
        sync(w.sync),
        FScale(w.FScale),
        FOffset(w.FOffset),
        FOpened(w.FOpened),
        FAdcStarted(w.FAdcStarted),
        FReqCnt(w.FReqCnt),
        FBlock(w.FBlock) {}

  std::string& FPath;
  TLogFile& FLog;
  double& FPeriod;
  std::int32_t& FBufMaxIdx;
  std::uint32_t& FLastSync;
  std::int32_t& FLastICnt;
  std::int32_t& FMinZeroCnt;
  ILDEV*& pLDev;
  TAsyncRequest& FAsyncPar;
  TAdcParams& FAdcPar;
  std::uint32_t& FBufSize;
  std::int16_t*& data;
  std::int32_t*& sync;
  float& FScale;
  float& FOffset;
  bool& FOpened;
  bool& FAdcStarted;
  std::atomic<std::int32_t>& FReqCnt;
  std::int16_t (&FBlock)[TDeviceThread::RingSamples];
};

inline TDeviceThreadProbe Probe(TDeviceThread* w) { return TDeviceThreadProbe(*w); }
