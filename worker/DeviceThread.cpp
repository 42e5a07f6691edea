// TDeviceThread: construction, teardown and the thread log.
#include "DeviceThread.h"

#include <cstdlib>
#include <new>

#include "LogText.h"
#include "SysUtils.h"

namespace {
// 20 ms as a fraction of a day: the double nearest to 20 / 86,400,000.
constexpr double kPeriod20ms = 20.0 / 86400000.0;
}  // namespace

void* TDeviceThread::operator new(std::size_t size) {
  void* p = std::calloc(1, size);
  if (!p) throw std::bad_alloc();
  return p;
}

void TDeviceThread::operator delete(void* p) noexcept { std::free(p); }

TDeviceThread::TDeviceThread(const std::string& Folder, std::int32_t MinZeroCnt)
    : TThread(/*createSuspended=*/true, "acquisition") {
  FreeOnTerminate = false;
  FPath = Folder;
  // A failure here raises out of the constructor: the members unwind, the thread was never
  // started and operator delete frees the memory, so nothing is left behind.
  FLog.Open(FPath + "trd.log");
  FPeriod = kPeriod20ms;
  FLastICnt = -1;
  FAdcStarted = false;
  FOpened = false;
  FReqCnt.store(-1);
  FMinZeroCnt = MinZeroCnt;
  FBufSize = 0;
  SetCalibration(0.0f, 0.0f);
  WriteLog("");
  WriteLog(std::string(LogText::ThreadCreated));
  WriteLog("");
}

TDeviceThread::~TDeviceThread() { Shutdown(); }

std::exception_ptr TDeviceThread::Shutdown() noexcept {
  if (FShutDown) return nullptr;
  FShutDown = true;
  // The owner normally waits for the thread first. If it has not, the thread must still end
  // before any of this runs: it would otherwise use the members being torn down.
  if (Started() && !Finished()) {
    Terminate();
    WaitFor();
  }
  std::exception_ptr first;
  auto step = [&](auto&& action) {
    try {
      action();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  step([&] { ADCStop(); });
  step([&] { DeviceClose(); });
  step([&] {
    WriteLog("");
    WriteLog(std::string(LogText::DestroyingThread));
    WriteLog("");
  });
  step([&] { FLog.Close(); });
  return first;
}

void TDeviceThread::WriteLog(const std::string& Msg) {
  std::string line = FormatDateTime(std::string(LogText::LogStampFormat), NowLocal());
  line += LogText::LogStampGap;
  line += Msg;
  line += LogText::LineEnd;
  FLog.Write(line);
  FStats->BytesWritten.fetch_add(line.size());
}

void FreeAndNil(TDeviceThread*& worker) {
  TDeviceThread* w = worker;
  worker = nullptr;
  if (!w) return;
  std::exception_ptr error = w->Shutdown();
  w->WaitFor();
  delete w;
  if (error) std::rethrow_exception(error);
}
