// The zeros against the transfer's phase. The converter library fills its ring in transfers of
// some power of two of samples, and the ring's length is a power of two, so a zero run's ring
// index modulo 2^k is its place within any transfer of 2^k samples. If the fault comes from the
// transfer, the zeros crowd at some phases; if not, they spread evenly. A pure unit: the runs'
// ring indices in, one histogram per period with a chi-square test of evenness out, and one
// more for the place within the block modulo the request (9,000 samples).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TPhaseHistogram {
  std::uint32_t Period = 0;  // in samples; for the request histogram, the request's length
  bool Request = false;      // the place within the block modulo the request, not the ring
  std::array<std::uint64_t, 32> Bins{};
  std::uint64_t Runs = 0;
  double Statistic = 0, PValue = 1;
  bool Uneven = false;
  // For a ring period: whether its two halves differ, i.e. the zeros keep to this period and
  // not merely to half of it (p of that test below the same threshold).
  bool HalvesDiffer = false;
  // Expected share of each bin under evenness (the request's bins are not all the same width).
  double Share(std::size_t bin) const;
};

class TZeroPhase {
 public:
  static constexpr std::size_t Bins = 32;
  static constexpr std::uint32_t MinPeriod = 256, MaxPeriod = 65536;
  static constexpr std::uint32_t Request = 9000;
  static constexpr std::size_t Periods = 9;  // 256 to 65,536
  static constexpr std::size_t Tests = Periods + 1;
  static constexpr std::uint64_t MinRuns = 20;
  // p below Alpha / Tests: a 1 in 1,000 chance of a false alarm over all the tests (Bonferroni).
  static constexpr double Alpha = 0.001;

  // A zero run at position within its block. ringStart: the ring index of the block's sample 0
  // (any integer; only its remainder modulo MaxPeriod is used), or none when the log does not
  // tell it: then the run counts for the request histogram only.
  void Add(bool ringKnown, std::int64_t ringStart, std::uint32_t position);

  // The ring periods from MinPeriod up, then the request.
  std::vector<TPhaseHistogram> Results() const;
  std::uint64_t Runs() const { return FRequest.Runs; }
  std::uint64_t RunsOnTheRing() const { return FPeriods[0].Runs; }

 private:
  std::array<TPhaseHistogram, Periods> FPeriods = Make();
  TPhaseHistogram FRequest = MakeRequest();
  static std::array<TPhaseHistogram, Periods> Make();
  static TPhaseHistogram MakeRequest();
};

// What the histograms say, for the page.
struct TPhaseVerdict {
  enum { TooFew, Even, Uneven } Kind = TooFew;
  std::vector<std::uint32_t> UnevenPeriods;  // ring periods, ascending
  bool RequestUneven = false;
  std::uint32_t KeptPeriod = 0;  // the longest uneven period whose halves differ; 0 if none
};
TPhaseVerdict PhaseVerdict(const std::vector<TPhaseHistogram>& results);
