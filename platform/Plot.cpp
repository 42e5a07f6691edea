// The plot's parts and strokes, to the pixel.
#include "Plot.h"

#include <algorithm>
#include <cmath>

// Negative sizes count as zero, and the caption is cut to the height. For example, width 100,
// height 50 and caption 12 give a frame at top 14, size 100×36, and an inner area at (1,15), size
// 98×34.
TPlotLayout LayOutPlot(int width, int height, int captionHeight) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  captionHeight = std::clamp(captionHeight, 0, height);
  TPlotLayout l;
  l.Caption = {0, 0, width, captionHeight};
  const int frameTop = std::min(captionHeight + 2, height);
  l.Frame = {0, frameTop, width, height - frameTop};
  l.Area = {1, frameTop + 1, std::max(width - 2, 0), std::max(height - frameTop - 2, 0)};
  return l;
}

TPlotStrokes PlotStrokes(const TPlotData& data, int width, int height) {
  TPlotStrokes out;
  out.Columns.resize(static_cast<std::size_t>(std::max(width, 0)));
  // n is the number of columns that both exist and have samples.
  const std::uint64_t n = std::min<std::uint64_t>(data.Columns.size(), data.Samples);
  if (n == 0 || width <= 0 || height <= 0) return out;
  const std::uint64_t samples = data.Samples, w = static_cast<std::uint64_t>(width);

  // The data's columns that a mark touches. The column of sample s is the last c whose first
  // sample, c*samples/n, is at most s.
  std::vector<bool> marked(n, false);
  // For example, with 10 samples and 4 columns, sample 2 gives (3·4−1)/10 = 1. Column 1 starts at
  // sample 10/4 = 2.
  auto columnOf = [&](std::uint64_t s) { return ((s + 1) * n - 1) / samples; };
  for (const TPlotSpan& m : data.Marks) {
    // Empty marks and marks starting past the samples are dropped. A mark that runs past the end
    // is cut to the last sample.
    if (m.Length == 0 || m.Position >= samples) continue;
    const std::uint64_t last =
        std::min<std::uint64_t>(std::uint64_t{m.Position} + m.Length, samples) - 1;
    for (std::uint64_t c = columnOf(m.Position); c <= columnOf(last); ++c) marked[c] = true;
  }

  // The range always includes zero, and hi is kept above lo so the division below never uses zero.
  const double lo = std::min(data.Low, 0);
  double hi = std::max(data.High, 0);
  if (hi <= lo) hi = lo + 1;
  auto row = [&](int v) {
    const double clamped = std::clamp(static_cast<double>(v), lo, hi);
    // The value hi maps to row 0 and lo maps to row height − 1.
    return static_cast<int>(std::lround((hi - clamped) * (height - 1) / (hi - lo)));
  };
  out.ZeroRow = row(0);
  for (std::uint64_t p = 0; p < w; ++p) {
    // Each pixel column takes at least one data column. When there are fewer data columns than
    // pixels, neighbouring pixels repeat the same one.
    const std::uint64_t first = p * n / w, end = std::max(first + 1, (p + 1) * n / w);
    int least = data.Columns[first].Min, greatest = data.Columns[first].Max;
    bool mark = false;
    for (std::uint64_t c = first; c < end; ++c) {
      least = std::min(least, data.Columns[c].Min);
      greatest = std::max(greatest, data.Columns[c].Max);
      mark = mark || marked[c];
    }
    out.Columns[p] = {row(greatest), row(least), mark};
  }
  for (std::size_t p = 0; p < out.Columns.size(); ++p) {
    if (!out.Columns[p].Marked) continue;
    // Every pixel column within PlotCapReach of a marked one, on either side, is capped, clipped
    // at the plot's edges.
    const std::size_t first = p < PlotCapReach ? 0 : p - PlotCapReach;
    const std::size_t end = std::min(out.Columns.size(), p + PlotCapReach + 1);
    for (std::size_t q = first; q < end; ++q) out.Columns[q].Capped = true;
  }
  return out;
}
