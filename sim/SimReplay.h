// Replay: the words of a raw file (signed 16-bit little-endian) streamed once, in place of the
// generated stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SimSource.h"

class TSimReplay : public TSimSource {
 public:
  // Reads the whole file. Null, with error naming ADCSIM_REPLAY, when it cannot be read or
  // holds an odd number of bytes.
  static std::unique_ptr<TSimReplay> Load(const std::string& path, std::string& error);

  std::size_t Fill(std::int16_t* out, std::size_t n) override;  // fewer than n at the end
  std::string Position() const override;                        // "replay word=<w> of <n>"

 private:
  std::vector<std::int16_t> FWords;
  std::size_t FNext = 0;  // index of the next word to stream
};
