// TDeviceThread: sample decoding, block assembly at markers, the zero check, and the block and
// drop files, with the picture of each saved block for the window.
#include <algorithm>
#include <bit>
#include <memory>

#include "BlockFile.h"
#include "BlockPicture.h"
#include "DeviceThread.h"
#include "LogVocabulary.h"
#include "SysUtils.h"

static_assert(std::endian::native == std::endian::little,
              "block files hold the samples as they lie in memory: little-endian");

namespace {
constexpr std::int32_t kLastBlockIndex = static_cast<std::int32_t>(TDeviceThread::RingSamples) - 1;
// Decodes a marker word into the value stored at index 0 of the block it opens.
constexpr std::int16_t kMarkerKey = 0x6000;
}  // namespace

std::int16_t TDeviceThread::ConvertSample(std::int16_t value) const {
  return CalibrateSample(value, FOffset, FScale);
}

void TDeviceThread::SetCalibration(float offset, float scale) {
  FOffset = offset;
  FScale = scale;
  FCalibration.Set(offset, scale);
}

// The per-sample step, applied to ring indices first..last, in runs: the ordinary words up to
// the next marker are calibrated into FBlock in one go, and only a marker takes the slow road of
// log lines, the zero check and drop files. The outcome (FBlock, iCnt, FLastICnt, log, files) is
// that of the step taken word by word.
//
// FBlock never overflows: once a block fills it (8,388,608 samples), its further ordinary words
// are discarded and iCnt stays at the last index. The block's marker still closes it, into a
// drop file of the full buffer, and without a marker the loop's end-of-pass rule checks its
// first full length and starts afresh.
void TDeviceThread::AssembleRange(std::int32_t first, std::int32_t last, int stage,
                                  std::int32_t& iCnt, std::int32_t curReqCntIdx) {
  const std::int16_t* const ring = data;
  // 64-bit ring positions: stepping past last can never overflow.
  std::int64_t i = first;
  while (i <= last) {
    const std::int64_t room = kLastBlockIndex - iCnt;  // free entries after iCnt
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(last - i + 1, room));
    const std::int32_t run = FCalibration.ConvertRun(ring + i, n, FBlock + iCnt + 1);
    iCnt += run;
    i += run;
    if (i > last) break;

    if (ring[i] <= kLastOrdinaryWord) {
      // FBlock is full and more of the block follows: skip to its marker.
      i += FindMarker(ring + i, static_cast<std::int32_t>(last - i + 1));
      if (i > last) break;
    }

    // The block in hand is judged only if none of its words can have been overwritten before
    // they were read.
    if (iCnt >= 0 && AbandonIfHeldUp(i, iCnt)) return;

    // A marker closes the block in hand and opens the next one.
    const std::int16_t r = ring[i];
    ++iCnt;
    if (iCnt != 0) {
      WriteLog({stage == 1 ? TLogMsg::StartShift1 : TLogMsg::StartShift2,
                {iCnt, i, r, curReqCntIdx}});
      if (iCnt == curReqCntIdx + 1) {
        FLastICnt = iCnt;
        WriteLog(TLogEvent{TLogMsg::UpdateData});
        CheckBlock();
      } else if (FDisk.NearlyFull()) {
        WriteLog({TLogMsg::PartialNotSaved, {iCnt}});
      } else {
        SaveSamples(std::string(BlockFile::DropPrefix), iCnt, {TLogMsg::PartialDropped});
      }
      FLastICnt = 0;
    }
    iCnt = 0;
    FBlock[0] = FCalibration.Convert(static_cast<std::int16_t>(r ^ kMarkerKey));
    ++i;
    if (FWroteFile) {
      FWroteFile = false;
      if (AbandonIfOvertaken(i, iCnt)) return;
    }
  }
}

// A file write that takes longer than the ring lasts (a network share, a disk waking up) lets
// the device overwrite what this pass has still to read, behind the position it read. Assembled
// anyway, that rest would join samples of two laps into a block or a drop file that the device
// never sent. It is given up instead, counted as lost, and reading goes on after it at the next
// marker, as after a lap; the block the marker just opened goes with it.
bool TDeviceThread::AbandonIfOvertaken(std::int64_t next, std::int32_t& iCnt) {
  const std::int64_t unread = Ring().Ahead(next, FPassEnd);
  const TClock::time_point now = MonotonicNow();
  if (!FWatch.Overtaken(now, unread, MovedSinceRead())) return false;
  AbandonStretch(next, iCnt, unread, TLogMsg::LostStalledWrite, now);
  return true;
}

