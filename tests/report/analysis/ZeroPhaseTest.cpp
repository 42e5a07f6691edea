// The zeros against the transfer's phase: runs that keep to a period are found, runs spread
// evenly are not, too few runs tell nothing, and the place within the request.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ZeroPhase.h"

namespace {

struct TRun {
  bool RingKnown;
  std::int64_t RingStart;
  std::uint32_t Position;
};

TEST(ZeroPhaseTest, PeriodsTheZerosKeepTo) {
  struct TRow {
    const char* name;
    std::vector<TRun> runs;
    int kind;  // TPhaseVerdict's
    std::vector<std::uint32_t> uneven;
    std::uint32_t kept;
    bool requestUneven;
  };
  auto make = [](int n, auto&& at) {
    std::vector<TRun> runs;
    for (int k = 0; k < n; ++k) runs.push_back(at(k));
    return runs;
  };
  // Runs at random places of their blocks (a fixed seed: the same every run); std::mt19937's
  // output is the same on every platform.
  auto spread = [rng = std::mt19937(20240305)](int) mutable {
    const std::int64_t start = rng() % 8388608;
    return TRun{true, start, static_cast<std::uint32_t>(rng() % 36000)};
  };
  // Runs whose ring index is a random multiple of m, at random places of their blocks.
  auto multiples = [](std::uint32_t m) {
    return [m, rng = std::mt19937(m)](int) mutable {
      const std::int64_t index = static_cast<std::int64_t>(rng() % (8388608 / m)) * m;
      const std::uint32_t position = rng() % 36000;
      return TRun{true, index - position, position};
    };
  };
  const std::vector<TRow> rows = {
      {"spread evenly", make(400, spread), TPhaseVerdict::Even, {}, 0, false},
      // From 16,384 on, a bin (P / 32) holds as many multiples of 512 as any other.
      {"at multiples of 512",
       make(200, multiples(512)),
       TPhaseVerdict::Uneven,
       {256, 512, 1024, 2048, 4096, 8192},
       512,
       false},
      {"at multiples of 4096",
       make(200, multiples(4096)),
       TPhaseVerdict::Uneven,
       {256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536},
       4096,
       false},
      {"too few runs to tell", make(19, multiples(512)), TPhaseVerdict::TooFew, {}, 0, false},
      {"at one place of the request, blocks anywhere in the ring",
       make(300,
            [](int k) {
              return TRun{true, 1000003LL * k, static_cast<std::uint32_t>(9000 * (k % 4) + 4321)};
            }),
       TPhaseVerdict::Uneven,
       {},
       0,
       true},
      {"places in the ring unknown",
       make(100,
            [](int k) {
              return TRun{false, 0, static_cast<std::uint32_t>(k * 7919 % 36000)};
            }),
       TPhaseVerdict::Even,
       {},
       0,
       false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TZeroPhase phase;
    for (const TRun& r : row.runs) phase.Add(r.RingKnown, r.RingStart, r.Position);
    const std::vector<TPhaseHistogram> results = phase.Results();
    ASSERT_EQ(results.size(), TZeroPhase::Periods + 1);
    for (std::size_t k = 0; k < TZeroPhase::Periods; ++k) {
      EXPECT_EQ(results[k].Period, 256u << k);
      EXPECT_FALSE(results[k].Request);
    }
    EXPECT_TRUE(results.back().Request);
    EXPECT_EQ(results.back().Period, 9000u);
    EXPECT_EQ(results.back().Runs, row.runs.size());
    const TPhaseVerdict v = PhaseVerdict(results);
    EXPECT_EQ(v.Kind, row.kind);
    EXPECT_EQ(v.UnevenPeriods, row.uneven);
    EXPECT_EQ(v.KeptPeriod, row.kept);
    EXPECT_EQ(v.RequestUneven, row.requestUneven);
  }
}

TEST(ZeroPhaseTest, BinsOfAPeriodAndOfTheRequest) {
  TZeroPhase phase;
  phase.Add(true, -256, 256 + 8);   // ring index 8: bin 1 of 256, bin 0 of 512 and up
  phase.Add(true, 65536 * 3, 300);  // ring index 300 (mod 65,536): bin 5 of 512
  phase.Add(true, 0, 9000 + 8999);  // place 8,999 of the request: its last bin
  const std::vector<TPhaseHistogram> r = phase.Results();
  EXPECT_EQ(r[0].Bins[1], 1u);   // 8 of 256
  EXPECT_EQ(r[0].Bins[5], 1u);   // 300 - 256 = 44 of 256
  EXPECT_EQ(r[1].Bins[0], 1u);   // 8 of 512
  EXPECT_EQ(r[1].Bins[18], 1u);  // 300 of 512
  EXPECT_EQ(r[8].Bins[8], 1u);   // 17,999 of 65,536
  EXPECT_EQ(r[8].Bins[0], 2u);
  EXPECT_EQ(r.back().Bins[0], 1u);  // place 264: bin 0 holds 0 to 281
  EXPECT_EQ(r.back().Bins[1], 1u);  // place 300
  EXPECT_EQ(r.back().Bins[31], 1u);
  double shares = 0;
  for (std::size_t b = 0; b < TZeroPhase::Bins; ++b) shares += r.back().Share(b);
  EXPECT_NEAR(shares, 1.0, 1e-12);
  EXPECT_NEAR(r.back().Share(0), 282.0 / 9000, 1e-12);
}

}  // namespace
