// The converter's rate from the log's reads: windows of a second, the median over them, and
// what breaks a pair of reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleRate.h"

namespace {

TEST(SampleRateTest, RateOfTheReads) {
  struct TRead {
    TTimeMs t;
    std::int64_t records;  // -1: a break before this read
  };
  struct TRow {
    const char* name;
    std::vector<TRead> reads;
    double hz;
  };
  auto steady = [](TTimeMs from, int n, TTimeMs every, std::int64_t records) {
    std::vector<TRead> r;
    for (int i = 0; i < n; ++i) r.push_back({from + i * every, records});
    return r;
  };
  auto join = [](std::vector<TRead> a, const std::vector<TRead>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<TRead> jittery;
  // 20 ms passes stamped 19 or 21 ms apart: the windows even the stamps out.
  for (int i = 0; i < 500; ++i) jittery.push_back({i * 20 + (i % 2 ? 1 : -1), 20000});
  const std::vector<TRow> rows = {
      {"no read", {}, 0},
      {"one read", {{0, 5}}, 0},
      {"two reads: the pair, short of a window", {{0, 5}, {20, 20000}}, 1e6},
      {"steady 1 MS/s", steady(0, 200, 20, 20000), 1e6},
      {"stamps 19 and 21 ms apart", jittery, 1e6},
      // A stall: one read after 3 s of 20,000 records (half a ring after a lap, say) spoils
      // one window of many.
      {"a stall among many windows",
       join(join(steady(0, 300, 20, 20000), {{9000, 20000}}), steady(9020, 300, 20, 20000)), 1e6},
      // The first read after a break is not paired with the one before it.
      {"a break between two runs",
       join(steady(0, 100, 20, 20000), join({{60000, -1}}, steady(60020, 50, 20, 40000))), 1.5e6},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSampleRate rate;
    for (const TRead& r : row.reads) {
      if (r.records < 0) {
        rate.Break();
        rate.Read(r.t, 0);
        continue;
      }
      rate.Read(r.t, r.records);
    }
    EXPECT_NEAR(rate.Hz(), row.hz, row.hz * 1e-3 + 1e-9);
  }
}

}  // namespace
