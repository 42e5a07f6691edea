// Generating the stream: table-driven, so that one word costs a few nanoseconds.
#include "SimStream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "SimCalibration.h"
#include "SimManifest.h"

namespace {

constexpr int kSignalMin = -8192;
constexpr int kSignalMax = 8191;
constexpr int kSignalWords = kSignalMax - kSignalMin + 1;
constexpr int kMarkerFirst = 0x2000;
constexpr int kMarkerWords = 0x8000 - kMarkerFirst;  // 8192..32767
constexpr int kWavePeriod = 1009;  // prime, so that blocks do not repeat the same samples
constexpr int kWaveAmplitude = 3000;
constexpr int kNoiseSpan = 64;  // noise in -32..31
// Wave plus noise spans -3032 to 3031, so every sum indexes the kSignalMin..kSignalMax table that
// Signal looks words up in.
static_assert(kWaveAmplitude + kNoiseSpan < kSignalMax);
constexpr std::uint64_t kMaxZeroRun = 6;  // runs of 1 to 6: some below a threshold of 3
constexpr std::uint64_t kMaxLostOrExtra = 64;

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// xorshift64*: never zero once seeded non-zero.
inline std::uint64_t Next(std::uint64_t& s) {
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return s * 0x2545F4914F6CDD1Dull;
}

// Stream numbers 1 and 2 give the noise and fault draws separate states from one seed; a zero
// state becomes 1 because xorshift stays at zero forever.
std::uint64_t Seeded(std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ull);
  const std::uint64_t s = SplitMix(x);
  return s ? s : 1;
}

// The top 53 bits scaled by 2^-53 give a double in [0, 1).
double Uniform(std::uint64_t& s) { return static_cast<double>(Next(s) >> 11) * 0x1p-53; }

}  // namespace

std::unique_ptr<TSimStream> TSimStream::Create(const TSimStreamConfig& config,
                                               TSimManifest* manifest, std::string& error) {
  std::unique_ptr<TSimStream> stream(new TSimStream(config, manifest));
  // Only a zero run needs a word that calibrates to 0; with ZeroRate 0 Zeros is never called, so
  // an empty FZeroWords is allowed then.
  if (config.ZeroRate > 0.0 && stream->FZeroWords.empty()) {
    error =
        "ADCSIM_ZERO_RATE: no word from -8192 to 8191 calibrates to 0 with this "
        "ADCSIM_OFFSET and ADCSIM_SCALE, so no zero run can be injected";
    return nullptr;
  }
  return stream;
}

TSimStream::TSimStream(const TSimStreamConfig& config, TSimManifest* manifest)
    : FConfig(config),
      FManifest(manifest),
      FNoiseState(Seeded(config.Seed, 1)),
      FFaultState(Seeded(config.Seed, 2)) {
  auto readsAsZero = [&](int w) {
    return SimCalibrate(static_cast<std::int16_t>(w), config.Offset, config.Scale) == 0;
  };

  FWave.resize(kWavePeriod);
  for (int i = 0; i < kWavePeriod; ++i)
    FWave[i] = static_cast<std::int16_t>(
        std::lround(kWaveAmplitude * std::sin(2.0 * std::numbers::pi * i / kWavePeriod)));

  // Nearest word that is not read as 0, the upper one on a tie. 8191 and -8192 pass the
  // calibration unchanged, so every value has one.
  std::vector<int> below(kSignalWords), above(kSignalWords);
  int last = kSignalMin;
  // below holds, for each value, the nearest word at or under it that is not read as 0; FZeroWords
  // collects the words that are.
  for (int v = kSignalMin; v <= kSignalMax; ++v) {
    if (!readsAsZero(v))
      last = v;
    else
      FZeroWords.push_back(static_cast<std::int16_t>(v));
    below[v - kSignalMin] = last;
  }
  last = kSignalMax;
  for (int v = kSignalMax; v >= kSignalMin; --v) {
    if (!readsAsZero(v)) last = v;
    above[v - kSignalMin] = last;
  }
  FNonZero.resize(kSignalWords);
  for (int v = kSignalMin; v <= kSignalMax; ++v) {
    const int lo = below[v - kSignalMin], hi = above[v - kSignalMin];
    // The strict comparison gives a tie to the upper word: if only 0 were read as 0, it would map
    // to 1 rather than -1.
    FNonZero[v - kSignalMin] = static_cast<std::int16_t>(v - lo < hi - v ? lo : hi);
  }

  // Block b's marker is 8192 + b mod 24576 unless its decoded value is read as 0; then the
  // next one up, cyclically. Marker 32767 decodes to 8191, which passes unchanged.
  std::vector<bool> good(kMarkerWords);
  for (int r = 0; r < kMarkerWords; ++r) good[r] = !readsAsZero((kMarkerFirst + r) ^ 0x6000);
  FMarkers.resize(kMarkerWords);
  int next = kMarkerWords - 1;
  // Two downward passes over the cyclic table: the first carries the lowest good marker across the
  // wrap, the second writes the final entries; so if marker 8197 is refused and 8198 is not, block
  // 5 opens with 8198.
  for (int r = 2 * kMarkerWords - 1; r >= 0; --r) {
    if (good[r % kMarkerWords]) next = r % kMarkerWords;
    FMarkers[r % kMarkerWords] = static_cast<std::int16_t>(kMarkerFirst + next);
  }
}

