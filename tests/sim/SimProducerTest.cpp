// The producer thread on a clock the test steps, fed by a source that counts: at every moment
// the index is exactly the words due at the rate, over long runs and after a late look; it
// stands still from the silent hook to the writing hook, a run started inside a silence writes
// nothing until it ends, one for good never writes again, and the stream goes on with the word it
// paused at. No real-time wait: after each step the test waits until the thread has looked.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "SimProducer.h"
#include "SimSteppedTime.h"
#include "TestSupport.h"

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// Words 0, 1, 2, ...: a ring that holds them in order has lost and repeated none.
class TCountingSource : public TSimSource {
 public:
  std::size_t Fill(std::int16_t* out, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(FNext++ & 0x7FFF);
    return n;
  }
  std::string Position() const override { return "word=" + std::to_string(FNext); }

 private:
  std::uint64_t FNext = 0;
};

constexpr std::uint32_t kRing = 1u << 22;  // more words than any case here writes

// A producer on a stepped clock that starts at T0, with its ring, index and hooks' records.
class TSteppedRun {
 public:
  static constexpr TSimClock::time_point T0 = TSimClock::time_point(hours(1000));

  // Starts the producer at the clock's time; returns once its thread has looked at the clock,
  // which its run counts from.
  void Start(double rateHz, std::optional<TSimSpan> silence, std::int32_t from = 0) {
    FIndex = from;
    FProducer.Start(FSource, FRing.data(), kRing, &FIndex, rateHz, silence,
                    {nullptr,
                     [this](std::int32_t index) {
                       SilentAt = index;
                       ++SilentCalls;
                     },
                     [this](std::int32_t index) {
                       WritingAt = index;
                       ++WritingCalls;
                     }});
    ASSERT_TRUE(Time.Settled(1));
  }
  // The clock at T0 + t, once the producer has looked at it and waits again.
  bool StepTo(TSimClock::duration t) {
    Time.Set(T0 + t);
    return Time.Settled(1);
  }
  std::int32_t Index() const {
    return std::atomic_ref<std::int32_t>(FIndex).load(std::memory_order_acquire);
  }
  void Stop() { FProducer.Stop(); }
  void CatchUp() { FProducer.CatchUp(); }
  // The ring from first up to the index holds the source's words from 0 on.
  void ExpectUnbrokenFrom(std::int32_t first) const {
    const std::int32_t end = Index();
    for (std::int32_t i = first; i < end; ++i)
      ASSERT_EQ(FRing[static_cast<std::size_t>(i)], static_cast<std::int16_t>((i - first) & 0x7FFF))
          << "ring index " << i;
  }

  TSimSteppedTime Time{T0};
  std::atomic<std::int32_t> SilentAt{-1}, WritingAt{-1};
  std::atomic<int> SilentCalls{0}, WritingCalls{0};

 private:
  std::vector<std::int16_t> FRing = std::vector<std::int16_t>(kRing, 0);
  alignas(std::atomic_ref<std::int32_t>::required_alignment) mutable std::int32_t FIndex = 0;
  TCountingSource FSource;
  TSimProducer FProducer{Time};  // last: stopped before the fields it writes go
};

