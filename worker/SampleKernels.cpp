// Calibration of raw words, the marker search and the zero count: the loops that run once for
// every sample the converter delivers.
#include "SampleKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The vector form needs 512-bit vectors and is built only where the compiler can target them
// in one function and the stack keeps their alignment (not on 64-bit Windows).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#define E2010_VECTOR_CALIBRATION 1
#include <immintrin.h>
#else
#define E2010_VECTOR_CALIBRATION 0
#endif

static_assert(std::numeric_limits<long double>::digits == 64,
              "calibration is specified with a 64-bit significand: x87 extended precision");

namespace {

constexpr std::int16_t kPassHigh = 8191;
constexpr std::int16_t kPassLow = -8192;

// Holds the x87 unit at a 64-bit significand and round-to-nearest for its lifetime, restoring the
// caller's setting afterwards: a library loaded into the process may have lowered the precision
// (53 bits is a common setting), which would change the results.
class TExtendedRounding {
 public:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  TExtendedRounding() {
    __asm__ volatile("fnstcw %0" : "=m"(FSaved));
    const std::uint16_t wanted = static_cast<std::uint16_t>((FSaved & ~0x0F00u) | 0x0300u);
    if (wanted != FSaved) __asm__ volatile("fldcw %0" : : "m"(wanted));
  }
  ~TExtendedRounding() {
    std::uint16_t now;
    __asm__ volatile("fnstcw %0" : "=m"(now));
    if (now != FSaved) __asm__ volatile("fldcw %0" : : "m"(FSaved));
  }
  TExtendedRounding(const TExtendedRounding&) = delete;
  TExtendedRounding& operator=(const TExtendedRounding&) = delete;

 private:
  std::uint16_t FSaved = 0;
#endif
};

// The formula proper. Kept out of line so that its arithmetic runs inside the guard above, which
// the compiler does not know to be a fence for floating-point operations.
[[gnu::noinline]] std::int16_t ExtendedCalibrate(std::int16_t value, float offset, float scale) {
  const long double sum = static_cast<long double>(value) + static_cast<long double>(offset);
  const long double product = sum * static_cast<long double>(scale);
  // Low 16 bits of the 64-bit integer, no clamping: 32768 becomes -32768.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(std::llrintl(product)));
}

// Table lookups for a run of ordinary words. The marker test looks at 16 words at once; almost
// every group has none, and then the 16 lookups run without a branch between them.
std::int32_t TableRun(const std::int16_t* table, const std::int16_t* src, std::int32_t n,
                      std::int16_t* dst) {
  std::int32_t k = 0;
#if defined(__SSE2__)
  const __m128i last = _mm_set1_epi16(kLastOrdinaryWord);
  for (; k + 16 <= n; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k + 8));
    const __m128i markers = _mm_or_si128(_mm_cmpgt_epi16(a, last), _mm_cmpgt_epi16(b, last));
    if (_mm_movemask_epi8(markers) != 0) break;
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j) dst[k + j] = table[static_cast<std::uint16_t>(src[k + j])];
  }
#endif
  for (; k < n; ++k) {
    if (src[k] > kLastOrdinaryWord) return k;
    dst[k] = table[static_cast<std::uint16_t>(src[k])];
  }
  return std::max(k, std::int32_t{0});
}

#if E2010_VECTOR_CALIBRATION

// GCC 12's 512-bit intrinsics start from deliberately undefined registers and warn about them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

bool HasVectorUnit() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}

// The formula on 16 ordinary words in double precision: widen exactly, add, multiply, round to
// nearest even, keep the low 16 bits; the pass-through words are kept as they are. The rounding
// is encoded in each instruction, so the processor's rounding setting plays no part. Where the
// product needs more than 53 bits this can differ from the 64-bit formula in the last place;
// Set() therefore uses it only after it has matched the table on every ordinary word.
[[gnu::target("avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline __m256i Calibrate16(
    __m256i raw, __m512d offset, __m512d scale) {
  constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  const __m512i wide = _mm512_cvtepi16_epi32(raw);
  __m512d lo = _mm512_cvtepi32_pd(_mm512_castsi512_si256(wide));
  __m512d hi = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(wide, 1));
  lo = _mm512_mul_round_pd(_mm512_add_round_pd(lo, offset, kRound), scale, kRound);
  hi = _mm512_mul_round_pd(_mm512_add_round_pd(hi, offset, kRound), scale, kRound);
  const __m512i rounded =
      _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvt_roundpd_epi32(lo, kRound)),
                         _mm512_cvt_roundpd_epi32(hi, kRound), 1);
  const __m256i out = _mm512_cvtepi32_epi16(rounded);  // truncates: the low 16 bits
  const __mmask16 pass = _mm256_cmpeq_epi16_mask(raw, _mm256_set1_epi16(kPassHigh)) |
                         _mm256_cmpeq_epi16_mask(raw, _mm256_set1_epi16(kPassLow));
  return _mm256_mask_blend_epi16(pass, out, raw);
}

