// TRunClock: when the run without a window ends (--for) and when its next minute line is due. The
// program has two clocks, and they part: the monotonic clock, which the event loop's timers count
// on, stands still while the machine sleeps or its virtual machine is held, and the wall clock,
// which stamps every line, is set forward afterwards (or drifts from the monotonic clock and is
// corrected in steps). A wait worked out once on one clock and counted on the other ends late by
// whatever the two parted meanwhile: seconds in a long run. So no decision here rests on a long
// wait: the loop looks again at least once a second, and each look reads both clocks afresh.
// Pure: the times come in, the decision goes out; NoWindow reads the clocks and keeps the timers.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class TRunClock {
 public:
  using TSteady = std::chrono::steady_clock::time_point;
  using TWall = std::chrono::system_clock::time_point;
  using TMs = std::chrono::milliseconds;

  // Both clocks, read at one moment.
  struct TNow {
    TSteady Steady;
    TWall Wall;
  };
  static TNow Read() {
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
  }

  // The longest wait between two looks: how late a step of the wall clock can be noticed.
  static constexpr TMs LookEvery{1000};

  // A run that began at start (Start Trd) and lasts runFor, or until it is stopped.
  TRunClock(TNow start, std::optional<std::chrono::seconds> runFor);

  // The run's time is over by either clock: by the monotonic one, which a wall clock set back
  // cannot hold up, or by the wall clock, which counts the time the machine or its virtual
  // machine was held, which the monotonic clock misses. Never over without runFor.
  bool Over(TNow now) const;
  // How long to wait before the next look at Over: what is left by the clocks as they read now,
  // at most LookEvery, at least 1 ms.
  TMs UntilOver(TNow now) const;

  // A minute of the wall clock has begun since the start or the last minute line: the line is
  // due. A wall clock set back makes no line until it has come to a later minute than the last.
  bool MinuteDue(TNow now) const;
  // The minute line was written at now; the next is due at the start of a later minute.
  void MinuteWritten(TNow now);
  // How long to wait before the next look at MinuteDue: to the next minute's start as the wall
  // clock reads now, at most LookEvery, at least 1 ms.
  TMs UntilMinute(TNow now) const;

 private:
  static std::int64_t MinuteOf(TWall t);

  TNow FStart;
  std::optional<std::chrono::seconds> FFor;
  std::int64_t FLastMinute;  // of the wall clock, since the epoch: of the last line or the start
};
