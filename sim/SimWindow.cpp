// Parsing a window's text and placing it on a timeline.
#include "SimWindow.h"

#include <charconv>
#include <cstdint>

namespace {

// Whole decimal digits, nothing else, within 32 bits.
bool ParseMs(std::string_view s, std::chrono::milliseconds& value) {
  // An empty part, as in "+5" or "7+", fails here before front() is read.
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  std::uint32_t ms = 0;
  // A value above 4294967295 gives result_out_of_range, and trailing text such as "12ms" stops end
  // at 'm', so both fail.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = std::chrono::milliseconds(ms);
  return true;
}

}  // namespace

bool TSimWindow::Parse(std::string_view text, TSimWindow& window, std::string& error) {
  // Without '+' this is npos and substr(0, npos) takes the whole text, so "500" gives At=500 and
  // no For.
  const std::size_t plus = text.find('+');
  TSimWindow parsed;
  // Parsing into a local and copying at the end leaves window untouched on every failure.
  if (!ParseMs(text.substr(0, plus), parsed.At)) {
    error = "expected AT_MS or AT_MS+FOR_MS, whole milliseconds from 0 to 4294967295";
    return false;
  }
  if (plus != std::string_view::npos) {
    std::chrono::milliseconds length{0};
    // A second '+', as in "1+2+3", fails as trailing text; a FOR of 0 is refused.
    if (!ParseMs(text.substr(plus + 1), length) || length.count() < 1) {
      error = "expected FOR_MS after '+', whole milliseconds from 1 to 4294967295";
      return false;
    }
    parsed.For = length;
  }
  window = parsed;
  return true;
}

TSimSpan TSimWindow::On(TSimClock::time_point origin) const {
  TSimSpan span{origin + At, std::nullopt};
  if (For) span.Until = span.From + *For;
  return span;
}

std::string TSimWindow::Text() const {
  std::string text = std::to_string(At.count());
  if (For) text += "+" + std::to_string(For->count());
  return text;
}

TSimClock::time_point TSimTimeline::Origin(const std::string& text, TSimClock::time_point now) {
  // A changed value restarts the timeline: "0+100" and then "0+200" move the origin to the now of
  // the second call, while repeating a value keeps the first origin.
  if (!FText || *FText != text) {
    FText = text;
    FOrigin = now;
  }
  return FOrigin;
}
