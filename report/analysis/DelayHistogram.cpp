// The fixed bucket layout of TDelayHistogram.
#include "DelayHistogram.h"

#include <algorithm>
#include <cmath>

namespace {

struct TSpan {
  std::int64_t End, Width;  // the span ends at End (exclusive); its buckets are Width ms wide
};
// Rising spans, each a whole number of its buckets: 10000 of 1 ms, 9000 of 10 ms, 3500 of 1 s, and
// 11460 of 1 min.
constexpr TSpan kSpans[] = {{10000, 1}, {100000, 10}, {3600000, 1000}, {8 * 86400000LL, 60000}};
// 33960 fine buckets; that count is also the index of the overflow bucket that follows them.
constexpr std::size_t kOverflow = [] {
  std::size_t n = 0;
  std::int64_t start = 0;
  for (const TSpan& s : kSpans) {
    n += static_cast<std::size_t>((s.End - start) / s.Width);
    start = s.End;
  }
  return n;
}();

}  // namespace

TDelayHistogram::TDelayHistogram() : FCounts(kOverflow + 1, 0) {}

// 12345 ms passes the first span (base 10000) and lands at 10000 + 2345 / 10 = 10234.
std::size_t TDelayHistogram::Bucket(std::int64_t ms) {
  std::size_t base = 0;
  std::int64_t start = 0;
  for (const TSpan& s : kSpans) {
    if (ms < s.End) return base + static_cast<std::size_t>((ms - start) / s.Width);
    base += static_cast<std::size_t>((s.End - start) / s.Width);
    start = s.End;
  }
  return kOverflow;
}

// The inverse: bucket 10234 begins at 10000 + 234 * 10 = 12340 ms, and the overflow bucket begins
// at 8 days.
std::int64_t TDelayHistogram::BucketStart(std::size_t bucket) {
  std::size_t base = 0;
  std::int64_t start = 0;
  for (const TSpan& s : kSpans) {
    const std::size_t n = static_cast<std::size_t>((s.End - start) / s.Width);
    if (bucket < base + n) return start + static_cast<std::int64_t>(bucket - base) * s.Width;
    base += n;
    start = s.End;
  }
  return start;
}

void TDelayHistogram::Add(std::int64_t ms) {
  ++FCounts[Bucket(std::max<std::int64_t>(ms, 0))];
  ++FTotal;
}

std::uint64_t TDelayHistogram::CountBetween(std::int64_t lo, std::int64_t hi) const {
  if (hi <= lo) return 0;
  std::uint64_t n = 0;
  // With lo = 12345, first is 10234, which begins at 12340, so the count starts at 10235.
  const std::size_t first = Bucket(std::max<std::int64_t>(lo, 0));
  // A bucket that begins before lo belongs to the range below.
  std::size_t b = BucketStart(first) < lo ? first + 1 : first;
  for (; b < FCounts.size() && BucketStart(b) < hi; ++b) n += FCounts[b];
  return n;
}

std::int64_t TDelayHistogram::Quantile(double q) const {
  if (FTotal == 0) return 0;
  // q = 0.5 of 7 delays needs ceil(3.5) = 4; the floor of 1 below makes q = 0 give the first
  // filled bucket's end.
  const auto need = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(FTotal)));
  std::uint64_t seen = 0;
  for (std::size_t b = 0; b < FCounts.size(); ++b) {
    seen += FCounts[b];
    if (seen >= std::max<std::uint64_t>(need, 1))
      return b + 1 < FCounts.size() ? BucketStart(b + 1) : BucketStart(b);
  }
  return BucketStart(FCounts.size() - 1);
}
