// Fixture helpers of the report's tests.
#include "ReportFixture.h"

#include <cstdio>

#include "Files.h"

// The hour is 22 plus whole hours of ms, so ms 3651000 stamps 23:00:51.000; minutes, seconds and
// milliseconds wrap at 60, 60 and 1000.
std::string LogLine(int ms, const std::string& message) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "2024-03-05 %02d:%02d:%02d.%03d", 22 + ms / 3600000,
                ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return std::string(stamp) + "   " + message + "\r\n";
}

// Same fields as LogLine's stamp, packed without separators: ms 57100 gives "20240305220057100".
std::string FileStamp(int ms) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "20240305%02d%02d%02d%03d", 22 + ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return stamp;
}

// Each sample becomes two bytes, low byte first, through its unsigned bit pattern, so -1 writes FF
// FF.
std::string SampleBytes(const std::vector<std::int16_t>& samples) {
  std::string bytes;
  bytes.reserve(samples.size() * 2);
  for (std::int16_t v : samples) {
    const auto u = static_cast<std::uint16_t>(v);
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::vector<std::int16_t> BlockWithZeros(const std::vector<TZeroRun>& runs, std::size_t count) {
  std::vector<std::int16_t> s(count);
  // Even indices get values from -1500 down and odd ones from 1500 up, so no sample is zero until
  // the runs overwrite it.
  for (std::size_t i = 0; i < count; ++i)
    s[i] = static_cast<std::int16_t>(i % 2 ? 1500 + i % 97 : -1500 - i % 89);
  // Each run's Position plus Length must not exceed count, because the writes are not
  // bounds-checked.
  for (const TZeroRun& r : runs)
    for (std::uint32_t k = 0; k < r.Length; ++k) s[r.Position + k] = 0;
  return s;
}

std::string ReadLine(std::int64_t from, std::int64_t to) {
  return "    Data read : FLastSync = " + std::to_string(from) + ", sync^ = " + std::to_string(to) +
         ", records to read = " + std::to_string(to - from);
}

std::string LifeLines(int ms, const char* what) {
  return LogLine(ms, "") + LogLine(ms, what) + LogLine(ms, "");
}

std::string FirstHuntLog() {
  std::string log = LifeLines(0, "*** THREAD CREATED.") + LogLine(5, "ADC RESTART");
  log += LogLine(25, ReadLine(0, 20000)) + LogLine(45, ReadLine(20000, 40000));
  log += LogLine(1065, ReadLine(40000, 1060000)) + LogLine(2065, ReadLine(1060000, 2060000));
  log += LogLine(3065, "=== Converter silent: no new samples for 1.0 s");
  // After the silence, the read counts start again from 0.
  log += LogLine(5065, "=== Converter writing again after 3.0 s") + LogLine(5065, ReadLine(0, 5));
  log += LogLine(6065,
                 "=== Samples lost: about 500000 (a file write held the worker up for 1.2 s, "
                 "longer than the ring lasts)");
  log += LogLine(6065, ReadLine(5, 4194309));
  log += LogLine(7065, "=== Converter silent: no new samples for 1.0 s");
  log += LogLine(16065, "=== Restarting the converter after 10.0 s of silence");
  log += LogLine(16065, "") + LogLine(16065, "ADC RESTART") + LogLine(16066, "");
  log += LogLine(46065, "=== Worker stopped: the converter was silent for 40 s");
  log += LifeLines(50000, "*** DESTROYING THREAD.") + LifeLines(50002, "*** THREAD CREATED.");
  log += LogLine(50007, "ADC RESTART") + LogLine(50027, ReadLine(0, 20000));
  log += LifeLines(51000, "*** DESTROYING THREAD.");
  return log;
}

std::string TwoHuntsLog() {
  std::string log = FirstHuntLog();
  log += LifeLines(3651000, "*** THREAD CREATED.") + LogLine(3651005, "ADC RESTART");
  log += LogLine(3651025, ReadLine(0, 20000)) + LifeLines(3652000, "*** DESTROYING THREAD.");
  return log;
}

void AddBlocksAtMultiplesOf512(const std::string& prefix, int count, int fromMs, std::string& log) {
  for (int k = 0; k < count; ++k) {
    // Block k's zero run sits at ring index 512*(37+5k). For k = 0 that is 18944.
    const std::int64_t index = 512LL * (37 + 5 * k);
    // The run's place in the block is 1000 plus (733k mod 30000), so it moves from block to block.
    const auto position = static_cast<std::uint32_t>(1000 + 733 * k % 30000);
    // The block's ring start is closing minus 36000, so start plus position equals index. For k =
    // 0, closing is 18944 - 1000 + 36000 = 53944.
    const std::int64_t closing = index - position + 36000;
    const int ms = fromMs + 40 * k;
    const std::string name = FileStamp(ms) + ".dat";
    // The read ends 10 past the marker's index, so each block's closing falls inside a read.
    log += LogLine(ms, ReadLine(closing - 30000, closing + 10));
    log += LogLine(ms, "      start shift (2): iCnt = 36000, i = " + std::to_string(closing) +
                           ", data[i] = 24577 curReqCntIdx = 35999");
    log += LogLine(ms, "=== Update data.");
    log += LogLine(ms, "      ZeroCount = 3, data recorded to R:\\" + name);
    WriteFileBytes(prefix + name, SampleBytes(BlockWithZeros({{position, 3}})));
  }
}
