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
  picture.Low = picture.High = samples[count > 1 ? 1 : 0];
  bool inRun = false;
  for (std::size_t c = 0; c < n; ++c) {
    const std::size_t first = c * count / n, end = (c + 1) * count / n;
    std::int16_t lo = samples[first], hi = samples[first];
    bool zero = false;
    for (std::size_t i = first; i < end; ++i) {
      const std::int16_t v = samples[i];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      if (i > 0) {
        picture.Low = std::min(picture.Low, v);
        picture.High = std::max(picture.High, v);
      }
      if (v != 0) {
        inRun = false;
        continue;
      }
      zero = true;
      if (inRun) {
        ++picture.Runs.back().Length;
      } else {
        picture.Runs.push_back({static_cast<std::uint32_t>(i), 1});
        inRun = true;
      }
    }
    picture.Columns[c] = {lo, hi, zero};
  }
  return picture;
}
