// Reads paired into windows, and their median.
#include "SampleRate.h"

#include <algorithm>

void TSampleRate::Read(TTimeMs t, std::int64_t records) {
  // Only a read after an earlier one, with records >= 0 and a time not going back, adds; the first
  // read after Break only sets the start.
  if (FHavePrevious && records >= 0 && t >= FPrevious) {
    FSamples += records;
    FTime += t - FPrevious;
    FAllSamples += records;
    FAllTime += t - FPrevious;
    // A window closes, as its rate, once it spans Window ms: 5000 records over 2500 ms give 2000
    // Hz.
    if (FTime >= Window) {
      FWindows.push_back(
          static_cast<float>(static_cast<double>(FSamples) * 1000.0 / static_cast<double>(FTime)));
      FSamples = 0;
      FTime = 0;
    }
  }
  FHavePrevious = true;
  FPrevious = t;
}

void TSampleRate::Break() {
  FHavePrevious = false;
  FSamples = 0;
  FTime = 0;
}

double TSampleRate::Hz() const {
  if (FWindows.empty())
    return FAllTime > 0 ? static_cast<double>(FAllSamples) * 1000.0 / static_cast<double>(FAllTime)
                        : 0.0;
  std::vector<float> w = FWindows;
  const std::size_t mid = w.size() / 2;
  std::nth_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(mid), w.end());
  if (w.size() % 2) return w[mid];
  const float upper = w[mid];
  // nth_element leaves the lower middle value as the largest of the first half; the even median
  // averages it with the upper one.
  const float lower = *std::max_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(mid));
  return (static_cast<double>(lower) + static_cast<double>(upper)) / 2.0;
}
