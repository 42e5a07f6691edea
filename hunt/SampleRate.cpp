// Reads paired into windows, and their running median.
#include "SampleRate.h"

void TSampleRate::Read(TTimeMs t, std::int64_t records) {
  // A read is paired with the previous one only when that exists, the count is not negative and
  // the stamp has not gone back; either way it becomes the previous for the next read.
  if (FHavePrevious && records >= 0 && t >= FPrevious) {
    FSamples += records;
    FTime += t - FPrevious;
    FAllSamples += records;
    FAllTime += t - FPrevious;
    // For example, reads 400 ms apart of 400 records each close a window after three pairs: 1200
    // samples in 1200 ms gives 1000 Hz.
    if (FTime >= Window) {
      AddWindow(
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

void TSampleRate::AddWindow(float hz) {
  if (FLower.empty() || hz <= FLower.top())
    FLower.push(hz);
  else
    FUpper.push(hz);
  // This rebalancing leaves FLower the same size as FUpper or one larger, so Hz reads the median
  // from the tops.
  if (FLower.size() > FUpper.size() + 1) {
    FUpper.push(FLower.top());
    FLower.pop();
  } else if (FUpper.size() > FLower.size()) {
    FLower.push(FUpper.top());
    FUpper.pop();
  }
}

double TSampleRate::Hz() const {
  if (FLower.empty())
    return FAllTime > 0 ? static_cast<double>(FAllSamples) * 1000.0 / static_cast<double>(FAllTime)
                        : 0.0;
  if (FLower.size() > FUpper.size()) return FLower.top();
  return (static_cast<double>(FLower.top()) + static_cast<double>(FUpper.top())) / 2.0;
}
