// Fixture helpers of the report's tests.
#include "ReportFixture.h"

#include <cstdio>

std::string LogLine(int ms, const std::string& message) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "2024-03-05 %02d:%02d:%02d.%03d", 22 + ms / 3600000,
                ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return std::string(stamp) + "   " + message + "\r\n";
}

std::string FileStamp(int ms) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "20240305%02d%02d%02d%03d", 22 + ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return stamp;
}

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
  for (std::size_t i = 0; i < count; ++i)
    s[i] = static_cast<std::int16_t>(i % 2 ? 1500 + i % 97 : -1500 - i % 89);
  for (const TZeroRun& r : runs)
    for (std::uint32_t k = 0; k < r.Length; ++k) s[r.Position + k] = 0;
  return s;
}
