// The stepped clock's waits.
#include "SimSteppedTime.h"

#include <stdexcept>

TSimClock::time_point TSimSteppedTime::Now() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FNow;
}

void TSimSteppedTime::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable&,
                           std::optional<TSimClock::time_point> until,
                           const std::function<bool()>& stopped) {
  std::unique_lock<std::mutex> clock(FLock);
  ++FWaiting;
  std::uint64_t looked = FStep + 1;  // at no step yet
  for (;;) {
    // stopped() reads what the caller's lock guards; the clock's lock is not held meanwhile, so
    // that the two are never taken in the other order.
    clock.unlock();
    const bool stop = stopped();
    clock.lock();
    if (stop || (until && FNow >= *until)) break;
    if (looked != FStep) {
      looked = FStep;
      ++FLooked;
      FChanged.notify_all();
    }
    lock.unlock();
    FChanged.wait_for(clock, std::chrono::milliseconds(1));
    // The caller's lock is taken without the clock's, as everywhere else.
    clock.unlock();
    lock.lock();
    clock.lock();
  }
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
}

bool TSimSteppedTime::Settled(int threads) {
  std::unique_lock<std::mutex> clock(FLock);
  return FChanged.wait_for(clock, std::chrono::seconds(20),
                           [&] { return FWaiting == threads && FLooked == threads; });
}
