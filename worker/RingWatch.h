// TRing and TRingWatch: the positions on the library's ring and the bookkeeping of the ring
// between the loop's passes, without the ring itself. TRing does every sum on positions: modulo
// the ring, the distance from one position to another, the stretch from the read position to the
// write position, the runs a stretch falls into at the ring's end. TRingWatch takes the two ring
// positions, a monotonic clock and the converter's rate, and says what a pass may read: the new
// stretch, or a lap with the samples it lost; whether a file write held the pass up so long that
// the device may have overwritten what the pass has still to read; and whether the converter has
// gone silent, when to restart it and when to give up on it. Neither touches a ring, log or
// thread, so that every decision can be tested with a stepped clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

// A ring of Size() samples. A ring index is 0..Size()-1; the write position the library publishes
// is 0..Size(), where Size() is the ring's end, the same place as 0. Positions are 64-bit, so
// that a position plus a stretch never overflows.
class TRing {
 public:
  // A ring of size samples; less than one is taken for one (no ring bound yet).
  constexpr explicit TRing(std::int64_t size) : FSize(size < 1 ? 1 : size) {}
  constexpr std::int64_t Size() const { return FSize; }

  // Whether a write position (or a read position taken from one) lies on the ring: 0..Size().
  constexpr bool Holds(std::int64_t position) const { return position >= 0 && position <= FSize; }
  // The ring index of any position, whatever lap it is on, negative ones included.
  constexpr std::int64_t Wrap(std::int64_t position) const {
    return (position % FSize + FSize) % FSize;
  }
  // How far to lies ahead of from, within one lap: 0..Size()-1, and 0 for the same place.
  constexpr std::int64_t Ahead(std::int64_t from, std::int64_t to) const { return Wrap(to - from); }
  // The new samples from the read position from up to the write position position (both
  // 0..Size()): 0..Size(). Unlike Ahead, a write position at the ring's end seen from 0 is a
  // whole ring.
  constexpr std::int64_t Stretch(std::int64_t from, std::int64_t position) const {
    return position >= from ? position - from : (FSize - from) + position;
  }
  // The count samples from position from on, in the runs that do not cross the ring's end, in
  // order: visit(index, length) for each, index a ring index; a visit that returns false ends
  // the walk. A count of more than a ring goes round again.
  template <class TVisit>
  void ForEachRun(std::int64_t from, std::int64_t count, TVisit&& visit) const {
    std::int64_t at = Wrap(from);
    for (std::int64_t left = count; left > 0;) {
      const std::int64_t run = std::min(left, FSize - at);
      if (!visit(at, run)) return;
      left -= run;
      at = Wrap(at + run);
    }
  }

 private:
  std::int64_t FSize;
};

class TRingWatch {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TSeconds = std::chrono::duration<double>;

  // How long the watchdog waits. The owner of a worker may shorten them before it runs.
  struct TTimes {
    // The converter is silent when its write position has not moved for this long, or for two
    // requests' worth of samples at its rate if that is longer.
    TSeconds SilentAfter{1.0};
    // Then the converter is restarted once ...
    TSeconds RestartAfter{10.0};
    // ... and if it is still silent this long after that restart, the worker gives up.
    TSeconds GiveUpAfterRestart{30.0};
  };
  static constexpr std::int64_t SamplesPerRequest = 9000;

  TRingWatch() = default;
  explicit TRingWatch(TTimes times) : FTimes(times) {}
  const TTimes& Times() const { return FTimes; }

  // The loop begins: the silence clock starts now.
  void Begin(TTime now);
  // A converter start bound a ring of ringSize samples (at least 1) whose write position is now
  // at position; rateHz is the rate the library reported, 0 when unknown (no lap is ever seen
  // then). Reading goes on from position. The first start after Begin gives the converter a
  // fresh silence clock, however long opening the device took; later starts do not, so that a
  // converter restarted more often than the silence threshold is still found silent.
  void Bound(TTime now, std::int64_t ringSize, double rateHz, std::int64_t position);
  // The ring was unbound (the converter stopped): no position to watch until the next Bound.
  void Unbound();

  // What a pass may read from the read position from (0..ringSize-1) once the write position
  // is at position (0..ringSize), seen at now.
  struct TStretch {
    std::int64_t Stretch = 0;  // new samples as the two positions show them
    std::int64_t Laps = 0;     // whole rings the device went round besides, by the clock
    std::int64_t Lost = 0;     // samples written that the ring no longer holds (Laps > 0)
    std::int64_t From = 0;     // where reading goes on: from, or after a lap the newer half
    std::int64_t Count = 0;    // samples to read from From
    double Behind = 0.0;       // how far the read was behind the write position, in rings
  };
  TStretch Read(TTime now, std::int64_t from, std::int64_t position);
  // What the device has written since the last read that the read position from has not
  // reached, seen at now with the write position at position: the stretch the two positions
  // show and the whole rings the clock says it went round besides, by Read's rule. Changes
  // nothing: for the samples a converter restart or stop throws away.
  std::int64_t Unread(TTime now, std::int64_t from, std::int64_t position) const;

  // After a block or drop file was written at now, in a pass whose read left unread samples
  // still to be assembled (those just before the write position it read): whether the device
  // may have gone round far enough since that read to overwrite them. moved: how far the write
  // position has gone since the read, as seen now; a device that had fallen behind the clock
  // writes its backlog faster than the rate, and the position shows it.
  bool Overtaken(TTime now, std::int64_t unread, std::int64_t moved = 0) const;
  // How long ago the pass read the write position, in seconds.
  double SinceRead(TTime now) const;

  // The watchdog's word after a look at the converter.
  struct TWatch {
    enum TKind {
      Quiet,    // nothing to say
      Silent,   // the silence was noticed now; Seconds without a new sample
      Writing,  // samples came again after a silence of Seconds
      Restart,  // restart the converter now; Seconds of silence so far
      GiveUp,   // end the worker; Seconds of silence
    } Kind = Quiet;
    double Seconds = 0.0;
  };
  // A look at the converter at now: its write position when a ring is bound, nullopt when not
  // (a converter without a ring delivers nothing). Call it once per pass.
  TWatch Look(TTime now, std::optional<std::int64_t> position);

  bool Silent() const { return FSilent; }
  // When the converter last delivered (or the loop began): the silence's start while Silent().
  TTime LastProgress() const { return FLastProgress; }
  // The silence threshold for the current rate.
  TSeconds SilentAfter() const;

 private:
  TTimes FTimes;
  TRing FRing{1};
  double FRateHz = 0.0;
  TTime FReadTime{};  // when the write position was last read
  TTime FLastProgress{};
  std::optional<std::int64_t> FLastSeen;  // the write position at the last look
  bool FSilent = false;
  std::optional<TTime> FRestartedAt;  // the watchdog's restart in this silence
  bool FBoundOnce = false;            // a ring was bound since Begin

  // The whole rings the device went round besides a stretch the positions show, by the clock
  // since the last read; 0 when the rate is unknown or the positions did not move.
  std::int64_t Laps(TTime now, std::int64_t stretch) const;
};
