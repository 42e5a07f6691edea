// The output folder's disk as a worker sees it, set by the test: so that a test that counts saved
// blocks does not depend on how full the machine's disk is, and a test of the disk marks can fill
// the disk without writing a byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// While one exists, every free-space query answers Free bytes free of Total (by default far from
// any mark: 1 TB of 2 TB). The system answers again once it is gone.
class TTestDisk {
 public:
  explicit TTestDisk(std::uint64_t free = 1000000000000ull, std::uint64_t total = 2000000000000ull);
  ~TTestDisk();
  TTestDisk(const TTestDisk&) = delete;
  TTestDisk& operator=(const TTestDisk&) = delete;

  // Changes the answer; the worker sees it at its next check (about once a second).
  void Set(std::uint64_t free, std::uint64_t total);
  // How often the disk was asked about since this was made.
  std::uint64_t Queries() const { return FQueries.load(); }

 private:
  static bool Query(const std::string& folder, struct TDiskSpace& space);
  static inline std::atomic<std::uint64_t> FFree{0}, FTotal{0}, FQueries{0};
};
