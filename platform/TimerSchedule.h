// TTimerSchedule: when each timer of an event loop ticks next. A timer that runs ticks one
// interval after it was started, then one interval after each due time; when the loop comes late
// by a whole interval or more, the ticks it missed are not made up: one tick, and the next an
// interval after it (as Qt's timers and the system's WM_TIMER behave). Pure: the times come in,
// the decision goes out; the loop that waits and ticks is TEventLoopBackend.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

class TTimerSchedule {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TInterval = std::chrono::milliseconds;

  // A new timer, stopped; its id is never given again.
  std::size_t Add();
  void Remove(std::size_t id);
  // Starts the timer counting afresh from now, or stops it. An interval of 0 never ticks.
  void Set(std::size_t id, bool enabled, TInterval interval, TTime now);

  // The earliest due time of the timers that run; TTime::max() when none does.
  TTime Next() const;
  // The timer to tick now, if one is due: the earliest due, of equals the first added. Its next
  // due time is set before it is returned, so that the tick itself may Set or Remove it.
  std::optional<std::size_t> TakeDue(TTime now);

 private:
  struct TEntry {
    std::size_t Id;
    bool Running;
    TInterval Interval;
    TTime Due;
  };
  TEntry* Find(std::size_t id);

  std::vector<TEntry> FEntries;  // in the order added
  std::size_t FNextId = 1;
};
