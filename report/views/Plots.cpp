// The phase histograms, the fault times, a saved block and a zoomed stretch of it.
#include "Plots.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Looks.h"
#include "Svg.h"
#include "Text.h"

namespace {

// The grid lines and labels of a bar scale, on a plot from left, width wide, whose base line is
// at bottom and whose bars are h high at most.
std::string BarGrid(const TBarScale& scale, double left, double width, double bottom, double h,
                    double labelGap) {
  std::string s;
  for (double v : scale.Ticks) {
    const double y = scale.Y(v, bottom, h);
    s += HLine(left, left + width, y, v == 0 ? Palette::Axis : Palette::Grid);
    s += SvgText(left - labelGap, y + 4, Count(v), "end");
  }
  return s;
}

// The grid lines and labels of a range of sample values.
template <class Y>
std::string ValueGrid(const TValueRange& range, int ticks, double left, double width,
                      double labelGap, const Y& y) {
  std::string s;
  for (double v : NiceTicks(range.Low, range.High, ticks)) {
    s += HLine(left, left + width, y(v), Palette::Grid);
    s += SvgText(left - labelGap, y(v) + 4, SampleValue(v), "end");
  }
  return s;
}

std::string ZeroLevel(double left, double width, double y) {
  return HLine(left, left + width, y, Palette::ZeroLine,
               " stroke-dasharray=\"4 3\" stroke-width=\"0.8\"");
}

}  // namespace

std::string PhaseAgainst(const TPhaseHistogram& h) {
  return h.Request ? "place in the block mod " + Grouped(h.Period)
                   : "ring index mod " + Grouped(h.Period);
}

std::string PhaseSvg(const TPhaseHistogram& h) {
  constexpr double W = 250, L = 30, R = 6, PW = W - L - R, Top = 8, PH = 70, Base = Top + PH;
  const double H = Top + PH + 30;
  const std::size_t n = h.Bins.size();
  double highest = 1;
  for (std::size_t b = 0; b < n; ++b)
    highest = std::max(
        {highest, static_cast<double>(h.Bins[b]), h.Share(b) * static_cast<double>(h.Runs)});
  const TBarScale scale = BarScale(highest, 2, true);
  auto y = [&](double v) { return scale.Y(v, Base, PH); };
  const double bw = PW / static_cast<double>(n);
  const std::string label = PhaseAgainst(h);
  std::string s = SvgOpen(W, H, "Zero runs by " + label);
  s += BarGrid(scale, L, PW, Base, PH, 4);
  s += "<g fill=\"" + std::string(h.Uneven ? Palette::Zero : Palette::Bars) + "\">";
  for (std::size_t b = 0; b < n; ++b) {
    if (h.Bins[b] == 0) continue;
    const double v = static_cast<double>(h.Bins[b]);
    const std::uint64_t from = (b * h.Period + n - 1) / n, to = ((b + 1) * h.Period + n - 1) / n;
    s += "<rect x=\"" + N(L + b * bw + 0.4) + "\" y=\"" + N(y(v)) + "\" width=\"" +
         N(std::max(bw - 0.8, 0.6)) + "\" height=\"" + N(Base - y(v)) + "\"><title>" +
         Grouped(from) + " to " + Grouped(to - 1) + ": " + Grouped(h.Bins[b]) + "</title></rect>";
  }
  s += "</g>";
  // What evenness would give: the same in every bin (the request's bins differ by a sample).
  std::string d;
  for (std::size_t b = 0; b < n; ++b) {
    const double v = h.Share(b) * static_cast<double>(h.Runs);
    d += (b ? "L" : "M") + N(L + b * bw) + " " + N(y(v)) + "H" + N(L + (b + 1) * bw);
  }
  s += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + Palette::Marker +
       "\" stroke-width=\"1.2\" stroke-dasharray=\"4 3\"/>";
  s += SvgText(L, Base + 13, "0", "start");
  s += SvgText(L + PW, Base + 13, Grouped(h.Period), "end");
  s += SvgText(L + PW / 2, Base + 26, label, "middle", "ttl");
  return s + "</svg>";
}

