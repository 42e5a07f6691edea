// The ring's arithmetic of the block lines, as the worker's loop does it.
#include "RingPlaces.h"

#include "BlockFile.h"

void TRingPlaces::Event(const TLogEvent& e) {
  const bool afterShift = FAfterShift;
  FAfterShift = false;
  if (IsBlockChecked(e.Msg)) {
    FBlock = FNext;
    FNext.Known = false;
    return;
  }
  switch (e.Msg) {
    case TLogMsg::ThreadCreated:
    case TLogMsg::AdcRestart:
      FHaveSync = false;
      FNext.Known = false;
      break;
    case TLogMsg::DataRead:
      FHaveSync = true;
      FSync = e.Num[1];
      break;
    case TLogMsg::StartShift1:
    case TLogMsg::StartShift2:
      FAfterShift = true;
      FShiftI = e.Num[1];
      FShiftCount = e.Num[0];
      FReqIdx = e.Num[3];
      break;
    case TLogMsg::UpdateData: {
      const std::int64_t last = FReqIdx >= 0 ? FReqIdx : BlockFile::FullBlockSamples - 1;
      if (afterShift) {
        // Closed by its marker: the block's samples are the iCnt words before it.
        FNext.Known = true;
        FNext.Start = FShiftI - FShiftCount;
      } else {
        // Full length at the end of a pass: its last sample is the word before the write
        // position read, at block index curReqCntIdx (or FLastICnt, see below).
        FNext.Known = FHaveSync;
        FNext.Start = FSync - 1 - last;
      }
      break;
    }
    case TLogMsg::ReadingOverrun:
      // Past full length at the end of a pass: the last sample read is at FLastICnt.
      if (FNext.Known) FNext.Start = FSync - 1 - e.Num[0];
      FReqIdx = e.Num[1];
      break;
    default:
      break;
  }
}
