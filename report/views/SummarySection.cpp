// The summary: a card per figure, from one table of cards, and the lines kept for the page
// under them.
#include <cstdio>

#include "Looks.h"
#include "PageParts.h"
#include "ReportTime.h"
#include "Text.h"

namespace {

// A card of the summary: its label, its figure, a line under it, and its look ("bad", "warn",
// "good", "wide").
class TCards {
 public:
  // Appends one card's markup to Out. The label, figure and sub line go through Html(), but look
  // is inserted as given as an extra class. An empty look leaves the class as just "card", and an
  // empty sub leaves out the "s" div, so Add("x", "3", "", "bad") gives a card of class "card bad"
  // with no line under it.
  void Add(const std::string& label, const std::string& number, const std::string& sub = "",
           const char* look = "") {
    Out += "<div class=\"card";
    if (*look) Out += std::string(" ") + look;
    Out += "\"><div class=\"l\">" + ::Html(label) + "</div><div class=\"n\">" + ::Html(number) +
           "</div>";
    if (!sub.empty()) Out += "<div class=\"s\">" + ::Html(sub) + "</div>";
    Out += "</div>";
  }
  // The cards' markup in the order Add was called; SummarySection puts it inside the cards div.
  std::string Out;
};

// Each card, or the cards of one kind, in the page's order: what the card shows and when.
using TCardRule = void (*)(const TReportData& r, TCards& cards);

// A count of zero gives an empty look, so that card shows plainly; any nonzero count colours it.
const char* BadIf(std::uint64_t n) { return n ? "bad" : ""; }
const char* WarnIf(std::uint64_t n) { return n ? "warn" : ""; }
std::string About(std::uint64_t samples) { return "about " + Grouped(samples) + " samples"; }

// A Span of zero means no hunt, so Percent is never given a zero span here. The look is "wide
// good" only when every millisecond of the span was watched; one unwatched millisecond already
// makes it "wide warn".
void CoverageCard(const TReportData& r, TCards& cards) {
  const TCoverage& c = r.Log.Coverage;
  if (c.Span > 0)
    cards.Add("coverage", "Watched " + Percent(c.Watched, c.Span) + " of " + FormatDuration(c.Span),
              Grouped(c.HuntCount) + (c.HuntCount == 1 ? " hunt; " : " hunts; ") +
                  FormatDuration(c.Span - c.Watched) + " not watched",
              c.Watched == c.Span ? "wide good" : "wide warn");
  else
    cards.Add("coverage", "-", "no hunt in the log", "wide");
}

// The figure is the span in log time (Last - First), while the line under it shows the stamps as
// the log wrote them, so the two can disagree when the clock stepped.
void LogSpanCard(const TReportData& r, TCards& cards) {
  const TLogFigures& f = r.Log;
  if (f.HasTime)
    cards.Add("log span", FormatDuration(f.Last - f.First),
              FormatTime(f.FirstStamp, false) + " to " + FormatTime(f.LastStamp, false));
  else
    cards.Add("log span", "-", "no line of the worker's in the log");
}

void SavedCard(const TReportData& r, TCards& cards) {
  const TLogFigures& f = r.Log;
  std::string sub = Grouped(r.Saved.size()) + " block files in the folder";
  // The ratio needs both counts nonzero, which also keeps the division off zero. It is
  // whole-number division, so 10,000 checked and 3 saved gives "1 in 3,333 checked; ".
  if (f.BlocksSaved > 0 && f.BlocksChecked > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "1 in %s checked; ",
                  Grouped(f.BlocksChecked / f.BlocksSaved).c_str());
    // Prepended so that the ratio reads before the count of block files.
    sub = buf + sub;
  }
  cards.Add("blocks saved (zeros)", Grouped(f.BlocksSaved), sub, BadIf(f.BlocksSaved));
}

