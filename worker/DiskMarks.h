// TDiskMarks: whether block and drop files may still be written, from the free space of the
// output folder's disk. Below the low mark (the lesser of 1 GiB and 5% of the file system) files
// are no longer written; above twice the low mark they are again, so that a disk hovering near
// the mark does not flip the state at every check. Pure: the free space comes in, a decision
// goes out.
#pragma once

#include <cstdint>
#include <string>

class TDiskMarks {
 public:
  static constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

  enum class TChange { None, NearlyFull, RoomAgain };

  // The low mark of a file system of total bytes.
  static std::uint64_t LowMark(std::uint64_t total);
  // A reading of the disk: free and total bytes. Says when the state changes.
  TChange Check(std::uint64_t free, std::uint64_t total);
  bool NearlyFull() const { return FNearlyFull; }

 private:
  bool FNearlyFull = false;
};

// A size for people: "512 kB", "812 MB", "41.2 GB", "1.5 TB" (powers of 1000).
std::string DiskSizeText(std::uint64_t bytes);
