// The stepped clock's waits.
#include "SimSteppedTime.h"

#include <algorithm>
#include <stdexcept>

TSimClock::time_point TSimSteppedTime::Now() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FNow;
}

void TSimSteppedTime::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           std::optional<TSimClock::time_point> until,
                           const std::function<bool()>& stopped) {
  // The caller's lock is always taken before the clock's, never the other way round.
  std::unique_lock<std::mutex> clock(FLock);
  ++FWaiting;
  FWakes.push_back(&wake);
  std::uint64_t looked = FStep + 1;  // at no step yet
  for (;;) {
    clock.unlock();
    const bool stop = stopped();
    clock.lock();
    if (stop || (until && FNow >= *until && !FHeld)) break;
    if (looked != FStep) {
      looked = FStep;
      ++FLooked;
      FChanged.notify_all();
    }
    clock.unlock();
    // Woken by a step or by the stop's own notification; the timeout catches a step made
    // between the look above and this wait.
    wake.wait_for(lock, std::chrono::milliseconds(1));
    clock.lock();
  }
  FWakes.erase(std::find(FWakes.begin(), FWakes.end(), &wake));
  if (looked == FStep) --FLooked;
  --FWaiting;
  FChanged.notify_all();
}

void TSimSteppedTime::Set(TSimClock::time_point t) {
  std::lock_guard<std::mutex> guard(FLock);
  if (t < FNow) throw std::logic_error("the stepped clock does not go back");
  FNow = t;
  ++FStep;
  FLooked = 0;
  FChanged.notify_all();
  for (std::condition_variable* wake : FWakes) wake->notify_all();
}

void TSimSteppedTime::HoldUp(bool held) {
  std::lock_guard<std::mutex> guard(FLock);
  FHeld = held;
  for (std::condition_variable* wake : FWakes) wake->notify_all();
}

bool TSimSteppedTime::Settled(int threads) {
  std::unique_lock<std::mutex> clock(FLock);
  return FChanged.wait_for(clock, std::chrono::seconds(20),
                           [&] { return FWaiting == threads && FLooked == threads; });
}
