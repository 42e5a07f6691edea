// The min/max envelope of a block's samples, one column per pixel of its plot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TEnvelopeColumn {
  std::int16_t Min = 0, Max = 0;
  bool HasZero = false;  // one of its samples is exactly 0
  bool operator==(const TEnvelopeColumn&) const = default;
};

// Splits count samples into min(columns, count) columns as evenly as they go (column c covers
// samples c*count/n up to (c+1)*count/n) and gives each column's least and greatest sample.
// Every sample belongs to exactly one column, so no extreme is lost between pixels.
std::vector<TEnvelopeColumn> Envelope(const std::int16_t* samples, std::size_t count,
                                      std::size_t columns);
