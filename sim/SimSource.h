// Where the producer's words come from: the generated stream or a replayed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TSimSource {
 public:
  virtual ~TSimSource() = default;

  // Writes the next words of the stream to out[0..n) and returns how many it wrote: n, or
  // fewer only when the source has come to its end. Called by one thread at a time.
  virtual std::size_t Fill(std::int16_t* out, std::size_t n) = 0;

  // Where the stream stands, for the manifest's start and stop notes.
  virtual std::string Position() const = 0;
};
