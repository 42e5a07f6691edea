// The incomplete gamma function: the series below a + 1, the continued fraction above, where
// each converges fast.
#include "ChiSquare.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kMaxIterations = 10000;
constexpr double kEpsilon = 1e-15;
constexpr double kTiny = 1e-300;

// P(a, x) by its series; for x < a + 1.
double SeriesP(double a, double x) {
  // The series starts at 1/a and multiplies each term by x/(a+n), stopping once a term falls below
  // kEpsilon of the sum.
  double term = 1.0 / a, sum = term;
  for (int n = 1; n < kMaxIterations; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::abs(term) < std::abs(sum) * kEpsilon) break;
  }
  // The prefactor e^-x x^a / Gamma(a) is built from logarithms, so large a or x do not overflow
  // it.
  return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Q(a, x) by its continued fraction (modified Lentz); for x >= a + 1.
double FractionQ(double a, double x) {
  // c begins at 1/kTiny in place of infinity, and d and c are clamped to kTiny below, so no step
  // divides by zero.
  double b = x + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
  for (int i = 1; i < kMaxIterations; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::abs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::abs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::abs(delta - 1.0) < kEpsilon) break;
  }
  return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double GammaQ(double a, double x) {
  // The negated tests also give NaN for a NaN argument.
  if (!(a > 0) || !(x >= 0)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return 1.0;
  if (std::isinf(x)) return 0.0;
  // The switch at a + 1: a = 2 with x = 1 takes the series, with x = 5 the fraction.
  return x < a + 1.0 ? 1.0 - SeriesP(a, x) : FractionQ(a, x);
}

double ChiSquareSurvival(double x, double df) {
  if (x <= 0) return 1.0;
  return GammaQ(df / 2.0, x / 2.0);
}

TChiSquare ChiSquareTest(const std::vector<std::uint64_t>& counts,
                         const std::vector<double>& weights) {
  TChiSquare r;
  double total = 0, weight = 0;
  std::size_t bins = 0;
  for (std::size_t i = 0; i < counts.size() && i < weights.size(); ++i) {
    if (weights[i] <= 0) continue;
    total += static_cast<double>(counts[i]);
    weight += weights[i];
    ++bins;
  }
  if (total == 0 || bins < 2) return r;
  for (std::size_t i = 0; i < counts.size() && i < weights.size(); ++i) {
    if (weights[i] <= 0) continue;
    // Expected counts share the total by weight: 100 counts over weights 1 and 3 expect 25 and 75.
    const double expected = total * weights[i] / weight;
    const double d = static_cast<double>(counts[i]) - expected;
    r.Statistic += d * d / expected;
  }
  r.Df = static_cast<double>(bins - 1);
  r.PValue = ChiSquareSurvival(r.Statistic, r.Df);
  return r;
}
