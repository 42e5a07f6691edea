// The status area's lines.
#include "StatusText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DiskMarks.h"
#include "SysUtils.h"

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

std::string ClockText(std::chrono::seconds elapsed) {
  const long long s = elapsed.count() < 0 ? 0 : elapsed.count();
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string RunningText(std::chrono::seconds elapsed) { return "Running " + ClockText(elapsed); }

namespace {
// The silence going on, in seconds; 0 when none.
double SilentNow(const TWorkerStats& stats, std::int64_t nowNs) {
  const std::int64_t since = stats.SilentSinceNs.load();
  return since == 0 || nowNs < since ? 0.0 : static_cast<double>(nowNs - since) / 1e9;
}
std::chrono::seconds WholeSeconds(double seconds) {
  return std::chrono::seconds(static_cast<long long>(seconds));
}
}  // namespace

std::string SilentText(const TWorkerStats& stats, std::int64_t nowNs) {
  if (stats.SilentSinceNs.load() == 0) return "";
  return "; converter silent for " + ClockText(WholeSeconds(SilentNow(stats, nowNs)));
}

std::string SilencesText(const TWorkerStats& stats, std::int64_t nowNs) {
  const std::uint64_t n = stats.Silences.load();
  if (n == 0) return "Converter silent: never";
  const double total = stats.SilentSeconds.load() + SilentNow(stats, nowNs);
  return "Converter silent: " + std::to_string(n) + (n == 1 ? " time, " : " times, ") +
         ClockText(WholeSeconds(total)) + " in all";
}

std::string BlocksText(const TWorkerStats& stats) {
  std::string text = "Blocks: " + std::to_string(stats.BlocksChecked.load()) + " checked, " +
                     std::to_string(stats.BlocksSaved.load()) + " saved, " +
                     std::to_string(stats.BlocksDropped.load()) + " dropped";
  if (const std::uint64_t kept = stats.NotSaved.load())
    text += ", " + std::to_string(kept) + " not saved";
  return text;
}

std::string WatchedText(double watchedSeconds, double spanSeconds) {
  if (spanSeconds <= 0.0) return "Watched: nothing yet";
  const double share = std::clamp(watchedSeconds / spanSeconds, 0.0, 1.0);
  // Rounded down: a run with any gap never shows 100.00%.
  return "Watched: " + FloatToStrFixed(std::floor(share * 10000.0) / 100.0, 2) + "% of " +
         ClockText(WholeSeconds(spanSeconds));
}

std::string TimeLeftText(double seconds) {
  const double hours = seconds / 3600.0;
  if (hours >= 48) return "about " + std::to_string(static_cast<long long>(hours / 24)) + " days";
  if (hours >= 2) return "about " + std::to_string(static_cast<long long>(hours)) + " hours";
  const auto minutes = static_cast<long long>(seconds / 60.0);
  return minutes >= 2 ? "about " + std::to_string(minutes) + " minutes" : "less than 2 minutes";
}

std::string DiskText(const TWorkerStats& stats, double bytesPerSecond) {
  const std::uint64_t free = stats.DiskFree.load();
  if (stats.DiskTotal.load() == 0) return "Disk: not checked yet";
  std::string text = "Disk: " + DiskSizeText(free) + " free";
  if (stats.DiskNearlyFull.load()) return text + ", nearly full: blocks are not saved";
  if (bytesPerSecond > 0.0)
    text +=
        ", " + TimeLeftText(static_cast<double>(free) / bytesPerSecond) + " at the current rate";
  return text;
}

std::string LastSavedText(const TWorkerStats& stats) {
  const TLastSaved last = stats.LastSaved();
  if (last.Name.empty()) return "Last saved: none";
  return "Last saved: " + last.Name + " (" + std::to_string(last.Zeros) +
         (last.Zeros == 1 ? " zero)" : " zeros)");
}

std::string SamplesText(const TWorkerStats& stats) {
  const double rate = stats.RateHz.load();
  std::string at;
  if (rate >= 1e6)
    at = " at " + FloatToStrFixed(rate / 1e6, 1) + " MS/s";
  else if (rate > 0)
    at = " at " + FloatToStrFixed(rate / 1e3, 1) + " kS/s";
  const double behind = std::round(stats.RingBehind.load() * 100.0);
  return "Samples: " + CompactCount(stats.SamplesRead.load()) + " read" + at + ", ring " +
         FloatToStrFixed(behind, 0) + "% behind, " + CompactCount(stats.SamplesLost.load()) +
         " lost";
}

std::string StartsText(const TWorkerStats& stats) {
  return "Starts: " + std::to_string(stats.ConverterStarts.load()) + " converter, " +
         std::to_string(stats.WorkerStarts.load()) + " worker";
}

std::string LibraryText(const std::string& path, bool simulated) {
  const std::string where = path.empty() ? "not loaded" : path;
  return simulated ? "Library: simulated converter, " + where : "Library: " + where;
}
