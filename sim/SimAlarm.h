// A thread that runs a few actions at given moments of a clock's time: the simulated device's
// unplugging and return, which happen whether or not the device is streaming.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "SimTime.h"
#include "SimWindow.h"

class TSimAlarm {
 public:
  struct TEvent {
    TSimClock::time_point At;
    std::function<void()> Action;
  };

  explicit TSimAlarm(TSimTime& time = SimSteadyTime()) : FTime(time) {}
  ~TSimAlarm() { Stop(); }
  TSimAlarm(const TSimAlarm&) = delete;
  TSimAlarm& operator=(const TSimAlarm&) = delete;

  // Starts the thread, which runs each event's action, in the order given, once the clock has
  // reached its moment (at once for a moment past), then ends. Not while it is running.
  void Start(std::vector<TEvent> events);

  // Runs no further action and joins the thread; nothing when it was never started. Not from an
  // action, and not while holding a lock that an action takes.
  void Stop();

 private:
  TSimTime& FTime;
  std::mutex FLock;  // protects FStop for the waits on FWake
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};
