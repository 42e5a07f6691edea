// A plot's parts and its strokes to the pixel: which data columns each pixel shows, the rows of
// values, and which pixels a mark colours; small fixtures, one row per case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plot.h"

// Kept outside the unnamed namespace so that GoogleTest's printer can find it beside a type of the
// global namespace; a failed comparison then shows the four fields rather than raw bytes.
void PrintTo(const TRect& r, std::ostream* out) {
  *out << "{" << r.Left << "," << r.Top << "," << r.Width << "," << r.Height << "}";
}

// Prints only Top, Bottom and Marked, so a stroke that differs only in Capped looks the same in a
// failure message.
void PrintTo(const TPlotStroke& s, std::ostream* out) {
  *out << "{" << s.Top << "," << s.Bottom << (s.Marked ? ",marked}" : "}");
}

namespace {

// The rows show the rule: the caption takes min(captionHeight, height); the frame starts two rows
// below it, but never below the control's bottom, and takes what is left; the area is the frame
// less one pixel each side. For 257 by 70 with a 13-row caption, the frame is {0, 15, 257, 55} (70
// - 15) and the area {1, 16, 255, 53}. Sizes never go below zero, so a zero-height frame still
// gives an area of height 0.
TEST(Plot, LayOutPutsTheCaptionOverTheFrameAndTheAreaInsideIt) {
  struct TRow {
    const char* name;
    int width, height, captionHeight;
    TRect caption, frame, area;
  };
  const TRow rows[] = {
      {"the window's plot", 257, 70, 13, {0, 0, 257, 13}, {0, 15, 257, 55}, {1, 16, 255, 53}},
      {"a caption as high as the control",
       40,
       13,
       13,
       {0, 0, 40, 13},
       {0, 13, 40, 0},
       {1, 14, 38, 0}},
      {"a caption higher than the control", 40, 5, 13, {0, 0, 40, 5}, {0, 5, 40, 0}, {1, 6, 38, 0}},
      {"no size", 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}},
      {"negative sizes count as none", -4, -4, -1, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TPlotLayout l = LayOutPlot(row.width, row.height, row.captionHeight);
    EXPECT_EQ(l.Caption, row.caption);
    EXPECT_EQ(l.Frame, row.frame);
    EXPECT_EQ(l.Area, row.area);
  }
}

// Builds unmarked strokes from (top, bottom) pairs; a pixel with no samples to show is expected as
// top 0, bottom -1.
std::vector<TPlotStroke> Strokes(std::initializer_list<std::pair<int, int>> rows) {
  std::vector<TPlotStroke> out;
  for (auto [top, bottom] : rows) out.push_back({top, bottom, false});
  return out;
}

// Worked on the "four" data, row(v) = 4 - v: column {-2, 2} gives top row(2) = 2 and bottom
// row(-2) = 6. At two columns per pixel, the first pixel takes -2..4 from its two columns, giving
// {0, 6}. The range is widened to hold zero: for data 2..6 at height 7, row(v) = 6 - v, so {2, 6}
// strokes {0, 4} and zero is row 6.
TEST(Plot, EachPixelStrokesTheExtremesOfItsColumns) {
  struct TRow {
    const char* name;
    TPlotData data;
    int width, height;
    std::vector<TPlotStroke> strokes;
    int zeroRow;
  };
  // Rows of -4..4 in a height of 9: row(v) = 4 - v.
  const std::vector<TPlotColumn> four = {{-2, 2}, {0, 4}, {-4, 0}, {1, 1}};
  const TRow rows[] = {
      {"no samples: nothing but the frame", {}, 3, 5, Strokes({{0, -1}, {0, -1}, {0, -1}}), -1},
      {"columns but no samples", {0, {{1, 2}}, 1, 2, {}}, 1, 5, Strokes({{0, -1}}), -1},
      {"one column per pixel",
       {4, four, -4, 4, {}},
       4,
       9,
       Strokes({{2, 6}, {0, 4}, {4, 8}, {3, 3}}),
       4},
      {"two columns per pixel: their extremes together",
       {4, four, -4, 4, {}},
       2,
       9,
       Strokes({{0, 6}, {3, 8}}),
       4},
      {"more pixels than columns: neighbours repeat a column",
       {2, {{-4, 0}, {0, 4}}, -4, 4, {}},
       4,
       9,
       Strokes({{4, 8}, {4, 8}, {0, 4}, {0, 4}}),
       4},
      {"values beyond the range reach the edge",
       {2, {{-100, 100}, {8000, 8000}}, -4, 4, {}},
       2,
       9,
       Strokes({{0, 8}, {0, 0}}),
       4},
      {"zero is always in the range", {1, {{2, 6}}, 2, 6, {}}, 1, 7, Strokes({{0, 4}}), 6},
      {"a signal below zero", {1, {{-6, -2}}, -6, -2, {}}, 1, 7, Strokes({{2, 6}}), 0},
      {"a flat signal at zero lies at the bottom",
       {1, {{0, 0}}, 0, 0, {}},
       1,
       5,
       Strokes({{4, 4}}),
       4},
      {"rows round to the nearest", {1, {{0, 0}}, -1, 1, {}}, 1, 4, Strokes({{2, 2}}), 2},
      {"a pixel of height", {1, {{-3, 3}}, -3, 3, {}}, 1, 1, Strokes({{0, 0}}), 0},
      {"no width", {4, four, -4, 4, {}}, 0, 9, {}, -1},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TPlotStrokes s = PlotStrokes(row.data, row.width, row.height);
    EXPECT_EQ(s.Columns, row.strokes);
    EXPECT_EQ(s.ZeroRow, row.zeroRow);
  }
}

// The marked pixels as a string: "x" marked, "." not; or the capped ones, "^".
std::string MarkedPixels(const TPlotData& data, int width) {
  std::string out;
  for (const TPlotStroke& s : PlotStrokes(data, width, 1).Columns) out += s.Marked ? 'x' : '.';
  return out;
}
std::string CappedPixels(const TPlotData& data, int width) {
  std::string out;
  for (const TPlotStroke& s : PlotStrokes(data, width, 1).Columns) out += s.Capped ? '^' : '.';
  return out;
}

// Every column is {1, 1} on the range 1..1, so the strokes stay the same and only the samples, the
// column count and the marks vary between rows.
TPlotData Flat(std::uint32_t samples, std::size_t columns, std::vector<TPlotSpan> marks) {
  return {samples, std::vector<TPlotColumn>(columns, TPlotColumn{1, 1}), 1, 1, std::move(marks)};
}

// In "a mark across columns and pixels", samples 1..4 of 8 fill columns 1..4. At 4 pixels each
// pixel holds two columns (0-1, 2-3, 4-5, 6-7), so pixels 0, 1 and 2 are marked: "xxx.".
TEST(Plot, AMarkColoursThePixelsOfTheColumnsHoldingItsSamples) {
  struct TRow {
    const char* name;
    TPlotData data;
    int width;
    std::string marked;
  };
  const TRow rows[] = {
      {"one sample per column and pixel", Flat(8, 8, {{3, 2}}), 8, "...xx..."},
      {"the first and the last sample", Flat(8, 8, {{0, 1}, {7, 1}}), 8, "x......x"},
      {"two samples per column", Flat(8, 4, {{3, 1}}), 4, ".x.."},
      // Column c of 3 over 7 samples starts at c*7/3: 0, 2, 4.
      {"uneven columns: the last sample of the first", Flat(7, 3, {{1, 1}}), 3, "x.."},
      {"uneven columns: the first sample of the second", Flat(7, 3, {{2, 1}}), 3, ".x."},
      {"uneven columns: the last sample", Flat(7, 3, {{6, 1}}), 3, "..x"},
      {"a mark across columns and pixels", Flat(8, 8, {{1, 4}}), 4, "xxx."},
      {"a mark past the end is cut there", Flat(8, 8, {{6, 5}}), 8, "......xx"},
      {"a mark beyond the end, or of no length, is none", Flat(8, 8, {{8, 1}, {2, 0}}), 8,
       "........"},
      {"more pixels than columns: every pixel of the column", Flat(2, 2, {{1, 1}}), 4, "..xx"},
      {"no samples: no mark", Flat(0, 0, {{0, 1}}), 4, "...."},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MarkedPixels(row.data, row.width), row.marked);
  }
}

