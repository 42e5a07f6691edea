// The figures of a run of workers for the window's status area. Every line a worker writes is
// handed to the one model of the hunt (HuntModel) here, under a lock taken once per line, so that
// the status area counts exactly what the log says, as the report of the folder does afterwards.
// Beside it: the readings the log does not hold (the ring's lag, the disk's free space, the bytes
// written), plain atomics bumped once per pass or file, and the name and picture of the last
// saved block under a lock taken once per file. Every worker of one run of the window counts into
// the same object, so the figures cover the whole run; the worker never touches a widget, and the
// window only reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "BlockPicture.h"
#include "HuntModel.h"
#include "SysUtils.h"

// A local time as the log stamps it, to the millisecond, in the model's time.
TTimeMs LogStampOf(const TLocalTime& t);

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

// Hears every line the figures count, with what the model made of it (its events among them).
// Called on the thread that wrote the line, under the figures' lock, so that lines come in log
// order: it must only note what it needs and return, never wait on anything but a short lock of
// its own.
class TLineListener {
 public:
  virtual ~TLineListener() = default;
  virtual void Heard(TTimeMs stamp, const TLogEvent& event, const THuntModel::TFed& fed) = 0;
};

// The run at one moment, as the status area shows it.
struct TRunView {
  THuntFigures Hunt;   // the lines counted
  TCoverage Coverage;  // the hunts' span and the time watched, up to the moment of the view
  bool Silent = false;     // the converter is silent now ...
  double SilentFor = 0.0;  // ... for this many seconds
  // The worker's readings.
  double RateHz = 0.0;      // the converter's rate as the library reported it; 0 until known
  double RingBehind = 0.0;  // share of the ring the last read was behind
  std::uint64_t DiskFree = 0, DiskTotal = 0;  // the output folder's disk; 0 until checked
  // How long the oldest write not yet on stable storage has waited, in seconds: the program's
  // flusher's (the window fills it in); 0 when everything is flushed.
  double FlushBehind = 0.0;
};

class TWorkerStats {
 public:
  // The worker's readings of the converter and of the disk, which the log does not hold.
  std::atomic<double> RateHz{0.0};
  std::atomic<double> RingBehind{0.0};
  std::atomic<std::uint64_t> DiskFree{0};
  std::atomic<std::uint64_t> DiskTotal{0};
  std::atomic<std::uint64_t> BytesWritten{0};  // to the log, block and drop files

  // A line the worker has just written, with its stamp: counted by the model. Called on the
  // thread that writes the log (the worker's, or the window's for the life lines).
  void Logged(TTimeMs stamp, const TLogEvent& event);
  // The run as of the stamp now (the local time, as the log stamps it): the model's figures,
  // with the time since the last line given to the state it left.
  TRunView View(TTimeMs now) const;

  // Called by the worker once per block file it has written, with the picture it built of the
  // file's samples beforehand: only the pointer changes hands under the lock, and the picture it
  // replaces is freed after the lock is left.
  void SetLastSaved(const std::string& fileName, std::int64_t zeros,
                    std::shared_ptr<const TBlockPicture> picture = nullptr);
  // A copy of the name, the zeros and the picture's pointer, never of the picture itself.
  TLastSaved LastSaved() const;

  // Back to nothing, for a new run. Only while no worker counts into it.
  void Reset();
  // Who hears the lines from now on (null: nobody); it is not owned and must outlive the
  // workers. Only while no worker counts into it.
  void SetListener(TLineListener* listener);

 private:
  mutable std::mutex FHuntLock;  // guards FHunt, FLines and FListener
  THuntModel FHunt;
  std::uint64_t FLines = 0;  // lines counted, for the clock's steps
  TLineListener* FListener = nullptr;
  mutable std::mutex FLock;  // guards FLastSaved, its picture's pointer and its Seq
  TLastSaved FLastSaved;
};
