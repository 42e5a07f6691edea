// The spy on the file layer's flushes.
#include "FlushSpy.h"

namespace {
// An atomic pointer, because Fault is called on the worker's threads while a test creates or
// destroys the spy.
std::atomic<TFlushSpy*> gSpy{nullptr};

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

TFlushSpy::TFlushSpy() {
  gSpy = this;
  SetFileFaultForTesting(&Fault);
}

TFlushSpy::~TFlushSpy() {
  // The hook is removed and gSpy cleared before the gate opens, so no new flush can enter Seen.
  // The wait below then holds the destructor until every held flush has left.
  SetFileFaultForTesting(nullptr);
  gSpy = nullptr;
  // A flush held at the gate is let go, and has left before the spy goes.
  std::unique_lock<std::mutex> hold(FLock);
  FGateClosed = false;
  FChanged.notify_all();
  FChanged.wait(hold, [&] { return FWaiting == 0; });
}

void TFlushSpy::Close() {
  std::lock_guard<std::mutex> hold(FLock);
  FGateClosed = true;
}

void TFlushSpy::Open() {
  std::lock_guard<std::mutex> hold(FLock);
  FGateClosed = false;
  FChanged.notify_all();
}

bool TFlushSpy::WaitForWaiting(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(FLock);
  // True once at least n flushes are held at the gate at the same time, or false at the timeout.
  return FChanged.wait_for(hold, timeout, [&] { return FWaiting >= n; });
}

void TFlushSpy::Fail(const std::string& failName, int code) {
  std::lock_guard<std::mutex> hold(FLock);
  FFailName = failName;
  FFailCode = code;
}

std::vector<TFlushSpy::TCall> TFlushSpy::Calls() const {
  std::lock_guard<std::mutex> hold(FLock);
  return FCalls;
}

bool TFlushSpy::WaitFor(const std::function<bool(const std::vector<TCall>&)>& done,
                        std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(FLock);
  return FChanged.wait_for(hold, timeout, [&] { return done(FCalls); });
}

int TFlushSpy::Fault(TFileCall call, const std::string& fileName, std::size_t&) {
  TFlushSpy* spy = gSpy.load();
  if (!spy) return 0;
  // Only data and folder flushes, and closes when FRecordCloses is set, reach Seen. Every other
  // file call gets 0, meaning no fault.
  if (call == TFileCall::FlushData || call == TFileCall::FlushFolder ||
      (call == TFileCall::Close && spy->FRecordCloses))
    return spy->Seen(call, fileName);
  return 0;
}

int TFlushSpy::Seen(TFileCall call, const std::string& fileName) {
  std::unique_lock<std::mutex> hold(FLock);
  // Every seen call is recorded and announced before any gating, so WaitFor sees it even while it
  // is held.
  FCalls.push_back({call, fileName, std::this_thread::get_id(), std::chrono::steady_clock::now()});
  FChanged.notify_all();
  // Closes are recorded but never held or failed.
  if (call == TFileCall::Close) return 0;
  // The held count rises before blocking, so WaitForWaiting can observe the flush sitting at a
  // closed gate.
  ++FWaiting;
  FChanged.notify_all();
  FChanged.wait(hold, [&] { return !FGateClosed; });
  --FWaiting;
  FChanged.notify_all();
  // A failure is injected only when a code is set and the file name ends with FFailName; an empty
  // FFailName matches every name.
  return FFailCode != 0 && EndsWith(fileName, FFailName) ? FFailCode : 0;
}

std::size_t FlushesOf(const std::vector<TFlushSpy::TCall>& calls, const std::string& suffix) {
  std::size_t n = 0;
  // Counts only data flushes whose name ends with suffix; each match adds 1.
  for (const auto& c : calls) n += c.Call == TFileCall::FlushData && EndsWith(c.Name, suffix);
  return n;
}
