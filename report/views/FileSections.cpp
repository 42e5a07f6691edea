// The sections of the folder's files: every saved block (a table, and the plotted ones each with
// its plots, runs and log line), the drop files, and the notes of what was left out.
#include "BlockFile.h"
#include "PageParts.h"
#include "Plots.h"
#include "ReportTime.h"
#include "Text.h"

namespace {

// Both limits cap only the page, not the data.
constexpr std::size_t kRunRows = 12;     // zero runs listed under a block; the JSON has all
constexpr std::size_t kDropRows = 2000;  // drop files listed, newest first

// The time from the converter start before the file's block, or "-" when none is known.
std::string AfterStart(const TFolderFile& f) {
  // Shows a time only when the log names the file and gives a SinceStart of zero or more. Saved
  // and dropped blocks both pass through here.
  return f.Logged && f.Log.SinceStart >= 0 ? Html(FormatDuration(f.Log.SinceStart))
                                           : std::string("-");
}

// Lists the first kRunRows runs in stored order, then one line counting the rest: 15 runs show 12
// rows and "and 3 more runs".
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

// An inset whose samples are fewer than its run's length shows only the start of the run, and its
// caption says so.
std::string Insets(const TSavedBlock& b) {
  if (b.Insets.empty()) return "";
  std::string s = "<div class=\"insets\">";
  for (const TInset& in : b.Insets)
    s += "<div class=\"inset\"><div class=\"cap\">" +
         (in.Run.Length == 1 ? std::string("1 zero") : Grouped(in.Run.Length) + " zeros") + " at " +
         Grouped(in.Run.Position) + (in.Run.Length > in.Samples.size() ? " (its beginning)" : "") +
         "</div>" + InsetSvg(in) + "</div>";
  return s + "</div>";
}

// A plotted block: its heading and figures, its plot, the zoomed views, its runs and its line.
void BlockCard(std::string& s, const TSavedBlock& b, std::size_t index) {
  // The id "b" plus the index must match the anchors that SavedTable builds from the same position
  // in r.Saved. "saved" marks a time the log gave, and "named for" marks a time taken from the
  // file name.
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
  s += Insets(b);
  s += "<div class=\"cols\"><div>" + RunTable(b) + "</div><div>";
  // The right column shows either the log line that saved the block or a note that no line names
  // the file.
  if (b.Logged)
    s += "<div class=\"meta\">The log line that saved it:</div>" + LogBox(b.Log);
  else
    s += "<p class=\"none\">No line of the log names this file.</p>";
  s += "</div></div></div>";
}

// Every saved block in one table, folded away when long.
std::string SavedTable(const std::vector<TSavedBlock>& saved) {
  std::string table =
      "<table><thead><tr><th>time</th><th>file</th><th class=\"r\">zeros</th><th class=\"r\">"
      "runs</th><th class=\"r\">first zero at</th><th class=\"r\">after the start</th></tr>"
      "</thead><tbody>";
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const TSavedBlock& b = saved[i];
    table += "<tr><td class=\"mono\">" + Html(FormatTime(b.Time)) + "</td><td class=\"mono\">";
    // Only plotted blocks get a card with an id, so only they are links. Any other link would
    // point nowhere.
    table += b.Plotted ? "<a href=\"#b" + std::to_string(i) + "\">" + Html(b.File) + "</a>"
                       : Html(b.File);
    table += "</td><td class=\"r\">" + Grouped(b.Zeros) + "</td><td class=\"r\">" +
             Grouped(b.Runs.size()) + "</td><td class=\"r\">" +
             (b.Runs.empty() ? std::string("-") : Grouped(b.Runs[0].Position)) +
             "</td><td class=\"r\">" + AfterStart(b) + "</td></tr>";
  }
  table += "</tbody></table>";
  // More than ten rows are folded into a details element.
  if (saved.size() > 10)
    return "<details><summary>All " + Grouped(saved.size()) + " saved blocks in a table</summary>" +
           table + "</details>";
  return table;
}

std::string DropRow(const TDroppedBlock& d) {
  // Both values are widened to signed before subtracting, so a short block gives a negative
  // difference instead of wrapping around. For example, 100 samples short shows "&minus;100".
  const long long diff =
      static_cast<long long>(d.Samples) - static_cast<long long>(BlockFile::FullBlockSamples);
  return "<tr><td class=\"mono\">" + Html(FormatTime(d.Time)) + "</td><td class=\"mono\">" +
         Html(d.File) + "</td><td class=\"r\">" + Grouped(d.Samples) + "</td><td class=\"r\">" +
         (diff > 0   ? "+" + Grouped(static_cast<std::uint64_t>(diff))
          : diff < 0 ? "&minus;" + Grouped(static_cast<std::uint64_t>(-diff))
                     : "0") +
         "</td><td class=\"r\">" + AfterStart(d) + "</td><td>" +
         (d.Logged ? "<details><summary>lines</summary>" + LogBox(d.Log) + "</details>"
                   : "<span class=\"none\">not in the log</span>") +
         "</td></tr>";
}

}  // namespace

void SavedSection(std::string& s, const TReportData& r) {
  s += "<section id=\"saved\"><h2>Saved blocks</h2>";
  if (r.Saved.empty()) {
    s += "<p class=\"none\">No block file in the folder.</p></section>";
    return;
  }
  s += "<p class=\"hint\">Newest first. Each plot is the block's min/max envelope, one stroke "
       "per pixel column; red bands and marks show where its zeros sit (the dashed line is the "
       "zero level). Below it, the first zero runs sample by sample.";
  // The hint about --max-plots appears only when r.Plotted is smaller than the number of saved
  // blocks.
  if (r.Saved.size() > r.Plotted)
    s += " The newest " + Grouped(r.Plotted) + " of " + Grouped(r.Saved.size()) +
         " are plotted (--max-plots); the table lists them all.";
  s += "</p>";
  s += SavedTable(r.Saved);
  // Cards follow r.Saved's order, and each is passed its index there so that its id matches the
  // table's link.
  for (std::size_t i = 0; i < r.Saved.size(); ++i)
    if (r.Saved[i].Plotted) BlockCard(s, r.Saved[i], i);
  s += "</section>";
}

void DropsSection(std::string& s, const TReportData& r) {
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
  // Takes at most kDropRows entries from the front of r.Dropped.
  for (std::size_t i = 0; i < r.Dropped.size() && i < kDropRows; ++i) s += DropRow(r.Dropped[i]);
  s += "</tbody></table>";
  if (r.Dropped.size() > kDropRows)
    s += "<p class=\"hint\">The newest " + Grouped(kDropRows) + " of " + Grouped(r.Dropped.size()) +
         " are listed; the --json output lists them all.</p>";
  s += "</section>";
}

void NotesSection(std::string& s, const TReportData& r) {
  s += "<section id=\"notes\"><h2>Notes</h2>";
  if (r.Notes.empty()) {
    s += "<p class=\"none\">Nothing was skipped.</p></section>";
    return;
  }
  s += "<ul class=\"notes\">";
  for (const TNote& n : r.Notes) {
    s += "<li>" + Html(n.Text);
    // Examples are a nested list under their note, each escaped. A note without examples is a
    // single item.
    if (!n.Examples.empty()) {
      s += "<ul>";
      for (const std::string& e : n.Examples) s += "<li class=\"mono\">" + Html(e) + "</li>";
      s += "</ul>";
    }
    s += "</li>";
  }
  s += "</ul></section>";
}
