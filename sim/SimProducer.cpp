// The producer's pacing and ring writing.
#include "SimProducer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "SimPacer.h"

struct TSimProducer::TRun {
  TSimSource* Source;
  std::int16_t* Ring;
  std::uint32_t Size;
  std::int32_t* Index;
  double RateHz;
  THooks Hooks;
  std::uint64_t Chunk = 1;
  TSimClock::time_point Start{};  // when the run's thread first ran
  std::optional<TSimPacer> Pacer;  // from the run's start
  std::uint32_t W = 0;             // the ring index of the next word
  std::uint64_t Produced = 0;      // words due so far that went out
  bool Ended = false;
  bool Quiet = false;  // OnSilent has been called, OnWriting not since
  std::optional<TSimSpan> Silence;
};

void TSimProducer::Start(TSimSource& source, std::int16_t* ring, std::uint32_t size,
                         std::int32_t* index, double rateHz, std::optional<TSimSpan> silence,
                         THooks hooks) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = false;
    FStopAt.reset();
  }
  FStopping.store(false);
  auto run = std::make_shared<TRun>();
  run->Source = &source;
  run->Ring = ring;
  run->Size = size;
  run->Index = index;
  run->RateHz = rateHz;
  run->Hooks = std::move(hooks);
  run->Silence = silence;
  run->Chunk = std::clamp<std::uint64_t>(
      static_cast<std::uint64_t>(std::llround(rateHz * kChunkSeconds)), 1, size);
  FThread = std::thread([this, run] { Run(run); });
}

void TSimProducer::Stop(std::optional<TSimClock::time_point> at) {
  if (!FThread.joinable()) return;
  {
    // No catching up from here on: the thread's last pass writes what the stop says.
    std::lock_guard<std::mutex> write(FWriteLock);
    FActive.reset();
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    FStopAt = at;
  }
  if (!at) FStopping.store(true);
  FWake.notify_all();
  FThread.join();
}

void TSimProducer::CatchUp() {
  std::lock_guard<std::mutex> write(FWriteLock);
  if (FActive) WriteDue(*FActive, FTime.Now());
}

void TSimProducer::WriteDue(TRun& r, TSimClock::time_point now) {
  std::atomic_ref<std::int32_t> published(*r.Index);
  const bool silent = r.Pacer->Silent(now);
  if (r.Quiet && !silent) {
    r.Quiet = false;
    if (r.Hooks.OnWriting) r.Hooks.OnWriting(static_cast<std::int32_t>(r.W));
  }
  // Everything that is due by now goes out, one chunk at a time, so that a late wake-up
  // catches up at once and the index never trails by more than the chunk in progress. Words
  // due before a silence began still go out after it has begun; none due after it does.
  const double elapsed = std::chrono::duration<double>(r.Pacer->Stream(now)).count();
  // The small addend keeps a wake-up at a chunk's end from rounding to one word short.
  const auto due = static_cast<std::uint64_t>(elapsed * r.RateHz + 1e-6);
  const bool wasEnded = r.Ended;
  while (!r.Ended && r.Produced < due && !FStopping.load(std::memory_order_relaxed)) {
    const std::uint64_t want = std::min(due - r.Produced, r.Chunk);
    std::uint64_t written = 0;
    while (written < want) {
      const std::size_t room = std::min<std::uint64_t>(want - written, r.Size - r.W);
      const std::size_t got = r.Source->Fill(r.Ring + r.W, room);
      written += got;
      r.W += static_cast<std::uint32_t>(got);
      if (r.W == r.Size) r.W = 0;
      if (got < room) {
        r.Ended = true;
        break;
      }
    }
    r.Produced += want;
    if (written > 0) published.store(static_cast<std::int32_t>(r.W), std::memory_order_release);
  }
  if (r.Ended && !wasEnded && r.Hooks.OnEnd) r.Hooks.OnEnd(static_cast<std::int32_t>(r.W));
  if (silent && !r.Quiet && !r.Ended) {
    r.Quiet = true;
    if (r.Hooks.OnSilent) r.Hooks.OnSilent(static_cast<std::int32_t>(r.W));
  }
}

void TSimProducer::Run(const std::shared_ptr<TRun>& run) {
  TRun& r = *run;
  // The stream time by which words words are due, rounded up to the clock's tick so that a
  // wake-up then finds them due. Taken from the count each time: a chunk's time rounded once and
  // multiplied would put each wake-up later than the last by the rounding times the chunks.
  auto dueBy = [rateHz = r.RateHz](std::uint64_t words) {
    return std::chrono::ceil<TSimClock::duration>(
        std::chrono::duration<double>(static_cast<double>(words) / rateHz));
  };
  {
    std::lock_guard<std::mutex> write(FWriteLock);
    std::atomic_ref<std::int32_t> published(*r.Index);
    r.W = static_cast<std::uint32_t>(published.load(std::memory_order_relaxed));
    if (r.W >= r.Size) r.W = 0;
    // The run's time counts from here, when the thread first runs: a thread slow to start does
    // not make up its delay in a burst, faster than the rate, as the converter starts.
    r.Start = FTime.Now();
    r.Pacer.emplace(r.Start, r.Silence);
    std::lock_guard<std::mutex> lock(FLock);
    if (!FStop) FActive = run;
  }
  const TSimClock::time_point start = r.Start;

  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    // A stop at a moment has one more pass, which writes what was due by then; a plain stop
    // writes nothing more.
    const bool stopping = FStop;
    const std::optional<TSimClock::time_point> stopAt = FStopAt;
    lock.unlock();
    if (stopping && !stopAt) return;
    TSimClock::time_point now;
    bool ended;
    std::uint64_t produced;
    {
      std::lock_guard<std::mutex> write(FWriteLock);
      now = stopping ? std::clamp(*stopAt, start, FTime.Now()) : FTime.Now();
      WriteDue(r, now);
      ended = r.Ended;
      produced = r.Produced;
    }
    if (stopping) return;
    lock.lock();
    // Wake at the end of the next chunk, or when the silence begins or ends.
    const auto wake =
        ended ? std::nullopt : r.Pacer->Wake(dueBy((produced / r.Chunk + 1) * r.Chunk), now);
    FTime.Wait(lock, FWake, wake, [this] { return FStop; });
  }
}
