// Windows of time in which the simulated converter misbehaves (ADCSIM_SILENT, ADCSIM_UNPLUG):
// the setting's "AT_MS[+FOR_MS]", placed on a timeline as a span of clock time, and the origin
// of a timeline that many device objects share.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

using TSimClock = std::chrono::steady_clock;

// A span of clock time [From, Until); without Until it lasts for good.
struct TSimSpan {
  TSimClock::time_point From;
  std::optional<TSimClock::time_point> Until;

  bool Contains(TSimClock::time_point t) const { return From <= t && (!Until || t < *Until); }
  // Whether something that exists from made on has been inside the span at some moment up to
  // now: the span has begun by now, and it had not ended when the thing was made.
  bool Seen(TSimClock::time_point made, TSimClock::time_point now) const {
    return From <= now && (!Until || made < *Until);
  }
};

// "AT_MS[+FOR_MS]": from AT milliseconds after a timeline's origin, for FOR milliseconds or for
// good. Both are whole decimal numbers up to 4294967295; FOR is at least 1.
struct TSimWindow {
  std::chrono::milliseconds At{0};
  std::optional<std::chrono::milliseconds> For;

  // Parses text, the whole of it. On malformed text returns false and says why in error,
  // without naming the setting.
  static bool Parse(std::string_view text, TSimWindow& window, std::string& error);

  TSimSpan On(TSimClock::time_point origin) const;
  std::string Text() const;  // as it would be given: "AT" or "AT+FOR"
};

// The origin of the timeline of one setting's value: the time of the first call that saw that
// value since the setting last had another one (unset counts as a value). Not locked: the
// caller serialises the calls.
class TSimTimeline {
 public:
  TSimClock::time_point Origin(const std::string& text, TSimClock::time_point now);

 private:
  std::optional<std::string> FText;  // the value seen last; none before the first call
  TSimClock::time_point FOrigin{};
};
