// Phase histograms and their tests.
#include "ZeroPhase.h"

#include "ChiSquare.h"

double TPhaseHistogram::Share(std::size_t bin) const {
  if (!Request) return 1.0 / TZeroPhase::Bins;
  // Bin k holds the places p with p * Bins / Period == k.
  const std::uint64_t from = (bin * Period + TZeroPhase::Bins - 1) / TZeroPhase::Bins;
  const std::uint64_t to = ((bin + 1) * Period + TZeroPhase::Bins - 1) / TZeroPhase::Bins;
  return static_cast<double>(to - from) / Period;
}

std::array<TPhaseHistogram, TZeroPhase::Periods> TZeroPhase::Make() {
  std::array<TPhaseHistogram, Periods> h;
  for (std::size_t k = 0; k < Periods; ++k) h[k].Period = MinPeriod << k;
  return h;
}

TPhaseHistogram TZeroPhase::MakeRequest() {
  TPhaseHistogram h;
  h.Period = Request;
  h.Request = true;
  return h;
}

void TZeroPhase::Add(bool ringKnown, std::int64_t ringStart, std::uint32_t position) {
  ++FRequest.Bins[static_cast<std::size_t>(position % Request) * Bins / Request];
  ++FRequest.Runs;
  if (!ringKnown) return;
  // The remainder modulo MaxPeriod, also of a negative start (a block that began before the
  // ring's end and wrapped).
  const auto index =
      static_cast<std::uint64_t>(((ringStart % MaxPeriod) + MaxPeriod) % MaxPeriod) + position;
  for (TPhaseHistogram& h : FPeriods) {
    ++h.Bins[static_cast<std::size_t>(index % h.Period) * Bins / h.Period];
    ++h.Runs;
  }
}

std::vector<TPhaseHistogram> TZeroPhase::Results() const {
  std::vector<TPhaseHistogram> out(FPeriods.begin(), FPeriods.end());
  out.push_back(FRequest);
  const double threshold = Alpha / Tests;
  for (TPhaseHistogram& h : out) {
    std::vector<std::uint64_t> counts(h.Bins.begin(), h.Bins.end());
    std::vector<double> shares(Bins);
    for (std::size_t b = 0; b < Bins; ++b) shares[b] = h.Share(b);
    const TChiSquare test = ChiSquareTest(counts, shares);
    h.Statistic = test.Statistic;
    h.PValue = test.PValue;
    h.Uneven = h.Runs >= MinRuns && h.PValue < threshold;
    if (h.Request || !h.Uneven) continue;
    // Bin b and bin b + 16 hold the same phases of half the period: if the zeros followed only
    // that, each run of the pair would fall in either with even odds.
    double statistic = 0, df = 0;
    for (std::size_t b = 0; b < Bins / 2; ++b) {
      const double x = static_cast<double>(h.Bins[b]), y = static_cast<double>(h.Bins[b + 16]);
      if (x + y == 0) continue;
      statistic += (x - y) * (x - y) / (x + y);
      df += 1;
    }
    h.HalvesDiffer = df > 0 && ChiSquareSurvival(statistic, df) < threshold;
  }
  return out;
}

TPhaseVerdict PhaseVerdict(const std::vector<TPhaseHistogram>& results) {
  TPhaseVerdict v;
  if (results.empty() || results.back().Runs < TZeroPhase::MinRuns) return v;
  v.Kind = TPhaseVerdict::Even;
  for (const TPhaseHistogram& h : results) {
    if (!h.Uneven) continue;
    v.Kind = TPhaseVerdict::Uneven;
    if (h.Request) {
      v.RequestUneven = true;
      continue;
    }
    v.UnevenPeriods.push_back(h.Period);
    if (h.HalvesDiffer) v.KeptPeriod = h.Period;
  }
  return v;
}