// The same for a hold-up of any other kind: the thread not run for a while on a busy machine, a
// log write that waited. The device reaches the oldest word this pass read into the block in
// hand first, so if it cannot have reached that one by now, it reached none of them before they
// were read. The clock tells how far a device writing at its rate has come; the write position
// tells it for one writing a backlog faster. One look at each per marker and pass.
bool TDeviceThread::AbandonIfHeldUp(std::int64_t next, std::int32_t& iCnt) {
  const TRing ring = Ring();
  const std::int64_t unread = ring.Ahead(next, FPassEnd);
  const std::int64_t readHere = ring.Ahead(FPassFirst, next);
  const std::int64_t held = std::min<std::int64_t>(std::int64_t{iCnt} + 1, readHere);
  const TClock::time_point now = MonotonicNow();
  if (!FWatch.Overtaken(now, unread + held, MovedSinceRead())) return false;
  AbandonStretch(next, iCnt, unread + held, TLogMsg::LostHeldUp, now);
  return true;
}

std::int64_t TDeviceThread::MovedSinceRead() const {
  if (!sync) return 0;
  const TRing ring = Ring();
  const std::int32_t position = LoadSync(sync);
  if (!ring.Holds(position)) return 0;
  return ring.Ahead(FPassEnd, position);
}

void TDeviceThread::AbandonStretch(std::int64_t next, std::int32_t& iCnt, std::int64_t lost,
                                   TLogMsg why, TClock::time_point now) {
  FAbandonedFrom = next;
  iCnt = -1;
  FSkipToMarker = true;
  FSkipCounted = 0;
  LogLost(why, lost, FWatch.SinceRead(now));
}

void TDeviceThread::CheckBlock() {
  FLastICnt = FLastICnt - 1;
  if (FLastICnt < 0) return;
  const std::int32_t n = FLastICnt + 1;
  const std::int64_t z = CountZeros(FBlock, n);
  if (z < FMinZeroCnt) {
    WriteLog({TLogMsg::ZeroCountOk, {z}});
    return;
  }
  if (FDisk.NearlyFull()) {
    // The block is checked and its count logged; only its file is left out.
    WriteLog({TLogMsg::ZeroCountNotSaved, {z}});
    return;
  }
  const std::string name = SaveSamples("", n, {TLogMsg::ZeroCountSaved, {z}});
  // The window's picture of the block, built here on the worker's thread, outside the figures'
  // lock; the window never reads the file.
  FStats->SetLastSaved(name, z,
                       std::make_shared<const TBlockPicture>(
                           BuildBlockPicture(FBlock, static_cast<std::uint32_t>(n))));
}

// One reading of the clock names the file. The file is created before its line is logged, so
// that the line names the file that really received the samples: a name already taken (two
// files in one millisecond, a clock set back, anything put there by someone else) is never
// opened, and the next free name of the form stamp + "_" + N + ".dat" is used instead, leaving
// the earlier file untouched. If creating or writing fails for any other reason, the intended
// name is logged and then the error raised; a file that could not be written completely has been
// removed by then.
std::string TDeviceThread::SaveSamples(const std::string& prefix, std::int32_t count,
                                       TLogEvent line) {
  const std::string stem =
      FPath + prefix + FormatDateTime(std::string(BlockFile::StampFormat), NowLocal());
  const std::size_t bytes = static_cast<std::size_t>(count) * BlockFile::SampleBytes;
  constexpr int kMaxSuffix = 9999;
  const std::string extension(BlockFile::Extension);
  std::string name = stem + extension;
  for (int suffix = 1;; ++suffix) {
    TCreateResult created;
    try {
      created = WriteNewFile(name, FBlock, bytes, FFlusher);
    } catch (...) {
      line.Text = name;
      WriteLog(line);
      throw;
    }
    if (created == TCreateResult::Written) break;
    if (suffix > kMaxSuffix) {
      line.Text = name;
      WriteLog(line);
      throw EInOutError("Cannot create file", name, "every name for this time stamp is taken");
    }
    name = stem + std::string(BlockFile::ClashSeparator) + IntToStr(suffix) + extension;
  }
  FWroteFile = true;
  FStats->BytesWritten.fetch_add(bytes);
  line.Text = name;
  WriteLog(line);
  return name;
}
