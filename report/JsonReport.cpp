// The JSON form of the report, written by hand: a flat object with two lists.
#include "JsonReport.h"

#include "Text.h"

namespace {

std::string Number(std::uint64_t n) { return std::to_string(n); }

// Returns the quoted text of the line that named the file, or null when NamedLine is not an index
// into Lines; an empty Lines always gives null, since no NamedLine is below zero.
std::string NamingLine(const TFileLog& log) {
  return log.NamedLine < log.Lines.size() ? JsonString(log.Lines[log.NamedLine]) : "null";
}

}  // namespace

std::string JsonReport(const TReportData& r) {
  const TLogFigures& f = r.Log;
  std::string out = "{\n";
  // Appends one member, indented two spaces; every member but the last ends with a comma, so only
  // the final call may pass last as true, or the object gets a trailing comma or loses a
  // separator.
  auto field = [&](const char* key, const std::string& value, bool last = false) {
    out += "  \"";
    out += key;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
  };
  field("folder", JsonString(r.Folder));
  // The span is given only when the log had stamped lines; seconds is Last minus First in ms over
  // 1000.0, so 1500 ms is written by std::to_string as 1.500000.
  if (f.HasTime)
    field("span", "{\"first\": " + JsonString(FormatTime(f.First)) +
                      ", \"last\": " + JsonString(FormatTime(f.Last)) +
                      ", \"seconds\": " + std::to_string((f.Last - f.First) / 1000.0) + "}");
  else
    field("span", "null");
  field("log_lines", Number(f.Lines));
  field("log_bytes", Number(f.Bytes));
  field("workers", Number(f.Workers));
  field("converter_restarts", Number(f.ConverterStarts));
  field("blocks_checked", Number(f.BlocksChecked));
  field("blocks_saved", Number(f.BlocksSaved));
  field("blocks_dropped", Number(f.BlocksDropped));
  field("samples_lost_lines", Number(f.SamplesLostLines));
  field("samples_lost", Number(f.SamplesLost));
  field("worker_errors", Number(f.WorkerErrors));
  field("device_open_failures", Number(f.DeviceOpenFailures));
  field("converter_errors", Number(f.ConverterErrors));

  std::string saved = "[";
  for (std::size_t i = 0; i < r.Saved.size(); ++i) {
    const TSavedBlock& b = r.Saved[i];
    // The first element opens on a new line and later ones follow a comma, all indented four
    // spaces; the closing bracket then goes on its own line, while an empty list stays [].
    saved += i ? ",\n    " : "\n    ";
    saved += "{\"file\": " + JsonString(b.File) + ", \"samples\": " + Number(b.Samples) +
             ", \"zeros\": " + Number(b.Zeros) + ", \"zero_runs\": [";
    for (std::size_t k = 0; k < b.Runs.size(); ++k) {
      if (k) saved += ", ";
      // Each zero run is a two-number array of its position and length.
      saved += "[" + Number(b.Runs[k].Position) + ", " + Number(b.Runs[k].Length) + "]";
    }
    saved += "], \"time\": " + JsonString(FormatTime(b.Time));
    saved += ", \"since_converter_start_ms\": ";
    // Null when the block had no log line or its SinceStart is negative, the mark for no known
    // converter start.
    saved += b.Logged && b.Log.SinceStart >= 0 ? std::to_string(b.Log.SinceStart) : "null";
    saved += ", \"log_line\": " + (b.Logged ? NamingLine(b.Log) : std::string("null")) + "}";
  }
  saved += r.Saved.empty() ? "]" : "\n  ]";
  field("saved", saved);

  std::string dropped = "[";
  for (std::size_t i = 0; i < r.Dropped.size(); ++i) {
    const TDroppedBlock& d = r.Dropped[i];
    dropped += i ? ",\n    " : "\n    ";
    dropped += "{\"file\": " + JsonString(d.File) + ", \"samples\": " + Number(d.Samples) +
               ", \"time\": " + JsonString(FormatTime(d.Time)) +
               ", \"log_line\": " + (d.Logged ? NamingLine(d.Log) : std::string("null")) + "}";
  }
  dropped += r.Dropped.empty() ? "]" : "\n  ]";
  field("dropped", dropped);

  std::string notes = "[";
  for (std::size_t i = 0; i < r.Notes.size(); ++i) {
    std::string text = r.Notes[i].Text;
    // A note with examples a and b becomes its text plus " Examples: a; b".
    for (std::size_t k = 0; k < r.Notes[i].Examples.size(); ++k)
      text += (k ? "; " : " Examples: ") + r.Notes[i].Examples[k];
    notes += i ? ",\n    " : "\n    ";
    notes += JsonString(text);
  }
  notes += r.Notes.empty() ? "]" : "\n  ]";
  // Notes is the last member, so it alone passes true.
  field("notes", notes, true);
  out += "}\n";
  return out;
}
