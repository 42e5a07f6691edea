// The retry ladder's waits and its line.
#include "RetryLadder.h"

#include <algorithm>
#include <cstdio>

void TRetryLadder::Reset() {
  FPending = false;
  FFailures = 0;
  FWhy.clear();
  FCalm = false;
}

void TRetryLadder::Started(TTime now) {
  if (FCalm) return;
  FCalm = true;
  FCalmSince = now;
}

void TRetryLadder::Failed(TTime now, const std::string& why) {
  if (FPending) return;
  // A failure after a worker has lasted the calm time starts a new streak, so its wait is First
  // again.
  if (FCalm && now - FCalmSince >= FTimes.Calm) FFailures = 0;
  FCalm = false;
  ++FFailures;
  TDuration wait = FTimes.First;
  // Doubling stops once Longest is reached, and min clamps the last step: with the defaults,
  // failures 1 to 4 wait 10, 20, 40 and 60 s, not 80.
  for (int k = 1; k < FFailures && wait < FTimes.Longest; ++k) wait *= 2;
  FNextAt = now + std::min(wait, FTimes.Longest);
  FWhy = why;
  FPending = true;
}

std::string TRetryLadder::Text(TTime now, TTime sooner) const {
  const TTime at = std::min(FNextAt, sooner);
  // Rounded up, so 0.2 s left shows 00:00:01; a deadline already past shows zero.
  const auto left = std::chrono::ceil<std::chrono::seconds>(std::max(at - now, TDuration(0)));
  const long long s = left.count();
  char text[64];
  std::snprintf(text, sizeof text, "; next try in %02lld:%02lld:%02lld (try %d)", s / 3600,
                s / 60 % 60, s % 60, NextTry());
  return FWhy + text;
}
