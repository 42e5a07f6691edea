// A disk that fills up, played through the file layer's fault seam (SetFileFaultForTesting): for
// the tests of what the log, the block files and the worker do when a write cannot be completed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#ifndef _WIN32
#include <cerrno>
#endif

#include "FileIO.h"

// The code the operating system gives a write to a full disk: what the file layer then reports.
#ifdef _WIN32
inline constexpr int kDiskFull = 112;  // ERROR_DISK_FULL (windows.h stays out of the tests)
#else
inline constexpr int kDiskFull = ENOSPC;
#endif

// The files whose names end in Only() (every file when it is empty) lie on a disk that holds
// Capacity bytes of each: a write is given the room left in its file, the file layer sees a short
// write as on a disk that has just filled up, and a write to a file that has no room left (or
// that does not exist) fails with kDiskFull. The close, the take-back of a partial line and the
// removal of such a file fail with CloseError, TruncateError and RemoveError when those are not 0.
// Other files and calls go through untouched.
//
// One disk at a time, shared by the whole test program: Install() puts it behind the seam, while
// no other thread is in the file layer (before a worker starts), and Uninstall() takes it away at
// any time; a fixture that installs it uninstalls it in its tear-down. The figures below may be
// changed at any time, also while a worker writes (more room once the disk is "cleaned up"); each
// call of the file layer reads them once.
class TFullDisk {
 public:
  // Files ending in only, capacity bytes each, no other error; SizeAtFailure back to 0.
  static void Install(const std::string& only, std::uintmax_t capacity);
  static void Uninstall();

  static inline std::atomic<std::uintmax_t> Capacity{0};
  static inline std::atomic<int> CloseError{0}, TruncateError{0}, RemoveError{0};
  // The size its file had when a write last failed for want of room.
  static inline std::atomic<std::uintmax_t> SizeAtFailure{0};

 private:
  static int Fault(TFileCall call, const std::string& fileName, std::size_t& bytes);
};
