// Reading and streaming a replay file.
#include "SimReplay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

std::unique_ptr<TSimReplay> TSimReplay::Load(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "ADCSIM_REPLAY: cannot open \"" + path + "\": " + std::strerror(errno);
    return nullptr;
  }
  std::vector<unsigned char> bytes;
  // The file is read to its end in 64 KiB pieces; ferror afterwards tells a read error from the
  // end of the file, since both stop the loop.
  unsigned char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "ADCSIM_REPLAY: cannot read \"" + path + "\"";
    return nullptr;
  }
  if (bytes.size() % 2 != 0) {
    error = "ADCSIM_REPLAY: \"" + path + "\" holds an odd number of bytes, not 16-bit words";
    return nullptr;
  }
  std::unique_ptr<TSimReplay> replay(new TSimReplay);
  replay->FWords.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < replay->FWords.size(); ++i)
    replay->FWords[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return replay;
}

std::size_t TSimReplay::Fill(std::int16_t* out, std::size_t n) {
  // Copies what remains, up to n; FNext never passes the word count, so once the file is used up
  // every call returns 0.
  const std::size_t m = std::min(n, FWords.size() - FNext);
  std::copy_n(FWords.data() + FNext, m, out);
  FNext += m;
  return m;
}

std::string TSimReplay::Position() const {
  return "replay word=" + std::to_string(FNext) + " of " + std::to_string(FWords.size());
}
