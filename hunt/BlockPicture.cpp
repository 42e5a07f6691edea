// The picture of a saved block: one pass over its samples, column by column.
#include "BlockPicture.h"

#include <algorithm>

TBlockPicture BuildBlockPicture(const std::int16_t* samples, std::uint32_t count,
                                std::size_t columns) {
  TBlockPicture picture;
  picture.Samples = count;
  if (count == 0) return picture;
  const std::size_t n = std::clamp<std::size_t>(columns, 1, count);
  picture.Columns.resize(n);
  // Each column's extremes and zero as reductions without branches, so that the compiler can
  // take many samples at once.
  for (std::size_t c = 0; c < n; ++c) {
    const std::size_t first = c * count / n, end = (c + 1) * count / n;
    std::int16_t lo = samples[first], hi = samples[first];
    unsigned zero = 0;
    for (std::size_t i = first; i < end; ++i) {
      const std::int16_t v = samples[i];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      zero |= v == 0;
    }
    picture.Columns[c] = {lo, hi, zero != 0};
  }
  // The signal's range: the columns', with the first one's samples after the marker only.
  picture.Low = picture.High = samples[count > 1 ? 1 : 0];
  for (std::size_t i = 1; i < count / n; ++i) {
    picture.Low = std::min(picture.Low, samples[i]);
    picture.High = std::max(picture.High, samples[i]);
  }
  for (std::size_t c = 1; c < n; ++c) {
    picture.Low = std::min(picture.Low, picture.Columns[c].Min);
    picture.High = std::max(picture.High, picture.Columns[c].Max);
  }
  picture.Runs = FindZeroRuns(samples, count);
  return picture;
}