// ConvertRun by Calibrate16, 32 words per step with one marker test for all of them (their
// maximum); the group that holds the marker, and the last few words, go by the table.
[[gnu::target("avx512f,avx512bw,avx512vl")]] std::int32_t VectorRun(const std::int16_t* table,
                                                                    double offset, double scale,
                                                                    const std::int16_t* src,
                                                                    std::int32_t n,
                                                                    std::int16_t* dst) {
  const __m256i last = _mm256_set1_epi16(kLastOrdinaryWord);
  const __m512d o = _mm512_set1_pd(offset);
  const __m512d s = _mm512_set1_pd(scale);
  std::int32_t k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k + 16));
    if (_mm256_cmpgt_epi16_mask(_mm256_max_epi16(a, b), last) != 0) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), Calibrate16(a, o, s));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 16), Calibrate16(b, o, s));
  }
  // The rest is table work in the baseline instruction set, which is slowed down by wide
  // register state left dirty, here and in the caller's later code: clear it first.
  _mm256_zeroupper();
  return k + TableRun(table, src + k, n - k, dst + k);
}

#pragma GCC diagnostic pop

#endif

}  // namespace

std::int16_t CalibrateSample(std::int16_t value, float offset, float scale) {
  if (value == kPassHigh || value == kPassLow) return value;
  TExtendedRounding extended;
  return ExtendedCalibrate(value, offset, scale);
}

void TSampleCalibration::Set(float offset, float scale) {
  {
    TExtendedRounding extended;
    for (int w = -32768; w <= 32767; ++w) {
      const auto word = static_cast<std::int16_t>(w);
      FTable[static_cast<std::uint16_t>(word)] =
          (word == kPassHigh || word == kPassLow) ? word : ExtendedCalibrate(word, offset, scale);
    }
  }
  FOffset = offset;
  FScale = scale;
  FVector = false;
#if E2010_VECTOR_CALIBRATION
  if (HasVectorUnit()) {
    // Every ordinary word, -32768..8191, through the vector form, compared with the table.
    constexpr std::int32_t kChunk = 1024;
    std::int16_t words[kChunk], out[kChunk];
    bool same = true;
    for (std::int32_t first = -32768; same && first <= kLastOrdinaryWord; first += kChunk) {
      for (std::int32_t i = 0; i < kChunk; ++i) words[i] = static_cast<std::int16_t>(first + i);
      same = VectorRun(FTable, FOffset, FScale, words, kChunk, out) == kChunk;
      for (std::int32_t i = 0; same && i < kChunk; ++i) same = out[i] == Convert(words[i]);
    }
    FVector = same;
  }
#endif
}

std::int32_t TSampleCalibration::ConvertRun(const std::int16_t* src, std::int32_t n,
                                            std::int16_t* dst) const {
#if E2010_VECTOR_CALIBRATION
  if (FVector) return VectorRun(FTable, FOffset, FScale, src, n, dst);
#endif
  return TableRun(FTable, src, n, dst);
}

std::int32_t FindMarker(const std::int16_t* src, std::int32_t n) {
  std::int32_t k = 0;
#if defined(__SSE2__)
  const __m128i last = _mm_set1_epi16(kLastOrdinaryWord);
  for (; k + 8 <= n; k += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const int mask = _mm_movemask_epi8(_mm_cmpgt_epi16(a, last));
    if (mask != 0) return k + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
  }
#endif
  for (; k < n; ++k)
    if (src[k] > kLastOrdinaryWord) return k;
  return std::max(k, std::int32_t{0});
}

std::int64_t CountZeros(const std::int16_t* p, std::int32_t n) {
  std::int64_t zeros = 0;
  std::int32_t k = 0;
#if defined(__SSE2__)
  // Each 16-bit lane counts the zeros it has seen (a match is -1, subtracted); a round ends before
  // a lane could reach 32768, and its lanes are then added up into the total.
  constexpr std::int32_t kRoundWords = 16 * 32767;
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  while (n - k >= 16) {
    const std::int32_t end = k + std::min((n - k) / 16 * 16, kRoundWords);
    __m128i a = zero, b = zero;
    for (; k < end; k += 16) {
      a = _mm_sub_epi16(
          a, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), zero));
      b = _mm_sub_epi16(
          b, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 8)), zero));
    }
    const __m128i pairs = _mm_add_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), pairs);
    zeros += static_cast<std::int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  }
#endif
  for (; k < n; ++k) zeros += p[k] == 0;
  return zeros;
}