TDelayBins DelayBins(const TLogFigures& log) {
  TDelayBins bins;
  const std::uint64_t saved = log.SavedDelays.Total();
  if (saved == 0) return bins;
  const std::int64_t upper = std::max<std::int64_t>(log.SavedDelays.Quantile(0.99), 1);
  // Multiples of the worker's 20 ms pass: blocks are checked at passes, so their delays come in
  // steps of about 20 ms, and bins of another width would alias into alternating heights.
  static constexpr std::int64_t kWidths[] = {
      20,      40,      100,     200,      500,      1000,     2000,     5000,
      10000,   15000,   30000,   60000,    120000,   300000,   600000,   900000,
      1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000, 172800000};
  constexpr std::int64_t kMaxBins = 40;
  std::int64_t width = kWidths[0];
  for (std::int64_t w : kWidths) {
    width = w;
    if ((upper + w - 1) / w <= kMaxBins) break;
  }
  const std::int64_t n = std::max<std::int64_t>((upper + width - 1) / width, 1);
  bins.Width = width;
  const std::uint64_t checked = log.CheckedDelays.Total();
  const double scale = checked ? static_cast<double>(saved) / static_cast<double>(checked) : 0;
  for (std::int64_t k = 0; k < n; ++k) {
    bins.Saved.push_back(log.SavedDelays.CountBetween(k * width, (k + 1) * width));
    bins.Random.push_back(
        static_cast<double>(log.CheckedDelays.CountBetween(k * width, (k + 1) * width)) * scale);
  }
  const std::int64_t end = n * width, never = std::numeric_limits<std::int64_t>::max();
  bins.SavedBeyond = log.SavedDelays.CountBetween(end, never);
  bins.RandomBeyond = static_cast<double>(log.CheckedDelays.CountBetween(end, never)) * scale;
  return bins;
}

std::string DelaySvg(const TDelayBins& bins) {
  if (bins.Saved.empty()) return "";
  constexpr double W = 1000, L = 64, R = 20, PW = W - L - R, Top = 14, PH = 170, Base = Top + PH;
  const std::size_t n = bins.Saved.size();
  // A last bar, apart, for the delays past the bins.
  const bool beyond = bins.SavedBeyond > 0 || bins.RandomBeyond >= 0.5;
  const double slots = static_cast<double>(n) + (beyond ? 1.6 : 0);
  const double bw = PW / slots;
  double highest = 1;
  for (std::size_t k = 0; k < n; ++k)
    highest = std::max({highest, static_cast<double>(bins.Saved[k]), bins.Random[k]});
  if (beyond)
    highest = std::max({highest, static_cast<double>(bins.SavedBeyond), bins.RandomBeyond});
  const TBarScale scale = BarScale(highest, 4, true);
  auto y = [&](double v) { return scale.Y(v, Base, PH); };
  const double H = Top + PH + 46;
  std::string s = SvgOpen(W, H, "Saved blocks by the time since the converter start");
  s += BarGrid(scale, L, PW, Base, PH, 6);
  // Bars of saved blocks, each with its exact range and count as a tooltip.
  auto bar = [&](double bx, std::uint64_t v, const std::string& range) {
    if (v == 0) return;
    s += "<rect x=\"" + N(bx + 0.5) + "\" y=\"" + N(y(static_cast<double>(v))) + "\" width=\"" +
         N(std::max(bw - 1, 0.8)) + "\" height=\"" + N(Base - y(static_cast<double>(v))) +
         "\" fill=\"" + Palette::Zero + "\" fill-opacity=\"0.75\"><title>" + Html(range) + ": " +
         Grouped(v) + " saved</title></rect>";
  };
  auto delay = [&](std::size_t k) { return AxisDelay(static_cast<std::int64_t>(k) * bins.Width); };
  for (std::size_t k = 0; k < n; ++k)
    bar(L + k * bw, bins.Saved[k], delay(k) + " to " + delay(k + 1));
  const double beyondX = L + (static_cast<double>(n) + 0.6) * bw;
  if (beyond) bar(beyondX, bins.SavedBeyond, "from " + delay(n));

  // What random fault times would give, as a step line over the same bins.
  std::string d = "M" + N(L) + " " + N(y(bins.Random[0])) + "H" + N(L + bw);
  for (std::size_t k = 1; k < n; ++k)
    d += "V" + N(y(bins.Random[k])) + "H" + N(L + static_cast<double>(k + 1) * bw);
  if (beyond) d += "M" + N(beyondX) + " " + N(y(bins.RandomBeyond)) + "H" + N(beyondX + bw);
  s += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + Palette::Marker +
       "\" stroke-width=\"1.6\" stroke-dasharray=\"5 3\"/>";

  // Delay labels at round bin edges, ten at most.
  const std::size_t every = (n + 9) / 10;
  for (std::size_t k = 0; k <= n; k += every) {
    s += VLine(L + k * bw, Base, Base + 4, Palette::Axis);
    s += SvgText(L + k * bw, Base + 16, delay(k), "middle");
  }
  if (beyond) s += SvgText(beyondX + bw / 2, Base + 16, "later", "middle");
  s +=
      SvgText(L + PW / 2, Base + 38, "time from the converter start to the block", "middle", "ttl");
  return s + "</svg>";
}

