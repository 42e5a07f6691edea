// The rate over the last ten minutes.
#include "RateMeter.h"

void TRateMeter::Add(TTime now, std::uint64_t total) {
  // The latest reading is replaced until it is Spacing older than the one kept before it.
  if (FReadings.size() >= 2 && now - FReadings[FReadings.size() - 2].first < Spacing)
    FReadings.back() = {now, total};
  else
    FReadings.emplace_back(now, total);
  // The oldest reading kept is the last one at or before the window's start.
  while (FReadings.size() >= 2 && FReadings[1].first <= now - Window) FReadings.pop_front();
}

double TRateMeter::Rate() const {
  if (FReadings.size() < 2) return 0.0;
  const auto& [t0, b0] = FReadings.front();
  const auto& [t1, b1] = FReadings.back();
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  if (seconds <= 0.0 || b1 <= b0) return 0.0;
  return static_cast<double>(b1 - b0) / seconds;
}
