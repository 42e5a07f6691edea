// The sections of the log's figures: the coverage of the hunts, the timeline, when faults come,
// and the zeros against the transfer's phase.
#include <algorithm>
#include <array>
#include <cstdio>

#include "Looks.h"
#include "PageParts.h"
#include "Plots.h"
#include "ReportTime.h"
#include "Text.h"

namespace {

// Each cause of a gap: how many gaps, their time, and its share of the hunts.
std::string CauseTable(const TCoverage& c) {
  // Counts gaps by indexing with the cause's value, so the TGapCause values must run from 0 to
  // GapCauses-1. Every cause gets a row, even one with no gaps, with its time from ByCause and its
  // share of the hunts' Span.
  std::string s =
      "<table><thead><tr><th>cause</th><th class=\"r\">gaps</th><th class=\"r\">time</th>"
      "<th class=\"r\">of the hunts</th></tr></thead><tbody>";
  // The braces zero every count before the tally.
  std::array<std::uint64_t, GapCauses> counts{};
  for (const TGap& g : c.Gaps) ++counts[static_cast<std::size_t>(g.Cause)];
  for (std::size_t k = 0; k < GapCauses; ++k) {
    const auto cause = static_cast<TGapCause>(k);
    s += "<tr><td>" + Swatch(GapLook(cause).Colour) + GapLook(cause).Text +
         " <span class=\"mono hint\">" + std::string(GapCauseName(cause)) +
         "</span></td><td class=\"r\">" + Grouped(counts[k]) + "</td><td class=\"r\">" +
         Html(FormatDuration(c.ByCause[k])) + "</td><td class=\"r\">" +
         Percent(c.ByCause[k], c.Span) + "</td></tr>";
  }
  return s + "</tbody></table>";
}

// How lost samples were turned into time.
std::string LossTiming(const TLogFigures& f) {
  std::string s;
  // The rate sentence is shown only when a rate was found. RateHz / 1e6 with %.3g gives millions
  // to three significant digits, for example 2,048,000 Hz shows as "2.05".
  if (f.RateHz > 0) {
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.3g", f.RateHz / 1e6);
    s += "<p class=\"hint\">Lost samples are timed at the rate the log's reads before them give "
         "(the median over one-second windows of records read by the time between reads), back "
         "to the read before them at most; over the whole log it came to " +
         std::string(rate) + " million samples a second.</p>";
  }
  const std::uint64_t untimed = f.Coverage.LossesUntimed;
  // The noun and verb follow the count, so a single line reads "1 line ... comes".
  if (untimed > 0)
    s += "<p class=\"hint\">" + Grouped(untimed) +
         (untimed == 1 ? " line about lost samples comes" : " lines about lost samples come") +
         " before the log's reads give a rate to turn a count into time, or gives no count: all "
         "the time since the read before it counts as lost.</p>";
  return s;
}

// The longest gaps, with their times as the log stamps them.
std::string LongestGaps(const TCoverage& c, const TLogClock& clock) {
  constexpr std::size_t kLongest = 15;
  std::vector<const TGap*> longest;
  // Holds pointers into c.Gaps, so the gaps are not copied. The pointers are used only within this
  // function.
  for (const TGap& g : c.Gaps) longest.push_back(&g);
  const std::size_t shown = std::min(longest.size(), kLongest);
  // Sorts only the first shown places: the longest first, and at equal length the earlier start,
  // so the table comes out the same on every run.
  std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(shown),
                    longest.end(), [](const TGap* a, const TGap* b) {
                      return a->To - a->From != b->To - b->From ? a->To - a->From > b->To - b->From
                                                                : a->From < b->From;
                    });
  longest.resize(shown);
  // With no gaps the function returns nothing at all, not even the heading.
  if (longest.empty()) return "";
  std::string s = SubHeading("The longest gaps") +
                  "<table><thead><tr><th>cause</th><th>from</th><th>to</th><th "
                  "class=\"r\">length</th></tr></thead><tbody>";
  for (const TGap* g : longest)
    s += "<tr><td>" + Swatch(GapLook(g->Cause).Colour) + GapLook(g->Cause).Text +
         "</td><td class=\"mono\">" + Html(FormatTime(clock.StampOf(g->From))) +
         "</td><td class=\"mono\">" + Html(FormatTime(clock.StampOf(g->To))) +
         "</td><td class=\"r\">" + Html(FormatDuration(g->To - g->From)) + "</td></tr>";
  s += "</tbody></table>";
  // The hint appears only when gaps were left out, for example 15 of 40.
  if (c.Gaps.size() > shown)
    s += "<p class=\"hint\">The longest " + Grouped(shown) + " of " + Grouped(c.Gaps.size()) +
         " gaps; the --json output lists them all.</p>";
  return s;
}

