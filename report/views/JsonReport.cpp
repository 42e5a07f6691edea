// The JSON form of the report, written by hand: a flat object of figures and lists.
#include "JsonReport.h"

#include <cmath>
#include <cstdio>

#include "Looks.h"
#include "ReportTime.h"
#include "Text.h"

namespace {

std::string Number(std::uint64_t n) { return std::to_string(n); }

// Seconds from milliseconds, exactly: "12.345".
std::string Seconds(TTimeMs ms) {
  // The sign is written apart so that the magnitude splits into whole seconds and a three-digit
  // millisecond remainder: -1234 ms gives "-1.234", and 5 ms gives "0.005".
  const char* sign = ms < 0 ? "-" : "";
  const std::uint64_t a = static_cast<std::uint64_t>(ms < 0 ? -ms : ms);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%03llu", sign, static_cast<unsigned long long>(a / 1000),
                static_cast<unsigned long long>(a % 1000));
  return buf;
}

// A real number with six significant digits; null when it is not finite.
std::string Real(double v) {
  // JSON has no NaN or infinity, so such values become null.
  if (!std::isfinite(v)) return "null";
  char buf[48];
  // Large or small values come out in exponent form, such as 1234567.0 as "1.23457e+06", which is
  // still a valid JSON number.
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// The JSON text of the report, field by field, each on its own line.
class TJson {
 public:
  void Field(const char* key, const std::string& value) {
    // Out is empty only before the first field, so that field opens the object and every later one
    // is preceded by a comma.
    Out += Out.empty() ? "{\n  \"" : ",\n  \"";
    Out += key;
    Out += "\": ";
    Out += value;
  }
  // This returns a copy with the closing brace and leaves Out as it was.
  std::string End() { return Out + "\n}\n"; }

  std::string Out;
};

// A list of items, one a line below its key.
template <class T, class Item>
std::string List(const std::vector<T>& items, const Item& item) {
  std::string s = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each item goes on its own line, indented four spaces. The closing bracket is indented two,
    // level with the field's key.
    s += i ? ",\n    " : "\n    ";
    s += item(items[i]);
  }
  // An empty vector gives "[]" on the key's own line.
  return s + (items.empty() ? "]" : "\n  ]");
}

std::string Span(const TLogFigures& f) {
  // Without any timed line there is no span, so the value is null rather than zeros.
  if (!f.HasTime) return "null";
  return "{\"first\": " + JsonString(FormatTime(f.FirstStamp)) +
         ", \"last\": " + JsonString(FormatTime(f.LastStamp)) +
         ", \"seconds\": " + std::to_string((f.Last - f.First) / 1000.0) + "}";
}

std::string NotSaved(const TLogFigures& f) {
  return "{\"blocks_disk_full\": " + Number(f.BlocksNotSavedDiskFull) +
         ", \"blocks_write_failed\": " + Number(f.BlocksWriteFailed) +
         ", \"drops_disk_full\": " + Number(f.DropsNotSavedDiskFull) +
         ", \"drops_write_failed\": " + Number(f.DropsWriteFailed) + "}";
}

// Each cause of lost samples by its key (Looks.h).
std::string LostByCause(const TLogFigures& f) {
  std::string s = "{";
  for (const TLostLook& look : LostLooks) {
    // LostBy is indexed by the cause's numeric value, so it needs a slot for every Why listed in
    // LostLooks.
    const TLostTally& t = f.LostBy[static_cast<std::size_t>(look.Why)];
    // Once anything follows the opening brace, the next key needs a comma before it.
    s += s.size() > 1 ? ", \"" : "\"";
    s += std::string(look.Key) + "\": {\"lines\": " + Number(t.Lines) +
         ", \"samples\": " + Number(t.Samples) + "}";
  }
  return s + "}";
}

std::string Silences(const TLogFigures& f) {
  return "{\"count\": " + Number(f.Coverage.Silences) +
         ", \"seconds\": " + Seconds(f.Coverage.SilentTime) +
         ", \"longest_s\": " + Seconds(f.Coverage.LongestSilence) +
         ", \"lines\": " + Number(f.SilentLines) + "}";
}

std::string ClockSteps(const TLogClock& clock) {
  std::string s = "{\"count\": " + Number(clock.Steps().size()) + ", \"steps\": [";
  for (std::size_t i = 0; i < clock.Steps().size(); ++i) {
    const TClockStep& st = clock.Steps()[i];
    s += i ? ", " : "";
    // Each step gives its log line, the times before and after it, and its size in seconds.
    s += "{\"line\": " + Number(st.Line) + ", \"from\": " + JsonString(FormatTime(st.Before)) +
         ", \"to\": " + JsonString(FormatTime(st.After)) + ", \"seconds\": " + Seconds(st.Size()) +
         "}";
  }
  return s + "]}";
}

// The coverage, its time by cause (the model's names) and every gap.
std::string Coverage(const TLogFigures& f) {
  const TCoverage& c = f.Coverage;
  std::string s = "{\"span_s\": " + Seconds(c.Span) + ", \"watched_s\": " + Seconds(c.Watched) +
                  ", \"share\": " +
                  (c.Span > 0 ? Real(static_cast<double>(c.Watched) / static_cast<double>(c.Span))
                              : std::string("null")) +
                  ", \"hunts\": " + Number(c.HuntCount) +
                  ", \"rate_hz\": " + (f.RateHz > 0 ? Real(f.RateHz) : std::string("null")) +
                  ", \"by_cause\": {";
  // Every cause from 0 to GapCauses-1 is written, even when its time is zero, so by_cause always
  // has the same keys.
  for (std::size_t k = 0; k < GapCauses; ++k) {
    if (k) s += ", ";
    s += JsonString(GapCauseName(static_cast<TGapCause>(k))) + ": " + Seconds(c.ByCause[k]);
  }
  return s + "}, \"gaps\": " +
         List(c.Gaps,
              [&](const TGap& g) {
                // The gap's ends are turned into wall-clock stamps through the log's clock, while
                // its length comes straight from To - From.
                return "{\"cause\": " + JsonString(GapCauseName(g.Cause)) +
                       ", \"from\": " + JsonString(FormatTime(f.Clock.StampOf(g.From))) +
                       ", \"to\": " + JsonString(FormatTime(f.Clock.StampOf(g.To))) +
                       ", \"seconds\": " + Seconds(g.To - g.From) + "}";
              }) +
         "}";
}

