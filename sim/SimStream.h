// The generated stream of the simulated converter: blocks that open with a marker word and go
// on with a noisy sine, none of whose words calibrates to 0, and faults injected at random
// per block from a seeded generator, each written to the manifest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SimSource.h"

class TSimManifest;

struct TSimStreamConfig {
  float Offset = 0.0f;  // the calibration a reader applies, which decides what "zero" is
  float Scale = 1.0f;
  std::uint64_t Seed = 1;
  double ZeroRate = 0.0;  // probabilities per block; their sum is at most 1
  double ShortRate = 0.0;
  double LongRate = 0.0;
};

class TSimStream : public TSimSource {
 public:
  // Null, with error naming the setting, when zero runs are asked for but no word in
  // -8192..8191 calibrates to 0. manifest may be null; it must outlive the stream.
  static std::unique_ptr<TSimStream> Create(const TSimStreamConfig& config, TSimManifest* manifest,
                                            std::string& error);

  // The nominal block length, from the next block on; the block in hand keeps its own.
  void SetBlockLength(std::uint32_t length);

  std::size_t Fill(std::int16_t* out, std::size_t n) override;  // always n
  std::string Position() const override;                        // "block=<b> word=<w>"

  // The marker word that opens block `block`.
  std::int16_t Marker(std::uint64_t block) const;

 private:
  enum class TFault { None, Zero, Short, Long };

  TSimStream(const TSimStreamConfig& config, TSimManifest* manifest);
  void BeginBlock();
  void Signal(std::int16_t* out, std::size_t n);
  void Zeros(std::int16_t* out, std::size_t n);

  const TSimStreamConfig FConfig;
  TSimManifest* const FManifest;

  // Lookup tables, fixed at creation.
  std::vector<std::int16_t> FWave;       // one period of the sine
  std::vector<std::int16_t> FNonZero;    // [v + 8192]: the word nearest v that is not read as 0
  std::vector<std::int16_t> FZeroWords;  // the words in -8192..8191 that are read as 0
  std::vector<std::int16_t> FMarkers;    // [block mod 24576]: the block's marker word

  std::uint64_t FNoiseState;  // xorshift state of the noise and the zero-run words
  std::uint64_t FFaultState;  // xorshift state of the fault decisions, one draw set per block
  std::size_t FPhase = 0;     // index into FWave of the last signal word

  std::uint32_t FNextLength = 36000;  // nominal length of blocks begun from now on
  std::uint64_t FBlocksBegun = 0;
  std::uint64_t FBlock = 0;   // sequence number of the block in hand
  std::uint64_t FLength = 0;  // words of the block in hand, faults included
  std::uint64_t FWord = 0;    // index of the next word of the block in hand; FLength: done
  TFault FFault = TFault::None;
  std::uint64_t FFaultPos = 0;
  std::uint64_t FFaultLen = 0;
};
