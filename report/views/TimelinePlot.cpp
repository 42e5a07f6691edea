// The timeline: the log's span on one time axis (log time), with the blocks checked per minute
// as bars, the coverage band, the rows of marks and the clock's steps.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Looks.h"
#include "Plots.h"
#include "ReportTime.h"
#include "Svg.h"
#include "Tallies.h"
#include "Text.h"

namespace {

// The plot's geometry and its time axis: the log's span, a minute at least.
struct TFrame {
  static constexpr double W = 1000, L = 150, R = 14, PW = W - L - R;
  static constexpr double Top = 22, BarsH = 110, BandH = 14, BandGap = 7;
  static constexpr double BarsBase = Top + BarsH;
  static constexpr double BandsTop = Top + BarsH + 16;
  static constexpr double AxisY = BandsTop + 5 * (BandH + BandGap);
  static constexpr double H = AxisY + 34;
  static constexpr int Columns = static_cast<int>(PW);

  explicit TFrame(const TLogFigures& log)
      : T0(log.First), T1(std::max(log.Last, T0 + MsPerMinute)), Span(T1 - T0) {}
  double X(TTimeMs t) const { return L + static_cast<double>(t - T0) / Span * PW; }

  TTimeMs T0, T1, Span;
};

struct TBar {
  double X, W, Value;
};

// Blocks checked per minute: a bar per minute, or per pixel column (the mean per minute) when the
// span has more minutes than the plot has columns.
std::vector<TBar> CheckedBars(const TTally& perMinute, const TFrame& f) {
  const double minutes = static_cast<double>(f.Span) / MsPerMinute;
  std::vector<TBar> bars;
  if (minutes <= TFrame::PW) {
    // The minutes at the ends are only partly inside the log's span: their rate is over the
    // part inside (ten seconds at least, so that a few blocks make no spike).
    for (const auto& [m, n] : perMinute) {
      const TTimeMs from = std::max(m, f.T0), to = std::min(m + MsPerMinute, f.T1);
      const double inside = static_cast<double>(std::max<TTimeMs>(to - from, 10 * MsPerSecond));
      bars.push_back({f.X(from), std::max(f.X(to) - f.X(from), 0.8), n * MsPerMinute / inside});
    }
    return bars;
  }
  std::vector<double> sum(static_cast<std::size_t>(TFrame::Columns), 0.0);
  for (const auto& [m, n] : perMinute) {
    const int c = std::clamp(static_cast<int>((f.X(m + MsPerMinute / 2) - TFrame::L)), 0,
                             TFrame::Columns - 1);
    sum[static_cast<std::size_t>(c)] += n;
  }
  const double perColumn = minutes / TFrame::PW;
  for (int c = 0; c < TFrame::Columns; ++c)
    if (sum[static_cast<std::size_t>(c)] > 0)
      bars.push_back({TFrame::L + c, 1, sum[static_cast<std::size_t>(c)] / perColumn});
  return bars;
}

// The bars' scale with its grid and labels, and the plot's title.
std::string BarScaleGrid(const TBarScale& scale) {
  std::string s;
  for (double v : scale.Ticks) {
    const double y = scale.Y(v, TFrame::BarsBase, TFrame::BarsH);
    s += HLine(TFrame::L, TFrame::L + TFrame::PW, y, v == 0 ? Palette::Axis : Palette::Grid);
    s += SvgText(TFrame::L - 6, y + 4, Count(v), "end");
  }
  return s + SvgText(TFrame::L, TFrame::Top - 8, "blocks checked per minute", "start", "ttl");
}

std::string Bars(const std::vector<TBar>& bars, const TBarScale& scale) {
  std::string s = "<g fill=\"" + std::string(Palette::Bars) + "\">";
  for (const TBar& b : bars) {
    const double y = scale.Y(b.Value, TFrame::BarsBase, TFrame::BarsH);
    s += "<rect x=\"" + N(b.X) + "\" y=\"" + N(y) + "\" width=\"" + N(b.W) + "\" height=\"" +
         N(TFrame::BarsBase - y) + "\"/>";
  }
  return s + "</g>";
}

// Time ticks at round local times, labelled with the stamps the log shows there, the date under
// the first tick of each day.
std::string TimeAxis(const TLogClock& clock, const TFrame& f) {
  static constexpr TTimeMs kSteps[] = {
      MsPerSecond,      2 * MsPerSecond,  5 * MsPerSecond, 10 * MsPerSecond, 15 * MsPerSecond,
      30 * MsPerSecond, MsPerMinute,      2 * MsPerMinute, 5 * MsPerMinute,  10 * MsPerMinute,
      15 * MsPerMinute, 30 * MsPerMinute, MsPerHour,       2 * MsPerHour,    3 * MsPerHour,
      6 * MsPerHour,    12 * MsPerHour,   MsPerDay,        2 * MsPerDay,     7 * MsPerDay,
      30 * MsPerDay,    365 * MsPerDay};
  TTimeMs step = kSteps[0];
  for (TTimeMs st : kSteps) {
    step = st;
    if (f.Span / st <= 8) break;
  }
  constexpr double W = TFrame::W, L = TFrame::L, GridEnd = TFrame::AxisY - TFrame::BandGap;
  std::string s, lastDate;
  for (TTimeMs t = PeriodStart(f.T0, step) + (f.T0 % step == 0 ? 0 : step); t <= f.T1; t += step) {
    const double tx = f.X(t);
    s += VLine(tx, TFrame::Top, GridEnd, Palette::Grid);
    s += VLine(tx, GridEnd, GridEnd + 4, Palette::Axis);
    const TTimeMs stamp = clock.StampOf(t);
    std::string label = FormatClock(stamp);
    if (step < MsPerMinute) label = FormatTime(stamp, false).substr(11);
    // Labels at the plot's ends stay inside it.
    const char* anchor = tx > W - 30 ? "end" : tx < L + 20 ? "start" : "middle";
    const double lx = tx > W - 30 ? W - 2 : tx < L + 20 ? std::max(tx - 12, L - 14) : tx;
    s += SvgText(lx, TFrame::AxisY + 8, label, anchor);
    const std::string date = FormatDate(stamp);
    if (date != lastDate) s += SvgText(lx, TFrame::AxisY + 22, date, anchor, "sub");
    lastDate = date;
  }
  return s;
}

// The coverage band: per pixel column, the shares of its time that were watched and that went to
// each cause of a gap, stacked from the bottom; the rest, outside any hunt, stays background.
constexpr std::size_t kClasses = 1 + GapCauses;  // watched, then the causes
using TShares = std::vector<std::array<double, kClasses>>;

TShares CoverageShares(const TCoverage& cov, const TFrame& f) {
  constexpr int columns = TFrame::Columns;
  TShares time(static_cast<std::size_t>(columns));
  const double perColumn = static_cast<double>(f.Span) / columns;
  auto add = [&](TTimeMs from, TTimeMs to, std::size_t cls, double sign) {
    const double a = static_cast<double>(from - f.T0) / perColumn;
    const double b = static_cast<double>(to - f.T0) / perColumn;
    const int c0 = std::clamp(static_cast<int>(std::floor(a)), 0, columns - 1);
    const int c1 = std::clamp(static_cast<int>(std::floor(b)), 0, columns - 1);
    for (int c = c0; c <= c1; ++c) {
      const double overlap = std::min<double>(b, c + 1) - std::max<double>(a, c);
      if (overlap > 0) time[static_cast<std::size_t>(c)][cls] += sign * overlap;
    }
  };
  for (const THunt& h : cov.Hunts) add(h.From, h.To, 0, 1);
  for (const TGap& g : cov.Gaps) {
    add(g.From, g.To, 0, -1);
    add(g.From, g.To, 1 + static_cast<std::size_t>(g.Cause), 1);
  }
  return time;
}

// One class's extent per column, in tenths of a pixel: [bottom, top). Columns of the same
// extent are drawn as one rectangle.
std::string ClassRects(const TShares& time, std::size_t cls, double y0) {
  constexpr double left = TFrame::L, height = TFrame::BandH;
  std::string rects;
  int runStart = -1;
  long long runLow = 0, runHigh = 0;
  auto flush = [&](int end) {
    if (runStart < 0 || runHigh <= runLow) return;
    rects += "<rect x=\"" + N(left + runStart) + "\" y=\"" + N(y0 + height - runHigh / 10.0) +
             "\" width=\"" + N(end - runStart) + "\" height=\"" + N((runHigh - runLow) / 10.0) +
             "\"/>";
  };
  for (int c = 0; c < TFrame::Columns; ++c) {
    const auto& t = time[static_cast<std::size_t>(c)];
    double below = 0;
    for (std::size_t k = 0; k < cls; ++k) below += std::max(t[k], 0.0);
    const double share = std::max(t[cls], 0.0);
    long long low = std::llround(below * height * 10);
    long long high = std::llround((below + share) * height * 10);
    // A gap too short for a tenth of a pixel still gets one.
    if (cls > 0 && share > 0 && high == low) high = low + 1;
    if (high <= low) low = high = 0;
    if (runStart >= 0 && low == runLow && high == runHigh) continue;
    flush(c);
    runStart = high > low ? c : -1;
    runLow = low;
    runHigh = high;
  }
  flush(TFrame::Columns);
  return rects;
}

std::string CoverageBand(const TCoverage& cov, const TFrame& f, double y0) {
  const TShares time = CoverageShares(cov, f);
  std::string s = Rect(TFrame::L, y0, TFrame::PW, TFrame::BandH, Palette::NoHunt);
  s += "<g><title>" +
       Html(cov.Span > 0 ? "watched " + Percent(cov.Watched, cov.Span) + " of " +
                               FormatDuration(cov.Span) + " of hunts"
                         : std::string("no hunt")) +
       "</title>";
  for (std::size_t cls = 0; cls < kClasses; ++cls) {
    const char* colour =
        cls == 0 ? Palette::Watched : GapLook(static_cast<TGapCause>(cls - 1)).Colour;
    const std::string rects = ClassRects(time, cls, y0);
    if (!rects.empty()) s += "<g fill=\"" + std::string(colour) + "\">" + rects + "</g>";
  }
  s += "</g>";
  s += SvgText(TFrame::L - 6, y0 + TFrame::BandH - 3, "coverage  " + Percent(cov.Watched, cov.Span),
               "end");
  return s;
}

// Pixel columns [first, last] that hold at least one mark, as runs.
std::vector<std::pair<int, int>> MarkedColumns(const TTally& tally, const TFrame& f) {
  constexpr int columns = TFrame::Columns;
  std::vector<char> marked(static_cast<std::size_t>(columns), 0);
  for (const auto& [second, n] : tally) {
    if (n == 0) continue;
    // At the middle of its second.
    const double at = static_cast<double>(second + MsPerSecond / 2 - f.T0) /
                      static_cast<double>(f.Span) * columns;
    const int c = std::clamp(static_cast<int>(at), 0, columns - 1);
    marked[static_cast<std::size_t>(c)] = 1;
  }
  std::vector<std::pair<int, int>> runs;
  for (int c = 0; c < columns; ++c) {
    if (!marked[static_cast<std::size_t>(c)]) continue;
    if (!runs.empty() && runs.back().second == c - 1)
      runs.back().second = c;
    else
      runs.push_back({c, c});
  }
  return runs;
}

std::uint64_t TallyTotal(const TTally& tally) {
  std::uint64_t n = 0;
  for (const auto& [t, c] : tally) n += c;
  return n;
}

// The coverage band, then a row of marks each for saved and dropped blocks, converter starts
// and worker starts.
std::string MarkRows(const TLogFigures& log, const TFrame& f) {
  struct TRow {
    const char* Label;
    const TTally* Tally;
    const char* Colour;
    std::uint64_t Total;
  };
  const TRow rows[] = {
      {"saved blocks", &log.SavedPerSecond, Palette::Zero, log.BlocksSaved},
      {"dropped blocks", &log.DroppedPerSecond, Palette::Drop, log.BlocksDropped},
      {"converter starts", &log.ConverterStartsPerSecond, Palette::Start, log.ConverterStarts},
      {"worker starts", &log.WorkerStartsPerSecond, Palette::Worker, log.Workers},
  };
  constexpr double L = TFrame::L, BandH = TFrame::BandH;
  double rowY = TFrame::BandsTop;
  std::string s = CoverageBand(log.Coverage, f, rowY);
  rowY += BandH + TFrame::BandGap;
  for (const TRow& row : rows) {
    s += Rect(L, rowY, TFrame::PW, BandH, Palette::Row);
    s +=
        SvgText(L - 6, rowY + BandH - 3, std::string(row.Label) + "  " + Grouped(row.Total), "end");
    s += "<g fill=\"" + std::string(row.Colour) + "\"><title>" +
         Html(std::string(row.Label) + ": " + Grouped(TallyTotal(*row.Tally))) + "</title>";
    for (const auto& [c0, c1] : MarkedColumns(*row.Tally, f))
      s += "<rect x=\"" + N(L + c0 - 0.25) + "\" y=\"" + N(rowY) + "\" width=\"" +
           N(c1 - c0 + 1.5) + "\" height=\"" + N(BandH) + "\"/>";
    s += "</g>";
    rowY += BandH + TFrame::BandGap;
  }
  return s;
}

// The clock's steps: where log time went on while the stamps jumped.
std::string ClockSteps(const TLogClock& clock, const TFrame& f) {
  std::string s;
  for (const TClockStep& step : clock.Steps()) {
    if (step.At < f.T0 || step.At > f.T1) continue;
    const std::string what =
        std::string(step.Size() < 0 ? "clock set back " : "clock set forward ") +
        FormatDuration(step.Size() < 0 ? -step.Size() : step.Size()) + " at line " +
        Grouped(step.Line);
    const double x = f.X(step.At);
    s += "<g><title>" + Html(what) + "</title>" +
         VLine(x, TFrame::Top, TFrame::AxisY - TFrame::BandGap, Palette::Marker,
               " stroke-dasharray=\"2 2\"") +
         "<path d=\"M" + N(x - 4) + " " + N(TFrame::Top - 6) + "H" + N(x + 4) + "L" + N(x) + " " +
         N(TFrame::Top) + "Z\" fill=\"" + Palette::Marker + "\"/></g>";
  }
  return s;
}

}  // namespace

std::string TimelineSvg(const TLogFigures& log) {
  if (!log.HasTime) return "";
  const TFrame f(log);
  const std::vector<TBar> bars = CheckedBars(log.CheckedPerMinute, f);
  double highest = 1;
  for (const TBar& b : bars) highest = std::max(highest, b.Value);
  const TBarScale scale = BarScale(highest, 3, false);
  std::string s = SvgOpen(TFrame::W, TFrame::H, "Timeline of the log");
  s += BarScaleGrid(scale);
  s += TimeAxis(log.Clock, f);
  s += Bars(bars, scale);  // over the time grid
  s += MarkRows(log, f);
  s += ClockSteps(log.Clock, f);
  return s + "</svg>";
}
