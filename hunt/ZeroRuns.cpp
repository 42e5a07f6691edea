// Zero runs, found a group at a time: a saved block has a handful of zeros in 36,000 samples.
#include "BlockPicture.h"

namespace {

constexpr std::size_t kGroup = 64;

// Whether the group holds a zero; written as a reduction without branches so that the compiler
// can test many samples at once.
bool GroupHasZero(const std::int16_t* s) {
  unsigned any = 0;
  for (std::size_t i = 0; i < kGroup; ++i) any |= s[i] == 0;
  return any != 0;
}

}  // namespace

std::vector<TZeroRun> FindZeroRuns(const std::int16_t* samples, std::size_t count) {
  std::vector<TZeroRun> runs;
  std::size_t i = 0;
  while (i < count) {
    if (samples[i] != 0) {
      // Skip to the next zero, whole groups first.
      ++i;
      while (i + kGroup <= count && (samples[i] != 0) && !GroupHasZero(samples + i)) i += kGroup;
      continue;
    }
    const std::size_t start = i;
    while (i < count && samples[i] == 0) ++i;
    runs.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i - start)});
  }
  return runs;
}
