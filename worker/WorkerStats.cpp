// The figures of a run of workers.
#include "WorkerStats.h"

#include <algorithm>
#include <utility>

void TWorkerStats::SetLastSaved(const std::string& fileName, std::int64_t zeros,
                                std::shared_ptr<const TBlockPicture> picture) {
  // Keeps only the part after the last forward or back slash, so "out\b.dat" gives "b.dat"; a name
  // with no slash is kept whole.
  const std::size_t slash = fileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Swapping rather than assigning leaves the previous name and picture in the locals, so they
    // are freed after the lock is released.
    FLastSaved.Name.swap(name);
    FLastSaved.Zeros = zeros;
    FLastSaved.Picture.swap(picture);
    ++FLastSaved.Seq;
  }
  // name and picture now hold the previous ones, freed here, outside the lock.
}

TLastSaved TWorkerStats::LastSaved() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLastSaved;
}

TTimeMs LogStampOf(const TLocalTime& t) {
  TTimeMs ms = 0;
  TimeOf(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.MilliSecond, ms);
  return ms;
}

void TWorkerStats::Logged(TTimeMs stamp, const TLogEvent& event) {
  std::lock_guard<std::mutex> lock(FHuntLock);
  // FLines is bumped before Feed, so the first line is fed as 1.
  const THuntModel::TFed fed = FHunt.Feed(stamp, event, ++FLines);
  if (FListener) FListener->Heard(stamp, event, fed);
}

void TWorkerStats::SetListener(TLineListener* listener) {
  std::lock_guard<std::mutex> lock(FHuntLock);
  FListener = listener;
}

TRunView TWorkerStats::View(TTimeMs now) const {
  TRunView v;
  {
    std::lock_guard<std::mutex> lock(FHuntLock);
    v.Hunt = FHunt.Figures();
    v.Coverage = FHunt.CoverageAt(now);
    TTimeMs since = 0;
    v.Silent = FHunt.SilentSince(since);
    // The difference is clamped at zero, so a since later than now gives 0; now 7500 and since
    // 5000 give 2.5 seconds.
    if (v.Silent) v.SilentFor = static_cast<double>(std::max<TTimeMs>(now - since, 0)) / 1000.0;
  }
  v.RateHz = RateHz.load();
  v.RingBehind = RingBehind.load();
  v.DiskFree = DiskFree.load();
  v.DiskTotal = DiskTotal.load();
  return v;
}

void TWorkerStats::Reset() {
  for (auto* counter : {&DiskFree, &DiskTotal, &BytesWritten}) counter->store(0);
  RateHz.store(0.0);
  RingBehind.store(0.0);
  {
    std::lock_guard<std::mutex> lock(FHuntLock);
    FHunt = THuntModel();
    FLines = 0;
  }
  TLastSaved none;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Seq goes up rather than back to zero, so a reader sees the reset as a change.
    none.Seq = FLastSaved.Seq + 1;
    // The old name and picture end up in none and are freed when it goes out of scope, after the
    // lock.
    std::swap(FLastSaved, none);
  }
}
