// A small plot of a long signal, as the window classes show it: the min/max envelope of its
// samples in columns, with spans of samples marked in the warning colour. What a backend draws is
// worked out here to the pixel, so that every backend draws the same picture and a test can say
// where a mark falls.
#pragma once

#include <cstdint>
#include <vector>

struct TRect {
  int Left, Top, Width, Height;
  bool operator==(const TRect&) const = default;
};

struct TPlotColumn {
  int Min = 0, Max = 0;
  bool operator==(const TPlotColumn&) const = default;
};

struct TPlotSpan {
  std::uint32_t Position = 0;  // the span's first sample, counted from 0
  std::uint32_t Length = 0;
  bool operator==(const TPlotSpan&) const = default;
};

struct TPlotData {
  std::uint32_t Samples = 0;  // the signal's length; 0: nothing to draw, an empty frame
  // The envelope, evenly over the samples: column c of n covers samples c*Samples/n up to
  // (c+1)*Samples/n. At most Samples columns.
  std::vector<TPlotColumn> Columns;
  // The values the height spans, 0 always among them; a column reaching beyond is drawn to the
  // edge.
  int Low = 0, High = 0;
  std::vector<TPlotSpan> Marks;  // drawn in the warning colour, over the envelope
  bool operator==(const TPlotData&) const = default;
};

// The parts of a plot control of the given size: a line of caption at the top, captionHeight
// high, a one-pixel frame below it down to the bottom, and the area inside the frame that the
// envelope fills. Sizes never below 0.
struct TPlotLayout {
  TRect Caption, Frame, Area;
};
TPlotLayout LayOutPlot(int width, int height, int captionHeight);

// One pixel column of the area.
struct TPlotStroke {
  // The envelope's stroke, rows of the area counted from its top; none when Top > Bottom.
  int Top = 0, Bottom = -1;
  bool Marked = false;  // the whole height in the warning colour: a mark falls in this column
  // Within PlotCapReach pixels of a marked column: PlotCapRows rows at the area's top and at its
  // bottom in the warning colour, so that a mark one pixel wide among the strokes catches the eye.
  bool Capped = false;
  bool operator==(const TPlotStroke&) const = default;
};

constexpr int PlotCapReach = 2, PlotCapRows = 3;

struct TPlotStrokes {
  std::vector<TPlotStroke> Columns;  // one per pixel of the area's width
  int ZeroRow = -1;                  // the row of the value 0; -1 without data
};

// The strokes of an area width x height for data. Pixel p shows the data's columns p*n/width up
// to (p+1)*n/width (at least one): its stroke runs from the greatest value of those columns down
// to the least, and it is marked when a mark's sample lies in one of them (and capped when a
// marked pixel lies within PlotCapReach). With more pixels than columns, neighbouring pixels show
// the same column. Row of a value v: (hi - v) * (height - 1) / (hi - lo) rounded, lo = min(Low, 0)
// and hi = max(High, 0) (hi = lo + 1 when they meet), v kept within lo..hi.
TPlotStrokes PlotStrokes(const TPlotData& data, int width, int height);

// The plot's colours, 0xRRGGBB: the same on every theme, so that the envelope always reads.
constexpr std::uint32_t PlotBackgroundColor = 0xFFFFFF;
constexpr std::uint32_t PlotFrameColor = 0x707070;
constexpr std::uint32_t PlotSignalColor = 0x1F4E79;
constexpr std::uint32_t PlotZeroLineColor = 0xC8C8C8;
