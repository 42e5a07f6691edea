// The JSON form of the report, written by hand: a flat object of figures and lists.
#include "JsonReport.h"

#include <cmath>
#include <cstdio>

#include "ReportTime.h"
#include "Text.h"

namespace {

std::string Number(std::uint64_t n) { return std::to_string(n); }

// Seconds from milliseconds, exactly: "12.345".
std::string Seconds(TTimeMs ms) {
  const char* sign = ms < 0 ? "-" : "";
  const std::uint64_t a = static_cast<std::uint64_t>(ms < 0 ? -ms : ms);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%03llu", sign, static_cast<unsigned long long>(a / 1000),
                static_cast<unsigned long long>(a % 1000));
  return buf;
}

// A real number with six significant digits; null when it is not finite.
std::string Real(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string Coverage(const TLogFigures& f) {
  const TCoverage& c = f.Coverage;
  const TLogClock& clock = f.Clock;
  std::string s = "{\"span_s\": " + Seconds(c.Span) + ", \"watched_s\": " + Seconds(c.Watched) +
                  ", \"share\": " +
                  (c.Span > 0 ? Real(static_cast<double>(c.Watched) / static_cast<double>(c.Span))
                              : std::string("null")) +
                  ", \"hunts\": " + Number(c.HuntCount) +
                  ", \"rate_hz\": " + (f.RateHz > 0 ? Real(f.RateHz) : std::string("null")) +
                  ", \"by_cause\": {";
  for (std::size_t k = 0; k < GapCauses; ++k) {
    if (k) s += ", ";
    s += JsonString(GapCauseName(static_cast<TGapCause>(k))) + ": " + Seconds(c.ByCause[k]);
  }
  s += "}, \"gaps\": [";
  for (std::size_t i = 0; i < c.Gaps.size(); ++i) {
    const TGap& g = c.Gaps[i];
    s += i ? ",\n    " : "\n    ";
    s += "{\"cause\": " + JsonString(GapCauseName(g.Cause)) +
         ", \"from\": " + JsonString(FormatTime(clock.StampOf(g.From))) +
         ", \"to\": " + JsonString(FormatTime(clock.StampOf(g.To))) +
         ", \"seconds\": " + Seconds(g.To - g.From) + "}";
  }
  s += c.Gaps.empty() ? "]}" : "\n  ]}";
  return s;
}

std::string ZeroPhase(const TReportData& r) {
  std::string s = "[";
  for (std::size_t i = 0; i < r.Phase.size(); ++i) {
    const TPhaseHistogram& h = r.Phase[i];
    s += i ? ",\n    " : "\n    ";
    s += "{\"period\": " +
         (h.Request ? JsonString("block mod " + std::to_string(h.Period)) : Number(h.Period)) +
         ", \"bins\": [";
    for (std::size_t b = 0; b < h.Bins.size(); ++b) {
      if (b) s += ", ";
      s += Number(h.Bins[b]);
    }
    s += "], \"p_value\": " + Real(h.PValue) + ", \"uneven\": " + (h.Uneven ? "true" : "false") +
         "}";
  }
  s += r.Phase.empty() ? "]" : "\n  ]";
  return s;
}

std::string Lost(const TLostTally& t) {
  return "{\"lines\": " + Number(t.Lines) + ", \"samples\": " + Number(t.Samples) + "}";
}

std::string NamingLine(const TFileLog& log) {
  return log.NamedLine < log.Lines.size() ? JsonString(log.Lines[log.NamedLine]) : "null";
}

}  // namespace

