// The envelope: every sample in exactly one column, extremes kept, zeros flagged.
#include <gtest/gtest.h>

#include <vector>

#include "BlockPicture.h"

namespace {

using Columns = std::vector<TEnvelopeColumn>;

// Each row checks only the columns of the picture; the zero flag is written out in every expected
// column.
TEST(EnvelopeTest, ColumnsHoldEachSampleOnce) {
  struct TRow {
    const char* name;
    std::vector<std::int16_t> samples;
    std::size_t columns;
    Columns expected;
  };
  const std::vector<TRow> rows = {
      {"no samples", {}, 4, {}},
      {"fewer samples than columns: one each",
       {3, -2, 0},
       10,
       {{3, 3, false}, {-2, -2, false}, {0, 0, true}}},
      {"even split", {1, 5, -3, 2, 9, 9}, 3, {{1, 5, false}, {-3, 2, false}, {9, 9, false}}},
      // 7 samples in 3 columns: 0-1, 2-3, 4-6.
      {"uneven split", {1, 2, 3, 4, 5, 6, -7}, 3, {{1, 2, false}, {3, 4, false}, {-7, 6, false}}},
      {"a lone spike is kept", {0, 0, 0, 32767, 0, 0}, 2, {{0, 0, true}, {0, 32767, true}}},
      {"extremes of the range", {-32768, 32767}, 1, {{-32768, 32767, false}}},
      {"one column", {4, -1, 0, 2}, 1, {{-1, 4, true}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The count goes in as a 32-bit unsigned value; the columns are the only field compared.
    EXPECT_EQ(BuildBlockPicture(row.samples.data(), static_cast<std::uint32_t>(row.samples.size()),
                                row.columns)
                  .Columns,
              row.expected);
  }
}

TEST(EnvelopeTest, AFullBlockKeepsEveryZeroVisible) {
  // 36,000 samples in 920 columns: a single zero anywhere marks exactly its column.
  std::vector<std::int16_t> s(36000, 100);
  // One zero at a time, at the first, a middle and the last sample; index 0 counts in the columns
  // even though the signal's range leaves it out.
  for (std::size_t at : {std::size_t{0}, std::size_t{17999}, std::size_t{35999}}) {
    SCOPED_TRACE(at);
    s[at] = 0;
    // 920 columns are asked for explicitly rather than taken from the default.
    const Columns c = BuildBlockPicture(s.data(), 36000, 920).Columns;
    ASSERT_EQ(c.size(), 920u);
    std::size_t flagged = 0;
    for (std::size_t k = 0; k < c.size(); ++k) {
      flagged += c[k].HasZero;
      if (c[k].HasZero) {
        // The flagged column's range must contain the zero; for 17999, column 459 spans
        // 459*36000/920 = 17960 up to 460*36000/920 = 18000.
        EXPECT_LE(k * 36000 / 920, at);
        EXPECT_LT(at, (k + 1) * 36000 / 920);
        // Every other sample is 100, so the flagged column's minimum must be the zero itself.
        EXPECT_EQ(c[k].Min, 0);
      }
    }
    // Exactly one column is flagged, since the other columns hold only 100s.
    EXPECT_EQ(flagged, 1u);
    // Restores the sample so the next position is tested with a single zero again.
    s[at] = 100;
  }
}

}  // namespace
