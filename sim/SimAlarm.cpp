// The alarm's thread.
#include "SimAlarm.h"

void TSimAlarm::Start(std::vector<TEvent> events) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = false;
  }
  FThread = std::thread([this, events = std::move(events)] {
    for (const TEvent& event : events) {
      {
        std::unique_lock<std::mutex> lock(FLock);
        FTime.Wait(lock, FWake, event.At, [this] { return FStop; });
        if (FStop) return;
      }
      // Without the lock, which only guards the waits: an action may take a lock of its own.
      event.Action();
    }
  });
}

void TSimAlarm::Stop() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FWake.notify_all();
  FThread.join();
}