// Joins the periods as "a, b and c": for three items, i=1 adds ", " and i=2 adds " and ". One item
// has no separator.
std::string Periods(const std::vector<std::uint32_t>& periods) {
  std::string s;
  for (std::size_t i = 0; i < periods.size(); ++i) {
    if (i) s += i + 1 == periods.size() ? " and " : ", ";
    s += Grouped(periods[i]);
  }
  return s;
}

// What the phase histograms say, in one paragraph.
std::string PhaseVerdictText(const TReportData& r) {
  const TPhaseVerdict& v = r.Verdict;
  // The same test clause goes into both the even and the uneven wording, so the significance level
  // and the correction for the number of tests are stated in one place.
  const std::string tests = "p below " + std::string("0.001") + " after correction for the " +
                            std::to_string(TZeroPhase::Tests) + " tests";
  // TooFew is checked first, then Even. Any other kind builds the uneven wording from
  // UnevenPeriods and RequestUneven.
  if (v.Kind == TPhaseVerdict::TooFew)
    return "<p class=\"verdict\">Too few zero runs to tell: " + Grouped(r.PhaseRuns) +
           (r.PhaseRuns == 1 ? " run" : " runs") + ", and at least " +
           Grouped(TZeroPhase::MinRuns) + " are needed.</p>";
  if (v.Kind == TPhaseVerdict::Even)
    return "<p class=\"verdict\">The zeros follow <b>no transfer period</b>: their ring indices "
           "spread evenly against every period from " +
           Grouped(TZeroPhase::MinPeriod) + " to " + Grouped(TZeroPhase::MaxPeriod) +
           " samples, and their places in the block against the request (no " + tests + ").</p>";
  std::string s = "<p class=\"verdict\">";
  if (!v.UnevenPeriods.empty()) {
    s += "The zeros <b>follow the transfer</b>: their ring indices are uneven against periods "
         "of " +
         Periods(v.UnevenPeriods) + " samples (" + tests + ").";
    // A KeptPeriod of zero means there is no period to name.
    if (v.KeptPeriod)
      s += " They keep to places of a <b>" + Grouped(v.KeptPeriod) +
           "-sample</b> period: its two halves differ, while the longer periods only repeat it.";
  }
  if (v.RequestUneven)
    s += std::string(v.UnevenPeriods.empty() ? "" : " ") +
         "Their places in the block are <b>uneven against the request</b> of " +
         Grouped(TZeroPhase::Request) + " samples (" + tests + ").";
  return s + "</p>";
}