void NotSavedCards(const TReportData& r, TCards& cards) {
  const TLogFigures& f = r.Log;
  // The blocks card is always shown, and marked bad when any were lost. The drops card below
  // appears only when some drops were not saved.
  const std::uint64_t blocks = f.BlocksNotSavedDiskFull + f.BlocksWriteFailed;
  cards.Add("blocks with zeros not saved", Grouped(blocks),
            blocks ? Grouped(f.BlocksNotSavedDiskFull) + " disk nearly full, " +
                         Grouped(f.BlocksWriteFailed) + " file not written"
                   : "",
            BadIf(blocks));
  const std::uint64_t drops = f.DropsNotSavedDiskFull + f.DropsWriteFailed;
  if (drops)
    cards.Add("drops not saved", Grouped(drops),
              Grouped(f.DropsNotSavedDiskFull) + " disk nearly full, " +
                  Grouped(f.DropsWriteFailed) + " file not written",
              "warn");
}

// Always shown; the totals and the longest silence are given only when there was at least one
// silence.
void SilenceCard(const TReportData& r, TCards& cards) {
  const TCoverage& c = r.Log.Coverage;
  cards.Add("converter silences", Grouped(c.Silences),
            c.Silences ? FormatDuration(c.SilentTime) + " in all, longest " +
                             FormatDuration(c.LongestSilence)
                       : "",
            BadIf(c.Silences));
}

// A card for each cause of lost samples that has one (Looks.h), when it lost any.
void LostCards(const TReportData& r, TCards& cards) {
  for (const TLostLook& look : LostLooks) {
    // LostBy is indexed by the look's cause. A look without a Card text, or a cause with no lines,
    // adds no card.
    const TLostTally& t = r.Log.LostBy[static_cast<std::size_t>(look.Why)];
    if (look.Card && t.Lines)
      cards.Add(look.Card, Grouped(t.Lines), About(t.Samples) + look.CardEnd, "bad");
  }
}

// The cards appear in this array's order. Some rules always add a card, even for a zero count.
// Others (converter errors, machine asleep, disk, rings refused, clock steps) add one only when
// their count is nonzero.
constexpr TCardRule kCards[] = {
    CoverageCard,
    LogSpanCard,
    [](const TReportData& r, TCards& c) { c.Add("workers started", Grouped(r.Log.Workers)); },
    [](const TReportData& r, TCards& c) {
      c.Add("converter starts", Grouped(r.Log.ConverterStarts),
            "first start of each worker included");
    },
    [](const TReportData& r, TCards& c) { c.Add("blocks checked", Grouped(r.Log.BlocksChecked)); },
    SavedCard,
    [](const TReportData& r, TCards& c) {
      c.Add("blocks dropped", Grouped(r.Log.BlocksDropped),
            Grouped(r.Dropped.size()) + " drop files in the folder", WarnIf(r.Log.BlocksDropped));
    },
    [](const TReportData& r, TCards& c) {
      const std::uint64_t n = r.Log.SamplesLostLines;
      c.Add("lines about lost samples", Grouped(n), n ? About(r.Log.SamplesLost) : "", BadIf(n));
    },
    [](const TReportData& r, TCards& c) {
      c.Add("devices not opened", Grouped(r.Log.DeviceOpenFailures), "",
            BadIf(r.Log.DeviceOpenFailures));
    },
    [](const TReportData& r, TCards& c) {
      c.Add("workers ended by an error", Grouped(r.Log.WorkerErrors), "",
            BadIf(r.Log.WorkerErrors));
    },
    [](const TReportData& r, TCards& c) {
      if (r.Log.ConverterErrors)
        c.Add("converter start/stop errors", Grouped(r.Log.ConverterErrors), "", "warn");
    },
    NotSavedCards,
    SilenceCard,
    [](const TReportData& r, TCards& c) {
      c.Add("restarts for a silence", Grouped(r.Log.WatchdogRestarts), "",
            WarnIf(r.Log.WatchdogRestarts));
    },
    [](const TReportData& r, TCards& c) {
      c.Add("workers given up", Grouped(r.Log.WorkersGivenUp), "the converter stayed silent",
            BadIf(r.Log.WorkersGivenUp));
    },
    LostCards,
    [](const TReportData& r, TCards& c) {
      // The sub line is the time the coverage put down to the machine being asleep, taken from
      // ByCause at MachineAsleep.
      if (r.Log.Sleeps)
        c.Add("machine asleep", Grouped(r.Log.Sleeps),
              FormatDuration(
                  r.Log.Coverage.ByCause[static_cast<std::size_t>(TGapCause::MachineAsleep)]),
              "warn");
    },
    [](const TReportData& r, TCards& c) {
      // Shown when either count is nonzero, so "room again" with no "nearly full" still gets a
      // card.
      if (r.Log.DiskFullMarks || r.Log.DiskRoomMarks)
        c.Add("disk nearly full", Grouped(r.Log.DiskFullMarks),
              Grouped(r.Log.DiskRoomMarks) + " times room again", "warn");
    },
    [](const TReportData& r, TCards& c) {
      if (r.Log.RingsRefused) c.Add("rings refused", Grouped(r.Log.RingsRefused), "", "bad");
    },
    [](const TReportData& r, TCards& c) {
      if (!r.Log.Clock.Steps().empty())
        c.Add("clock steps", Grouped(r.Log.Clock.Steps().size()), "no time counted for them",
              "warn");
    },
};

