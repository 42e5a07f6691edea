// Zero runs: positions counted from 0, maximal runs, and runs at the group edges of the fast scan.
#include <gtest/gtest.h>

#include <vector>

#include "BlockPicture.h"

namespace {

using Runs = std::vector<TZeroRun>;

// count samples of value 7 with zeros at the given runs.
std::vector<std::int16_t> WithZeros(std::size_t count, const Runs& runs) {
  std::vector<std::int16_t> s(count, 7);
  for (const TZeroRun& r : runs)
    for (std::uint32_t k = 0; k < r.Length; ++k) s[r.Position + k] = 0;
  return s;
}

TEST(ZeroRunsTest, FindsEveryMaximalRun) {
  struct TRow {
    const char* name;
    std::vector<std::int16_t> samples;
    Runs runs;
  };
  std::vector<TRow> rows = {
      {"nothing", {}, {}},
      {"one zero", {0}, {{0, 1}}},
      {"no zero", {1, -1, 8191, -8192, 32767, -32768}, {}},
      {"zero first and last", {0, 5, 5, 0}, {{0, 1}, {3, 1}}},
      {"a run of three", {4, 0, 0, 0, 4}, {{1, 3}}},
      {"two runs side by side but for one sample", {0, 0, 1, 0, 0}, {{0, 2}, {3, 2}}},
      {"all zero", std::vector<std::int16_t>(100, 0), {{0, 100}}},
  };
  // Around the 64-sample groups the scan skips by: a run just before, across and after an edge,
  // and one sample from the end.
  for (const Runs& runs : std::vector<Runs>{{{63, 1}},
                                            {{62, 4}},
                                            {{64, 1}},
                                            {{127, 2}},
                                            {{1, 1}, {65, 1}, {129, 3}},
                                            {{35999, 1}},
                                            {{35934, 3}, {35998, 2}}})
    rows.push_back({"group edges", WithZeros(36000, runs), runs});
  rows.push_back({"a block with zeros far apart",
                  WithZeros(36000, {{5, 3}, {20000, 6}}),
                  {{5, 3}, {20000, 6}}});
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FindZeroRuns(row.samples.data(), row.samples.size()), row.runs);
  }
}

}  // namespace
