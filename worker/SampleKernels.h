// The per-sample work of block assembly and the zero check: calibrating raw words (one formula,
// a table built from it, and the same arithmetic on vectors where it provably agrees), finding
// markers in a run of words, and counting zero samples.
#pragma once

#include <cstdint>

// A raw word greater than this, in a signed comparison, is a marker.
constexpr std::int16_t kLastOrdinaryWord = 8191;

// The calibration of one raw word: 8191 and -8192 unchanged; otherwise (value + offset) * scale
// evaluated with a 64-bit significand (sum and product each rounded once), rounded to the nearest
// integer with ties to even, its low 16 bits kept without clamping. The result does not depend on
// the caller's floating-point control settings. Values that are not finite, or products beyond
// the 64-bit integer range, give an unspecified sample.
std::int16_t CalibrateSample(std::int16_t value, float offset, float scale);

// CalibrateSample for fixed constants, fast: a table of all 65,536 words, and on processors with
// 512-bit vectors (where allowed, see AllowVectorUnit) a vector form of the formula, used only if
// it gives the table's value for every ordinary word (checked exhaustively when the constants
// are set).
class TSampleCalibration {
 public:
  // Builds the table and decides on the vector form. About a millisecond.
  void Set(float offset, float scale);

  std::int16_t Convert(std::int16_t raw) const { return FTable[static_cast<std::uint16_t>(raw)]; }

  // Converts src[0..n-1] into dst[0..] up to, not including, the first marker. Returns the index
  // of that marker, or n when there is none (0 for n <= 0). Reads no word of src outside
  // 0..n-1 and writes only dst[0..result-1].
  std::int32_t ConvertRun(const std::int16_t* src, std::int32_t n, std::int16_t* dst) const;

  // True when ConvertRun computes instead of looking up (for the benchmark's report).
  bool Vectorised() const { return FVector; }

 private:
  std::int16_t FTable[65536];  // CalibrateSample of every word, indexed by the word's 16 bits
  double FOffset = 0.0;        // the constants widened, for the vector form
  double FScale = 0.0;
  bool FVector = false;
};

// The index of the first marker in src[0..n-1], or n when there is none (0 for n <= 0).
std::int32_t FindMarker(const std::int16_t* src, std::int32_t n);

// The number of samples in p[0..n-1] that are exactly 0 (0 for n <= 0). One pass, no allocation.
std::int64_t CountZeros(const std::int16_t* p, std::int32_t n);

// Whether the 512-bit vector forms may be used on processors that have them: yes by default.
// Tests and benchmarks turn them off to run the baseline forms, which are what other processors
// get. Affects calibrations set afterwards and every later count.
void AllowVectorUnit(bool allow);
