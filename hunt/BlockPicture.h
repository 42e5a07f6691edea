// A saved block in brief: the min/max envelope of its samples in columns, the range of its
// signal, and where its zero runs lie. The window's picture of the last saved block and the
// report's plots are both made by this one unit, so that a block looks alike in both. Built once
// per block, small enough to hand to another thread whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A run of exact zeros: where the fault sits.
struct TZeroRun {
  std::uint32_t Position = 0;  // index of the run's first zero, counted from 0
  std::uint32_t Length = 0;    // zeros in a row
  bool operator==(const TZeroRun&) const = default;
};

// The least and greatest sample of a column, and whether one of its samples is exactly 0.
struct TEnvelopeColumn {
  std::int16_t Min = 0, Max = 0;
  bool HasZero = false;
  bool operator==(const TEnvelopeColumn&) const = default;
};

struct TBlockPicture {
  std::uint32_t Samples = 0;             // the block's length; 0: no block
  std::vector<TEnvelopeColumn> Columns;  // evenly over the samples, see BuildBlockPicture
  // The least and greatest sample after index 0, which holds the decoded marker that opened the
  // block and often lies far outside the signal (sample 0 itself when it is the only one).
  std::int16_t Low = 0, High = 0;
  std::vector<TZeroRun> Runs;  // every maximal run of exact zeros, in order
  bool operator==(const TBlockPicture&) const = default;
};

// The window's width in columns: more than a window shows, so that a backend narrows it to its
// own pixels, and little enough to build and copy at every saved file (4 kB).
constexpr std::size_t kPictureColumns = 1024;

// Column c covers samples c*count/n up to (c+1)*count/n, n = min(columns, count) and at least 1
// (none without samples): every sample lies in exactly one column, so no extreme is lost between
// columns. A block has at most one run per two samples, so Runs stays within half its length.
// Two passes (the columns, then the runs as FindZeroRuns finds them), no sample kept.
TBlockPicture BuildBlockPicture(const std::int16_t* samples, std::uint32_t count,
                                std::size_t columns = kPictureColumns);

// Every maximal run of samples equal to 0, in order: the picture's runs without its columns, for
// the many blocks that are counted but not drawn. Long stretches without a zero are passed over a
// group of samples at a time.
std::vector<TZeroRun> FindZeroRuns(const std::int16_t* samples, std::size_t count);
