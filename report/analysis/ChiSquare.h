// Pearson's chi-square test and the distribution it needs, computed here: the regularized
// incomplete gamma function by its series and its continued fraction (as in Numerical Recipes,
// 6.2), accurate to about 1e-12 relative, also far in the tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Q(a, x) = Gamma(a, x) / Gamma(a), for a > 0 and x >= 0: the upper regularized incomplete gamma.
double GammaQ(double a, double x);

// The probability that a chi-square variable of df degrees of freedom is at least x.
double ChiSquareSurvival(double x, double df);

struct TChiSquare {
  double Statistic = 0;
  double Df = 0;
  double PValue = 1;
};

// The counts against expected shares (any positive weights; scaled to the counts' total).
// Bins whose weight is 0 are left out. With no count, the p-value is 1.
TChiSquare ChiSquareTest(const std::vector<std::uint64_t>& counts,
                         const std::vector<double>& weights);