std::string JsonReport(const TReportData& r) {
  const TLogFigures& f = r.Log;
  std::string out = "{\n";
  auto field = [&](const char* key, const std::string& value, bool last = false) {
    out += "  \"";
    out += key;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
  };
  field("folder", JsonString(r.Folder));
  field("prefix", r.Prefix.empty() ? std::string("null") : JsonString(r.Prefix));
  if (f.HasTime)
    field("span", "{\"first\": " + JsonString(FormatTime(f.FirstStamp)) +
                      ", \"last\": " + JsonString(FormatTime(f.LastStamp)) +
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
  field("blocks_not_saved", Number(f.BlocksNotSavedDiskFull + f.BlocksWriteFailed));
  field("drops_not_saved", Number(f.DropsNotSavedDiskFull + f.DropsWriteFailed));
  field("not_saved", "{\"blocks_disk_full\": " + Number(f.BlocksNotSavedDiskFull) +
                         ", \"blocks_write_failed\": " + Number(f.BlocksWriteFailed) +
                         ", \"drops_disk_full\": " + Number(f.DropsNotSavedDiskFull) +
                         ", \"drops_write_failed\": " + Number(f.DropsWriteFailed) + "}");
  field("samples_lost_by_cause",
        "{\"overrun\": " + Lost(f.LostBy[static_cast<std::size_t>(TLostWhy::Overrun)]) +
            ", \"stalled_write\": " +
            Lost(f.LostBy[static_cast<std::size_t>(TLostWhy::StalledWrite)]) +
            ", \"held_up\": " + Lost(f.LostBy[static_cast<std::size_t>(TLostWhy::HeldUp)]) +
            ", \"skipped\": " + Lost(f.LostBy[static_cast<std::size_t>(TLostWhy::Skipped)]) +
            ", \"other\": " + Lost(f.LostBy[static_cast<std::size_t>(TLostWhy::Other)]) +
            ", \"unread\": " + Lost(f.LostBy[static_cast<std::size_t>(TLostWhy::Unread)]) + "}");
  field("silences", "{\"count\": " + Number(f.Coverage.Silences) +
                        ", \"seconds\": " + Seconds(f.Coverage.SilentTime) +
                        ", \"longest_s\": " + Seconds(f.Coverage.LongestSilence) +
                        ", \"lines\": " + Number(f.SilentLines) + "}");
  field("watchdog_restarts", Number(f.WatchdogRestarts));
  field("workers_given_up", Number(f.WorkersGivenUp));
  field("disk_full_marks", Number(f.DiskFullMarks));
  field("disk_room_marks", Number(f.DiskRoomMarks));
  field("rings_refused", Number(f.RingsRefused));
  std::string steps = "{\"count\": " + Number(f.Clock.Steps().size()) + ", \"steps\": [";
  for (std::size_t i = 0; i < f.Clock.Steps().size(); ++i) {
    const TClockStep& st = f.Clock.Steps()[i];
    steps += i ? ", " : "";
    steps += "{\"line\": " + Number(st.Line) + ", \"from\": " + JsonString(FormatTime(st.Before)) +
             ", \"to\": " + JsonString(FormatTime(st.After)) +
             ", \"seconds\": " + Seconds(st.Size()) + "}";
  }
  field("clock_steps", steps + "]}");
  field("coverage", Coverage(f));
  field("zero_phase", ZeroPhase(r));

  std::string saved = "[";
  for (std::size_t i = 0; i < r.Saved.size(); ++i) {
    const TSavedBlock& b = r.Saved[i];
    saved += i ? ",\n    " : "\n    ";
    saved += "{\"file\": " + JsonString(b.File) + ", \"samples\": " + Number(b.Samples) +
             ", \"zeros\": " + Number(b.Zeros) + ", \"zero_runs\": [";
    for (std::size_t k = 0; k < b.Runs.size(); ++k) {
      if (k) saved += ", ";
      saved += "[" + Number(b.Runs[k].Position) + ", " + Number(b.Runs[k].Length) + "]";
    }
    saved += "], \"time\": " + JsonString(FormatTime(b.Time));
    saved += ", \"since_converter_start_ms\": ";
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
    for (std::size_t k = 0; k < r.Notes[i].Examples.size(); ++k)
      text += (k ? "; " : " Examples: ") + r.Notes[i].Examples[k];
    notes += i ? ",\n    " : "\n    ";
    notes += JsonString(text);
  }
  notes += r.Notes.empty() ? "]" : "\n  ]";
  field("notes", notes, true);
  out += "}\n";
  return out;
}
