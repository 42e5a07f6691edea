// The plots, drawn as SVG text. Whatever the amount of data, each plot has at most one element
// per pixel column per series: marks and bars are gathered by column first.
#include "Plots.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ReportTime.h"
#include "Text.h"

namespace {

// Colours shared with the page's legend (HtmlReport.cpp uses the same values).
constexpr const char* kSignal = "#2f5d8a";
constexpr const char* kZero = "#d32f2f";
constexpr const char* kDrop = "#e08a00";
constexpr const char* kStart = "#7d8b99";
constexpr const char* kWorker = "#1f3f66";
constexpr const char* kBars = "#9db8d3";
constexpr const char* kGrid = "#e6eaef";
constexpr const char* kAxis = "#9aa5b1";

// A coordinate with at most one decimal. Called for every point of every plot: no printf.
std::string N(double v) {
  long long tenths = std::llround(v * 10);
  char buf[32];
  char* p = buf;
  if (tenths < 0) {
    *p++ = '-';
    tenths = -tenths;
  }
  p = std::to_chars(p, buf + sizeof buf, tenths / 10).ptr;
  if (tenths % 10) {
    *p++ = '.';
    *p++ = static_cast<char>('0' + tenths % 10);
  }
  return std::string(buf, p);
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "start",
                 const char* cls = nullptr) {
  std::string s = "<text x=\"" + N(x) + "\" y=\"" + N(y) + "\"";
  if (std::string(anchor) != "start") s += std::string(" text-anchor=\"") + anchor + "\"";
  if (cls) s += std::string(" class=\"") + cls + "\"";
  return s + ">" + Html(text) + "</text>";
}

std::string Rect(double x, double y, double w, double h, const char* fill, const char* extra = "") {
  return "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(w) + "\" height=\"" + N(h) +
         "\" fill=\"" + fill + "\"" + extra + "/>";
}

std::string HLine(double x0, double x1, double y, const char* stroke, const char* extra = "") {
  return "<path d=\"M" + N(x0) + " " + N(y) + "H" + N(x1) + "\" stroke=\"" + stroke + "\"" + extra +
         "/>";
}

std::string VLine(double x, double y0, double y1, const char* stroke, const char* extra = "") {
  return "<path d=\"M" + N(x) + " " + N(y0) + "V" + N(y1) + "\" stroke=\"" + stroke + "\"" + extra +
         "/>";
}

std::string SvgOpen(double w, double h, const std::string& label) {
  // No namespace attribute: inside HTML the parser places <svg> in SVG's namespace itself.
  return "<svg viewBox=\"0 0 " + N(w) + " " + N(h) + "\" role=\"img\" aria-label=\"" + Html(label) +
         "\">";
}

// An axis label for a count or a rate: whole numbers grouped, small fractions with one decimal.
std::string Count(double v) {
  char buf[32];
  if (v >= 1e6) {
    std::snprintf(buf, sizeof buf, "%gM", v / 1e6);
    return buf;
  }
  if (v < 10 && std::abs(v - std::round(v)) > 1e-9) {
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
  }
  return Grouped(static_cast<std::uint64_t>(std::llround(v)));
}

// A short axis label for a delay.
std::string AxisDelay(std::int64_t ms) {
  char buf[32];
  if (ms == 0) return "0";
  if (ms < 1000)
    std::snprintf(buf, sizeof buf, "%lld ms", static_cast<long long>(ms));
  else if (ms < MsPerMinute)
    std::snprintf(buf, sizeof buf, "%g s", static_cast<double>(ms) / 1000.0);
  else if (ms < MsPerHour)
    std::snprintf(buf, sizeof buf, "%g min", static_cast<double>(ms) / MsPerMinute);
  else if (ms < MsPerDay)
    std::snprintf(buf, sizeof buf, "%g h", static_cast<double>(ms) / MsPerHour);
  else
    std::snprintf(buf, sizeof buf, "%g d", static_cast<double>(ms) / MsPerDay);
  return buf;
}

// Pixel columns [first, last] that hold at least one mark, as runs.
std::vector<std::pair<int, int>> MarkedColumns(const TTally& tally, TTimeMs t0, TTimeMs span,
                                               int columns) {
  std::vector<char> marked(static_cast<std::size_t>(columns), 0);
  for (const auto& [second, n] : tally) {
    if (n == 0) continue;
    // At the middle of its second.
    const double at =
        static_cast<double>(second + MsPerSecond / 2 - t0) / static_cast<double>(span) * columns;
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

}  // namespace

namespace {
// Each cause of a gap as the page shows it, in the model's order of precedence.
struct TGapLook {
  const char* Text;
  const char* Colour;
};
constexpr TGapLook kGapLooks[GapCauses] = {
    {"machine asleep", "#34495e"},   {"no worker reading", "#a31f1f"},
    {"converter restart", "#6f7f8f"}, {"converter silent", "#8e44ad"},
    {"held up, thrown away unread", "#b9770e"}, {"samples lost", "#f08c00"},
};
}  // namespace

const char* GapColour(TGapCause cause) { return kGapLooks[static_cast<std::size_t>(cause)].Colour; }
const char* GapText(TGapCause cause) { return kGapLooks[static_cast<std::size_t>(cause)].Text; }

std::vector<double> NiceTicks(double lo, double hi, int n) {
  std::vector<double> ticks;
  if (!(hi > lo) || n < 1) return {lo};
  const double raw = (hi - lo) / n;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * mag;
    if (step >= raw) break;
  }
  for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
    ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  return ticks;
}

namespace {

// Ticks from 0 to the first round value at or above top, for bars that must stay below the top
// label.
std::vector<double> TicksFromZero(double top, int n) {
  std::vector<double> ticks = NiceTicks(0, top, n);
  if (ticks.size() >= 2 && ticks.back() < top) ticks.push_back(ticks.back() + ticks[1] - ticks[0]);
  return ticks;
}

}  // namespace

namespace {

// The coverage band: per pixel column, the shares of its time that were watched and that went to
// each cause of a gap, stacked from the bottom; the rest, outside any hunt, stays background.
// Columns of the same heights are drawn as one rectangle.
std::string CoverageBand(const TLogFigures& log, TTimeMs t0, TTimeMs span, double left, double y0,
                         double width, double height) {
  const int columns = static_cast<int>(width);
  constexpr std::size_t kClasses = 1 + GapCauses;  // watched, then the causes
  std::vector<std::array<double, kClasses>> time(static_cast<std::size_t>(columns));
  const double perColumn = static_cast<double>(span) / columns;
  auto add = [&](TTimeMs from, TTimeMs to, std::size_t cls, double sign) {
    const double a = static_cast<double>(from - t0) / perColumn;
    const double b = static_cast<double>(to - t0) / perColumn;
    const int c0 = std::clamp(static_cast<int>(std::floor(a)), 0, columns - 1);
    const int c1 = std::clamp(static_cast<int>(std::floor(b)), 0, columns - 1);
    for (int c = c0; c <= c1; ++c) {
      const double overlap = std::min<double>(b, c + 1) - std::max<double>(a, c);
      if (overlap > 0) time[static_cast<std::size_t>(c)][cls] += sign * overlap;
    }
  };
  const TCoverage& cov = log.Coverage;
  for (const THunt& h : cov.Hunts) add(h.From, h.To, 0, 1);
  for (const TGap& g : cov.Gaps) {
    add(g.From, g.To, 0, -1);
    add(g.From, g.To, 1 + static_cast<std::size_t>(g.Cause), 1);
  }
  std::string s = Rect(left, y0, width, height, "#eceff1");
  s += "<g><title>" +
       Html(cov.Span > 0 ? "watched " + Percent(cov.Watched, cov.Span) + " of " +
                               FormatDuration(cov.Span) + " of hunts"
                         : std::string("no hunt")) +
       "</title>";
  // Each class's extent per column, in tenths of a pixel: [bottom, top).
  for (std::size_t cls = 0; cls < kClasses; ++cls) {
    const char* colour = cls == 0 ? WatchedColour : GapColour(static_cast<TGapCause>(cls - 1));
    std::string rects;
    int runStart = -1;
    long long runLow = 0, runHigh = 0;
    auto flush = [&](int end) {
      if (runStart < 0 || runHigh <= runLow) return;
      rects += "<rect x=\"" + N(left + runStart) + "\" y=\"" + N(y0 + height - runHigh / 10.0) +
               "\" width=\"" + N(end - runStart) + "\" height=\"" + N((runHigh - runLow) / 10.0) +
               "\"/>";
    };
    for (int c = 0; c < columns; ++c) {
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
    flush(columns);
    if (!rects.empty()) s += "<g fill=\"" + std::string(colour) + "\">" + rects + "</g>";
  }
  s += "</g>";
  s += Text(left - 6, y0 + height - 3, "coverage  " + Percent(cov.Watched, cov.Span), "end");
  return s;
}

}  // namespace

std::string TimelineSvg(const TLogFigures& log) {
  if (!log.HasTime) return "";
  constexpr double W = 1000, L = 150, R = 14, PW = W - L - R;
  constexpr double Top = 22, BarsH = 110, BandH = 14, BandGap = 7;
  const int columns = static_cast<int>(PW);
  // The log's span, a minute at least.
  const TTimeMs t0 = log.First;
  const TTimeMs t1 = std::max(log.Last, t0 + MsPerMinute);
  const TTimeMs span = t1 - t0;
  auto x = [&](TTimeMs t) { return L + static_cast<double>(t - t0) / span * PW; };

  const double bandsTop = Top + BarsH + 16;
  const double axisY = bandsTop + 5 * (BandH + BandGap);
  const double H = axisY + 34;
  std::string s = SvgOpen(W, H, "Timeline of the log");

  // Blocks checked per minute: a bar per minute, or per pixel column (the mean per minute) when
  // the span has more minutes than the plot has columns.
  const double minutes = static_cast<double>(span) / MsPerMinute;
  struct TBar {
    double X, W, Value;
  };
  std::vector<TBar> bars;
  if (minutes <= PW) {
    // The minutes at the ends are only partly inside the log's span: their rate is over the
    // part inside (ten seconds at least, so that a few blocks make no spike).
    for (const auto& [m, n] : log.CheckedPerMinute) {
      const TTimeMs from = std::max(m, t0), to = std::min(m + MsPerMinute, t1);
      const double inside = static_cast<double>(std::max<TTimeMs>(to - from, 10 * MsPerSecond));
      bars.push_back({x(from), std::max(x(to) - x(from), 0.8), n * MsPerMinute / inside});
    }
  } else {
    std::vector<double> sum(static_cast<std::size_t>(columns), 0.0);
    for (const auto& [m, n] : log.CheckedPerMinute) {
      const int c = std::clamp(static_cast<int>((x(m + MsPerMinute / 2) - L)), 0, columns - 1);
      sum[static_cast<std::size_t>(c)] += n;
    }
    const double perColumn = minutes / PW;
    for (int c = 0; c < columns; ++c)
      if (sum[static_cast<std::size_t>(c)] > 0)
        bars.push_back({L + c, 1, sum[static_cast<std::size_t>(c)] / perColumn});
  }
  double top = 1;
  for (const TBar& b : bars) top = std::max(top, b.Value);
  const std::vector<double> yTicks = TicksFromZero(top, 3);
  top = std::max(top, yTicks.back());
  auto y = [&](double v) { return Top + BarsH - v / top * BarsH; };
  for (double v : yTicks) {
    s += HLine(L, L + PW, y(v), v == 0 ? kAxis : kGrid);
    s += Text(L - 6, y(v) + 4, Count(v), "end");
  }
  s += Text(L, Top - 8, "blocks checked per minute", "start", "ttl");
  std::string barsSvg = "<g fill=\"" + std::string(kBars) + "\">";
  for (const TBar& b : bars)
    barsSvg += "<rect x=\"" + N(b.X) + "\" y=\"" + N(y(b.Value)) + "\" width=\"" + N(b.W) +
               "\" height=\"" + N(Top + BarsH - y(b.Value)) + "\"/>";
  barsSvg += "</g>";

  // Time ticks, at round local times.
  static constexpr TTimeMs kSteps[] = {
      MsPerSecond,      2 * MsPerSecond,  5 * MsPerSecond, 10 * MsPerSecond, 15 * MsPerSecond,
      30 * MsPerSecond, MsPerMinute,      2 * MsPerMinute, 5 * MsPerMinute,  10 * MsPerMinute,
      15 * MsPerMinute, 30 * MsPerMinute, MsPerHour,       2 * MsPerHour,    3 * MsPerHour,
      6 * MsPerHour,    12 * MsPerHour,   MsPerDay,        2 * MsPerDay,     7 * MsPerDay,
      30 * MsPerDay,    365 * MsPerDay};
  TTimeMs step = kSteps[0];
  for (TTimeMs st : kSteps) {
    step = st;
    if (span / st <= 8) break;
  }
  std::string lastDate;
  for (TTimeMs t = PeriodStart(t0, step) + (t0 % step == 0 ? 0 : step); t <= t1; t += step) {
    const double tx = x(t);
    s += VLine(tx, Top, axisY - BandGap, kGrid);
    s += VLine(tx, axisY - BandGap, axisY - BandGap + 4, kAxis);
    // Labelled with the stamp the log shows there.
    const TTimeMs stamp = log.Clock.StampOf(t);
    std::string label = FormatClock(stamp);
    if (step < MsPerMinute) label = FormatTime(stamp, false).substr(11);
    // Labels at the plot's ends stay inside it.
    const char* anchor = tx > W - 30 ? "end" : tx < L + 20 ? "start" : "middle";
    const double lx = tx > W - 30 ? W - 2 : tx < L + 20 ? std::max(tx - 12, L - 14) : tx;
    s += Text(lx, axisY + 8, label, anchor);
    const std::string date = FormatDate(stamp);
    if (date != lastDate) s += Text(lx, axisY + 22, date, anchor, "sub");
    lastDate = date;
  }

  s += barsSvg;  // over the time grid

  // The rows of marks.
  struct TRow {
    const char* Label;
    const TTally* Tally;
    const char* Colour;
    std::uint64_t Total;
  };
  const TRow rows[] = {
      {"saved blocks", &log.SavedPerSecond, kZero, log.BlocksSaved},
      {"dropped blocks", &log.DroppedPerSecond, kDrop, log.BlocksDropped},
      {"converter starts", &log.ConverterStartsPerSecond, kStart, log.ConverterStarts},
      {"worker starts", &log.WorkerStartsPerSecond, kWorker, log.Workers},
  };
  double rowY = bandsTop;
  s += CoverageBand(log, t0, span, L, rowY, PW, BandH);
  rowY += BandH + BandGap;
  for (const TRow& row : rows) {
    s += Rect(L, rowY, PW, BandH, "#f4f6f8");
    s += Text(L - 6, rowY + BandH - 3, std::string(row.Label) + "  " + Grouped(row.Total), "end");
    s += "<g fill=\"" + std::string(row.Colour) + "\"><title>" +
         Html(std::string(row.Label) + ": " + Grouped(TallyTotal(*row.Tally))) + "</title>";
    for (const auto& [c0, c1] : MarkedColumns(*row.Tally, t0, span, columns))
      s += "<rect x=\"" + N(L + c0 - 0.25) + "\" y=\"" + N(rowY) + "\" width=\"" +
           N(c1 - c0 + 1.5) + "\" height=\"" + N(BandH) + "\"/>";
    s += "</g>";
    rowY += BandH + BandGap;
  }

  // The clock's steps: where log time went on while the stamps jumped.
  for (const TClockStep& step : log.Clock.Steps()) {
    if (step.At < t0 || step.At > t1) continue;
    const std::string what =
        std::string(step.Size() < 0 ? "clock set back " : "clock set forward ") +
        FormatDuration(step.Size() < 0 ? -step.Size() : step.Size()) + " at line " +
        Grouped(step.Line);
    s += "<g><title>" + Html(what) + "</title>" +
         VLine(x(step.At), Top, axisY - BandGap, "#37474f", " stroke-dasharray=\"2 2\"") +
         "<path d=\"M" + N(x(step.At) - 4) + " " + N(Top - 6) + "H" + N(x(step.At) + 4) + "L" +
         N(x(step.At)) + " " + N(Top) + "Z\" fill=\"#37474f\"/></g>";
  }
  return s + "</svg>";
}

std::string PhaseSvg(const TPhaseHistogram& h) {
  constexpr double W = 250, L = 30, R = 6, PW = W - L - R, Top = 8, PH = 70;
  const double H = Top + PH + 30;
  const std::size_t n = h.Bins.size();
  double top = 1;
  for (std::size_t b = 0; b < n; ++b)
    top = std::max({top, static_cast<double>(h.Bins[b]), h.Share(b) * static_cast<double>(h.Runs)});
  std::vector<double> ticks = TicksFromZero(top, 2);
  if (ticks.size() > 1 && ticks[1] < 1) ticks = {0, 1};
  top = std::max(top, ticks.back());
  auto y = [&](double v) { return Top + PH - v / top * PH; };
  const double bw = PW / static_cast<double>(n);
  const std::string label = h.Request ? "place in the block mod " + Grouped(h.Period)
                                      : "ring index mod " + Grouped(h.Period);
  std::string s = SvgOpen(W, H, "Zero runs by " + label);
  for (double v : ticks) {
    s += HLine(L, L + PW, y(v), v == 0 ? kAxis : kGrid);
    s += Text(L - 4, y(v) + 4, Count(v), "end");
  }
  s += "<g fill=\"" + std::string(h.Uneven ? kZero : kBars) + "\">";
  for (std::size_t b = 0; b < n; ++b) {
    if (h.Bins[b] == 0) continue;
    const double v = static_cast<double>(h.Bins[b]);
    const std::uint64_t from = (b * h.Period + n - 1) / n, to = ((b + 1) * h.Period + n - 1) / n;
    s += "<rect x=\"" + N(L + b * bw + 0.4) + "\" y=\"" + N(y(v)) + "\" width=\"" +
         N(std::max(bw - 0.8, 0.6)) + "\" height=\"" + N(Top + PH - y(v)) + "\"><title>" +
         Grouped(from) + " to " + Grouped(to - 1) + ": " + Grouped(h.Bins[b]) + "</title></rect>";
  }
  s += "</g>";
  // What evenness would give: the same in every bin (the request's bins differ by a sample).
  std::string d;
  for (std::size_t b = 0; b < n; ++b) {
    const double v = h.Share(b) * static_cast<double>(h.Runs);
    d += (b ? "L" : "M") + N(L + b * bw) + " " + N(y(v)) + "H" + N(L + (b + 1) * bw);
  }
  s += "<path d=\"" + d + "\" fill=\"none\" stroke=\"#37474f\" stroke-width=\"1.2\" " +
       "stroke-dasharray=\"4 3\"/>";
  s += Text(L, Top + PH + 13, "0", "start");
  s += Text(L + PW, Top + PH + 13, Grouped(h.Period), "end");
  s += Text(L + PW / 2, Top + PH + 26, label, "middle", "ttl");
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
  constexpr double W = 1000, L = 64, R = 20, PW = W - L - R, Top = 14, PH = 170;
  const std::size_t n = bins.Saved.size();
  const bool beyond = bins.SavedBeyond > 0 || bins.RandomBeyond >= 0.5;
  const double slots = static_cast<double>(n) + (beyond ? 1.6 : 0);
  const double bw = PW / slots;
  double top = 1;
  for (std::size_t k = 0; k < n; ++k)
    top = std::max({top, static_cast<double>(bins.Saved[k]), bins.Random[k]});
  if (beyond) top = std::max({top, static_cast<double>(bins.SavedBeyond), bins.RandomBeyond});
  std::vector<double> yTicks = TicksFromZero(top, 4);
  if (yTicks.size() > 1 && yTicks[1] < 1) yTicks = {0, 1};
  top = std::max(top, yTicks.back());
  auto y = [&](double v) { return Top + PH - v / top * PH; };
  const double H = Top + PH + 46;
  std::string s = SvgOpen(W, H, "Saved blocks by the time since the converter start");
  for (double v : yTicks) {
    s += HLine(L, L + PW, y(v), v == 0 ? kAxis : kGrid);
    s += Text(L - 6, y(v) + 4, Count(v), "end");
  }
  // Bars of saved blocks, each with its exact range and count as a tooltip.
  auto bar = [&](double bx, std::uint64_t v, const std::string& range) {
    if (v == 0) return;
    s += "<rect x=\"" + N(bx + 0.5) + "\" y=\"" + N(y(static_cast<double>(v))) + "\" width=\"" +
         N(std::max(bw - 1, 0.8)) + "\" height=\"" + N(Top + PH - y(static_cast<double>(v))) +
         "\" fill=\"" + kZero + "\" fill-opacity=\"0.75\"><title>" + Html(range) + ": " +
         Grouped(v) + " saved</title></rect>";
  };
  for (std::size_t k = 0; k < n; ++k)
    bar(L + k * bw, bins.Saved[k],
        AxisDelay(static_cast<std::int64_t>(k) * bins.Width) + " to " +
            AxisDelay(static_cast<std::int64_t>(k + 1) * bins.Width));
  const double beyondX = L + (static_cast<double>(n) + 0.6) * bw;
  const std::int64_t end = static_cast<std::int64_t>(n) * bins.Width;
  if (beyond) bar(beyondX, bins.SavedBeyond, "from " + AxisDelay(end));

  // What random fault times would give, as a step line over the same bins.
  std::string d = "M" + N(L) + " " + N(y(bins.Random[0])) + "H" + N(L + bw);
  for (std::size_t k = 1; k < n; ++k)
    d += "V" + N(y(bins.Random[k])) + "H" + N(L + static_cast<double>(k + 1) * bw);
  if (beyond) d += "M" + N(beyondX) + " " + N(y(bins.RandomBeyond)) + "H" + N(beyondX + bw);
  s += "<path d=\"" + d + "\" fill=\"none\" stroke=\"#37474f\" stroke-width=\"1.6\" " +
       "stroke-dasharray=\"5 3\"/>";

  // Delay labels at round bin edges, ten at most.
  const std::size_t every = (n + 9) / 10;
  for (std::size_t k = 0; k <= n; k += every) {
    s += VLine(L + k * bw, Top + PH, Top + PH + 4, kAxis);
    s += Text(L + k * bw, Top + PH + 16, AxisDelay(static_cast<std::int64_t>(k) * bins.Width),
              "middle");
  }
  if (beyond) s += Text(beyondX + bw / 2, Top + PH + 16, "later", "middle");
  s += Text(L + PW / 2, Top + PH + 38, "time from the converter start to the block", "middle",
            "ttl");
  return s + "</svg>";
}

std::string BlockSvg(const TSavedBlock& b) {
  // 920 pixel columns wide, TReportOptions::PlotColumns.
  constexpr double W = 1000, L = 64, R = 16, PW = W - L - R, Top = 18, PH = 150;
  const double H = Top + PH + 44;
  double lo = std::min<double>(b.Min, 0), hi = std::max<double>(b.Max, 0);
  if (hi - lo < 2) {
    lo -= 1;
    hi += 1;
  }
  const double pad = (hi - lo) * 0.04;
  lo -= pad;
  hi += pad;
  // Values outside the signal's range (the marker at index 0) are drawn at the plot's edge.
  auto y = [&](double v) { return Top + PH - (std::clamp(v, lo, hi) - lo) / (hi - lo) * PH; };
  const double samples = static_cast<double>(std::max<std::uint64_t>(b.Samples, 1));
  auto x = [&](double i) { return L + i / samples * PW; };

  std::string s;
  s.reserve(32 * 1024);
  s += SvgOpen(W, H, "Samples of " + b.File);
  for (double v : NiceTicks(lo, hi, 4)) {
    s += HLine(L, L + PW, y(v), kGrid);
    s += Text(L - 6, y(v) + 4, v < 0 ? "-" + Grouped(static_cast<std::uint64_t>(-v)) : Count(v),
              "end");
  }
  // The zero runs: a band across the plot and a mark under it, at least two pixels wide, merged
  // where they touch.
  std::vector<std::pair<double, double>> marks;
  for (const TZeroRun& r : b.Runs) {
    double x0 = x(r.Position), x1 = x(static_cast<double>(r.Position) + r.Length);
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
  s += "<g fill=\"" + std::string(kZero) + "\">";
  for (const auto& [x0, x1] : marks) {
    s += Rect(x0, Top, x1 - x0, PH, kZero, " fill-opacity=\"0.3\"");
    // A mark under the plot: a triangle pointing up at a narrow run, a bar under a wide one.
    if (x1 - x0 > 8) {
      s += "<rect x=\"" + N(x0) + "\" y=\"" + N(Top + PH + 3) + "\" width=\"" + N(x1 - x0) +
           "\" height=\"5\"/>";
    } else {
      const double mid = (x0 + x1) / 2;
      s += "<path d=\"M" + N(mid - 4) + " " + N(Top + PH + 10) + "L" + N(mid) + " " +
           N(Top + PH + 2) + "L" + N(mid + 4) + " " + N(Top + PH + 10) + "Z\"/>";
    }
  }
  s += "</g>";

  // The envelope: one vertical stroke per column from its least to its greatest sample.
  const std::size_t cols = b.Envelope.size();
  if (cols > 0) {
    const double cw = PW / static_cast<double>(cols);
    std::string d;
    d.reserve(cols * 16);
    for (std::size_t c = 0; c < cols; ++c) {
      const double cx = L + (static_cast<double>(c) + 0.5) * cw;
      const double y0 = y(b.Envelope[c].Max);
      double y1 = y(b.Envelope[c].Min);
      if (y1 - y0 < 1) y1 = y0 + 1;
      d += 'M';
      d += N(cx);
      d += ' ';
      d += N(y0);
      d += 'V';
      d += N(y1);
    }
    s += "<path d=\"" + d + "\" stroke=\"" + kSignal + "\" stroke-width=\"" + N(std::max(cw, 1.0)) +
         "\" fill=\"none\"/>";
  }
  if (b.First < lo || b.First > hi)
    s += Text(L + PW, Top - 6,
              "sample 0 (the marker) is " + std::to_string(b.First) + ", off the scale", "end",
              "sub");
  s += HLine(L, L + PW, Top + PH, kAxis);
  s += HLine(L, L + PW, y(0), "#5f6b78", " stroke-dasharray=\"4 3\" stroke-width=\"0.8\"");
  for (double v : NiceTicks(0, samples, 8)) {
    s += VLine(x(v), Top + PH + 10, Top + PH + 14, kAxis);
    s += Text(x(v), Top + PH + 26, Grouped(static_cast<std::uint64_t>(v)), "middle");
  }
  s += Text(L + PW, Top + PH + 40, "sample index", "end", "ttl");
  return s + "</svg>";
}

std::string InsetSvg(const TInset& inset) {
  constexpr double W = 320, L = 46, R = 10, PW = W - L - R, Top = 8, PH = 104;
  const double H = Top + PH + 36;
  const std::size_t n = inset.Samples.size();
  if (n == 0) return "";
  double lo = 0, hi = 0;
  for (std::int16_t v : inset.Samples) {
    lo = std::min<double>(lo, v);
    hi = std::max<double>(hi, v);
  }
  if (hi - lo < 2) {
    lo -= 1;
    hi += 1;
  }
  const double pad = (hi - lo) * 0.08;
  lo -= pad;
  hi += pad;
  auto y = [&](double v) { return Top + PH - (v - lo) / (hi - lo) * PH; };
  auto x = [&](double i) { return L + (i + 0.5) / static_cast<double>(n) * PW; };
  const double runFirst = static_cast<double>(inset.Run.Position) - inset.First;
  const double runEnd = std::min<double>(runFirst + inset.Run.Length, static_cast<double>(n));

  std::string s = SvgOpen(W, H, "Samples around the zeros at " + Grouped(inset.Run.Position));
  s += Rect(x(runFirst - 0.5), Top, x(runEnd - 0.5) - x(runFirst - 0.5), PH, kZero,
            " fill-opacity=\"0.12\"");
  for (double v : NiceTicks(lo, hi, 3)) {
    s += HLine(L, L + PW, y(v), kGrid);
    s += Text(L - 5, y(v) + 4, v < 0 ? "-" + Grouped(static_cast<std::uint64_t>(-v)) : Count(v),
              "end");
  }
  s += HLine(L, L + PW, y(0), "#5f6b78", " stroke-dasharray=\"4 3\" stroke-width=\"0.8\"");
  s += "<polyline points=\"";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += N(x(static_cast<double>(i)));
    s += ',';
    s += N(y(inset.Samples[i]));
  }
  s += "\" fill=\"none\" stroke=\"";
  s += kSignal;
  s += "\" stroke-width=\"1.2\"/>";
  // The samples as dots, the zeros bigger and red.
  for (const bool zeros : {false, true}) {
    s += "<g fill=\"";
    s += zeros ? kZero : kSignal;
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
  s += Text(x(0), Top + PH + 15, Grouped(first), "start");
  // The run's first index, unless it would run into the end labels.
  if (x(runFirst) - x(0) > 44 && x(static_cast<double>(n - 1)) - x(runFirst) > 44)
    s += Text(x(runFirst), Top + PH + 15, Grouped(inset.Run.Position), "middle", "hit");
  s += Text(x(static_cast<double>(n - 1)), Top + PH + 15, Grouped(last), "end");
  s += Text(L + PW / 2, Top + PH + 31, "sample index", "middle", "ttl");
  return s + "</svg>";
}
