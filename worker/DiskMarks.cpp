// The disk's low mark and its hysteresis.
#include "DiskMarks.h"

#include <algorithm>
#include <cmath>

#include "SysUtils.h"

// The lesser of 1 GiB and a twentieth of total: a 10 GiB disk gives 512 MiB, while any disk of 20
// GiB or more gives 1 GiB.
std::uint64_t TDiskMarks::LowMark(std::uint64_t total) { return std::min(GiB, total / 20); }

TDiskMarks::TChange TDiskMarks::Check(std::uint64_t free, std::uint64_t total) {
  const std::uint64_t low = LowMark(total);
  if (!FNearlyFull && free < low) {
    FNearlyFull = true;
    return TChange::NearlyFull;
  }
  // Saving resumes only above twice the mark, so free space hovering between low and 2 * low
  // leaves the state as it is.
  if (FNearlyFull && free > 2 * low) {
    FNearlyFull = false;
    return TChange::RoomAgain;
  }
  return TChange::None;
}

// Rounded down: a disk never looks roomier than it is.
std::string DiskSizeText(std::uint64_t bytes) {
  if (bytes < 1000000) return IntToStr(static_cast<std::int64_t>(bytes / 1000)) + " kB";
  if (bytes < 1000000000) return IntToStr(static_cast<std::int64_t>(bytes / 1000000)) + " MB";
  const bool tera = bytes >= 1000000000000ull;
  // Whole tenths, truncated: 41,290,000,000 bytes / 100,000,000 = 412, shown as "41.2 GB".
  const std::uint64_t tenths = bytes / (tera ? 100000000000ull : 100000000ull);
  return FloatToStrFixed(static_cast<double>(tenths) / 10.0, 1) + (tera ? " TB" : " GB");
}
