// The picture of a saved block: its columns, the signal's range without the marker at index 0,
// and its zero runs, on fixtures of a few samples; and a whole block against a plain recount.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "BlockPicture.h"

namespace {

using Samples = std::vector<std::int16_t>;
using Columns = std::vector<TEnvelopeColumn>;
using Runs = std::vector<TZeroRun>;

// Each row is one call with the samples and the asked column count, checked against the expected
// columns, signal range and zero runs; a column's third field is its zero flag, false when a row
// leaves it out.
TEST(BlockPicture, ColumnsRangeAndRunsOfSmallBlocks) {
  struct TRow {
    const char* name;
    Samples samples;
    std::size_t columns;
    Columns expectedColumns;
    // The expected range of the samples from index 1 on; the rows with no samples and with one
    // sample both expect 0 and 0.
    std::int16_t low, high;
    // Expected runs as {position, length}, in the order the picture lists them.
    Runs runs;
  };
  const TRow rows[] = {
      {"no samples", {}, 4, {}, 0, 0, {}},
      {"no columns asked: one", {1, 2}, 0, {{1, 2}}, 2, 2, {}},
      {"one sample, a zero", {0}, 4, {{0, 0, true}}, 0, 0, {{0, 1}}},
      {"fewer samples than columns: one column each",
       {5, -3, 7},
       4,
       {{5, 5}, {-3, -3}, {7, 7}},
       -3,
       7,
       {}},
      {"an even split", {1, 2, 3, 4, 5, 6, 7, 8}, 4, {{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 2, 8, {}},
      // Column c covers c*7/3 up to (c+1)*7/3: 0-1, 2-3, 4-6.
      {"an uneven split",
       {9, -1, 4, 4, 0, 0, 2},
       3,
       {{-1, 9}, {4, 4}, {0, 2, true}},
       -1,
       4,
       {{4, 2}}},
      {"the marker at index 0 is outside the signal's range",
       {8000, 10, -10, 5},
       2,
       {{10, 8000}, {-10, 5}},
       -10,
       10,
       {}},
      {"a block of one column", {3, -2, 6, 1}, 1, {{-2, 6}}, -2, 6, {}},
      {"runs at the start, the middle and the end",
       {0, 0, 3, 0, 4, 0, 0, 0},
       2,
       {{0, 3, true}, {0, 4, true}},
       0,
       4,
       {{0, 2}, {3, 1}, {5, 3}}},
      {"a run across a column's edge",
       {3, 0, 0, 3},
       2,
       {{0, 3, true}, {0, 3, true}},
       0,
       3,
       {{1, 2}}},
      {"every sample zero: one run",
       {0, 0, 0, 0, 0, 0},
       3,
       {{0, 0, true}, {0, 0, true}, {0, 0, true}},
       0,
       0,
       {{0, 6}}},
      {"every other sample zero",
       {0, 1, 0, 1, 0},
       5,
       {{0, 0, true}, {1, 1}, {0, 0, true}, {1, 1}, {0, 0, true}},
       0,
       1,
       {{0, 1}, {2, 1}, {4, 1}}},
      {"only exact zeros make runs", {1, -1, 2, -2}, 2, {{-1, 1}, {-2, 2}}, -2, 2, {}},
      {"the extremes of the type",
       {0, -32768, 32767, 0},
       2,
       {{-32768, 0, true}, {0, 32767, true}},
       -32768,
       32767,
       {{0, 1}, {3, 1}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The sample count goes in as a 32-bit unsigned value, so these fixtures stay far below its
    // limit.
    const TBlockPicture p = BuildBlockPicture(
        row.samples.data(), static_cast<std::uint32_t>(row.samples.size()), row.columns);
    // The picture's Samples field must equal the count passed in, including zero for the empty
    // row.
    EXPECT_EQ(p.Samples, row.samples.size());
    EXPECT_EQ(p.Columns, row.expectedColumns);
    EXPECT_EQ(p.Low, row.low);
    EXPECT_EQ(p.High, row.high);
    EXPECT_EQ(p.Runs, row.runs);
  }
}

// A full block of noise with zeros strewn in: every column's extremes and every zero as a plain
// recount over the samples finds them.
TEST(BlockPicture, AWholeBlockAgreesWithARecount) {
  // A fixed seed makes the block, and so any failure, the same on every run.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> value(-3000, 3000), zeroAt(0, 35999), runLength(1, 6);
  Samples block(36000);
  // Or-ing in the low bit makes every value odd, for example -3000 becomes -2999, so the only
  // zeros are the ones placed below.
  for (auto& s : block) s = static_cast<std::int16_t>(value(random) | 1);  // odd: never 0
  // 7000 is outside the noise's range of plus or minus 3000, so if Low or High took index 0 in,
  // High would come out 7000 and the check below would fail.
  block[0] = 7000;
  for (int k = 0; k < 20; ++k) {
    // Twenty runs of one to six zeros at random starts; they may overlap or touch, which tests
    // that touching zeros become one run.
    const int at = zeroAt(random), n = runLength(random);
    // std::min clips a run that starts within six samples of the end so it never writes past the
    // block.
    for (int i = at; i < std::min(at + n, 36000); ++i) block[i] = 0;
  }
  // A zero on the last sample guarantees at least one run and one that ends at the block's end,
  // which the check at the bottom relies on.
  block[35999] = 0;

  // No column count is passed, so the picture has kPictureColumns columns, as the next line
  // asserts.
  const TBlockPicture p = BuildBlockPicture(block.data(), 36000);
  ASSERT_EQ(p.Columns.size(), kPictureColumns);
  for (std::size_t c = 0; c < kPictureColumns; ++c) {
    // Column bounds use the same floored c*36000/kPictureColumns formula as the fixture's uneven
    // split, so together they cover each sample exactly once.
    const auto first = block.begin() + static_cast<std::ptrdiff_t>(c * 36000 / kPictureColumns);
    const auto end = block.begin() + static_cast<std::ptrdiff_t>((c + 1) * 36000 / kPictureColumns);
    const auto [lo, hi] = std::minmax_element(first, end);
    // The expected column is the recount's min, max and whether any zero lies in that range.
    EXPECT_EQ(p.Columns[c], (TEnvelopeColumn{*lo, *hi, std::find(first, end, 0) != end}))
        << "column " << c;
  }
  // Starting at begin()+1 leaves out the marker at index 0, as the picture's range does.
  const auto [lo, hi] = std::minmax_element(block.begin() + 1, block.end());
  EXPECT_EQ(p.Low, *lo);
  EXPECT_EQ(p.High, *hi);

  // The runs mark exactly the zeros, each run bounded by non-zero samples or the block's ends.
  Samples marked(36000, 1);
  // Clears marked for every sample that a run covers.
  for (std::size_t k = 0; k < p.Runs.size(); ++k) {
    const TZeroRun& r = p.Runs[k];
    ASSERT_GT(r.Length, 0u);
    if (k > 0) {
      // Each run must start strictly after the previous one ends, so runs are in order and at
      // least one non-zero sample separates them; touching zeros must have been merged.
      EXPECT_GT(r.Position, p.Runs[k - 1].Position + p.Runs[k - 1].Length);
    }
    for (std::uint32_t i = r.Position; i < r.Position + r.Length; ++i) marked[i] = 0;
  }
  // Covered and zero must agree both ways: no zero is missed and no run covers a non-zero sample.
  for (std::size_t i = 0; i < block.size(); ++i)
    EXPECT_EQ(marked[i] == 0, block[i] == 0) << "sample " << i;
  // The forced zero at 35999 sits after a non-zero sample only if no random run reached it, yet
  // the last run must be exactly {35999, 1}; a random run ending there would fail this.
  EXPECT_EQ(p.Runs.back(), (TZeroRun{35999, 1}));
}

}  // namespace
