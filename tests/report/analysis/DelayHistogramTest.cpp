// The delay histogram's fixed buckets: counts between bounds, across the changes of bucket width,
// and its quantiles.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "DelayHistogram.h"

namespace {

// The fourteen values sit on each side of the points where the bucket width changes; each range
// takes lo and leaves out hi, as the row from 9999 to 10000 shows by catching 9999 alone.
TEST(DelayHistogramTest, CountsBetweenBounds) {
  TDelayHistogram h;
  for (std::int64_t ms : {-5LL, 0LL, 1LL, 999LL, 9999LL, 10000LL, 10009LL, 10010LL, 99999LL,
                          100000LL, 3599999LL, 3600000LL, 8LL * 86400000LL, 40LL * 86400000LL})
    h.Add(ms);
  struct TRow {
    const char* name;
    std::int64_t lo, hi;
    std::uint64_t count;
  };
  const std::vector<TRow> rows = {
      {"the clock set back counts as 0", 0, 1, 2},
      {"first millisecond buckets", 0, 2, 3},
      {"up to a second", 0, 1000, 4},
      {"last millisecond bucket", 9999, 10000, 1},
      {"first 10 ms bucket", 10000, 10010, 2},
      {"the next one", 10010, 10020, 1},
      {"to 100 s", 10000, 100000, 4},
      {"first second bucket", 100000, 101000, 1},
      {"up to an hour", 100000, 3600000, 2},
      {"first minute bucket", 3600000, 3660000, 1},
      {"beyond eight days", 8LL * 86400000LL, std::numeric_limits<std::int64_t>::max(), 2},
      {"everything", 0, std::numeric_limits<std::int64_t>::max(), 14},
      {"empty range", 500, 500, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(h.CountBetween(row.lo, row.hi), row.count);
  }
  // The negative value is in the total too, since it is counted in the bucket from 0.
  EXPECT_EQ(h.Total(), 14u);
}

TEST(DelayHistogramTest, AdjacentRangesShareNoBucket) {
  // Bounds that fall inside a wide bucket: each bucket is counted in one range only.
  TDelayHistogram h;
  for (std::int64_t ms = 0; ms < 200000; ms += 7) h.Add(ms);
  std::uint64_t sum = 0;
  // Steps of 1234 ms are not multiples of 10 or 1000, so past 10000 ms most bounds fall inside a
  // bucket; the sum equals the total only if each such bucket goes to one range.
  for (std::int64_t lo = 0; lo < 200000; lo += 1234) sum += h.CountBetween(lo, lo + 1234);
  EXPECT_EQ(sum, h.Total());
}

TEST(DelayHistogramTest, QuantilesAreBucketEnds) {
  TDelayHistogram h;
  EXPECT_EQ(h.Quantile(0.5), 0);
  for (int i = 0; i < 99; ++i) h.Add(100);
  h.Add(5000);
  // 99 of the 100 values share the bucket from 100 to 101, so both quantiles report its end, 101;
  // only the 1.0 quantile reaches the bucket of 5000 and gives 5001.
  EXPECT_EQ(h.Quantile(0.5), 101);
  EXPECT_EQ(h.Quantile(0.99), 101);
  EXPECT_EQ(h.Quantile(1.0), 5001);
}

}  // namespace