// A length of 0 is raised to 1; the new length applies from the next block BeginBlock opens, never
// to the block in progress.
void TSimStream::SetBlockLength(std::uint32_t length) { FNextLength = std::max(length, 1u); }

std::int16_t TSimStream::Marker(std::uint64_t block) const {
  return FMarkers[static_cast<std::size_t>(block % kMarkerWords)];
}

std::string TSimStream::Position() const {
  // Once the current block's words are all out, the next word is the marker of the block not yet
  // begun.
  if (FWord >= FLength) return "block=" + std::to_string(FBlocksBegun) + " word=0";
  return "block=" + std::to_string(FBlock) + " word=" + std::to_string(FWord);
}

void TSimStream::BeginBlock() {
  FBlock = FBlocksBegun++;
  const std::uint64_t nominal = FNextLength;
  FLength = nominal;
  FWord = 0;
  FFault = TFault::None;
  // One draw per block picks at most one fault from consecutive slices of [0, 1): with rates 0.1,
  // 0.2 and 0.3, u = 0.25 gives a short block.
  const double u = Uniform(FFaultState);
  const char* kind = nullptr;
  if (u < FConfig.ZeroRate) {
    // A one-word block is all marker, so it takes no zero run or loss and stays unfaulted even
    // when u fell in that slice.
    if (nominal >= 2) {
      FFault = TFault::Zero;
      kind = "zero";
      // Length 1..min(6, nominal - 1) and position 1..nominal - length keep the run off the marker
      // and inside the block; for nominal 4 and length 3 the position can only be 1.
      FFaultLen = 1 + Next(FFaultState) % std::min(kMaxZeroRun, nominal - 1);
      FFaultPos = 1 + Next(FFaultState) % (nominal - FFaultLen);
    }
  } else if (u < FConfig.ZeroRate + FConfig.ShortRate) {
    if (nominal >= 2) {
      FFault = TFault::Short;
      kind = "short";
      FFaultLen = 1 + Next(FFaultState) % std::min(kMaxLostOrExtra, nominal - 1);
      FFaultPos = 1 + Next(FFaultState) % (nominal - FFaultLen);
      // FLength stays at least 1, because at most nominal - 1 words are lost.
      FLength = nominal - FFaultLen;
    }
  } else if (u < FConfig.ZeroRate + FConfig.ShortRate + FConfig.LongRate) {
    FFault = TFault::Long;
    kind = "long";
    FFaultLen = 1 + Next(FFaultState) % kMaxLostOrExtra;
    FFaultPos = 1 + Next(FFaultState) % nominal;
    FLength = nominal + FFaultLen;
  }
  if (kind && FManifest) FManifest->Fault(FBlock, kind, FFaultPos, FFaultLen);
}

std::size_t TSimStream::Fill(std::int16_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (FWord >= FLength) BeginBlock();
    if (FWord == 0) {
      out[done++] = Marker(FBlock);
      FWord = 1;
      continue;
    }
    // Lost and extra words change only the block's length, so only a zero run needs a
    // segment of its own.
    std::uint64_t end = FLength;
    bool zeros = false;
    // Inside a zero-run block the segment ends at the run's start or end, so one segment never
    // mixes signal and zeros.
    if (FFault == TFault::Zero) {
      if (FWord < FFaultPos) {
        end = FFaultPos;
      } else if (FWord < FFaultPos + FFaultLen) {
        end = FFaultPos + FFaultLen;
        zeros = true;
      }
    }
    const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(end - FWord, n - done));
    if (zeros)
      Zeros(out + done, m);
    else
      Signal(out + done, m);
    done += m;
    FWord += m;
  }
  return n;
}

void TSimStream::Signal(std::int16_t* out, std::size_t n) {
  const std::int16_t* const wave = FWave.data();
  // Shifted so that a signed sample value indexes the table directly.
  const std::int16_t* const nonZero = FNonZero.data() - kSignalMin;
  std::size_t phase = FPhase;
  std::uint64_t state = FNoiseState;
  for (std::size_t i = 0; i < n; ++i) {
    // The phase advances before use and carries across blocks and calls, but not across zero runs,
    // which leave it untouched.
    if (++phase == kWavePeriod) phase = 0;
    // The top 6 bits give 0..63, centred to -32..31.
    const int noise = static_cast<int>(Next(state) >> 58) - kNoiseSpan / 2;
    out[i] = nonZero[wave[phase] + noise];
  }
  FPhase = phase;
  FNoiseState = state;
}

void TSimStream::Zeros(std::int16_t* out, std::size_t n) {
  // Zeros draw from the noise state, so a zero run changes the noise of every later signal word.
  for (std::size_t i = 0; i < n; ++i)
    out[i] = FZeroWords[static_cast<std::size_t>(Next(FNoiseState) % FZeroWords.size())];
}