// lines holds the kept lines, and total is how many the log had. A total of zero gives nothing,
// not even the heading. Above kOpen lines, the table is folded inside details with the total in
// its summary. For example, a total of 20 with 5 kept gives a folded table and the hint "The first
// 5 of 20 are shown."
std::string KeptLines(const std::vector<TKeptLine>& lines, std::uint64_t total,
                      const std::string& title, bool withCause) {
  if (total == 0) return "";
  // A long list is folded away, its count in view.
  constexpr std::uint64_t kOpen = 8;
  std::string s = SubHeading(title);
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
  // The hint appears only when fewer lines were kept than counted; a list at least as long as
  // total gets none.
  if (total > lines.size())
    s += "<p class=\"hint\">The first " + Grouped(lines.size()) + " of " + Grouped(total) +
         " are shown.</p>";
  if (total > kOpen) s += "</details>";
  return s;
}

// At most kRows steps are listed. A step's sign chooses a minus sign or a "+", and the duration
// shown is its absolute size.
std::string ClockSteps(const TLogClock& clock) {
  const std::vector<TClockStep>& steps = clock.Steps();
  if (steps.empty()) return "";
  constexpr std::size_t kRows = 100;
  std::string s = SubHeading("Clock steps") +
                  "<p class=\"hint\">The stamps jumped between two lines of a running worker: "
                  "back (the end of summer time, a time service), or forward by more than " +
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

}  // namespace

// Each rule runs once, in kCards order, before the tables. Each table's total is a sum of counts
// from the log, for example the converter watch's silent lines plus restarts plus workers given
// up. That sum decides both whether the table appears and whether it is folded.
void SummarySection(std::string& s, const TReportData& r) {
  const TLogFigures& f = r.Log;
  TCards cards;
  for (TCardRule card : kCards) card(r, cards);
  s += "<section id=\"summary\"><h2>Summary</h2><div class=\"cards\">" + cards.Out + "</div>";
  s += KeptLines(f.SamplesLostList, f.SamplesLostLines, "Lost samples", false);
  s += KeptLines(f.WatchList, f.SilentLines + f.WatchdogRestarts + f.WorkersGivenUp,
                 "The watch on the converter", false);
  s += KeptLines(f.WriteFailedList, f.BlocksWriteFailed + f.DropsWriteFailed,
                 "Files that could not be written", false);
  s += KeptLines(f.DiskList, f.DiskFullMarks + f.DiskRoomMarks, "The disk", false);
  s += KeptLines(f.RingRefusedList, f.RingsRefused, "Rings refused", false);
  s += ClockSteps(f.Clock);
  s += KeptLines(f.WorkerErrorList, f.WorkerErrors, "Workers ended by an error", false);
  // Only the failed device opens get the cause column, where an empty cause shows "-".
  s += KeptLines(f.DeviceOpenFailureList, f.DeviceOpenFailures, "Devices that could not be opened",
                 true);
  s += "</section>";
}
