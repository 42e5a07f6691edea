// The producer thread of the simulated converter: writes a source's words into the ring in
// real time, in chunks of about a millisecond, and publishes the write index after each.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "SimSource.h"

class TSimProducer {
 public:
  static constexpr double kChunkSeconds = 0.001;

  TSimProducer() = default;
  ~TSimProducer() { Stop(); }
  TSimProducer(const TSimProducer&) = delete;
  TSimProducer& operator=(const TSimProducer&) = delete;

  // Starts the thread. It writes source's words at rateHz words per second into
  // ring[0..size), from index *index on, wrapping at size, and after each chunk stores the
  // index of the next word to be written into *index with release ordering, so that a reader
  // that loads *index with acquire ordering sees every word before it. When the source ends
  // the index stops advancing and onEnd, if given, is called on the producer's thread with
  // the final index, after it has been published. The caller keeps source, ring and index
  // alive until Stop, and does not start a producer that is running.
  using TOnEnd = std::function<void(std::int32_t index)>;
  void Start(TSimSource& source, std::int16_t* ring, std::uint32_t size, std::int32_t* index,
             double rateHz, TOnEnd onEnd = nullptr);

  // Stops and joins the thread; nothing when it is not running. Any thread but the producer's
  // own may call it; after it returns no word is written and the index does not move.
  void Stop();

  bool Running() const { return FThread.joinable(); }

 private:
  void Run(TSimSource& source, std::int16_t* ring, std::uint32_t size, std::int32_t* index,
           double rateHz, const TOnEnd& onEnd);

  std::mutex FLock;  // protects FStop for the waits on FWake
  std::condition_variable FWake;
  bool FStop = false;
  std::atomic<bool> FStopping{false};  // FStop, read without the lock between chunks
  std::thread FThread;
};
