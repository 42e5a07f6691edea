// The chi-square survival function against closed forms and printed table values, and the test
// on counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ChiSquare.h"

namespace {

// Q(a, x) for a whole or half-whole a, by the recurrence Q(a + 1, x) = Q(a, x) +
// x^a e^-x / Gamma(a + 1) from Q(1, x) = e^-x or Q(1/2, x) = erfc(sqrt(x)), in long double.
long double ClosedQ(int twiceA, long double x) {
  long double q, a, term;
  if (twiceA % 2 == 0) {
    q = std::exp(-x);
    a = 1;
    term = std::exp(-x);  // x^a e^-x / Gamma(a + 1) for a = 1
    term *= x;
  } else {
    q = std::erfc(std::sqrt(x));
    a = 0.5L;
    term = std::sqrt(x) * std::exp(-x) / std::tgamma(1.5L);
  }
  for (; 2 * a < twiceA; a += 1) {
    q += term;
    term *= x / (a + 1);
  }
  return q;
}

TEST(ChiSquareTest, GammaQMatchesClosedForms) {
  struct TRow {
    const char* name;
    int twiceA;
    double x;
  };
  const std::vector<TRow> rows = {
      {"a 1/2 near the middle", 1, 0.7},
      {"a 1", 2, 2.5},
      {"a 3/2 small x", 3, 0.01},
      {"a 2 at a", 4, 2.0},
      {"a 15.5 (31 df) near the mean", 31, 15.5},
      {"a 15.5 in the tail", 31, 60.0},
      {"a 15.5 far in the tail", 31, 150.0},
      {"a 16 small x", 32, 3.0},
      {"a 50 below a", 100, 40.0},
      {"a 50 above a", 100, 70.0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const double expected = static_cast<double>(ClosedQ(row.twiceA, row.x));
    EXPECT_NEAR(GammaQ(row.twiceA / 2.0, row.x), expected, std::abs(expected) * 1e-9 + 1e-300);
  }
}

TEST(ChiSquareTest, SurvivalMatchesPrintedTables) {
  struct TRow {
    const char* name;
    double x, df, p;
  };
  // Critical values as printed in statistics tables (NIST/SEMATECH e-Handbook, 1.3.6.7.4).
  const std::vector<TRow> rows = {
      {"1 df, 5 %", 3.841, 1, 0.05},     {"1 df, 0.1 %", 10.828, 1, 0.001},
      {"2 df, 5 %", 5.991, 2, 0.05},     {"10 df, 1 %", 23.209, 10, 0.01},
      {"30 df, 5 %", 43.773, 30, 0.05},  {"30 df, 0.1 %", 59.703, 30, 0.001},
      {"40 df, 95 %", 26.509, 40, 0.95}, {"nothing at 0", 0, 31, 1.0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NEAR(ChiSquareSurvival(row.x, row.df), row.p, row.p * 2e-3);
  }
  // Deep in the tail the value stays positive and keeps falling.
  EXPECT_GT(ChiSquareSurvival(1000, 31), 0.0);
  EXPECT_LT(ChiSquareSurvival(1000, 31), ChiSquareSurvival(500, 31));
}

TEST(ChiSquareTest, TestOnCounts) {
  struct TRow {
    const char* name;
    std::vector<std::uint64_t> counts;
    std::vector<double> weights;
    double statistic, df;
  };
  const std::vector<TRow> rows = {
      {"even counts", {5, 5, 5, 5}, {1, 1, 1, 1}, 0, 3},
      {"all in one of four", {8, 0, 0, 0}, {1, 1, 1, 1}, 24, 3},
      {"unequal bins, counts in proportion", {2, 4}, {1, 2}, 0, 1},
      {"a bin of no weight is left out", {3, 3, 9}, {1, 1, 0}, 0, 1},
      {"no counts", {0, 0}, {1, 1}, 0, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TChiSquare t = ChiSquareTest(row.counts, row.weights);
    EXPECT_NEAR(t.Statistic, row.statistic, 1e-9);
    EXPECT_EQ(t.Df, row.df);
    if (row.df > 0) {
      EXPECT_NEAR(t.PValue, ChiSquareSurvival(row.statistic, row.df), 1e-15);
    }
  }
}

}  // namespace
