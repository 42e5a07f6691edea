// The write rate behind the disk's estimate, with a stepped clock: the bytes of the last ten
// minutes over their time, nothing while nothing grows.
#include <gtest/gtest.h>

#include "RateMeter.h"

namespace {

using TTime = TRateMeter::TTime;
using std::chrono::seconds;

TEST(RateMeter, BytesOfTheLastTenMinutesOverTheirTime) {
  TRateMeter m;
  EXPECT_EQ(m.Rate(), 0.0);
  m.Add(TTime(seconds(0)), 0);
  EXPECT_EQ(m.Rate(), 0.0);
  // A steady 1000 bytes a second, read four times a second for twenty minutes.
  for (int q = 1; q <= 4 * 1200; ++q) m.Add(TTime(std::chrono::milliseconds(250 * q)), 250 * q);
  EXPECT_NEAR(m.Rate(), 1000.0, 1e-9);
  // The run stops writing: once ten minutes (and the spacing of the readings) have passed,
  // nothing of the old rate is left.
  const std::uint64_t total = 250 * 4 * 1200;
  for (int s = 1; s <= 620; ++s) {
    m.Add(TTime(seconds(1200 + s)), total);
    if (s == 300) {
      EXPECT_NEAR(m.Rate(), 500.0, 20.0);  // half the window still wrote
    }
  }
  EXPECT_EQ(m.Rate(), 0.0);
  // A burst: 6 MB within the window.
  m.Add(TTime(seconds(1830)), total + 6000000);
  EXPECT_NEAR(m.Rate(), 6000000.0 / 600.0, 200.0);
  m.Reset();
  EXPECT_EQ(m.Rate(), 0.0);
}

}  // namespace
