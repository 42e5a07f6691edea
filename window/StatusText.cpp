// The status area's lines.
#include "StatusText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DiskMarks.h"
#include "Flusher.h"
#include "SysUtils.h"

// Shows a count below 1000 exactly; otherwise it divides by 1000 while the value, rounded to
// tenths, would reach 1000.0. For example, 999950 becomes 999.95 (k), which would round to 1000.0,
// so it becomes 0.99995 (M) and prints "1.0 M". The unit stops at T, so larger counts keep growing
// in T.
std::string CompactCount(std::uint64_t n) {
  if (n < 1000) return std::to_string(n);
  const char* units[] = {"k", "M", "G", "T"};
  double value = static_cast<double>(n);
  int unit = -1;
  // One decimal; a value that would round up to 1000.0 takes the next unit.
  while (unit < 3 && std::round(value * 10.0) >= 10000.0) {
    value /= 1000.0;
    ++unit;
  }
  return FloatToStrFixed(value, 1) + " " + units[unit];
}

// A negative duration shows as 00:00:00. Hours do not wrap at 24, so 90061 s gives "25:01:01". The
// 48-byte buffer holds any long long hour count.
std::string ClockText(std::chrono::seconds elapsed) {
  const long long s = elapsed.count() < 0 ? 0 : elapsed.count();
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string RunningText(std::chrono::seconds elapsed) { return "Running " + ClockText(elapsed); }

namespace {
// Truncates toward zero, so 12.9 s shows as 12.
std::chrono::seconds WholeSeconds(double seconds) {
  return std::chrono::seconds(static_cast<long long>(seconds));
}
}  // namespace

std::string SilentText(const TRunView& run) {
  if (!run.Silent) return "";
  return "; converter silent for " + ClockText(WholeSeconds(run.SilentFor));
}

std::string FolderBesideText(const std::string& prefix, bool namesFolder) {
  if (!namesFolder) return "";
  return "; \"" + prefix + "\" is a folder: files go beside it, as \"" + prefix + "trd.log\"";
}

std::string FolderBesideWarning(const std::string& prefix, const std::string& inside) {
  return "e2010watch: \"" + prefix + "\" is a folder; the files will go beside it as \"" + prefix +
         "trd.log\" and \"" + prefix + "<time>.dat\"; type \"" + inside + "\" to put them inside";
}

// A silence still going on counts as one more. Its seconds are added to the finished ones, which
// are stored in milliseconds. For example, one past silence of 20000 ms plus a current 5.4 s gives
// "2 times, 00:00:25".
std::string SilencesText(const TRunView& run) {
  const std::uint64_t n = run.Coverage.Silences + (run.Silent ? 1 : 0);
  if (n == 0) return "Converter silent: never";
  const double total =
      static_cast<double>(run.Coverage.SilentTime) / 1000.0 + (run.Silent ? run.SilentFor : 0.0);
  return "Converter silent: " + std::to_string(n) + (n == 1 ? " time, " : " times, ") +
         ClockText(WholeSeconds(total)) + " in all";
}

std::string BlocksText(const THuntFigures& hunt) {
  std::string text = "Blocks: " + std::to_string(hunt.BlocksChecked) + " checked, " +
                     std::to_string(hunt.BlocksSaved) + " saved, " +
                     std::to_string(hunt.BlocksDropped) + " dropped";
  // When NotSaved() returns zero, the clause is left out.
  if (const std::uint64_t kept = hunt.NotSaved()) text += ", " + std::to_string(kept) + " not saved";
  return text;
}

// Span and Watched are in milliseconds, and the share is clamped to 0..1. Flooring to hundredths
// turns 0.99996 into 99.99 rather than 100.00.
std::string WatchedText(const TCoverage& coverage) {
  if (coverage.Span <= 0) return "Watched: nothing yet";
  const double share = std::clamp(
      static_cast<double>(coverage.Watched) / static_cast<double>(coverage.Span), 0.0, 1.0);
  // Rounded down: a run with any gap never shows 100.00%.
  return "Watched: " + FloatToStrFixed(std::floor(share * 10000.0) / 100.0, 2) + "% of " +
         ClockText(std::chrono::seconds(coverage.Span / 1000));
}

// Each figure is truncated: 172800 s (48 h) gives "about 2 days", 7200 s gives "about 2 hours",
// and 119 s gives "less than 2 minutes".
std::string TimeLeftText(double seconds) {
  const double hours = seconds / 3600.0;
  if (hours >= 48) return "about " + std::to_string(static_cast<long long>(hours / 24)) + " days";
  if (hours >= 2) return "about " + std::to_string(static_cast<long long>(hours)) + " hours";
  const auto minutes = static_cast<long long>(seconds / 60.0);
  return minutes >= 2 ? "about " + std::to_string(minutes) + " minutes" : "less than 2 minutes";
}

namespace {
// FlushBehind is in seconds, so the limit is converted to seconds as a double before the
// comparison.
bool FlushIsBehind(const TRunView& run) {
  return run.FlushBehind > std::chrono::duration<double>(TFlusher::BehindLimit).count();
}
}  // namespace

bool DiskWarning(const TRunView& run) { return run.Hunt.DiskNearlyFull || FlushIsBehind(run); }

// The flush lag is appended in every case. DiskTotal of zero means no reading has been taken yet.
// A nearly full disk takes precedence over everything else, and the lag replaces the time-left
// estimate. The estimate appears only when the write rate is positive.
std::string DiskText(const TRunView& run, double bytesPerSecond) {
  const std::uint64_t free = run.DiskFree;
  std::string behind;
  if (FlushIsBehind(run))
    behind = "; writes " + std::to_string(static_cast<long long>(run.FlushBehind)) +
             " s from stable storage";
  if (run.DiskTotal == 0) return "Disk: not checked yet" + behind;
  std::string text = "Disk: " + DiskSizeText(free) + " free";
  if (run.Hunt.DiskNearlyFull) return text + ", nearly full: blocks are not saved" + behind;
  if (!behind.empty()) return text + behind;
  if (bytesPerSecond > 0.0)
    text +=
        ", " + TimeLeftText(static_cast<double>(free) / bytesPerSecond) + " at the current rate";
  return text;
}

// The word is singular only for exactly one zero.
std::string LastSavedText(const TLastSaved& last) {
  if (last.Name.empty()) return "Last saved: none";
  return "Last saved: " + last.Name + " (" + std::to_string(last.Zeros) +
         (last.Zeros == 1 ? " zero)" : " zeros)");
}

// Rates of at least 1e6 show in MS/s and positive rates below that in kS/s. A zero rate adds
// nothing.
std::string SamplesText(const TRunView& run) {
  const double rate = run.RateHz;
  std::string at;
  if (rate >= 1e6)
    at = " at " + FloatToStrFixed(rate / 1e6, 1) + " MS/s";
  else if (rate > 0)
    at = " at " + FloatToStrFixed(rate / 1e3, 1) + " kS/s";
  // RingBehind is a fraction: 0.126 shows as "13%".
  const double behind = std::round(run.RingBehind * 100.0);
  return "Samples: " + CompactCount(run.Hunt.SamplesRead) + " read" + at + ", ring " +
         FloatToStrFixed(behind, 0) + "% behind, " + CompactCount(run.Hunt.SamplesLost) + " lost";
}

std::string StartsText(const THuntFigures& hunt) {
  return "Starts: " + std::to_string(hunt.ConverterStarts) + " converter, " +
         std::to_string(hunt.Workers) + " worker";
}

// An empty path reads "not loaded", with or without the simulated prefix.
std::string LibraryText(const std::string& path, bool simulated) {
  const std::string where = path.empty() ? "not loaded" : path;
  return simulated ? "Library: simulated converter, " + where : "Library: " + where;
}
