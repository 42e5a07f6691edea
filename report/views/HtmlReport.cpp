// The page: a summary, the coverage of the hunts, the timeline, the fault times, the zeros
// against the transfer's phase, every plotted saved block, the drop files and the notes, each a
// section the head links to.
#include "HtmlReport.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "BlockFile.h"
#include "Plots.h"
#include "ReportTime.h"
#include "Text.h"

namespace {

constexpr std::size_t kRunRows = 12;     // zero runs listed under a block; the JSON has all
constexpr std::size_t kDropRows = 2000;  // drop files listed, newest first

const char* const kStyle = R"(
:root{--ink:#1d2733;--mute:#5b6775;--line:#dde3ea;--zero:#d32f2f;--drop:#e08a00;--start:#7d8b99;
--worker:#1f3f66;--signal:#2f5d8a;--bars:#9db8d3}
*{box-sizing:border-box}
body{margin:0;background:#f3f5f7;color:var(--ink);
font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",Arial,sans-serif}
header{background:#fff;border-bottom:1px solid var(--line)}
.wrap{max-width:1120px;margin:0 auto;padding:0 24px}
header .wrap{padding-top:16px;padding-bottom:10px}
h1{font-size:21px;margin:0 0 2px;font-weight:650}
h2{font-size:17px;margin:0 0 10px;font-weight:650}
h3{font-size:15px;margin:0;font-weight:650}
.sub,.meta,.hint{color:var(--mute)}
.hint{font-size:13px;margin:0 0 8px}
nav{margin-top:8px;font-size:13px}
nav a{color:var(--signal);text-decoration:none;margin-right:16px}
nav a:hover{text-decoration:underline}
section{background:#fff;border:1px solid var(--line);border-radius:6px;padding:16px 20px;margin:16px 0}
code,pre,.mono{font-family:ui-monospace,"Cascadia Mono",Consolas,"DejaVu Sans Mono",monospace;font-size:12.5px}
.cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(165px,1fr));gap:10px}
.card{border:1px solid var(--line);border-radius:5px;padding:8px 12px}
.card .n{font-size:23px;font-weight:650;font-variant-numeric:tabular-nums}
.card .l{font-size:12.5px;color:var(--mute)}
.card .s{font-size:12px;color:var(--mute)}
.card.bad{border-color:#efb4b4;background:#fdf3f3}.card.bad .n{color:var(--zero)}
.card.warn{border-color:#f0d3a2;background:#fdf8ef}.card.warn .n{color:#b86e00}
.card.wide{grid-column:span 2}
.card.good{border-color:#bfe0bf;background:#f3faf3}.card.good .n{color:#2e6b2e}
.phase{display:grid;grid-template-columns:repeat(4,1fr);gap:10px;margin:8px 0}
.phase .cap{font-size:12px;color:var(--mute)}
.verdict{font-size:15px;margin:4px 0 10px}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
th,td{text-align:left;padding:3px 14px 3px 0;vertical-align:top}
th{font-weight:600;color:var(--mute);border-bottom:1px solid var(--line);font-size:12.5px}
td.r,th.r{text-align:right}
tbody tr:nth-child(even){background:#f8f9fb}
pre.log{background:#f7f8fa;border:1px solid #e5e9ef;border-radius:4px;padding:6px 8px;margin:6px 0 0;
overflow-x:auto;white-space:pre}
pre.log b{background:#fff0bf;font-weight:normal}
svg{display:block;width:100%;height:auto}
svg text{font-size:11px;fill:#4a5662}
svg text.ttl{fill:var(--mute);font-size:11.5px}
svg text.sub{fill:#7b8794;font-size:10.5px}
svg text.hit{fill:var(--zero)}
.legend{font-size:12.5px;color:var(--mute);margin:4px 0 0}
.legend span{margin-right:16px;white-space:nowrap}
.sw{display:inline-block;width:11px;height:11px;border-radius:2px;margin-right:5px;vertical-align:-1px}
.dash{display:inline-block;width:18px;border-top:2px dashed #37474f;margin-right:5px;vertical-align:3px}
.block{border-top:1px solid var(--line);padding-top:14px;margin-top:14px}
.block:first-of-type{border-top:0;margin-top:0;padding-top:0}
.block .meta{font-size:13px;margin:2px 0 6px}
.insets{display:grid;grid-template-columns:repeat(3,1fr);gap:10px;margin:6px 0}
.inset{border:1px solid #e5e9ef;border-radius:4px;padding:4px 6px}
.inset .cap{font-size:12px;color:var(--mute)}
.cols{display:grid;grid-template-columns:minmax(150px,auto) 1fr;gap:20px;align-items:start}
details summary{cursor:pointer;color:var(--signal)}
ul.notes{margin:0;padding-left:20px}ul.notes li{margin:4px 0}
ul.notes ul{margin:2px 0;padding-left:18px;color:var(--mute);font-size:12.5px}
.none{color:var(--mute);font-style:italic}
.zero{color:var(--zero)}
)";

std::string Swatch(const char* colour) {
  return std::string("<i class=\"sw\" style=\"background:") + colour + "\"></i>";
}

std::string Card(const std::string& label, const std::string& number, const std::string& sub,
                 const char* cls = "") {
  std::string s = "<div class=\"card";
  if (*cls) s += std::string(" ") + cls;
  s += "\"><div class=\"l\">" + Html(label) + "</div><div class=\"n\">" + Html(number) + "</div>";
  if (!sub.empty()) s += "<div class=\"s\">" + Html(sub) + "</div>";
  return s + "</div>";
}

// Log lines in a box, the line that names the file marked.
std::string LogBox(const TFileLog& log) {
  std::string s = "<pre class=\"log\">";
  for (std::size_t i = 0; i < log.Lines.size(); ++i) {
    if (i) s += "\n";
    if (i == log.NamedLine) s += "<b>";
    AppendHtml(s, log.Lines[i]);
    if (i == log.NamedLine) s += "</b>";
  }
  return s + "</pre>";
}

std::string KeptLines(const std::vector<TKeptLine>& lines, std::uint64_t total,
                      const std::string& title, bool withCause) {
  if (total == 0) return "";
  // A long list is folded away, its count in view.
  constexpr std::uint64_t kOpen = 8;
  std::string s = "<h3 style=\"margin-top:14px\">" + Html(title) + "</h3>";
  if (total > kOpen) s += "<details><summary>" + Grouped(total) + " lines</summary>";
  s += std::string("<table><thead><tr><th>time</th><th>line</th>") +
       (withCause ? "<th>cause</th>" : "") + "</tr></thead><tbody>";
  for (const TKeptLine& l : lines) {
    s += "<tr><td class=\"mono\">" + Html(FormatTime(l.Time)) + "</td><td class=\"mono\">" +
         Html(l.Text) + "</td>";
    if (withCause)
      s += "<td class=\"mono\">" + (l.Cause.empty() ? std::string("-") : Html(l.Cause)) + "</td>";
    s += "</tr>";
  }
  s += "</tbody></table>";
  if (total > lines.size())
    s += "<p class=\"hint\">The first " + Grouped(lines.size()) + " of " + Grouped(total) +
         " are shown.</p>";
  if (total > kOpen) s += "</details>";
  return s;
}

std::string ClockSteps(const TLogClock& clock) {
  const std::vector<TClockStep>& steps = clock.Steps();
  if (steps.empty()) return "";
  constexpr std::size_t kRows = 100;
  std::string s =
      "<h3 style=\"margin-top:14px\">Clock steps</h3><p class=\"hint\">The stamps "
      "jumped between two lines of a running worker: back (the end of summer time, a "
      "time service), or forward by more than " +
      FormatDuration(TLogClock::MaxQuiet) +
      ". No time is counted for a step: spans, coverage and delays run on.</p>"
      "<table><thead><tr><th class=\"r\">line</th><th>from</th><th>to</th>"
      "<th class=\"r\">step</th></tr></thead><tbody>";
  for (std::size_t i = 0; i < steps.size() && i < kRows; ++i) {
    const TClockStep& st = steps[i];
    s += "<tr><td class=\"r\">" + Grouped(st.Line) + "</td><td class=\"mono\">" +
         Html(FormatTime(st.Before)) + "</td><td class=\"mono\">" + Html(FormatTime(st.After)) +
         "</td><td class=\"r\">" + (st.Size() < 0 ? "&minus;" : "+") +
         Html(FormatDuration(st.Size() < 0 ? -st.Size() : st.Size())) + "</td></tr>";
  }
  s += "</tbody></table>";
  if (steps.size() > kRows)
    s += "<p class=\"hint\">The first " + Grouped(kRows) + " of " + Grouped(steps.size()) +
         " are shown; the --json output lists them all.</p>";
  return s;
}

void Summary(std::string& s, const TReportData& r) {
  const TLogFigures& f = r.Log;
  s += "<section id=\"summary\"><h2>Summary</h2><div class=\"cards\">";
  const TCoverage& c = f.Coverage;
  if (c.Span > 0)
    s += Card("coverage", "Watched " + Percent(c.Watched, c.Span) + " of " + FormatDuration(c.Span),
              Grouped(c.HuntCount) + (c.HuntCount == 1 ? " hunt; " : " hunts; ") +
                  FormatDuration(c.Span - c.Watched) + " not watched",
              c.Watched == c.Span ? "wide good" : "wide warn");
  else
    s += Card("coverage", "-", "no hunt in the log", "wide");
  if (f.HasTime)
    s += Card("log span", FormatDuration(f.Last - f.First),
              FormatTime(f.FirstStamp, false) + " to " + FormatTime(f.LastStamp, false));
  else
    s += Card("log span", "-", "no line of the worker's in the log");
  s += Card("workers started", Grouped(f.Workers), "");
  s += Card("converter starts", Grouped(f.ConverterStarts), "first start of each worker included");
  s += Card("blocks checked", Grouped(f.BlocksChecked), "");
  std::string savedSub = Grouped(r.Saved.size()) + " block files in the folder";
  if (f.BlocksSaved > 0 && f.BlocksChecked > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "1 in %s checked; ",
                  Grouped(f.BlocksChecked / f.BlocksSaved).c_str());
    savedSub = buf + savedSub;
  }
  s += Card("blocks saved (zeros)", Grouped(f.BlocksSaved), savedSub, f.BlocksSaved ? "bad" : "");
  s += Card("blocks dropped", Grouped(f.BlocksDropped),
            Grouped(r.Dropped.size()) + " drop files in the folder", f.BlocksDropped ? "warn" : "");
  s += Card("lines about lost samples", Grouped(f.SamplesLostLines),
            f.SamplesLostLines ? "about " + Grouped(f.SamplesLost) + " samples" : "",
            f.SamplesLostLines ? "bad" : "");
  s += Card("devices not opened", Grouped(f.DeviceOpenFailures), "",
            f.DeviceOpenFailures ? "bad" : "");
  s += Card("workers ended by an error", Grouped(f.WorkerErrors), "", f.WorkerErrors ? "bad" : "");
  if (f.ConverterErrors)
    s += Card("converter start/stop errors", Grouped(f.ConverterErrors), "", "warn");
  const std::uint64_t notSaved = f.BlocksNotSavedDiskFull + f.BlocksWriteFailed;
  s += Card("blocks with zeros not saved", Grouped(notSaved),
            notSaved ? Grouped(f.BlocksNotSavedDiskFull) + " disk nearly full, " +
                           Grouped(f.BlocksWriteFailed) + " file not written"
                     : "",
            notSaved ? "bad" : "");
  const std::uint64_t dropsNotSaved = f.DropsNotSavedDiskFull + f.DropsWriteFailed;
  if (dropsNotSaved)
    s += Card("drops not saved", Grouped(dropsNotSaved),
              Grouped(f.DropsNotSavedDiskFull) + " disk nearly full, " +
                  Grouped(f.DropsWriteFailed) + " file not written",
              "warn");
  s += Card("converter silences", Grouped(c.Silences),
            c.Silences ? FormatDuration(c.SilentTime) + " in all, longest " +
                             FormatDuration(c.LongestSilence)
                       : "",
            c.Silences ? "bad" : "");
  s += Card("restarts for a silence", Grouped(f.WatchdogRestarts), "",
            f.WatchdogRestarts ? "warn" : "");
  s += Card("workers given up", Grouped(f.WorkersGivenUp), "the converter stayed silent",
            f.WorkersGivenUp ? "bad" : "");
  const TLostTally& stalled = f.LostBy[static_cast<std::size_t>(TLostWhy::StalledWrite)];
  const TLostTally& heldUp = f.LostBy[static_cast<std::size_t>(TLostWhy::HeldUp)];
  const TLostTally& skipped = f.LostBy[static_cast<std::size_t>(TLostWhy::Skipped)];
  const TLostTally& unread = f.LostBy[static_cast<std::size_t>(TLostWhy::Unread)];
  if (stalled.Lines)
    s += Card("losses to a stalled write", Grouped(stalled.Lines),
              "about " + Grouped(stalled.Samples) + " samples", "bad");
  if (heldUp.Lines)
    s += Card("losses to a held-up worker", Grouped(heldUp.Lines),
              "about " + Grouped(heldUp.Samples) + " samples", "bad");
  if (skipped.Lines)
    s += Card("skipped to a marker", Grouped(skipped.Lines),
              "about " + Grouped(skipped.Samples) + " samples", "bad");
  if (unread.Lines)
    s += Card("thrown away unread", Grouped(unread.Lines),
              "about " + Grouped(unread.Samples) + " samples held up at a restart or stop", "bad");
  if (f.Sleeps)
    s += Card("machine asleep", Grouped(f.Sleeps),
              FormatDuration(c.ByCause[static_cast<std::size_t>(TGapCause::MachineAsleep)]),
              "warn");
  if (f.DiskFullMarks || f.DiskRoomMarks)
    s += Card("disk nearly full", Grouped(f.DiskFullMarks),
              Grouped(f.DiskRoomMarks) + " times room again", "warn");
  if (f.RingsRefused) s += Card("rings refused", Grouped(f.RingsRefused), "", "bad");
  if (!f.Clock.Steps().empty())
    s += Card("clock steps", Grouped(f.Clock.Steps().size()), "no time counted for them", "warn");
  s += "</div>";
  s += KeptLines(f.SamplesLostList, f.SamplesLostLines, "Lost samples", false);
  s += KeptLines(f.WatchList, f.SilentLines + f.WatchdogRestarts + f.WorkersGivenUp,
                 "The watch on the converter", false);
  s += KeptLines(f.WriteFailedList, f.BlocksWriteFailed + f.DropsWriteFailed,
                 "Files that could not be written", false);
  s += KeptLines(f.DiskList, f.DiskFullMarks + f.DiskRoomMarks, "The disk", false);
  s += KeptLines(f.RingRefusedList, f.RingsRefused, "Rings refused", false);
  s += ClockSteps(f.Clock);
  s += KeptLines(f.WorkerErrorList, f.WorkerErrors, "Workers ended by an error", false);
  s += KeptLines(f.DeviceOpenFailureList, f.DeviceOpenFailures, "Devices that could not be opened",
                 true);
  s += "</section>";
}

void CoverageSection(std::string& s, const TReportData& r) {
  const TLogFigures& f = r.Log;
  const TCoverage& c = f.Coverage;
  const TLogClock& clock = f.Clock;
  s += "<section id=\"coverage\"><h2>Coverage</h2>";
  if (c.Span <= 0) {
    s += "<p class=\"none\">The log holds no hunt.</p></section>";
    return;
  }
  s += "<p class=\"verdict\">Watched <b>" + Percent(c.Watched, c.Span) + "</b> of " +
       Html(FormatDuration(c.Span)) +
       ": a worker read samples from a converter that was "
       "delivering them for " +
       Html(FormatDuration(c.Watched)) + ".</p>";
  s += "<p class=\"hint\">A hunt runs from its first worker's creation to its last worker's "
       "destruction; a worker created more than " +
       FormatDuration(TCoverageTracker::NewHuntAfter) +
       " after the last one's end (Stop, then Start) begins a new hunt, and the time between "
       "is in none. " +
       Grouped(c.HuntCount) + (c.HuntCount == 1 ? " hunt" : " hunts") +
       " in the log. Where gaps of different causes overlap, the time counts once, for the "
       "first in this table.</p>";
  s += "<table><thead><tr><th>cause</th><th class=\"r\">gaps</th><th class=\"r\">time</th>"
       "<th class=\"r\">of the hunts</th></tr></thead><tbody>";
  std::array<std::uint64_t, GapCauses> counts{};
  for (const TGap& g : c.Gaps) ++counts[static_cast<std::size_t>(g.Cause)];
  for (std::size_t k = 0; k < GapCauses; ++k) {
    const auto cause = static_cast<TGapCause>(k);
    s += "<tr><td>" + Swatch(GapColour(cause)) + GapText(cause) +
         " <span class=\"mono "
         "hint\">" +
         std::string(GapCauseName(cause)) + "</span></td><td class=\"r\">" + Grouped(counts[k]) +
         "</td><td class=\"r\">" + Html(FormatDuration(c.ByCause[k])) + "</td><td class=\"r\">" +
         Percent(c.ByCause[k], c.Span) + "</td></tr>";
  }
  s += "</tbody></table>";
  if (f.RateHz > 0) {
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.3g", f.RateHz / 1e6);
    s += "<p class=\"hint\">Lost samples are timed at the rate the log's reads before them give "
         "(the median over one-second windows of records read by the time between reads), back "
         "to the read before them at most; over the whole log it came to " +
         std::string(rate) + " million samples a second.</p>";
  }
  if (c.LossesUntimed > 0)
    s += "<p class=\"hint\">" + Grouped(c.LossesUntimed) +
         (c.LossesUntimed == 1 ? " line about lost samples comes" : " lines about lost samples come") +
         " before the log's reads give a rate to turn a count into time, or gives no count: all "
         "the time since the read before it counts as lost.</p>";

  // The longest gaps, with their times as the log stamps them.
  constexpr std::size_t kLongest = 15;
  std::vector<const TGap*> longest;
  for (const TGap& g : c.Gaps) longest.push_back(&g);
  const std::size_t shown = std::min(longest.size(), kLongest);
  std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(shown),
                    longest.end(), [](const TGap* a, const TGap* b) {
                      return a->To - a->From != b->To - b->From ? a->To - a->From > b->To - b->From
                                                                : a->From < b->From;
                    });
  longest.resize(shown);
  if (!longest.empty()) {
    s += "<h3 style=\"margin-top:14px\">The longest gaps</h3><table><thead><tr><th>cause</th>"
         "<th>from</th><th>to</th><th class=\"r\">length</th></tr></thead><tbody>";
    for (const TGap* g : longest)
      s += "<tr><td>" + Swatch(GapColour(g->Cause)) + GapText(g->Cause) +
           "</td><td class=\"mono\">" + Html(FormatTime(clock.StampOf(g->From))) +
           "</td><td class=\"mono\">" + Html(FormatTime(clock.StampOf(g->To))) +
           "</td><td class=\"r\">" + Html(FormatDuration(g->To - g->From)) + "</td></tr>";
    s += "</tbody></table>";
    if (c.Gaps.size() > shown)
      s += "<p class=\"hint\">The longest " + Grouped(shown) + " of " + Grouped(c.Gaps.size()) +
           " gaps; the --json output lists them all.</p>";
  }
  s += "</section>";
}

std::string Periods(const std::vector<std::uint32_t>& periods) {
  std::string s;
  for (std::size_t i = 0; i < periods.size(); ++i) {
    if (i) s += i + 1 == periods.size() ? " and " : ", ";
    s += Grouped(periods[i]);
  }
  return s;
}

void PhaseSection(std::string& s, const TReportData& r) {
  s += "<section id=\"phase\"><h2>Zeros against the transfer</h2>";
  s += "<p class=\"hint\">Each zero run of the saved blocks by the ring index of its first zero "
       "(the block's closing marker, or the write position its pass read, tells where the block "
       "lay): modulo a power of two it is the run's place within a transfer of that many "
       "samples. Zeros that come from the transfer crowd at some places; zeros that do not "
       "spread evenly. One more histogram: the run's place in the block modulo the request of " +
       Grouped(TZeroPhase::Request) + " samples.</p>";
  const TPhaseVerdict& v = r.Verdict;
  const std::string tests = "p below " + std::string("0.001") + " after correction for the " +
                            std::to_string(TZeroPhase::Tests) + " tests";
  if (v.Kind == TPhaseVerdict::TooFew) {
    s += "<p class=\"verdict\">Too few zero runs to tell: " + Grouped(r.PhaseRuns) +
         (r.PhaseRuns == 1 ? " run" : " runs") + ", and at least " + Grouped(TZeroPhase::MinRuns) +
         " are needed.</p>";
  } else if (v.Kind == TPhaseVerdict::Even) {
    s += "<p class=\"verdict\">The zeros follow <b>no transfer period</b>: their ring indices "
         "spread evenly against every period from " +
         Grouped(TZeroPhase::MinPeriod) + " to " + Grouped(TZeroPhase::MaxPeriod) +
         " samples, and their places in the block against the request (no " + tests + ").</p>";
  } else {
    s += "<p class=\"verdict\">";
    if (!v.UnevenPeriods.empty()) {
      s += "The zeros <b>follow the transfer</b>: their ring indices are uneven against periods "
           "of " +
           Periods(v.UnevenPeriods) + " samples (" + tests + ").";
      if (v.KeptPeriod)
        s += " They keep to places of a <b>" + Grouped(v.KeptPeriod) +
             "-sample</b> period: its two halves differ, while the longer periods only repeat "
             "it.";
    }
    if (v.RequestUneven)
      s += std::string(v.UnevenPeriods.empty() ? "" : " ") +
           "Their places in the block are <b>uneven against the request</b> of " +
           Grouped(TZeroPhase::Request) + " samples (" + tests + ").";
    s += "</p>";
  }
  if (r.PhaseRuns > r.PhaseRunsOnTheRing)
    s += "<p class=\"hint\">" + Grouped(r.PhaseRuns - r.PhaseRunsOnTheRing) + " of " +
         Grouped(r.PhaseRuns) +
         " runs have no ring index (no line names their block, or no marker or read before it "
         "tells where it lay): they count for the place in the block only.</p>";
  if (r.PhaseRuns == 0 || r.Phase.empty()) {
    s += "</section>";
    return;
  }
  // The most uneven first: the least p, and at equal p (both beyond a double's reach) the
  // greatest statistic for its degrees of freedom.
  std::vector<const TPhaseHistogram*> order;
  for (const TPhaseHistogram& h : r.Phase)
    if (h.Runs > 0) order.push_back(&h);
  std::stable_sort(
      order.begin(), order.end(), [](const TPhaseHistogram* a, const TPhaseHistogram* b) {
        return a->PValue != b->PValue ? a->PValue < b->PValue : a->Statistic > b->Statistic;
      });
  constexpr std::size_t kShown = 4;
  s += "<div class=\"phase\">";
  for (std::size_t i = 0; i < order.size() && i < kShown; ++i) {
    const TPhaseHistogram& h = *order[i];
    char p[32];
    std::snprintf(p, sizeof p, "%.2g", h.PValue);
    s += "<div><div class=\"cap\">" +
         (h.Request ? "block mod " + Grouped(h.Period) : "period " + Grouped(h.Period)) + ": " +
         Grouped(h.Runs) + " runs, p = " + p + (h.Uneven ? " <b class=\"zero\">uneven</b>" : "") +
         "</div>" + PhaseSvg(h) + "</div>";
  }
  s += "</div><div class=\"legend\"><span>" + Swatch("#9db8d3") + "zero runs</span><span>" +
       Swatch("#d32f2f") +
       "zero runs, uneven</span><span><i class=\"dash\"></i>even "
       "spread</span></div>";
  s += "<details><summary>All " + std::to_string(r.Phase.size()) +
       " tests</summary><table><thead><tr><th>against</th><th class=\"r\">runs</th>"
       "<th class=\"r\">chi-square</th><th class=\"r\">p</th><th>uneven</th></tr></thead>"
       "<tbody>";
  for (const TPhaseHistogram& h : r.Phase) {
    char stat[32], p[32];
    std::snprintf(stat, sizeof stat, "%.1f", h.Statistic);
    std::snprintf(p, sizeof p, "%.3g", h.PValue);
    s += "<tr><td>" +
         (h.Request ? "place in the block mod " + Grouped(h.Period)
                    : "ring index mod " + Grouped(h.Period)) +
         "</td><td class=\"r\">" + Grouped(h.Runs) + "</td><td class=\"r\">" + stat +
         "</td><td class=\"r\">" + p + "</td><td>" + (h.Uneven ? "yes" : "no") + "</td></tr>";
  }
  s += "</tbody></table></details></section>";
}

void Timeline(std::string& s, const TReportData& r) {
  s += "<section id=\"timeline\"><h2>Timeline</h2>";
  const std::string svg = TimelineSvg(r.Log);
  if (svg.empty()) {
    s += "<p class=\"none\">The log holds no line of the worker's.</p></section>";
    return;
  }
  s += "<p class=\"hint\">Bars: blocks checked per minute (the converter's throughput; a gap is a "
       "time without acquisition). Below: the coverage of the hunts, and one mark per moment "
       "with a saved block, a dropped block, a converter start or a worker start. The time "
       "axis is the log's: a step of the clock (a dashed line) takes no room.</p>";
  s += svg;
  s += "<div class=\"legend\"><span>" + Swatch(WatchedColour) + "watched</span>";
  for (std::size_t k = 0; k < GapCauses; ++k)
    s += "<span>" + Swatch(GapColour(static_cast<TGapCause>(k))) +
         GapText(static_cast<TGapCause>(k)) + "</span>";
  s += "<span>" + Swatch("#eceff1") + "no hunt</span></div>";
  s += "</section>";
}

void Timing(std::string& s, const TReportData& r) {
  const TLogFigures& f = r.Log;
  s += "<section id=\"timing\"><h2>When faults come</h2>";
  const TDelayBins bins = DelayBins(f);
  if (bins.Saved.empty()) {
    s += "<p class=\"none\">No saved block follows a converter start in the log.</p></section>";
    return;
  }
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
  s += "<div class=\"legend\"><span>" + Swatch("#d32f2fbf") +
       "saved blocks</span><span><i class=\"dash\"></i>faults at random times</span></div>";
  s += "</section>";
}

std::string RunTable(const TSavedBlock& b) {
  std::string s =
      "<table><thead><tr><th class=\"r\">position</th><th class=\"r\">length</th>"
      "</tr></thead><tbody>";
  for (std::size_t i = 0; i < b.Runs.size() && i < kRunRows; ++i)
    s += "<tr><td class=\"r\">" + Grouped(b.Runs[i].Position) + "</td><td class=\"r\">" +
         Grouped(b.Runs[i].Length) + "</td></tr>";
  s += "</tbody></table>";
  if (b.Runs.size() > kRunRows)
    s += "<p class=\"hint\">and " + Grouped(b.Runs.size() - kRunRows) +
         " more runs (all in the --json output)</p>";
  return s;
}

void BlockCard(std::string& s, const TSavedBlock& b, std::size_t index) {
  s += "<div class=\"block\" id=\"b" + std::to_string(index) + "\"><h3 class=\"mono\">" +
       Html(b.File) + "</h3><div class=\"meta\">" + (b.Logged ? "saved " : "named for ") +
       Html(FormatTime(b.Time)) + " &middot; " + Grouped(b.Samples) +
       " samples &middot; <span class=\"zero\">" + Grouped(b.Zeros) +
       (b.Zeros == 1 ? " zero" : " zeros") + "</span> in " + Grouped(b.Runs.size()) +
       (b.Runs.size() == 1 ? " run" : " runs");
  if (b.Logged && b.Log.SinceStart >= 0)
    s += " &middot; " + Html(FormatDuration(b.Log.SinceStart)) + " after the converter start";
  s += "</div>";
  s += BlockSvg(b);
  if (!b.Insets.empty()) {
    s += "<div class=\"insets\">";
    for (const TInset& in : b.Insets)
      s += "<div class=\"inset\"><div class=\"cap\">" +
           (in.Run.Length == 1 ? std::string("1 zero") : Grouped(in.Run.Length) + " zeros") +
           " at " + Grouped(in.Run.Position) +
           (in.Run.Length > in.Samples.size() ? " (its beginning)" : "") + "</div>" + InsetSvg(in) +
           "</div>";
    s += "</div>";
  }
  s += "<div class=\"cols\"><div>" + RunTable(b) + "</div><div>";
  if (b.Logged)
    s += "<div class=\"meta\">The log line that saved it:</div>" + LogBox(b.Log);
  else
    s += "<p class=\"none\">No line of the log names this file.</p>";
  s += "</div></div></div>";
}

void Saved(std::string& s, const TReportData& r) {
  s += "<section id=\"saved\"><h2>Saved blocks</h2>";
  if (r.Saved.empty()) {
    s += "<p class=\"none\">No block file in the folder.</p></section>";
    return;
  }
  s += "<p class=\"hint\">Newest first. Each plot is the block's min/max envelope, one stroke "
       "per pixel column; red bands and marks show where its zeros sit (the dashed line is the "
       "zero level). Below it, the first zero runs sample by sample.";
  if (r.Saved.size() > r.Plotted)
    s += " The newest " + Grouped(r.Plotted) + " of " + Grouped(r.Saved.size()) +
         " are plotted (--max-plots); the table lists them all.";
  s += "</p>";
  // Every saved block in one table, folded away when long.
  std::string table =
      "<table><thead><tr><th>time</th><th>file</th><th class=\"r\">zeros</th><th class=\"r\">"
      "runs</th><th class=\"r\">first zero at</th><th class=\"r\">after the start</th></tr>"
      "</thead><tbody>";
  for (std::size_t i = 0; i < r.Saved.size(); ++i) {
    const TSavedBlock& b = r.Saved[i];
    table += "<tr><td class=\"mono\">" + Html(FormatTime(b.Time)) + "</td><td class=\"mono\">";
    table += b.Plotted ? "<a href=\"#b" + std::to_string(i) + "\">" + Html(b.File) + "</a>"
                       : Html(b.File);
    table += "</td><td class=\"r\">" + Grouped(b.Zeros) + "</td><td class=\"r\">" +
             Grouped(b.Runs.size()) + "</td><td class=\"r\">" +
             (b.Runs.empty() ? std::string("-") : Grouped(b.Runs[0].Position)) +
             "</td><td class=\"r\">" +
             (b.Logged && b.Log.SinceStart >= 0 ? Html(FormatDuration(b.Log.SinceStart))
                                                : std::string("-")) +
             "</td></tr>";
  }
  table += "</tbody></table>";
  if (r.Saved.size() > 10)
    s += "<details><summary>All " + Grouped(r.Saved.size()) + " saved blocks in a table</summary>" +
         table + "</details>";
  else
    s += table;
  for (std::size_t i = 0; i < r.Saved.size(); ++i)
    if (r.Saved[i].Plotted) BlockCard(s, r.Saved[i], i);
  s += "</section>";
}

void Drops(std::string& s, const TReportData& r) {
  s += "<section id=\"drops\"><h2>Drop files</h2>";
  if (r.Dropped.empty()) {
    s += "<p class=\"none\">No drop file in the folder.</p></section>";
    return;
  }
  s += "<p class=\"hint\">Blocks cut short or overlong by an early or late marker, newest first. "
       "A full block has " +
       Grouped(BlockFile::FullBlockSamples) +
       " samples; the first block after a converter start is normally cut.</p>";
  s += "<table><thead><tr><th>time</th><th>file</th><th class=\"r\">samples</th><th class=\"r\">"
       "vs. full</th><th class=\"r\">after the start</th><th>log</th></tr></thead><tbody>";
  for (std::size_t i = 0; i < r.Dropped.size() && i < kDropRows; ++i) {
    const TDroppedBlock& d = r.Dropped[i];
    const long long diff =
        static_cast<long long>(d.Samples) - static_cast<long long>(BlockFile::FullBlockSamples);
    s += "<tr><td class=\"mono\">" + Html(FormatTime(d.Time)) + "</td><td class=\"mono\">" +
         Html(d.File) + "</td><td class=\"r\">" + Grouped(d.Samples) + "</td><td class=\"r\">" +
         (diff > 0   ? "+" + Grouped(static_cast<std::uint64_t>(diff))
          : diff < 0 ? "&minus;" + Grouped(static_cast<std::uint64_t>(-diff))
                     : "0") +
         "</td><td class=\"r\">" +
         (d.Logged && d.Log.SinceStart >= 0 ? Html(FormatDuration(d.Log.SinceStart)) : "-") +
         "</td><td>";
    s += d.Logged ? "<details><summary>lines</summary>" + LogBox(d.Log) + "</details>"
                  : "<span class=\"none\">not in the log</span>";
    s += "</td></tr>";
  }
  s += "</tbody></table>";
  if (r.Dropped.size() > kDropRows)
    s += "<p class=\"hint\">The newest " + Grouped(kDropRows) + " of " + Grouped(r.Dropped.size()) +
         " are listed; the --json output lists them all.</p>";
  s += "</section>";
}

void Notes(std::string& s, const TReportData& r) {
  s += "<section id=\"notes\"><h2>Notes</h2>";
  if (r.Notes.empty()) {
    s += "<p class=\"none\">Nothing was skipped.</p></section>";
    return;
  }
  s += "<ul class=\"notes\">";
  for (const TNote& n : r.Notes) {
    s += "<li>" + Html(n.Text);
    if (!n.Examples.empty()) {
      s += "<ul>";
      for (const std::string& e : n.Examples) s += "<li class=\"mono\">" + Html(e) + "</li>";
      s += "</ul>";
    }
    s += "</li>";
  }
  s += "</ul></section>";
}

}  // namespace

std::string HtmlReport(const TReportData& r) {
  const TLogFigures& f = r.Log;
  std::string s;
  // Once, for the whole page: a block's plots take about 25 kB, a table row a few hundred bytes.
  s.reserve(256 * 1024 + r.Plotted * 32 * 1024 + (r.Saved.size() + r.Dropped.size()) * 1024);
  s += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
       "<title>Zero-block hunt: " +
       Html(r.Folder) + "</title><style>" + kStyle + "</style></head><body>\n";
  s += "<header><div class=\"wrap\"><h1>Zero-block hunt</h1><div class=\"sub\">";
  if (r.Prefix.empty())
    s += "Folder <code>" + Html(r.Folder) + "</code>";
  else
    s += "Folder prefix <code>" + Html(r.Folder) +
         "</code> (the files whose names begin with <code>" + Html(r.Prefix) + "</code>)";
  if (f.HasTime)
    s += " &middot; log from " + Html(FormatTime(f.FirstStamp, false)) + " to " +
         Html(FormatTime(f.LastStamp, false));
  if (!r.MadeAt.empty()) s += " &middot; report made " + Html(r.MadeAt);
  s += "</div><nav><a href=\"#summary\">Summary</a><a href=\"#coverage\">Coverage</a>"
       "<a href=\"#timeline\">Timeline</a><a href=\"#timing\">When faults come</a>"
       "<a href=\"#phase\">Zeros and the transfer</a><a href=\"#saved\">Saved blocks (" +
       Grouped(r.Saved.size()) + ")</a><a href=\"#drops\">Drop files (" +
       Grouped(r.Dropped.size()) + ")</a><a href=\"#notes\">Notes (" + Grouped(r.Notes.size()) +
       ")</a></nav></div></header>\n<main class=\"wrap\">\n";
  for (auto section :
       {Summary, CoverageSection, Timeline, Timing, PhaseSection, Saved, Drops, Notes}) {
    section(s, r);
    s += '\n';
  }
  s += "\n</main></body></html>\n";
  return s;
}
