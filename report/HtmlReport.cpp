// The page: a summary, the timeline, the fault times, every plotted saved block, the drop files
// and the notes, each a section the head links to.
#include "HtmlReport.h"

#include <algorithm>
#include <cstdio>

#include "BlockFile.h"
#include "Plots.h"
#include "Text.h"

namespace {

// RunTable shows at most this many rows and sums up the rest in a hint line.
constexpr std::size_t kRunRows = 12;     // zero runs listed under a block; the JSON has all
// Drops stops its table after this many rows and then says how many were left out.
constexpr std::size_t kDropRows = 2000;  // drop files listed, newest first

// The page's only stylesheet, put inline in the head so the report is one file; card.bad and
// card.warn give Summary its red and amber cards, and pre.log b gives LogBox's named line its
// highlight.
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

// The colour goes into the style attribute as given, so callers pass a CSS colour literal such as
// the one in the Timing legend.
std::string Swatch(const char* colour) {
  return std::string("<i class=\"sw\" style=\"background:") + colour + "\"></i>";
}

// Label, number and sub are all escaped through Html; an empty cls gives a plain card, and an
// empty sub leaves out the third line.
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
  // Lines are joined with newlines inside the pre, whose style keeps them; only the line at
  // NamedLine is wrapped in b, so an index past the end marks nothing.
  std::string s = "<pre class=\"log\">";
  for (std::size_t i = 0; i < log.Lines.size(); ++i) {
    if (i) s += "\n";
    if (i == log.NamedLine) s += "<b>";
    AppendHtml(s, log.Lines[i]);
    if (i == log.NamedLine) s += "</b>";
  }
  return s + "</pre>";
}

// Lines are the kept examples and total is the count the log gave; a total of 0 gives an empty
// string, so no heading or table is emitted at all.
std::string KeptLines(const std::vector<TKeptLine>& lines, std::uint64_t total,
                      const std::string& title, bool withCause) {
  if (total == 0) return "";
  std::string s = "<h3 style=\"margin-top:14px\">" + Html(title) + "</h3><table><thead><tr>" +
                  "<th>time</th><th>line</th>" + (withCause ? "<th>cause</th>" : "") +
                  "</tr></thead><tbody>";
  for (const TKeptLine& l : lines) {
    s += "<tr><td class=\"mono\">" + Html(FormatTime(l.Time)) + "</td><td class=\"mono\">" +
         Html(l.Text) + "</td>";
    if (withCause)
      s += "<td class=\"mono\">" + (l.Cause.empty() ? std::string("-") : Html(l.Cause)) + "</td>";
    s += "</tr>";
  }
  s += "</tbody></table>";
  // For example, 3 kept lines of 40 in the log add "The first 3 of 40 are shown."
  if (total > lines.size())
    s += "<p class=\"hint\">The first " + Grouped(lines.size()) + " of " + Grouped(total) +
         " are shown.</p>";
  return s;
}

