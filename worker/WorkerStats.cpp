// The figures of a run of workers.
#include "WorkerStats.h"

#include <utility>

void TWorkerStats::SetLastSaved(const std::string& fileName, std::int64_t zeros,
                                std::shared_ptr<const TBlockPicture> picture) {
  const std::size_t slash = fileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  {
    std::lock_guard<std::mutex> lock(FLock);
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

void TWorkerStats::Reset() {
  for (auto* counter :
       {&BlocksChecked, &BlocksSaved, &BlocksDropped, &ConverterStarts, &WorkerStarts, &SamplesRead,
        &SamplesLost, &Silences, &DiskFree, &DiskTotal, &NotSaved, &BytesWritten})
    counter->store(0);
  RateHz.store(0.0);
  RingBehind.store(0.0);
  SilentSeconds.store(0.0);
  WatchedSeconds.store(0.0);
  SilentSinceNs.store(0);
  DiskNearlyFull.store(false);
  TLastSaved none;
  {
    std::lock_guard<std::mutex> lock(FLock);
    none.Seq = FLastSaved.Seq + 1;
    std::swap(FLastSaved, none);
  }
}
