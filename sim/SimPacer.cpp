// The producer's stream time around a silence.
#include "SimPacer.h"

#include <algorithm>

// A silence whose end is at or before start is dropped; one that began earlier is clipped to
// start, so a silence from 10 s to 15 s with start at 12 s holds from 12 s.
TSimPacer::TSimPacer(TSimClock::time_point start, std::optional<TSimSpan> silence) : FStart(start) {
  if (silence && !(silence->Until && *silence->Until <= start)) {
    FSilence = silence;
    FSilence->From = std::max(FSilence->From, start);
  }
}

bool TSimPacer::Silent(TSimClock::time_point now) const {
  return FSilence && FSilence->Contains(now);
}

TSimClock::duration TSimPacer::Stream(TSimClock::time_point now) const {
  if (!FSilence || now <= FSilence->From) return now - FStart;
  if (!FSilence->Until || now <= *FSilence->Until) return FSilence->From - FStart;
  // After the silence the clock is shifted back by its length: start 0, silence 2 s to 5 s and now
  // 7 s give 4 s of stream.
  return now - FStart - (*FSilence->Until - FSilence->From);
}

std::optional<TSimClock::time_point> TSimPacer::Wake(TSimClock::duration stream,
                                                     TSimClock::time_point now) const {
  const TSimClock::time_point plain = FStart + stream;
  if (!FSilence) return plain;
  if (now < FSilence->From) return std::min(plain, FSilence->From);
  if (!FSilence->Until) return std::nullopt;
  if (now < *FSilence->Until) return *FSilence->Until;
  return plain + (*FSilence->Until - FSilence->From);
}
