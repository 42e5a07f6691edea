// The runs of exact zeros in a block's samples: where the fault sits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TZeroRun {
  std::uint32_t Position = 0;  // index of the run's first zero, counted from 0
  std::uint32_t Length = 0;    // zeros in a row
  bool operator==(const TZeroRun&) const = default;
};

// Every maximal run of samples equal to 0, in order. Long stretches without a zero are passed
// over a group of samples at a time.
std::vector<TZeroRun> FindZeroRuns(const std::int16_t* samples, std::size_t count);
