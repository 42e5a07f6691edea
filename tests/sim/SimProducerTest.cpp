// The producer thread through a silence, fed by a source that counts: the write index stands
// still from the silent hook to the writing hook, a run started inside a silence writes nothing
// until it ends, one for good never writes again, and the stream goes on with the word it paused
// at. Waits on the hooks and the index, and on the clock only for the silence's own end.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "SimProducer.h"
#include "TestSupport.h"

namespace {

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

class SimProducer : public ::testing::Test {
 protected:
  static constexpr double kRateHz = 100000.0;       // chunks of 100 words
  static constexpr std::uint32_t kRing = 1u << 22;  // 40 s of words: never wraps here

  void Start(std::optional<TSimSpan> silence, std::int32_t from = 0) {
    FIndex = from;
    FProducer.Start(FSource, FRing.data(), kRing, &FIndex, kRateHz, silence,
                    {nullptr,
                     [this](std::int32_t index) {
                       FSilentAt = index;
                       ++FSilentCalls;
                     },
                     [this](std::int32_t index) {
                       FWritingAt = index;
                       ++FWritingCalls;
                     }});
  }
  std::int32_t Index() {
    return std::atomic_ref<std::int32_t>(FIndex).load(std::memory_order_acquire);
  }
  // The ring from first up to the index holds the source's words from 0 on.
  void ExpectUnbrokenFrom(std::int32_t first) {
    const std::int32_t end = Index();
    for (std::int32_t i = first; i < end; ++i)
      ASSERT_EQ(FRing[static_cast<std::size_t>(i)], static_cast<std::int16_t>((i - first) & 0x7FFF))
          << "ring index " << i;
  }

  std::vector<std::int16_t> FRing = std::vector<std::int16_t>(kRing, 0);
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t FIndex = 0;
  TCountingSource FSource;
  std::atomic<std::int32_t> FSilentAt{-1}, FWritingAt{-1};
  std::atomic<int> FSilentCalls{0}, FWritingCalls{0};
  TSimProducer FProducer;  // last: stopped before the fields it writes go
};

TEST_F(SimProducer, TheIndexStandsStillThroughASilenceAndThenGoesOnWhereItPaused) {
  const auto from = TSimClock::now() + milliseconds(50);
  Start(TSimSpan{from, from + milliseconds(200)});
  ASSERT_TRUE(WaitUntil([&] { return FSilentCalls > 0; }));
  const std::int32_t paused = FSilentAt;
  // The run began after from was taken: no more than 50 ms of words are due before the silence.
  EXPECT_LE(paused, 5000);
  // The writing hook runs before the first word after the silence: until it has, the index
  // read before it must not have moved.
  ASSERT_TRUE(WaitUntil([&] {
    const std::int32_t index = Index();
    if (FWritingCalls > 0) return true;
    EXPECT_EQ(index, paused);
    return false;
  }));
  EXPECT_EQ(FWritingAt, paused);
  ASSERT_TRUE(WaitUntil([&] { return Index() > paused + 1000; }));
  FProducer.Stop();
  EXPECT_EQ(FSilentCalls, 1);
  EXPECT_EQ(FWritingCalls, 1);
  ExpectUnbrokenFrom(0);
}

TEST_F(SimProducer, ARunStartedInsideASilenceWritesNothingUntilItEnds) {
  const auto now = TSimClock::now();
  const auto until = now + milliseconds(300);
  Start(TSimSpan{now - milliseconds(100), until}, 5);
  ASSERT_TRUE(WaitUntil([&] {
    const std::int32_t index = Index();
    if (TSimClock::now() >= until) return true;
    EXPECT_EQ(index, 5);
    return false;
  }));
  ASSERT_TRUE(WaitUntil([&] { return Index() > 1000; })) << "the stream goes on after the end";
  FProducer.Stop();
  // The hooks ran if the thread looked inside the silence; either way nothing moved in it.
  if (FSilentCalls > 0) {
    EXPECT_EQ(FSilentAt, 5);
  }
  if (FWritingCalls > 0) {
    EXPECT_EQ(FWritingAt, 5);
  }
  ExpectUnbrokenFrom(5);
}

TEST_F(SimProducer, ASilenceForGoodEndsTheWriting) {
  Start(TSimSpan{TSimClock::now() + milliseconds(30), std::nullopt});
  ASSERT_TRUE(WaitUntil([&] { return FSilentCalls > 0; }));
  const std::int32_t paused = FSilentAt;
  const auto lookedUntil = TSimClock::now() + milliseconds(300);
  ASSERT_TRUE(WaitUntil([&] {
    EXPECT_EQ(Index(), paused);
    return TSimClock::now() >= lookedUntil;
  }));
  FProducer.Stop();
  EXPECT_EQ(FWritingCalls, 0);
  ExpectUnbrokenFrom(0);
}

}  // namespace