std::string PhaseHistogram(const TPhaseHistogram& h) {
  std::string s =
      "{\"period\": " +
      (h.Request ? JsonString("block mod " + std::to_string(h.Period)) : Number(h.Period)) +
      ", \"bins\": [";
  for (std::size_t b = 0; b < h.Bins.size(); ++b) {
    if (b) s += ", ";
    s += Number(h.Bins[b]);
  }
  return s + "], \"p_value\": " + Real(h.PValue) +
         ", \"uneven\": " + (h.Uneven ? "true" : "false") + "}";
}

std::string NamingLine(const TFolderFile& f) {
  // The line is null when the file has no log or NamedLine is past the kept lines; the bounds
  // check keeps the index inside Lines.
  return f.Logged && f.Log.NamedLine < f.Log.Lines.size() ? JsonString(f.Log.Lines[f.Log.NamedLine])
                                                          : "null";
}

std::string SavedBlock(const TSavedBlock& b) {
  std::string s = "{\"file\": " + JsonString(b.File) + ", \"samples\": " + Number(b.Samples) +
                  ", \"zeros\": " + Number(b.Zeros) + ", \"zero_runs\": [";
  for (std::size_t k = 0; k < b.Runs.size(); ++k) {
    if (k) s += ", ";
    s += "[" + Number(b.Runs[k].Position) + ", " + Number(b.Runs[k].Length) + "]";
  }
  s += "], \"time\": " + JsonString(FormatTime(b.Time));
  s += ", \"since_converter_start_ms\": ";
  // A negative SinceStart means no known converter start, so it is written as null. Otherwise it
  // is written as whole milliseconds, not through Seconds.
  s += b.Logged && b.Log.SinceStart >= 0 ? std::to_string(b.Log.SinceStart) : "null";
  // The block is passed to NamingLine as its TFolderFile.
  return s + ", \"log_line\": " + NamingLine(b) + "}";
}

std::string DroppedBlock(const TDroppedBlock& d) {
  return "{\"file\": " + JsonString(d.File) + ", \"samples\": " + Number(d.Samples) +
         ", \"time\": " + JsonString(FormatTime(d.Time)) + ", \"log_line\": " + NamingLine(d) + "}";
}

std::string Note(const TNote& n) {
  std::string text = n.Text;
  // The examples are joined into the note's text, so "X." with examples a and b gives "X.
  // Examples: a; b".
  for (std::size_t k = 0; k < n.Examples.size(); ++k)
    text += (k ? "; " : " Examples: ") + n.Examples[k];
  return JsonString(text);
}

}  // namespace

std::string JsonReport(const TReportData& r) {
  const TLogFigures& f = r.Log;
  TJson j;
  j.Field("folder", JsonString(r.Folder));
  // An empty prefix is written as null rather than as "".
  j.Field("prefix", r.Prefix.empty() ? std::string("null") : JsonString(r.Prefix));
  j.Field("span", Span(f));
  j.Field("log_lines", Number(f.Lines));
  j.Field("log_bytes", Number(f.Bytes));
  j.Field("workers", Number(f.Workers));
  j.Field("converter_restarts", Number(f.ConverterStarts));
  j.Field("blocks_checked", Number(f.BlocksChecked));
  j.Field("blocks_saved", Number(f.BlocksSaved));
  j.Field("blocks_dropped", Number(f.BlocksDropped));
  j.Field("samples_lost_lines", Number(f.SamplesLostLines));
  j.Field("samples_lost", Number(f.SamplesLost));
  j.Field("worker_errors", Number(f.WorkerErrors));
  j.Field("device_open_failures", Number(f.DeviceOpenFailures));
  j.Field("converter_errors", Number(f.ConverterErrors));
  // These totals are the sums of the per-reason counts that not_saved gives one by one.
  j.Field("blocks_not_saved", Number(f.BlocksNotSavedDiskFull + f.BlocksWriteFailed));
  j.Field("drops_not_saved", Number(f.DropsNotSavedDiskFull + f.DropsWriteFailed));
  j.Field("not_saved", NotSaved(f));
  j.Field("samples_lost_by_cause", LostByCause(f));
  j.Field("silences", Silences(f));
  j.Field("watchdog_restarts", Number(f.WatchdogRestarts));
  j.Field("workers_given_up", Number(f.WorkersGivenUp));
  j.Field("disk_full_marks", Number(f.DiskFullMarks));
  j.Field("disk_room_marks", Number(f.DiskRoomMarks));
  j.Field("rings_refused", Number(f.RingsRefused));
  j.Field("clock_steps", ClockSteps(f.Clock));
  j.Field("coverage", Coverage(f));
  // The helper functions above are passed as List's item writer, each turning one element into its
  // JSON.
  j.Field("zero_phase", List(r.Phase, PhaseHistogram));
  j.Field("saved", List(r.Saved, SavedBlock));
  j.Field("dropped", List(r.Dropped, DroppedBlock));
  j.Field("notes", List(r.Notes, Note));
  return j.End();
}
