// The producer's pacing and ring writing.
#include "SimProducer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "SimPacer.h"

void TSimProducer::Start(TSimSource& source, std::int16_t* ring, std::uint32_t size,
                         std::int32_t* index, double rateHz, std::optional<TSimSpan> silence,
                         THooks hooks) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = false;
    FStopAt.reset();
  }
  FStopping.store(false);
  FThread = std::thread([=, this, &source, hooks = std::move(hooks)] {
    Run(source, ring, size, index, rateHz, silence, hooks);
  });
}

void TSimProducer::Stop(std::optional<TSimClock::time_point> at) {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    FStopAt = at;
  }
  if (!at) FStopping.store(true);
  FWake.notify_all();
  FThread.join();
}

void TSimProducer::Run(TSimSource& source, std::int16_t* ring, std::uint32_t size,
                       std::int32_t* index, double rateHz, const std::optional<TSimSpan>& silence,
                       const THooks& hooks) {
  const std::uint64_t chunk = std::clamp<std::uint64_t>(
      static_cast<std::uint64_t>(std::llround(rateHz * kChunkSeconds)), 1, size);
  // The stream time by which words words are due, rounded up to the clock's tick so that a
  // wake-up then finds them due. Taken from the count each time: a chunk's time rounded once and
  // multiplied would put each wake-up later than the last by the rounding times the chunks.
  auto dueBy = [rateHz](std::uint64_t words) {
    return std::chrono::ceil<TSimClock::duration>(
        std::chrono::duration<double>(static_cast<double>(words) / rateHz));
  };
  std::atomic_ref<std::int32_t> published(*index);
  std::uint32_t w = static_cast<std::uint32_t>(published.load(std::memory_order_relaxed));
  if (w >= size) w = 0;
  // The run's time counts from here, when the thread first runs: a thread slow to start does
  // not make up its delay in a burst, faster than the rate, as the converter starts.
  const TSimClock::time_point start = FTime.Now();
  const TSimPacer pacer(start, silence);
  std::uint64_t produced = 0;
  bool ended = false;
  bool quiet = false;  // OnSilent has been called, OnWriting not since

  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    // A stop at a moment has one more pass, which writes what was due by then; a plain stop
    // writes nothing more.
    const bool stopping = FStop;
    const std::optional<TSimClock::time_point> stopAt = FStopAt;
    lock.unlock();
    if (stopping && !stopAt) return;
    const TSimClock::time_point now =
        stopping ? std::clamp(*stopAt, start, FTime.Now()) : FTime.Now();
    const bool silent = pacer.Silent(now);
    if (quiet && !silent) {
      quiet = false;
      if (hooks.OnWriting) hooks.OnWriting(static_cast<std::int32_t>(w));
    }
    // Everything that is due by now goes out, one chunk at a time, so that a late wake-up
    // catches up at once and the index never trails by more than the chunk in progress. Words
    // due before a silence began still go out after it has begun; none due after it does.
    const double elapsed = std::chrono::duration<double>(pacer.Stream(now)).count();
    // The small addend keeps a wake-up at a chunk's end from rounding to one word short.
    const auto due = static_cast<std::uint64_t>(elapsed * rateHz + 1e-6);
    while (!ended && produced < due && !FStopping.load(std::memory_order_relaxed)) {
      const std::uint64_t want = std::min(due - produced, chunk);
      std::uint64_t written = 0;
      while (written < want) {
        const std::size_t room = std::min<std::uint64_t>(want - written, size - w);
        const std::size_t got = source.Fill(ring + w, room);
        written += got;
        w += static_cast<std::uint32_t>(got);
        if (w == size) w = 0;
        if (got < room) {
          ended = true;
          break;
        }
      }
      produced += want;
      if (written > 0) published.store(static_cast<std::int32_t>(w), std::memory_order_release);
    }
    if (ended && hooks.OnEnd) hooks.OnEnd(static_cast<std::int32_t>(w));
    if (silent && !quiet && !ended) {
      quiet = true;
      if (hooks.OnSilent) hooks.OnSilent(static_cast<std::int32_t>(w));
    }
    if (stopping) return;
    lock.lock();
    // Wake at the end of the next chunk, or when the silence begins or ends.
    const auto wake = ended ? std::nullopt : pacer.Wake(dueBy((produced / chunk + 1) * chunk), now);
    FTime.Wait(lock, FWake, wake, [this] { return FStop; });
  }
}