// The most uneven histograms as plots: the least p first, and at equal p (both beyond a
// double's reach) the greatest statistic for its degrees of freedom.
std::string PhasePanels(const std::vector<TPhaseHistogram>& phase) {
  // Histograms without runs are left out. stable_sort keeps the input order among histograms that
  // tie in both p and statistic.
  std::vector<const TPhaseHistogram*> order;
  for (const TPhaseHistogram& h : phase)
    if (h.Runs > 0) order.push_back(&h);
  std::stable_sort(
      order.begin(), order.end(), [](const TPhaseHistogram* a, const TPhaseHistogram* b) {
        // Sorts by p, smaller first. When two p values are equal, the larger chi-square statistic
        // goes first.
        return a->PValue != b->PValue ? a->PValue < b->PValue : a->Statistic > b->Statistic;
      });
  constexpr std::size_t kShown = 4;
  std::string s = "<div class=\"phase\">";
  // At most kShown panels.
  for (std::size_t i = 0; i < order.size() && i < kShown; ++i) {
    const TPhaseHistogram& h = *order[i];
    char p[32];
    std::snprintf(p, sizeof p, "%.2g", h.PValue);
    // The request histogram is captioned "block mod N", and each other one "period N".
    s += "<div><div class=\"cap\">" +
         (h.Request ? "block mod " + Grouped(h.Period) : "period " + Grouped(h.Period)) + ": " +
         Grouped(h.Runs) + " runs, p = " + p + (h.Uneven ? " <b class=\"zero\">uneven</b>" : "") +
         "</div>" + PhaseSvg(h) + "</div>";
  }
  return s + "</div><div class=\"legend\">" + LegendEntry(Palette::Bars, "zero runs") +
         LegendEntry(Palette::Zero, "zero runs, uneven") + DashedEntry("even spread") + "</div>";
}

// Every test, folded away.
std::string PhaseTable(const std::vector<TPhaseHistogram>& phase) {
  // Lists every histogram, including those with no runs, in stored order. The statistic is shown
  // with one decimal and p with %.3g.
  std::string s = "<details><summary>All " + std::to_string(phase.size()) +
                  " tests</summary><table><thead><tr><th>against</th><th class=\"r\">runs</th>"
                  "<th class=\"r\">chi-square</th><th class=\"r\">p</th><th>uneven</th></tr>"
                  "</thead><tbody>";
  for (const TPhaseHistogram& h : phase) {
    char stat[32], p[32];
    std::snprintf(stat, sizeof stat, "%.1f", h.Statistic);
    std::snprintf(p, sizeof p, "%.3g", h.PValue);
    s += "<tr><td>" + PhaseAgainst(h) + "</td><td class=\"r\">" + Grouped(h.Runs) +
         "</td><td class=\"r\">" + stat + "</td><td class=\"r\">" + p + "</td><td>" +
         (h.Uneven ? "yes" : "no") + "</td></tr>";
  }
  return s + "</tbody></table></details>";
}

}  // namespace

// With no positive span the section closes itself and returns. Otherwise the verdict comes first,
// then how hunts are bounded, then CauseTable, LossTiming and LongestGaps in that order.
void CoverageSection(std::string& s, const TReportData& r) {
  const TLogFigures& f = r.Log;
  const TCoverage& c = f.Coverage;
  s += "<section id=\"coverage\"><h2>Coverage</h2>";
  if (c.Span <= 0) {
    s += "<p class=\"none\">The log holds no hunt.</p></section>";
    return;
  }
  // Watched is shown as a share of Span through Percent, rounded down to a tenth.
  s += "<p class=\"verdict\">Watched <b>" + Percent(c.Watched, c.Span) + "</b> of " +
       Html(FormatDuration(c.Span)) +
       ": a worker read samples from a converter that was delivering them for " +
       Html(FormatDuration(c.Watched)) + ".</p>";
  s += "<p class=\"hint\">A hunt runs from its first worker's creation to its last worker's "
       "destruction; a worker created more than " +
       FormatDuration(TCoverageTracker::NewHuntAfter) +
       " after the last one's end (Stop, then Start) begins a new hunt, and the time between "
       "is in none. " +
       Grouped(c.HuntCount) + (c.HuntCount == 1 ? " hunt" : " hunts") +
       " in the log. Where gaps of different causes overlap, the time counts once, for the "
       "first in this table.</p>";
  s += CauseTable(c);
  s += LossTiming(f);
  s += LongestGaps(c, f.Clock);
  s += "</section>";
}