TEST(SimProducer, TheIndexIsExactlyTheWordsDueAtTheClocksTime) {
  struct TRow {
    const char* name;
    long long rateHz;
    std::vector<long long> stepsMs;  // the clock's moments, since the start
  };
  std::vector<long long> everyThreeSeconds;
  for (long long ms = 0; ms <= 1800000; ms += 3000) everyThreeSeconds.push_back(ms);
  const TRow rows[] = {
      {"a word a millisecond, looked at every 3 s for 30 minutes", 1000, everyThreeSeconds},
      {"one-word chunks whose tick is rounded up (700 Hz), 30 minutes",
       700,
       {1, 2, 3, 10, 999, 1000, 60000, 1800000}},
      {"44-word chunks that take 0.5 ns less than their tick (44.1 kHz)",
       44100,
       {1, 2, 3, 1000, 1001, 30000, 60000}},
      {"10000-word chunks (10 MHz)", 10000000, {1, 2, 3, 150, 151, 300}},
      {"a first look 10 s late catches up at once", 1000, {10000, 10001}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSteppedRun run;
    run.Start(static_cast<double>(row.rateHz), std::nullopt);
    ASSERT_TRUE(run.StepTo(milliseconds(0)));
    EXPECT_EQ(run.Index(), 0);
    for (long long ms : row.stepsMs) {
      ASSERT_TRUE(run.StepTo(milliseconds(ms)));
      ASSERT_EQ(run.Index(), static_cast<std::int32_t>(ms * row.rateHz / 1000 % kRing))
          << "at " << ms << " ms";
    }
    run.Stop();
    if (row.stepsMs.back() * row.rateHz / 1000 < kRing) run.ExpectUnbrokenFrom(0);
    EXPECT_EQ(run.SilentCalls, 0);
  }
}

// A producer thread that the machine does not run while the clock goes on: whoever asks the
// device catches the stream up, so that the index read right after is the words due, and the
// thread, once it runs, writes nothing twice and misses nothing.
TEST(SimProducer, CatchingUpWritesWhatIsDueWhileTheThreadIsHeldUp) {
  TSteppedRun run;
  run.Start(1000.0, std::nullopt);
  run.Time.HoldUp(true);
  ASSERT_TRUE(run.StepTo(milliseconds(250)));
  EXPECT_EQ(run.Index(), 0) << "the held-up thread has written nothing";
  run.CatchUp();
  EXPECT_EQ(run.Index(), 250);
  ASSERT_TRUE(run.StepTo(milliseconds(260)));
  run.CatchUp();
  EXPECT_EQ(run.Index(), 260);
  run.Time.HoldUp(false);
  ASSERT_TRUE(run.StepTo(milliseconds(300)));
  EXPECT_EQ(run.Index(), 300);
  run.Stop();
  run.ExpectUnbrokenFrom(0);
  run.CatchUp();  // a stopped producer writes nothing
  EXPECT_EQ(run.Index(), 300);
}

TEST(SimProducer, TheIndexStandsStillThroughASilenceAndThenGoesOnWhereItPaused) {
  TSteppedRun run;  // 100 words a millisecond
  const TSimClock::time_point t0 = TSteppedRun::T0;
  run.Start(100000.0, TSimSpan{t0 + milliseconds(50), t0 + milliseconds(250)});
  ASSERT_TRUE(run.StepTo(milliseconds(49)));
  EXPECT_EQ(run.Index(), 4900);
  EXPECT_EQ(run.SilentCalls, 0);
  ASSERT_TRUE(run.StepTo(milliseconds(50)));
  EXPECT_EQ(run.Index(), 5000) << "words due by the silence's start go out";
  EXPECT_EQ(run.SilentCalls, 1);
  EXPECT_EQ(run.SilentAt, 5000);
  ASSERT_TRUE(run.StepTo(milliseconds(249)));
  EXPECT_EQ(run.Index(), 5000);
  EXPECT_EQ(run.WritingCalls, 0);
  ASSERT_TRUE(run.StepTo(milliseconds(250)));
  EXPECT_EQ(run.WritingCalls, 1);
  EXPECT_EQ(run.WritingAt, 5000);
  EXPECT_EQ(run.Index(), 5000) << "nothing is due at the silence's very end";
  ASSERT_TRUE(run.StepTo(milliseconds(260)));
  EXPECT_EQ(run.Index(), 6000) << "the silent time is not caught up";
  run.Stop();
  EXPECT_EQ(run.SilentCalls, 1);
  EXPECT_EQ(run.WritingCalls, 1);
  run.ExpectUnbrokenFrom(0);
}

TEST(SimProducer, ARunStartedInsideASilenceWritesNothingUntilItEnds) {
  TSteppedRun run;
  const TSimClock::time_point t0 = TSteppedRun::T0;
  run.Start(100000.0, TSimSpan{t0 - milliseconds(100), t0 + milliseconds(300)}, 5);
  ASSERT_TRUE(run.StepTo(milliseconds(0)));
  EXPECT_EQ(run.SilentCalls, 1) << "silent as it begins";
  EXPECT_EQ(run.SilentAt, 5);
  ASSERT_TRUE(run.StepTo(milliseconds(299)));
  EXPECT_EQ(run.Index(), 5);
  EXPECT_EQ(run.WritingCalls, 0);
  ASSERT_TRUE(run.StepTo(milliseconds(300)));
  EXPECT_EQ(run.WritingCalls, 1);
  EXPECT_EQ(run.WritingAt, 5);
  ASSERT_TRUE(run.StepTo(milliseconds(310)));
  EXPECT_EQ(run.Index(), 1005);
  run.Stop();
  EXPECT_EQ(run.SilentCalls, 1);
  run.ExpectUnbrokenFrom(5);
}

TEST(SimProducer, ASilenceForGoodEndsTheWriting) {
  TSteppedRun run;
  run.Start(100000.0, TSimSpan{TSteppedRun::T0 + milliseconds(30), std::nullopt});
  ASSERT_TRUE(run.StepTo(milliseconds(30)));
  EXPECT_EQ(run.SilentCalls, 1);
  EXPECT_EQ(run.SilentAt, 3000);
  ASSERT_TRUE(run.StepTo(hours(24)));
  EXPECT_EQ(run.Index(), 3000);
  run.Stop();
  EXPECT_EQ(run.WritingCalls, 0);
  run.ExpectUnbrokenFrom(0);
}

}  // namespace
