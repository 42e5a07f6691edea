// TDeviceThread: sample decoding and calibration, block assembly at markers, the zero check, and
// the block and drop files.
#include <algorithm>
#include <bit>
#include <cmath>

#include "DeviceThread.h"
#include "SysUtils.h"

static_assert(std::endian::native == std::endian::little,
              "block files hold the samples as they lie in memory: little-endian");

namespace {
constexpr std::int16_t kMarkerMin = 8192;  // raw words 8192..32767 open a block
}

std::int16_t TDeviceThread::ConvertSample(std::int16_t value) const {
  if (value == 8191 || value == -8192) return value;
  // Extended precision (64-bit significand): the sum is rounded once, the product once, then
  // the integer is taken in the default mode, to nearest with ties to even. The low 16 bits are
  // kept without clamping.
  const long double sum = static_cast<long double>(value) + static_cast<long double>(FOffset);
  const long double product = sum * static_cast<long double>(FScale);
  const long long rounded = std::llrintl(product);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded));
}

void TDeviceThread::SetCalibration(float offset, float scale) {
  FOffset = offset;
  FScale = scale;
  // The result depends on the raw word alone once the constants are known, so every word is
  // converted once here and the hot loop only looks it up.
  for (int w = -32768; w <= 32767; ++w)
    FConvTable[static_cast<std::uint16_t>(w)] = ConvertSample(static_cast<std::int16_t>(w));
}

void TDeviceThread::AssembleRange(std::int32_t first, std::int32_t last, int stage,
                                  std::int32_t& iCnt, std::int32_t curReqCntIdx) {
  if (last < first) return;
  const std::int16_t* const ring = data;
  constexpr std::int32_t lastIndex = static_cast<std::int32_t>(RingSamples) - 1;
  std::int32_t i = first;
  while (i <= last) {
    // A run of ordinary samples, as far as the next marker or the end of FBlock.
    const std::int32_t room = lastIndex - iCnt;
    const std::int32_t end = i + std::min(last - i + 1, room);
    std::int16_t* out = FBlock + iCnt + 1;
    const std::int32_t runStart = i;
    while (i < end) {
      const std::int16_t r = ring[i];
      if (r >= kMarkerMin) break;
      out[i - runStart] = FConvTable[static_cast<std::uint16_t>(r)];
      ++i;
    }
    iCnt += i - runStart;
    if (i > last) break;

    const std::int16_t r = ring[i];
    if (r < kMarkerMin) {
      // FBlock is full: the block's further ordinary samples are discarded, so that nothing is
      // written past the buffer. Its marker still closes it (as a drop file of the full buffer),
      // and the loop's end-of-pass rule checks its first full length.
      while (i <= last && ring[i] < kMarkerMin) ++i;
      continue;
    }

    // A marker closes the block in hand and opens the next one.
    ++iCnt;
    if (iCnt != 0) {
      WriteLog((stage == 1 ? "      start shift (1): iCnt = " : "      start shift (2): iCnt = ") +
               IntToStr(iCnt) + ", i = " + IntToStr(i) + ", data[i] = " + IntToStr(r) +
               " curReqCntIdx = " + IntToStr(curReqCntIdx));
      if (iCnt == curReqCntIdx + 1) {
        FLastICnt = iCnt;
        WriteLog("=== Update data.");
        CheckBlock();
      } else {
        SaveSamples("drop", iCnt, "        Partial update dropped to ");
      }
      FLastICnt = 0;
    }
    iCnt = 0;
    FBlock[0] = FConvTable[static_cast<std::uint16_t>(r ^ 0x6000)];
    ++i;
  }
}

void TDeviceThread::CheckBlock() {
  FLastICnt = FLastICnt - 1;
  if (FLastICnt < 0) return;
  const std::int32_t n = FLastICnt + 1;
  const std::int64_t z = std::count(FBlock, FBlock + n, std::int16_t{0});
  if (z < FMinZeroCnt) {
    WriteLog("      ZeroCount OK (" + IntToStr(z) + ")");
    return;
  }
  SaveSamples("", n, ("      ZeroCount = " + IntToStr(z) + ", data recorded to ").c_str());
}

std::string TDeviceThread::SaveSamples(const std::string& prefix, std::int32_t count,
                                       const char* logHead) {
  // One reading of the clock names the file. The file is created first and its line logged
  // after, so that the line names the file that really received the samples: a name already
  // taken (two files in one millisecond, a clock set back) gets a suffix and the earlier file
  // stays untouched. If creating or writing fails, the intended name is logged, then the error
  // raised.
  const std::string stem = FPath + prefix + FormatDateTime("yyyymmddhhmmsszzz", NowLocal());
  const std::string head = logHead;
  std::string name = stem + ".dat";
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(std::int16_t);
  for (int suffix = 1;; ++suffix) {
    TCreateResult created;
    try {
      created = WriteNewFile(name, FBlock, bytes);
    } catch (...) {
      WriteLog(head + name);
      throw;
    }
    if (created == TCreateResult::Written) break;
    if (suffix > 9999) {
      WriteLog(head + name);
      throw EInOutError("Cannot create file", name, "every name for this time stamp is taken");
    }
    name = stem + "_" + IntToStr(suffix) + ".dat";
  }
  WriteLog(head + name);
  return name;
}
