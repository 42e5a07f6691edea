// The envelope: one pass over the samples, column by column.
#include "Envelope.h"

#include <algorithm>

std::vector<TEnvelopeColumn> Envelope(const std::int16_t* samples, std::size_t count,
                                      std::size_t columns) {
  // With count 0, n is 0 and the result is empty, so samples is never read; since n never exceeds
  // count, every column holds at least one sample to seed lo and hi.
  const std::size_t n = std::min(columns, count);
  std::vector<TEnvelopeColumn> out(n);
  for (std::size_t c = 0; c < n; ++c) {
    // For count 10 and n 4, the columns cover samples 0–1, 2–4, 5–6 and 7–9.
    const std::size_t first = c * count / n, end = (c + 1) * count / n;
    std::int16_t lo = samples[first], hi = samples[first];
    unsigned zero = 0;
    for (std::size_t i = first; i < end; ++i) {
      lo = std::min(lo, samples[i]);
      hi = std::max(hi, samples[i]);
      zero |= samples[i] == 0;
    }
    out[c] = {lo, hi, zero != 0};
  }
  return out;
}
