// SVG text for the page's plots: shapes, labels and the value scales they share. No namespace
// attribute and no outside resource: the page's parser places <svg> in SVG's namespace itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A coordinate with at most one decimal.
std::string N(double v);
std::string SvgText(double x, double y, const std::string& text, const char* anchor = "start",
                    const char* cls = nullptr);
std::string Rect(double x, double y, double w, double h, const char* fill, const char* extra = "");
std::string HLine(double x0, double x1, double y, const char* stroke, const char* extra = "");
std::string VLine(double x, double y0, double y1, const char* stroke, const char* extra = "");
// The plot's opening tag, scaled to the page's width, with its label for a screen reader.
std::string SvgOpen(double w, double h, const std::string& label);

// An axis label for a count or a rate: whole numbers grouped, small fractions with one decimal.
std::string Count(double v);
// An axis label for a sample's value, negative ones included.
std::string SampleValue(double v);
// A short axis label for a delay: "0", "20 ms", "1.5 s", "2 min", ...
std::string AxisDelay(std::int64_t ms);

// Round numbers for an axis: the ticks between lo and hi, about n of them, at 1, 2 or 5 times a
// power of ten.
std::vector<double> NiceTicks(double lo, double hi, int n);

// A scale from 0 up for bars, whose top is a round tick at or above the highest bar, so that no
// bar reaches past the top label.
struct TBarScale {
  std::vector<double> Ticks;
  double Top = 1;
  // The y of value v in a plot of height h whose base line is at bottom.
  double Y(double v, double bottom, double h) const { return bottom - v / Top * h; }
};
// highest: the highest bar (or expectation); counts: whole numbers only, so no tick below 1.
TBarScale BarScale(double highest, int ticks, bool counts);

// The values a plot of samples shows: the samples' range with the zero level in it, two at
// least, and a margin of share of it at each end.
struct TValueRange {
  double Low = 0, High = 0;
};
TValueRange PaddedRange(double low, double high, double share);
