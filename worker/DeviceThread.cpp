// TDeviceThread: construction, teardown and the thread log.
#include "DeviceThread.h"

#include <cstdlib>
#include <new>

#include "LogVocabulary.h"
#include "SysUtils.h"

namespace {
// 20 ms as a fraction of a day: the double nearest to 20 / 86,400,000.
constexpr double kPeriod20ms = 20.0 / 86400000.0;

// Lines that the flusher takes at once rather than at its period: a saved block's or drop's (its
// file was handed over just before), and those of errors and of a worker's end.
bool FlushedAtOnce(TLogMsg m) {
  switch (m) {
    case TLogMsg::ZeroCountSaved:
    case TLogMsg::PartialDropped:
    case TLogMsg::CannotOpenDevice:
    case TLogMsg::AdcStartErrors:
    case TLogMsg::AdcStartException:
    case TLogMsg::AdcStopError:
    case TLogMsg::AdcStopException:
    case TLogMsg::RingRefused:
    case TLogMsg::WorkerStopped:
    case TLogMsg::GaveUpSilent:
    case TLogMsg::GaveUpNotRestarted:
    case TLogMsg::GaveUpOther:
      return true;
    default:
      return false;
  }
}
}  // namespace

void* TDeviceThread::operator new(std::size_t size) {
  void* p = std::calloc(1, size);
  if (!p) throw std::bad_alloc();
  return p;
}

void TDeviceThread::operator delete(void* p) noexcept { std::free(p); }

TDeviceThread::TDeviceThread(const std::string& Folder, std::int32_t MinZeroCnt,
                             TWorkerStats* stats, TFlusher* flusher)
    : TThread(/*createSuspended=*/true, "acquisition") {
  if (stats) FStats = stats;
  FFlusher = flusher;
  FreeOnTerminate = false;
  FPath = Folder;
  // A failure here raises out of the constructor: the members unwind, the thread was never
  // started and operator delete frees the memory, so nothing is left behind.
  FLog.Open(FPath + "trd.log", FFlusher);
  FPeriod = kPeriod20ms;
  FLastICnt = -1;
  FAdcStarted = false;
  FOpened = false;
  FReqCnt.store(ReqCntAtCreation);  // the thread does not run yet: no lock needed
  FMinZeroCnt = MinZeroCnt;
  FBufSize = 0;
  SetCalibration(0.0f, 0.0f);
  WriteLog(TLogEvent{TLogMsg::Empty});
  WriteLog(TLogEvent{TLogMsg::ThreadCreated});
  WriteLog(TLogEvent{TLogMsg::Empty});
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
    WriteLog(TLogEvent{TLogMsg::Empty});
    WriteLog(TLogEvent{TLogMsg::DestroyingThread});
    WriteLog(TLogEvent{TLogMsg::Empty});
  });
  step([&] { FLog.Close(); });
  return first;
}

void TDeviceThread::WriteLog(const TLogEvent& event) {
  NoteSleep();
  PutLine(event, nullptr);
  if (FlushedAtOnce(event.Msg)) FLog.FlushSoon();
}

void TDeviceThread::WriteLog(const std::string& Msg) {
  NoteSleep();
  const TLogEvent event = ParseMessage(Msg);
  PutLine(event, &Msg);
  if (FlushedAtOnce(event.Msg)) FLog.FlushSoon();
}

void TDeviceThread::PutLine(const TLogEvent& event, const std::string* text) {
  const TLocalTime now = NowLocal();
  std::string line = FormatDateTime(std::string(LogText::LogStampFormat), now);
  line.reserve(128);
  line += LogText::LogStampGap;
  if (text)
    line += *text;
  else
    AppendMessage(line, event);
  line += LogText::LineEnd;
  FLog.Write(line);
  FStats->BytesWritten.fetch_add(line.size());
  if (event.Msg != TLogMsg::Unknown) FStats->Logged(LogStampOf(now), event);
}

// The clocks are compared at every line, on whichever thread writes it: the first line after a
// sleep tells of it, before the time the sleep took can be read as anything else.
void TDeviceThread::NoteSleep() {
  const TSleepClocks c = SleepClocksNow();
  const std::int64_t gap = c.Elapsed - c.Awake;
  const std::int64_t slept = gap - FSleepGap;
  const bool first = !FHaveSleepClocks;
  FHaveSleepClocks = true;
  FSleepGap = gap;
  if (first || slept < std::chrono::nanoseconds(SleptAfter).count()) return;
  PutLine({TLogMsg::MachineSlept, {TenthsMs(static_cast<double>(slept) / 1e9)}}, nullptr);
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
