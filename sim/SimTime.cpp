// The steady clock behind the library.
#include "SimTime.h"

namespace {

class TSteadyTime final : public TSimTime {
 public:
  TSimClock::time_point Now() const override { return TSimClock::now(); }

  void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
            std::optional<TSimClock::time_point> until,
            const std::function<bool()>& stopped) override {
    // With no deadline only stopped ends the wait; both calls test stopped before blocking and
    // after every wake, so a spurious wake returns only once stopped holds or the deadline has
    // passed.
    if (until)
      wake.wait_until(lock, *until, stopped);
    else
      wake.wait(lock, stopped);
  }
};

}  // namespace

TSimTime& SimSteadyTime() {
  // Built once on first use, thread-safe under C++11 rules, and the same object for every caller
  // for the rest of the program.
  static TSteadyTime time;
  return time;
}