// A mark's pixels plus two on each side are capped, clipped at the edges, and caps that overlap
// merge. Marks at 3 and at 6..7 give 1..5 and 4..9, one run from 1 to 9.
TEST(Plot, AMarkIsCappedTwoPixelsEitherSide) {
  struct TRow {
    const char* name;
    std::vector<TPlotSpan> marks;
    std::string capped;
  };
  const TRow rows[] = {
      {"none", {}, "............"},
      {"one pixel", {{5, 1}}, "...^^^^^...."},
      {"at the start", {{0, 1}}, "^^^........."},
      {"at the end", {{11, 1}}, ".........^^^"},
      {"two marks close by", {{3, 1}, {6, 2}}, ".^^^^^^^^^.."},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CappedPixels(Flat(12, 12, row.marks), 12), row.capped);
  }
}

// A full block in the window's columns, narrowed to a plot's width: a one-sample run lands on the
// pixel of its share of the width, give or take the columns' rounding.
TEST(Plot, AMarkInAFullBlockLandsAtItsShareOfTheWidth) {
  struct TRow {
    std::uint32_t position;
    int pixel;
  };
  // 36000 samples in 1024 columns, drawn on 255 pixels.
  const int width = 255;
  for (const TRow& row : {TRow{0, 0}, TRow{18000, 127}, TRow{12345, 87}, TRow{35999, 254}}) {
    SCOPED_TRACE(row.position);
    const std::string marked = MarkedPixels(Flat(36000, 1024, {{row.position, 1}}), width);
    // Finding the same pixel from both ends means the one-sample mark colours exactly one pixel.
    EXPECT_EQ(marked.find('x'), static_cast<std::size_t>(row.pixel));
    EXPECT_EQ(marked.rfind('x'), static_cast<std::size_t>(row.pixel));
    // The expected pixel is the truncated share position * 255 / 36000: for 12345 that is 3147975
    // / 36000 = 87.4, so 87, and for 35999 it is 254.99, so 254, the last pixel.
    EXPECT_EQ(static_cast<int>(std::uint64_t{row.position} * width / 36000), row.pixel);
  }
}

}  // namespace
