// Counts of delays (time from the last converter start to a block), kept in fixed fine buckets so
// that a log of any length takes the same memory: 1 ms wide up to 10 s, 10 ms up to 100 s, 1 s up
// to an hour, 1 min up to 8 days, and one bucket for everything longer.
#pragma once

#include <cstdint>
#include <vector>

class TDelayHistogram {
 public:
  TDelayHistogram();
  void Add(std::int64_t ms);  // a negative delay (the clock set back) counts as 0
  std::uint64_t Total() const { return FTotal; }
  // Delays of at least lo and below hi ms. Exact when lo and hi are multiples of the bucket
  // widths around them; otherwise a bucket counts where it begins.
  std::uint64_t CountBetween(std::int64_t lo, std::int64_t hi) const;
  // The least bucket end below which at least the fraction q of the delays lie; 0 when empty.
  std::int64_t Quantile(double q) const;

 private:
  static std::size_t Bucket(std::int64_t ms);
  static std::int64_t BucketStart(std::size_t bucket);
  std::vector<std::uint32_t> FCounts;
  std::uint64_t FTotal = 0;
};
