// A clock for the simulator's tests that moves only when the test steps it. The threads that
// wait on it (a producer, an alarm) wake at each step and look at the new time; Settled tells
// when they have all looked and gone back to waiting, so that after a step the test sees every
// word written and every note made that the new time calls for, and nothing more comes until
// the next step.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "SimTime.h"

class TSimSteppedTime final : public TSimTime {
 public:
  explicit TSimSteppedTime(TSimClock::time_point start) : FNow(start) {}

  TSimClock::time_point Now() const override;
  // Waits on wake, which each step notifies as the stop does, and looks again at least every
  // millisecond of real time.
  void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
            std::optional<TSimClock::time_point> until,
            const std::function<bool()>& stopped) override;

  // Moves the clock to t, never back, and wakes the waiting threads.
  void Set(TSimClock::time_point t);
  // While held up, a waiting thread finds no moment due, as one that the machine does not run:
  // it goes on waiting until the hold-up ends (or it is stopped).
  void HoldUp(bool held);

  // Waits, in real time up to a generous deadline, until exactly threads threads wait on this
  // clock for a later moment or for a stop only, each having looked at the clock since the last
  // step. False if that did not come about by the deadline.
  bool Settled(int threads);

 private:
  mutable std::mutex FLock;          // protects every field below
  std::condition_variable FChanged;  // a step, or a thread began or ended a wait or looked
  TSimClock::time_point FNow;
  std::uint64_t FStep = 0;  // steps so far
  int FWaiting = 0;         // threads inside Wait
  int FLooked = 0;          // of them, those that looked at the clock since the last step
  bool FHeld = false;       // waiting threads are held up
  std::vector<std::condition_variable*> FWakes;  // what the threads inside Wait wait on
};
