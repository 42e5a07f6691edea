// The simulator's clock: the time now, and a thread's wait for a moment of it that a stop cuts
// short. Every time the simulator keeps (a device's making, its converter's starts, the silent
// and unplugged windows, the producer's pacing, the alarm) is read from one of these. The library
// runs on the steady clock; a test gives a device a clock that it steps itself, so that the
// windows are checked to the nanosecond over runs of any length without waiting for them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "SimWindow.h"

class TSimTime {
 public:
  virtual ~TSimTime() = default;

  virtual TSimClock::time_point Now() const = 0;

  // Blocks the calling thread until stopped() holds or, when until is given, until this clock
  // has reached until; at once when either holds already. The caller holds lock, on the mutex
  // that guards what stopped reads; whoever makes stopped() true does so under that mutex and
  // then notifies wake. The lock may be let go meanwhile and is held again on return.
  virtual void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                    std::optional<TSimClock::time_point> until,
                    const std::function<bool()>& stopped) = 0;
};

// The steady clock, which the library runs on.
TSimTime& SimSteadyTime();
