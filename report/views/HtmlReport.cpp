// The page: a summary, the coverage of the hunts, the timeline, the fault times, the zeros
// against the transfer's phase, every plotted saved block, the drop files and the notes, each a
// section the head links to (PageParts.h).
#include "HtmlReport.h"

#include "Looks.h"
#include "PageParts.h"
#include "ReportTime.h"
#include "Text.h"

namespace {

// The style sheet's fixed rules as a raw literal. The var(--…) colours they use are defined by the
// :root block that Style puts before them. The class names match those the section builders write,
// such as card, verdict, phase, insets and cols.
const char* const kRules = R"(*{box-sizing:border-box}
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

// The page's look; its colours for the plots' series are the plots' own (Looks.h).
std::string Style() {
  // Builds the :root custom properties from Palette, so the page's colours and the plots' colours
  // come from the same values, and then appends kRules.
  return std::string("\n:root{--ink:#1d2733;--mute:#5b6775;--line:#dde3ea;--zero:") +
         Palette::Zero + ";--drop:" + Palette::Drop + ";--start:" + Palette::Start +
         ";\n--worker:" + Palette::Worker + ";--signal:" + Palette::Signal +
         ";--bars:" + Palette::Bars + "}\n" + kRules;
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
       Html(r.Folder) + "</title><style>" + Style() + "</style></head><body>\n";
  s += "<header><div class=\"wrap\"><h1>Zero-block hunt</h1><div class=\"sub\">";
  // With a prefix the folder field is shown as a prefix, and the prefix that matches the file
  // names is named after it.
  if (r.Prefix.empty())
    s += "Folder <code>" + Html(r.Folder) + "</code>";
  else
    s += "Folder prefix <code>" + Html(r.Folder) +
         "</code> (the files whose names begin with <code>" + Html(r.Prefix) + "</code>)";
  // The log's range is shown only when the log gave times, to the second without milliseconds.
  if (f.HasTime)
    s += " &middot; log from " + Html(FormatTime(f.FirstStamp, false)) + " to " +
         Html(FormatTime(f.LastStamp, false));
  if (!r.MadeAt.empty()) s += " &middot; report made " + Html(r.MadeAt);
  // Each link's target is a section id that the builders below write (summary, coverage, timeline,
  // timing, phase, saved, drops, notes). The counts come from the same vectors the sections list.
  s += "</div><nav><a href=\"#summary\">Summary</a><a href=\"#coverage\">Coverage</a>"
       "<a href=\"#timeline\">Timeline</a><a href=\"#timing\">When faults come</a>"
       "<a href=\"#phase\">Zeros and the transfer</a><a href=\"#saved\">Saved blocks (" +
       Grouped(r.Saved.size()) + ")</a><a href=\"#drops\">Drop files (" +
       Grouped(r.Dropped.size()) + ")</a><a href=\"#notes\">Notes (" + Grouped(r.Notes.size()) +
       ")</a></nav></div></header>\n<main class=\"wrap\">\n";
  // The sections are written in this fixed order, each appending to s, which is also the order of
  // the links. The list holds function pointers, so every section must have the signature
  // void(std::string&, const TReportData&).
  for (auto section : {SummarySection, CoverageSection, TimelineSection, TimingSection,
                       PhaseSection, SavedSection, DropsSection, NotesSection}) {
    section(s, r);
    s += '\n';
  }
  s += "\n</main></body></html>\n";
  return s;
}
