// TRateMeter: how fast a running total grows, over the last ten minutes of readings. The window
// feeds it the bytes the run has written at every refresh of its status area and shows how long
// the free space lasts at that rate. Pure: times and totals in, a rate out.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

class TRateMeter {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::minutes Window{10};
  static constexpr std::chrono::seconds Spacing{10};  // readings kept at least this far apart

  void Reset() { FReadings.clear(); }
  // The total at now (never less than the total before it).
  void Add(TTime now, std::uint64_t total);
  // Units of the total per second over the window; 0 when it did not grow.
  double Rate() const;

 private:
  std::deque<std::pair<TTime, std::uint64_t>> FReadings;  // oldest first; the last is the latest
};
