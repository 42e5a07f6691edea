// The plot of the last saved block: its caption and its data from what the workers published.
#include <gtest/gtest.h>

#include <memory>

#include "BlockPlot.h"

namespace {

// The caption needs only the runs; the 36000 samples and empty columns just make it a plausible
// picture.
std::shared_ptr<const TBlockPicture> Picture(std::vector<TZeroRun> runs) {
  auto p = std::make_shared<TBlockPicture>();
  p->Samples = 36000;
  p->Runs = std::move(runs);
  return p;
}

TEST(BlockPlot, CaptionNamesTheFileItsZerosAndItsRuns) {
  struct TRow {
    const char* name;
    TLastSaved last;
    const char* caption;
  };
  // Without a picture only the zero count is shown; with one, "in N run(s)" is added, where N is
  // the number of runs. Both words take the singular at one.
  const TRow rows[] = {
      {"nothing saved yet", {}, "No block saved yet"},
      {"a file without a picture",
       {"20261216101112123.dat", 4, nullptr, 1},
       "20261216101112123.dat: 4 zeros"},
      {"one zero", {"20261216101112123.dat", 1, nullptr, 1}, "20261216101112123.dat: 1 zero"},
      {"one run",
       {"20261216101112123.dat", 3, Picture({{100, 3}}), 1},
       "20261216101112123.dat: 3 zeros in 1 run"},
      {"runs",
       {"20261216101112124_1.dat", 5, Picture({{0, 1}, {7, 2}, {35998, 2}}), 2},
       "20261216101112124_1.dat: 5 zeros in 3 runs"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BlockPlotCaption(row.last), row.caption);
  }
}

TEST(BlockPlot, DataIsThePictureWithItsRunsAsMarks) {
  // Either no file or a file without a picture gives empty plot data.
  EXPECT_EQ(BlockPlotData(TLastSaved{}), TPlotData{});
  EXPECT_EQ(BlockPlotData(TLastSaved{"20261216101112123.dat", 4, nullptr, 1}), TPlotData{});

  auto p = std::make_shared<TBlockPicture>();
  p->Samples = 7;
  p->Columns = {{-1, 9}, {4, 4}, {-32768, 32767}};
  p->Low = -1;
  p->High = 4;
  p->Runs = {{4, 2}, {6, 1}};
  const TLastSaved last{"20261216101112123.dat", 3, p, 5};
  // The data carries only the picture's fields, in order: samples, columns, low, high and runs.
  // The file name and the numbers on either side of the picture do not enter it.
  const TPlotData expected{7, {{-1, 9}, {4, 4}, {-32768, 32767}}, -1, 4, {{4, 2}, {6, 1}}};
  EXPECT_EQ(BlockPlotData(last), expected);
}

}  // namespace
