// The status area's lines.
#include "StatusText.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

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
  return Printf("%.1f ", value) + units[unit];
}

std::string RunningText(std::chrono::seconds elapsed) {
  const long long s = elapsed.count() < 0 ? 0 : elapsed.count();
  char text[48];
  std::snprintf(text, sizeof text, "Running %02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string BlocksText(const TWorkerStats& stats) {
  return "Blocks: " + std::to_string(stats.BlocksChecked.load()) + " checked, " +
         std::to_string(stats.BlocksSaved.load()) + " saved, " +
         std::to_string(stats.BlocksDropped.load()) + " dropped";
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
    at = Printf(" at %.1f MS/s", rate / 1e6);
  else if (rate > 0)
    at = Printf(" at %.1f kS/s", rate / 1e3);
  const double behind = std::round(stats.RingBehind.load() * 100.0);
  return "Samples: " + CompactCount(stats.SamplesRead.load()) + " read" + at + ", ring " +
         Printf("%.0f", behind) + "% behind, " + CompactCount(stats.SamplesLost.load()) + " lost";
}

std::string StartsText(const TWorkerStats& stats) {
  return "Starts: " + std::to_string(stats.ConverterStarts.load()) + " converter, " +
         std::to_string(stats.WorkerStarts.load()) + " worker";
}

std::string LibraryText(const std::string& path, bool simulated) {
  const std::string where = path.empty() ? "not loaded" : path;
  return simulated ? "Library: simulated converter, " + where : "Library: " + where;
}
