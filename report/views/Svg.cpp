// SVG shapes and scales. N() is called for every point of every plot: no printf there.
#include "Svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "HuntTime.h"
#include "Text.h"

// Rounds to tenths with llround and writes the sign by hand, so a value that rounds to zero
// tenths, like -0.04, prints "0" and not "-0". The decimal is written only when the tenths digit
// is nonzero: 12.34 gives "12.3", and 5.96 gives 60 tenths, so "6".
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

std::string SvgText(double x, double y, const std::string& text, const char* anchor,
                    const char* cls) {
  std::string s = "<text x=\"" + N(x) + "\" y=\"" + N(y) + "\"";
  // "start" is SVG's default anchor, so it adds no attribute.
  if (std::string(anchor) != "start") s += std::string(" text-anchor=\"") + anchor + "\"";
  if (cls) s += std::string(" class=\"") + cls + "\"";
  return s + ">" + Html(text) + "</text>";
}

std::string Rect(double x, double y, double w, double h, const char* fill, const char* extra) {
  return "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(w) + "\" height=\"" + N(h) +
         "\" fill=\"" + fill + "\"" + extra + "/>";
}

std::string HLine(double x0, double x1, double y, const char* stroke, const char* extra) {
  return "<path d=\"M" + N(x0) + " " + N(y) + "H" + N(x1) + "\" stroke=\"" + stroke + "\"" + extra +
         "/>";
}

std::string VLine(double x, double y0, double y1, const char* stroke, const char* extra) {
  return "<path d=\"M" + N(x) + " " + N(y0) + "V" + N(y1) + "\" stroke=\"" + stroke + "\"" + extra +
         "/>";
}

std::string SvgOpen(double w, double h, const std::string& label) {
  return "<svg viewBox=\"0 0 " + N(w) + " " + N(h) + "\" role=\"img\" aria-label=\"" + Html(label) +
         "\">";
}

// From a million up, the value is shown in millions with %g: 2,500,000 gives "2.5M". Below 10, a
// value with a fraction gets one decimal, as 0.4 gives "0.4". Everything else is rounded and
// grouped.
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

// A negative value is cast after negating, which truncates it, so -1500.7 gives "-" followed by
// 1,500 grouped.
std::string SampleValue(double v) {
  return v < 0 ? "-" + Grouped(static_cast<std::uint64_t>(-v)) : Count(v);
}

// The unit is the largest that the delay reaches, and %g drops trailing zeros: 1500 gives "1.5 s",
// and 120000 gives "2 min".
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

// The step is the first of 1, 2, 5 or 10 times the power of ten below (hi-lo)/n that is at least
// that size. For 0 to 37 with n=3, the raw step is 12.33 and the power is 10, so the step is 20
// and the ticks are 0 and 20. The loop allows a small tolerance at hi and snaps near-zero ticks to
// 0. An empty range or n<1 gives just {lo}.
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

TBarScale BarScale(double highest, int ticks, bool counts) {
  TBarScale scale;
  scale.Ticks = NiceTicks(0, highest, ticks);
  std::vector<double>& t = scale.Ticks;
  // The extra tick makes the top round and no lower than the highest bar: 0, 20 becomes 0, 20, 40
  // for a highest bar of 37.
  if (t.size() >= 2 && t.back() < highest) t.push_back(t.back() + t[1] - t[0]);
  // For counts, highest 1 would give ticks 0, 0.5, 1; a step under 1 is replaced by the ticks {0,
  // 1}.
  if (counts && t.size() > 1 && t[1] < 1) t = {0, 1};
  scale.Top = std::max(highest, t.back());
  return scale;
}

// The zero level is pulled into the range, and a range narrower than 2 is widened by 1 at each
// end. Low 3, high 4 and share 0.05 become 0 to 4, with a pad of 0.2, so the result is {-0.2,
// 4.2}.
TValueRange PaddedRange(double low, double high, double share) {
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  if (high - low < 2) {
    low -= 1;
    high += 1;
  }
  const double pad = (high - low) * share;
  return {low - pad, high + pad};
}