// Appends the summary section: a grid of cards for the log's counts, then the kept lines about
// lost samples, worker errors and devices that could not be opened.
void Summary(std::string& s, const TReportData& r) {
  const TLogFigures& f = r.Log;
  s += "<section id=\"summary\"><h2>Summary</h2><div class=\"cards\">";
  // Without any timed line there is no span to give, so the card shows a dash and says why.
  if (f.HasTime)
    s += Card("log span", FormatDuration(f.Last - f.First),
              FormatTime(f.First, false) + " to " + FormatTime(f.Last, false));
  else
    s += Card("log span", "-", "no line of the worker's in the log");
  s += Card("workers started", Grouped(f.Workers), "");
  s += Card("converter starts", Grouped(f.ConverterStarts), "first start of each worker included");
  s += Card("blocks checked", Grouped(f.BlocksChecked), "");
  std::string savedSub = Grouped(r.Saved.size()) + " block files in the folder";
  // Both counts must be positive: this avoids a division by zero and a ratio of 0. With 10000
  // checked and 3 saved, the integer division gives 1 in 3333.
  if (f.BlocksSaved > 0 && f.BlocksChecked > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "1 in %s checked; ",
                  Grouped(f.BlocksChecked / f.BlocksSaved).c_str());
    savedSub = buf + savedSub;
  }
  // The card turns red only when at least one block was saved.
  s += Card("blocks saved (zeros)", Grouped(f.BlocksSaved), savedSub, f.BlocksSaved ? "bad" : "");
  s += Card("blocks dropped", Grouped(f.BlocksDropped),
            Grouped(r.Dropped.size()) + " drop files in the folder", f.BlocksDropped ? "warn" : "");
  // The sample count in the sub line appears only when at least one line mentioned lost samples.
  s += Card("lines about lost samples", Grouped(f.SamplesLostLines),
            f.SamplesLostLines ? "about " + Grouped(f.SamplesLost) + " samples" : "",
            f.SamplesLostLines ? "bad" : "");
  s += Card("devices not opened", Grouped(f.DeviceOpenFailures), "",
            f.DeviceOpenFailures ? "bad" : "");
  s += Card("workers ended by an error", Grouped(f.WorkerErrors), "", f.WorkerErrors ? "bad" : "");
  // Unlike the other cards, this one is left out entirely when its count is 0.
  if (f.ConverterErrors)
    s += Card("converter start/stop errors", Grouped(f.ConverterErrors), "", "warn");
  s += "</div>";
  s += KeptLines(f.SamplesLostList, f.SamplesLostLines, "Lost samples", false);
  s += KeptLines(f.WorkerErrorList, f.WorkerErrors, "Workers ended by an error", false);
  s += KeptLines(f.DeviceOpenFailureList, f.DeviceOpenFailures, "Devices that could not be opened",
                 true);
  s += "</section>";
}

// Appends the timeline section; TimelineSvg gives an empty string when the log has no line of the
// worker's, and then a note stands in its place.
void Timeline(std::string& s, const TReportData& r) {
  s += "<section id=\"timeline\"><h2>Timeline</h2>";
  const std::string svg = TimelineSvg(r.Log);
  if (svg.empty()) {
    s += "<p class=\"none\">The log holds no line of the worker's.</p></section>";
    return;
  }
  s += "<p class=\"hint\">Bars: blocks checked per minute (the converter's throughput; a gap is a "
       "time without acquisition). Below: one mark per moment with a saved block, a dropped "
       "block, a converter start or a worker start.</p>";
  s += svg;
  s += "</section>";
}

