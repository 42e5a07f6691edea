// Reading and writing whole files in tests and benchmarks.
#include "Files.h"

#include <fstream>
#include <iterator>

std::filesystem::path Utf8Path(const std::string& utf8) {
  // The bytes are taken as char8_t, so the path reads them as UTF-8 whatever the locale.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Name(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  // A missing or unreadable file gives an empty string, because the failed stream makes the two
  // iterators equal at once.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::int16_t> ReadSamples(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  // Little-endian assembly: the bytes 0x34 then 0x12 give 0x1234. An odd last byte is dropped by
  // the halving above.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  return samples;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Truncates an existing file, and write errors are not reported.
  std::ofstream out(Utf8Path(path), std::ios::binary);
  out << bytes;
}
