// How the views show things, one entry each: the colours the plots and the page's legends share,
// each cause of a gap in the coverage (its words and colour; its JSON name is the model's,
// GapCauseName), and each cause of lost samples (its JSON key and its summary card).
#pragma once

#include <cstddef>

#include "Coverage.h"
#include "LogVocabulary.h"

namespace Palette {
inline constexpr const char* Signal = "#2f5d8a";
inline constexpr const char* Zero = "#d32f2f";
inline constexpr const char* ZeroBars = "#d32f2fbf";  // Zero at the fault-time bars' opacity
inline constexpr const char* Drop = "#e08a00";
inline constexpr const char* Start = "#7d8b99";
inline constexpr const char* Worker = "#1f3f66";
inline constexpr const char* Bars = "#9db8d3";
inline constexpr const char* Grid = "#e6eaef";
inline constexpr const char* Axis = "#9aa5b1";
inline constexpr const char* Marker = "#37474f";    // dashed lines of expectation, clock steps
inline constexpr const char* ZeroLine = "#5f6b78";  // the zero level of a block's plot
inline constexpr const char* Watched = "#9ccc9c";   // the coverage band: watched time
inline constexpr const char* NoHunt = "#eceff1";    // the coverage band: outside any hunt
inline constexpr const char* Row = "#f4f6f8";       // the timeline's rows of marks
}  // namespace Palette

// A cause of a gap as the page shows it, in the model's order of precedence.
struct TGapLook {
  const char* Text;
  const char* Colour;
};
const TGapLook& GapLook(TGapCause cause);

// A cause of lost samples, in the order the report lists them.
struct TLostLook {
  TLostWhy Why;
  const char* Key;      // in the JSON's samples_lost_by_cause
  const char* Card;     // the summary card's label; nullptr: no card of its own
  const char* CardEnd;  // the card's words after "about N samples"
};
inline constexpr TLostLook LostLooks[LostCauses] = {
    {TLostWhy::Overrun, "overrun", nullptr, ""},
    {TLostWhy::StalledWrite, "stalled_write", "losses to a stalled write", ""},
    {TLostWhy::HeldUp, "held_up", "losses to a held-up worker", ""},
    {TLostWhy::Skipped, "skipped", "skipped to a marker", ""},
    {TLostWhy::Other, "other", nullptr, ""},
    {TLostWhy::Unread, "unread", "thrown away unread", " held up at a restart or stop"},
};