void Timing(std::string& s, const TReportData& r) {
  const TLogFigures& f = r.Log;
  s += "<section id=\"timing\"><h2>When faults come</h2>";
  // DelayBins sorts the saved blocks by their delay since the last converter start; if none was
  // placed, the section ends with a note and no plot.
  const TDelayBins bins = DelayBins(f);
  if (bins.Saved.empty()) {
    s += "<p class=\"none\">No saved block follows a converter start in the log.</p></section>";
    return;
  }
  // Both medians come from the delay histograms: the saved blocks' own, and that of all checked
  // blocks for comparison.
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

// For example, a block with 15 runs gives 12 rows and "and 3 more runs".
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

// The anchor id uses index, the block's position in r.Saved and not among the plotted ones, so it
// matches the href the table builds for the same block.
void BlockCard(std::string& s, const TSavedBlock& b, std::size_t index) {
  // A block with no log line gets its time as "named for" instead of "saved"; zero and run counts
  // take the singular when they are 1.
  s += "<div class=\"block\" id=\"b" + std::to_string(index) + "\"><h3 class=\"mono\">" +
       Html(b.File) + "</h3><div class=\"meta\">" + (b.Logged ? "saved " : "named for ") +
       Html(FormatTime(b.Time)) + " &middot; " + Grouped(b.Samples) +
       " samples &middot; <span class=\"zero\">" + Grouped(b.Zeros) +
       (b.Zeros == 1 ? " zero" : " zeros") + "</span> in " + Grouped(b.Runs.size()) +
       (b.Runs.size() == 1 ? " run" : " runs");
  // A negative SinceStart gives no time after the start, so that phrase is left out.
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

// Appends the saved-blocks section: one table of every block, then a card for each block marked
// Plotted, in the same order.
void Saved(std::string& s, const TReportData& r) {
  s += "<section id=\"saved\"><h2>Saved blocks</h2>";
  if (r.Saved.empty()) {
    s += "<p class=\"none\">No block file in the folder.</p></section>";
    return;
  }
  s += "<p class=\"hint\">Newest first. Each plot is the block's min/max envelope, one stroke "
       "per pixel column; red bands and marks show where its zeros sit (the dashed line is the "
       "zero level). Below it, the first zero runs sample by sample.";
  // The hint names the plot limit only when some blocks went without a plot.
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
    // Only plotted blocks get a link, because only they have a card whose anchor it could reach.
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
  // More than 10 rows are folded into a details element so the cards below stay in view.
  if (r.Saved.size() > 10)
    s += "<details><summary>All " + Grouped(r.Saved.size()) + " saved blocks in a table</summary>" +
         table + "</details>";
  else
    s += table;
  // i is the index into r.Saved, which BlockCard uses for the id the table's links point to.
  for (std::size_t i = 0; i < r.Saved.size(); ++i)
    if (r.Saved[i].Plotted) BlockCard(s, r.Saved[i], i);
  s += "</section>";
}

// Appends the drop-files section: a table of up to kDropRows blocks with their size against a full
// block and, if logged, their log lines folded away.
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
    // Both sizes are converted to signed before subtracting, so a short block gives a negative
    // difference rather than wrapping.
    const long long diff =
        static_cast<long long>(d.Samples) - static_cast<long long>(BlockFile::FullBlockSamples);
    // A block 100 samples short shows as minus 100 and one 100 samples over as +100; the negative
    // difference is negated before Grouped, which takes an unsigned value.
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

// Appends the notes section: each note's text with its examples, if any, as a nested monospace
// list; no notes gives a single line saying nothing was skipped.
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

// Builds the whole page in one string: head and style, a header with the folder, log times and nav
// links with counts, then each section in turn.
std::string HtmlReport(const TReportData& r) {
  const TLogFigures& f = r.Log;
  std::string s;
  // Once, for the whole page: a block's plots take about 25 kB, a table row a few hundred bytes.
  s.reserve(256 * 1024 + r.Plotted * 32 * 1024 + (r.Saved.size() + r.Dropped.size()) * 1024);
  s += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
       "<title>Zero-block hunt: " +
       Html(r.Folder) + "</title><style>" + kStyle + "</style></head><body>\n";
  s += "<header><div class=\"wrap\"><h1>Zero-block hunt</h1><div class=\"sub\">Folder <code>" +
       Html(r.Folder) + "</code>";
  if (f.HasTime)
    s += " &middot; log from " + Html(FormatTime(f.First, false)) + " to " +
         Html(FormatTime(f.Last, false));
  // The time the report was made is shown only when the caller gave one.
  if (!r.MadeAt.empty()) s += " &middot; report made " + Html(r.MadeAt);
  s += "</div><nav><a href=\"#summary\">Summary</a><a href=\"#timeline\">Timeline</a>"
       "<a href=\"#timing\">When faults come</a><a href=\"#saved\">Saved blocks (" +
       Grouped(r.Saved.size()) + ")</a><a href=\"#drops\">Drop files (" +
       Grouped(r.Dropped.size()) + ")</a><a href=\"#notes\">Notes (" + Grouped(r.Notes.size()) +
       ")</a></nav></div></header>\n<main class=\"wrap\">\n";
  // The sections run in the same order as the nav links, and each opens and closes its own section
  // element whose id those links target.
  for (auto section : {Summary, Timeline, Timing, Saved, Drops, Notes}) {
    section(s, r);
    s += '\n';
  }
  s += "\n</main></body></html>\n";
  return s;
}