namespace {

// A saved block's plot: 920 pixel columns wide (TReportOptions::PlotColumns).
struct TBlockFrame {
  static constexpr double W = 1000, L = 64, R = 16, PW = W - L - R, Top = 18, PH = 150;
  static constexpr double Base = Top + PH, H = Top + PH + 44;
  TValueRange Range;
  double Samples;
  // Values outside the signal's range (the marker at index 0) are drawn at the plot's edge.
  double Y(double v) const {
    return Top + PH -
           (std::clamp(v, Range.Low, Range.High) - Range.Low) / (Range.High - Range.Low) * PH;
  }
  double X(double i) const { return L + i / Samples * PW; }
};

// The zero runs: a band across the plot and a mark under it, at least two pixels wide, merged
// where they touch.
std::string ZeroMarks(const TSavedBlock& b, const TBlockFrame& f) {
  using F = TBlockFrame;
  std::vector<std::pair<double, double>> marks;
  for (const TZeroRun& r : b.Runs) {
    double x0 = f.X(r.Position), x1 = f.X(static_cast<double>(r.Position) + r.Length);
    if (x1 - x0 < 3) {
      const double mid = (x0 + x1) / 2;
      x0 = mid - 1.5;
      x1 = mid + 1.5;
    }
    if (!marks.empty() && x0 <= marks.back().second)
      marks.back().second = std::max(marks.back().second, x1);
    else
      marks.push_back({x0, x1});
  }
  std::string s = "<g fill=\"" + std::string(Palette::Zero) + "\">";
  for (const auto& [x0, x1] : marks) {
    s += Rect(x0, F::Top, x1 - x0, F::PH, Palette::Zero, " fill-opacity=\"0.3\"");
    // A mark under the plot: a triangle pointing up at a narrow run, a bar under a wide one.
    if (x1 - x0 > 8) {
      s += "<rect x=\"" + N(x0) + "\" y=\"" + N(F::Base + 3) + "\" width=\"" + N(x1 - x0) +
           "\" height=\"5\"/>";
    } else {
      const double mid = (x0 + x1) / 2;
      s += "<path d=\"M" + N(mid - 4) + " " + N(F::Base + 10) + "L" + N(mid) + " " +
           N(F::Base + 2) + "L" + N(mid + 4) + " " + N(F::Base + 10) + "Z\"/>";
    }
  }
  return s + "</g>";
}

// The envelope: one vertical stroke per column from its least to its greatest sample.
std::string Envelope(const TSavedBlock& b, const TBlockFrame& f) {
  const std::size_t cols = b.Envelope.size();
  if (cols == 0) return "";
  const double cw = TBlockFrame::PW / static_cast<double>(cols);
  std::string d;
  d.reserve(cols * 16);
  for (std::size_t c = 0; c < cols; ++c) {
    const double cx = TBlockFrame::L + (static_cast<double>(c) + 0.5) * cw;
    const double y0 = f.Y(b.Envelope[c].Max);
    double y1 = f.Y(b.Envelope[c].Min);
    if (y1 - y0 < 1) y1 = y0 + 1;
    d += 'M';
    d += N(cx);
    d += ' ';
    d += N(y0);
    d += 'V';
    d += N(y1);
  }
  return "<path d=\"" + d + "\" stroke=\"" + Palette::Signal + "\" stroke-width=\"" +
         N(std::max(cw, 1.0)) + "\" fill=\"none\"/>";
}

}  // namespace

