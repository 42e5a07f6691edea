// The run's end and its minute lines on two clocks.
#include "RunClock.h"

#include <algorithm>

namespace {

using std::chrono::ceil;
using std::chrono::minutes;

TRunClock::TMs Bounded(TRunClock::TMs wait) {
  return std::clamp(wait, TRunClock::TMs(1), TRunClock::LookEvery);
}

}  // namespace

TRunClock::TRunClock(TNow start, std::optional<std::chrono::seconds> runFor)
    : FStart(start), FFor(runFor), FLastMinute(MinuteOf(start.Wall)) {}

// Minutes since the epoch, which is UTC: the local time's minutes begin at the same moments,
// every time zone being a whole number of minutes from UTC, and a change to or from summer time
// does not move them.
std::int64_t TRunClock::MinuteOf(TWall t) {
  return std::chrono::floor<minutes>(t.time_since_epoch()).count();
}

bool TRunClock::Over(TNow now) const {
  if (!FFor) return false;
  return now.Steady - FStart.Steady >= *FFor || now.Wall - FStart.Wall >= *FFor;
}

TRunClock::TMs TRunClock::UntilOver(TNow now) const {
  if (!FFor) return LookEvery;
  const TMs bySteady = ceil<TMs>(FStart.Steady + *FFor - now.Steady);
  const TMs byWall = ceil<TMs>(FStart.Wall + *FFor - now.Wall);
  return Bounded(std::min(bySteady, byWall));
}

bool TRunClock::MinuteDue(TNow now) const { return MinuteOf(now.Wall) > FLastMinute; }

void TRunClock::MinuteWritten(TNow now) { FLastMinute = std::max(FLastMinute, MinuteOf(now.Wall)); }

TRunClock::TMs TRunClock::UntilMinute(TNow now) const {
  const TWall next{minutes(FLastMinute + 1)};
  return Bounded(ceil<TMs>(next - now.Wall));
}
