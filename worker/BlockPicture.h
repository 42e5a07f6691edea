// A saved block in brief, for the window's picture of it: the min/max envelope of its samples in
// a fixed number of columns, the range of its signal, and where its zero runs lie. Built once per
// saved file from the samples the file received; small enough to hand to another thread whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TPictureColumn {
  std::int16_t Min = 0, Max = 0;
  bool operator==(const TPictureColumn&) const = default;
};

struct TPictureRun {
  std::uint32_t Position = 0;  // index of the run's first zero, counted from 0
  std::uint32_t Length = 0;    // zeros in a row
  bool operator==(const TPictureRun&) const = default;
};

struct TBlockPicture {
  std::uint32_t Samples = 0;            // the block's length; 0: no block
  std::vector<TPictureColumn> Columns;  // evenly over the samples, see BuildBlockPicture
  // The least and greatest sample after index 0, which holds the decoded marker that opened the
  // block and often lies far outside the signal (sample 0 itself when it is the only one).
  std::int16_t Low = 0, High = 0;
  std::vector<TPictureRun> Runs;  // every maximal run of exact zeros, in order
  bool operator==(const TBlockPicture&) const = default;
};

// The picture's width in columns: more than a window shows, so that a backend narrows it to its
// own pixels, and little enough to build and copy at every saved file (4 kB).
constexpr std::size_t kPictureColumns = 1024;

// Column c covers samples c*count/n up to (c+1)*count/n, n = min(columns, count) and at least 1
// (none without samples): every sample
// lies in exactly one column, so no extreme is lost between columns. A block has at most one
// run per two samples, so Runs stays within half its length. One pass, no sample kept.
TBlockPicture BuildBlockPicture(const std::int16_t* samples, std::uint32_t count,
                                std::size_t columns = kPictureColumns);
