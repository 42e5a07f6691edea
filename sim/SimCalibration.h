// The calibration a reader of the simulated board applies to a raw word, so that the simulator
// knows which words a reader will see as exactly zero.
#pragma once

#include <cmath>
#include <cstdint>

// The reader's conversion: 8191 and -8192 pass unchanged; any other word is widened, the
// board's offset added and the sum multiplied by its scale in extended precision, rounded to
// nearest with ties to even, and its low 16 bits kept.
inline std::int16_t SimCalibrate(std::int16_t word, float offset, float scale) {
  if (word == 8191 || word == -8192) return word;
  const long double sum = static_cast<long double>(word) + static_cast<long double>(offset);
  const long long rounded = std::llrintl(sum * static_cast<long double>(scale));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded));
}