void TimelineSection(std::string& s, const TReportData& r) {
  s += "<section id=\"timeline\"><h2>Timeline</h2>";
  const std::string svg = TimelineSvg(r.Log);
  // An empty SVG from TimelineSvg is taken to mean that the log has no worker lines, and the
  // section closes early.
  if (svg.empty()) {
    s += "<p class=\"none\">The log holds no line of the worker's.</p></section>";
    return;
  }
  s += "<p class=\"hint\">Bars: blocks checked per minute (the converter's throughput; a gap is a "
       "time without acquisition). Below: the coverage of the hunts, and one mark per moment "
       "with a saved block, a dropped block, a converter start or a worker start. The time "
       "axis is the log's: a step of the clock (a dashed line) takes no room.</p>";
  s += svg;
  s += "<div class=\"legend\">" + LegendEntry(Palette::Watched, "watched");
  // The gap legend walks the causes in the same order as CauseTable's rows, after "watched" and
  // before "no hunt".
  for (std::size_t k = 0; k < GapCauses; ++k) {
    const TGapLook& look = GapLook(static_cast<TGapCause>(k));
    s += LegendEntry(look.Colour, look.Text);
  }
  s += LegendEntry(Palette::NoHunt, "no hunt") + "</div>";
  s += "</section>";
}

void TimingSection(std::string& s, const TReportData& r) {
  const TLogFigures& f = r.Log;
  s += "<section id=\"timing\"><h2>When faults come</h2>";
  const TDelayBins bins = DelayBins(f);
  // Without saved blocks in the bins there is nothing to plot or compare, so the section closes
  // early.
  if (bins.Saved.empty()) {
    s += "<p class=\"none\">No saved block follows a converter start in the log.</p></section>";
    return;
  }
  // Both medians use Quantile(0.5): one over the saved blocks' delays, and one over all checked
  // blocks' delays as the random-fault reference.
  const std::int64_t median = f.SavedDelays.Quantile(0.5);
  const std::int64_t randomMedian = f.CheckedDelays.Quantile(0.5);
  s += "<p class=\"hint\">Each saved block by the time from the last converter start before it. "
       "The dashed line is what faults at random times would give: all checked blocks, spread "
       "over the same times, scaled to the number saved. Bars well above the line at short "
       "times mean the faults follow the restarts.</p>";
  s += "<p>Median: <b>" + Html(FormatDuration(median)) +
       "</b> after the converter start (random faults: " + Html(FormatDuration(randomMedian)) +
       "), over " + Grouped(f.SavedDelays.Total()) + " saved blocks.</p>";
  s += DelaySvg(bins);
  s += "<div class=\"legend\">" + LegendEntry(Palette::ZeroBars, "saved blocks") +
       DashedEntry("faults at random times") + "</div>";
  s += "</section>";
}

void PhaseSection(std::string& s, const TReportData& r) {
  s += "<section id=\"phase\"><h2>Zeros against the transfer</h2>";
  s += "<p class=\"hint\">Each zero run of the saved blocks by the ring index of its first zero "
       "(the block's closing marker, or the write position its pass read, tells where the block "
       "lay): modulo a power of two it is the run's place within a transfer of that many "
       "samples. Zeros that come from the transfer crowd at some places; zeros that do not "
       "spread evenly. One more histogram: the run's place in the block modulo the request of " +
       Grouped(TZeroPhase::Request) + " samples.</p>";
  s += PhaseVerdictText(r);
  // The difference counts runs that are only in the block-place histogram. For example, 120 runs
  // with 100 on the ring gives "20 of 120".
  if (r.PhaseRuns > r.PhaseRunsOnTheRing)
    s += "<p class=\"hint\">" + Grouped(r.PhaseRuns - r.PhaseRunsOnTheRing) + " of " +
         Grouped(r.PhaseRuns) +
         " runs have no ring index (no line names their block, or no marker or read before it "
         "tells where it lay): they count for the place in the block only.</p>";
  // Panels and the table appear only when there are runs and histograms. The verdict above is
  // shown in any case.
  if (r.PhaseRuns > 0 && !r.Phase.empty()) s += PhasePanels(r.Phase) + PhaseTable(r.Phase);
  s += "</section>";
}
