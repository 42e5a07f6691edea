// The ring's bookkeeping between passes: laps, stalls and silence.
#include "RingWatch.h"

#include <algorithm>
#include <cmath>

namespace {
double Seconds(TRingWatch::TTime::duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

void TRingWatch::Begin(TTime now) {
  FLastProgress = now;
  FReadTime = now;
  FLastSeen.reset();
  FSilent = false;
  FRestartedAt.reset();
  FBoundOnce = false;
}

void TRingWatch::Bound(TTime now, std::int64_t ringSize, double rateHz, std::int64_t position) {
  FRing = TRing(ringSize);
  FRateHz = std::isfinite(rateHz) && rateHz > 0.0 ? rateHz : 0.0;
  FReadTime = now;
  FLastSeen = position;
  if (!FBoundOnce && !FSilent) FLastProgress = now;
  FBoundOnce = true;
}

void TRingWatch::Unbound() { FLastSeen.reset(); }

// The two positions alone cannot tell a stretch of n samples from one of n plus whole rings.
// The clock can: at the converter's rate the device has written about rate * elapsed samples
// since the last read, and the number of whole rings closest to the difference is how often it
// went round. Positions that have not moved at all are taken for a converter that wrote nothing
// (a silence), not for exactly whole laps, which a running converter hits once in a ring's
// length of tries.
//
// After a lap the ring holds only the device's newest ringSize samples, and the oldest of them
// are being overwritten while they are read. Reading goes on in the newer half, which the device
// needs half a ring's time to reach.
std::int64_t TRingWatch::Laps(TTime now, std::int64_t stretch) const {
  if (FRateHz <= 0.0 || stretch == 0) return 0;
  const double written = FRateHz * Seconds(now - FReadTime);
  const double laps = std::floor(
      (written - static_cast<double>(stretch)) / static_cast<double>(FRing.Size()) + 0.5);
  return laps < 1.0 ? 0 : static_cast<std::int64_t>(laps);
}

std::int64_t TRingWatch::Unread(TTime now, std::int64_t from, std::int64_t position) const {
  const std::int64_t stretch = FRing.Stretch(from, position);
  return stretch + Laps(now, stretch) * FRing.Size();
}

TRingWatch::TStretch TRingWatch::Read(TTime now, std::int64_t from, std::int64_t position) {
  const std::int64_t ring = FRing.Size();
  TStretch s;
  s.Stretch = FRing.Stretch(from, position);
  s.From = from;
  s.Count = s.Stretch;
  s.Behind = static_cast<double>(s.Stretch) / static_cast<double>(ring);
  const std::int64_t laps = Laps(now, s.Stretch);
  FReadTime = now;
  if (laps < 1) return s;
  s.Laps = laps;
  s.Behind += static_cast<double>(laps);
  const std::int64_t keep = ring / 2;
  // Beyond the ring: everything the device wrote but the ringSize samples still in it; and the
  // older half of those, which is not read.
  s.Lost = s.Stretch + (s.Laps - 1) * ring + (ring - keep);
  s.From = FRing.Wrap(position - keep);
  s.Count = keep;
  return s;
}

double TRingWatch::SinceRead(TTime now) const { return Seconds(now - FReadTime); }

// The device overwrites the oldest unread sample once it has written ring - unread samples past
// the position the pass read. A sixteenth of the ring is kept in hand for a device a little
// ahead of the clock and a position read a transfer late.
bool TRingWatch::Overtaken(TTime now, std::int64_t unread, std::int64_t moved) const {
  if (unread <= 0 || (FRateHz <= 0.0 && moved <= 0)) return false;
  const double written = std::max(FRateHz * SinceRead(now), static_cast<double>(moved));
  const double room =
      static_cast<double>(FRing.Size() - unread) - static_cast<double>(FRing.Size()) / 16;
  return written >= room;
}

TRingWatch::TSeconds TRingWatch::SilentAfter() const {
  if (FRateHz <= 0.0) return FTimes.SilentAfter;
  return std::max(FTimes.SilentAfter, TSeconds(2.0 * SamplesPerRequest / FRateHz));
}

TRingWatch::TWatch TRingWatch::Look(TTime now, std::optional<std::int64_t> position) {
  bool moved = false;
  if (position) {
    moved = FLastSeen && *FLastSeen != *position;
    FLastSeen = position;
  }
  TWatch w;
  if (moved) {
    if (FSilent) w = {TWatch::Writing, Seconds(now - FLastProgress)};
    FSilent = false;
    FRestartedAt.reset();
    FLastProgress = now;
    return w;
  }
  const auto quiet = now - FLastProgress;
  if (!FSilent) {
    if (quiet >= SilentAfter()) {
      FSilent = true;
      w = {TWatch::Silent, Seconds(quiet)};
    }
  } else if (!FRestartedAt) {
    if (quiet >= FTimes.RestartAfter) {
      FRestartedAt = now;
      w = {TWatch::Restart, Seconds(quiet)};
    }
  } else if (now - *FRestartedAt >= FTimes.GiveUpAfterRestart) {
    w = {TWatch::GiveUp, Seconds(quiet)};
  }
  return w;
}
