// The figures a worker publishes for the window's status area while it runs: plain atomic
// counters, bumped once per block, file or pass (never per sample), and the name and picture of
// the last saved block under a lock taken once per file. Every worker of one run of the window
// counts into the same object, so the figures cover the whole run; the worker never touches a
// widget, and the window only reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "BlockPicture.h"

struct TLastSaved {
  std::string Name;  // the file's name without its folder; empty before the first
  std::int64_t Zeros = 0;
  // The picture of the file's samples; null before the first, or when the saver gave none. Never
  // changed once published, so a reader keeps it as long as it likes.
  std::shared_ptr<const TBlockPicture> Picture;
  // Goes up at every file saved and at every Reset, never down: a reader that saw this number
  // has seen this name and picture.
  std::uint64_t Seq = 0;
};

class TWorkerStats {
 public:
  // Log lines and files, as the log and the folder hold them.
  std::atomic<std::uint64_t> BlocksChecked{0};    // "ZeroCount" lines
  std::atomic<std::uint64_t> BlocksSaved{0};      // block files written
  std::atomic<std::uint64_t> BlocksDropped{0};    // drop files written
  std::atomic<std::uint64_t> ConverterStarts{0};  // "ADC RESTART" lines
  std::atomic<std::uint64_t> WorkerStarts{0};     // workers created (counted by their owner)
  // The stream.
  std::atomic<std::uint64_t> SamplesRead{0};  // handed to block assembly
  std::atomic<std::uint64_t> SamplesLost{0};  // overrun by the device, or skipped after it
  std::atomic<double> RateHz{0.0};            // the converter's rate; 0 until it is known
  std::atomic<double> RingBehind{0.0};        // share of the ring the last read was behind
  // Silences of the converter: how many were noticed, the length of those that ended, and the
  // start of the one going on (a steady_clock time in nanoseconds since its epoch; 0: none).
  std::atomic<std::uint64_t> Silences{0};
  std::atomic<double> SilentSeconds{0.0};
  std::atomic<std::int64_t> SilentSinceNs{0};
  // The output folder's disk, checked about once a second; 0 until known.
  std::atomic<std::uint64_t> DiskFree{0};
  std::atomic<std::uint64_t> DiskTotal{0};
  std::atomic<bool> DiskNearlyFull{false};
  std::atomic<std::uint64_t> NotSaved{0};      // blocks and drops not written: disk nearly full
  std::atomic<std::uint64_t> BytesWritten{0};  // to the log, block and drop files
  // The time during which a worker read samples from a converter that delivered them: the time
  // between two reads of new samples with no converter start and no silence between them, less
  // the time of the samples lost. What is left of the run's span went to workers that were down,
  // converter restarts, silences and losses.
  std::atomic<double> WatchedSeconds{0.0};

  // Called by the worker once per block file it has written, with the picture it built of the
  // file's samples beforehand: only the pointer changes hands under the lock, and the picture it
  // replaces is freed after the lock is left.
  void SetLastSaved(const std::string& fileName, std::int64_t zeros,
                    std::shared_ptr<const TBlockPicture> picture = nullptr);
  // A copy of the name, the zeros and the picture's pointer, never of the picture itself.
  TLastSaved LastSaved() const;

  // Back to nothing, for a new run. Only while no worker counts into it.
  void Reset();

 private:
  mutable std::mutex FLock;  // guards FLastSaved, its picture's pointer and its Seq
  TLastSaved FLastSaved;
};
