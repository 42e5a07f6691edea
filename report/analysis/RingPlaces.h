// Where each checked block lay in the ring, from the lines before its check: the closing
// marker's index less the block's length, or for a block ended at the end of a pass, the write
// position read less the samples up to it. The phase of its zero runs is counted from there.
#pragma once

#include <cstdint>

#include "LogVocabulary.h"

struct TRingPlace {
  bool Known = false;
  std::int64_t Start = 0;  // the ring index of the block's sample 0
};

class TRingPlaces {
 public:
  // A line of the worker's. At a checked block, Block() becomes its place.
  void Event(const TLogEvent& e);
  // The place of the last checked block.
  TRingPlace Block() const { return FBlock; }

 private:
  // The last write position read, the line before (a marker closes the block it follows), and
  // the block waiting for its check.
  bool FHaveSync = false;
  std::int64_t FSync = 0;
  std::int64_t FReqIdx = -1;  // curReqCntIdx, as the last line that gave it; -1: none yet
  bool FAfterShift = false;
  std::int64_t FShiftI = 0, FShiftCount = 0;
  TRingPlace FNext, FBlock;
};
