// The producer's clock: how much of the stream is due at a moment of clock time, given a silent
// span in which the converter writes nothing and after which it goes on where it paused, without
// catching up the silent time. Values and a clock in, a decision out; no thread.
#pragma once

#include <optional>

#include "SimWindow.h"

class TSimPacer {
 public:
  // A run of the producer that began at start. A silence that ended by start has no effect; one
  // that began before start holds from start on.
  TSimPacer(TSimClock::time_point start, std::optional<TSimSpan> silence);

  // Whether the converter writes nothing at now.
  bool Silent(TSimClock::time_point now) const;
  // Stream time due at now: the time since start less the time silent in it. It does not
  // move while silent, and moves with the clock outside the silence.
  TSimClock::duration Stream(TSimClock::time_point now) const;
  // When the producer, at now, should look again so that it neither misses a change of the
  // silence nor wakes before stream time stream is due: the moment stream is due, but no later
  // than the silence's start while it is ahead; the silence's end while silent; none (wait for
  // a stop) while silent for good.
  std::optional<TSimClock::time_point> Wake(TSimClock::duration stream,
                                            TSimClock::time_point now) const;

 private:
  TSimClock::time_point FStart;
  std::optional<TSimSpan> FSilence;  // clipped to begin no earlier than FStart
};