std::string BlockSvg(const TSavedBlock& b) {
  using F = TBlockFrame;
  const F f{PaddedRange(b.Min, b.Max, 0.04),
            static_cast<double>(std::max<std::uint64_t>(b.Samples, 1))};
  std::string s;
  s.reserve(32 * 1024);
  s += SvgOpen(F::W, F::H, "Samples of " + b.File);
  s += ValueGrid(f.Range, 4, F::L, F::PW, 6, [&](double v) { return f.Y(v); });
  s += ZeroMarks(b, f);
  s += Envelope(b, f);
  if (b.First < f.Range.Low || b.First > f.Range.High)
    s += SvgText(F::L + F::PW, F::Top - 6,
                 "sample 0 (the marker) is " + std::to_string(b.First) + ", off the scale", "end",
                 "sub");
  s += HLine(F::L, F::L + F::PW, F::Base, Palette::Axis);
  s += ZeroLevel(F::L, F::PW, f.Y(0));
  for (double v : NiceTicks(0, f.Samples, 8)) {
    s += VLine(f.X(v), F::Base + 10, F::Base + 14, Palette::Axis);
    s += SvgText(f.X(v), F::Base + 26, Grouped(static_cast<std::uint64_t>(v)), "middle");
  }
  s += SvgText(F::L + F::PW, F::Base + 40, "sample index", "end", "ttl");
  return s + "</svg>";
}

std::string InsetSvg(const TInset& inset) {
  constexpr double W = 320, L = 46, R = 10, PW = W - L - R, Top = 8, PH = 104, Base = Top + PH;
  const double H = Top + PH + 36;
  const std::size_t n = inset.Samples.size();
  if (n == 0) return "";
  const auto [low, high] = std::minmax_element(inset.Samples.begin(), inset.Samples.end());
  const TValueRange range = PaddedRange(*low, *high, 0.08);
  auto y = [&](double v) { return Top + PH - (v - range.Low) / (range.High - range.Low) * PH; };
  auto x = [&](double i) { return L + (i + 0.5) / static_cast<double>(n) * PW; };
  const double runFirst = static_cast<double>(inset.Run.Position) - inset.First;
  const double runEnd = std::min<double>(runFirst + inset.Run.Length, static_cast<double>(n));

  std::string s = SvgOpen(W, H, "Samples around the zeros at " + Grouped(inset.Run.Position));
  s += Rect(x(runFirst - 0.5), Top, x(runEnd - 0.5) - x(runFirst - 0.5), PH, Palette::Zero,
            " fill-opacity=\"0.12\"");
  s += ValueGrid(range, 3, L, PW, 5, y);
  s += ZeroLevel(L, PW, y(0));
  s += "<polyline points=\"";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += N(x(static_cast<double>(i)));
    s += ',';
    s += N(y(inset.Samples[i]));
  }
  s += "\" fill=\"none\" stroke=\"";
  s += Palette::Signal;
  s += "\" stroke-width=\"1.2\"/>";
  // The samples as dots, the zeros bigger and red.
  for (const bool zeros : {false, true}) {
    s += "<g fill=\"";
    s += zeros ? Palette::Zero : Palette::Signal;
    s += "\">";
    for (std::size_t i = 0; i < n; ++i) {
      if ((inset.Samples[i] == 0) != zeros) continue;
      s += "<circle cx=\"";
      s += N(x(static_cast<double>(i)));
      s += "\" cy=\"";
      s += N(y(inset.Samples[i]));
      s += zeros ? "\" r=\"2.6\"/>" : "\" r=\"1.6\"/>";
    }
    s += "</g>";
  }
  const std::uint64_t first = inset.First, last = inset.First + n - 1;
  s += SvgText(x(0), Base + 15, Grouped(first), "start");
  // The run's first index, unless it would run into the end labels.
  if (x(runFirst) - x(0) > 44 && x(static_cast<double>(n - 1)) - x(runFirst) > 44)
    s += SvgText(x(runFirst), Base + 15, Grouped(inset.Run.Position), "middle", "hit");
  s += SvgText(x(static_cast<double>(n - 1)), Base + 15, Grouped(last), "end");
  s += SvgText(L + PW / 2, Base + 31, "sample index", "middle", "ttl");
  return s + "</svg>";
}
