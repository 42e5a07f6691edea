// The producer thread of the simulated converter: writes a source's words into the ring in
// real time, in chunks of about a millisecond, and publishes the write index after each. Through
// a silent span it writes nothing and then goes on where it paused.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "SimSource.h"
#include "SimTime.h"
#include "SimWindow.h"

class TSimProducer {
 public:
  static constexpr double kChunkSeconds = 0.001;

  // Called on the producer's thread with the write index as published at that moment.
  using TOnIndex = std::function<void(std::int32_t index)>;
  struct THooks {
    TOnIndex OnEnd;      // the source has ended, after its last word is published
    TOnIndex OnSilent;   // the run has begun to be silent, after its last word before that
    TOnIndex OnWriting;  // a silence of the run is over, before its next word is written
  };

  // Paced by time's clock.
  explicit TSimProducer(TSimTime& time = SimSteadyTime()) : FTime(time) {}
  ~TSimProducer() { Stop(); }
  TSimProducer(const TSimProducer&) = delete;
  TSimProducer& operator=(const TSimProducer&) = delete;

  // Starts the thread. From the clock's time when the thread begins on, it writes source's
  // words at rateHz words per second into ring[0..size), from index *index on, wrapping at size,
  // and after each chunk stores the index of the next word to be written into *index with release
  // ordering, so that a reader that loads *index with acquire ordering sees every word before
  // it. Inside silence (clock time; see TSimPacer for a silence that began before this start)
  // it writes nothing and the index does not move; after it the stream goes on at the same rate
  // from the word it paused at, the silent time not caught up. When the source ends the index
  // stops advancing. Each hook given is called as described at THooks. The caller keeps source,
  // ring and index alive until Stop, and does not start a producer that is running.
  void Start(TSimSource& source, std::int16_t* ring, std::uint32_t size, std::int32_t* index,
             double rateHz, std::optional<TSimSpan> silence = std::nullopt, THooks hooks = {});

  // Stops and joins the thread; nothing when it is not running. Any thread but the producer's
  // own may call it; after it returns no word is written and the index does not move. With at,
  // a moment the clock has reached, the words due by at that are still out are written first,
  // as by a converter that stopped at that moment; without it, none more.
  void Stop(std::optional<TSimClock::time_point> at = std::nullopt);

  bool Running() const { return FThread.joinable(); }

  // Writes, on the caller's thread, what is due by the clock's time now, as a wake-up of the
  // producer then would. A hardware converter's write position never trails its clock; the
  // producer's thread can, on a machine too busy to run it, and it then writes its backlog at
  // once. The device calls this whenever the program talks to it, so that the position a reader
  // loads right after is where a converter's would be. Nothing when the producer is not running
  // or is being stopped. Not on the producer's own thread.
  void CatchUp();

 private:
  // The run's state, shared by the producer's thread and CatchUp under FWriteLock.
  struct TRun;
  void Run(const std::shared_ptr<TRun>& run);
  // Writes what is due by now; returns whether the source has ended. Under FWriteLock.
  void WriteDue(TRun& run, TSimClock::time_point now);

  TSimTime& FTime;
  std::mutex FWriteLock;     // guards FActive and the run's writing
  std::shared_ptr<TRun> FActive;  // the run CatchUp may write for; null while none may
  std::mutex FLock;  // protects FStop and FStopAt for the waits on FWake
  std::condition_variable FWake;
  bool FStop = false;
  std::optional<TSimClock::time_point> FStopAt;  // the moment of a stop, when it has one
  std::atomic<bool> FStopping{false};            // FStop, read without the lock between chunks
  std::thread FThread;
};
