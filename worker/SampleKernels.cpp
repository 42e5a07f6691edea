// Calibration of raw words, the marker search and the zero count: the loops that run once for
// every sample the converter delivers.
#include "SampleKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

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

std::atomic<bool> gVectorUnitAllowed{true};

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

// Table lookups for a run of ordinary words. The marker test looks at 32 words at once (their
// maximum); almost every group has none, and then its 32 lookups run without a branch between
// them. The group that holds the marker, and the last few words, go word by word.
std::int32_t TableRun(const std::int16_t* table, const std::int16_t* src, std::int32_t n,
                      std::int16_t* dst) {
  std::int32_t k = 0;
#if defined(__SSE2__)
  const __m128i last = _mm_set1_epi16(kLastOrdinaryWord);
  for (; k + 32 <= n; k += 32) {
    // The ring is far larger than the caches: ask for it well ahead of use (a prefetch past the
    // end of the run or the ring is harmless).
    _mm_prefetch(reinterpret_cast<const char*>(src + k) + 4096, _MM_HINT_T0);
    const auto* group = reinterpret_cast<const __m128i*>(src + k);
    const __m128i highest =
        _mm_max_epi16(_mm_max_epi16(_mm_loadu_si128(group), _mm_loadu_si128(group + 1)),
                      _mm_max_epi16(_mm_loadu_si128(group + 2), _mm_loadu_si128(group + 3)));
    if (_mm_movemask_epi8(_mm_cmpgt_epi16(highest, last)) != 0) break;
#pragma GCC unroll 32
    for (int j = 0; j < 32; ++j) dst[k + j] = table[static_cast<std::uint16_t>(src[k + j])];
  }
#endif
  for (; k < n; ++k) {
    if (src[k] > kLastOrdinaryWord) return k;
    dst[k] = table[static_cast<std::uint16_t>(src[k])];
  }
  return std::max(k, std::int32_t{0});
}

// The count in the baseline instruction set.
std::int64_t BaselineCountZeros(const std::int16_t* p, std::int32_t n) {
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

#if E2010_VECTOR_CALIBRATION

// GCC 12's 512-bit intrinsics start from deliberately undefined registers and warn about them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

bool HasVectorUnit() {
  static const bool present = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("popcnt");
  }();
  return present && gVectorUnitAllowed.load(std::memory_order_relaxed);
}

// The words that the vector form calibrates: the ordinary words of a 14-bit converter without
// the two pass-through values. Any other word (a marker, 8191, -8192, or a word below -8192)
// sends its group of words to the table.
constexpr std::int16_t kVectorLow = kPassLow + 1;
constexpr std::int16_t kVectorHigh = kPassHigh - 1;

// The formula on src[0..15], all in kVectorLow..kVectorHigh, in double precision: widen exactly,
// add the offset, then one fused multiply-add of the scale and 1.5 * 2^52, which rounds the exact
// product to the nearest integer, ties to even, and leaves that integer's two's complement in the
// low bits of the result (for products below 2^51 in magnitude); those low 16 bits are the
// sample. Rounding is encoded in each instruction, so the processor's rounding setting plays no
// part. Where the sum needs more than 53 bits, or the product is too large, this differs from the
// 64-bit formula; Set() therefore uses it only after it has matched the table on every word of
// that range.
[[gnu::target("avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline void Calibrate16(
    const std::int16_t* src, __m512d offset, __m512d scale, std::int16_t* dst) {
  constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  const __m512d integerBias = _mm512_set1_pd(6755399441055744.0);  // 1.5 * 2^52
  const __m128i lowWords = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i highWords = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
  __m512d lo = _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(lowWords));
  __m512d hi = _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(highWords));
  lo = _mm512_fmadd_round_pd(_mm512_add_round_pd(lo, offset, kRound), scale, integerBias, kRound);
  hi = _mm512_fmadd_round_pd(_mm512_add_round_pd(hi, offset, kRound), scale, integerBias, kRound);
  const __m256i out = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm512_cvtepi64_epi16(_mm512_castpd_si512(lo))),
      _mm512_cvtepi64_epi16(_mm512_castpd_si512(hi)), 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
}

// Calibrate16 over src[0..n-1], n a multiple of 16, whatever the words: for checking it.
[[gnu::target("avx512f,avx512bw,avx512vl")]] void CalibrateAll(double offset, double scale,
                                                               const std::int16_t* src,
                                                               std::int32_t n, std::int16_t* dst) {
  const __m512d o = _mm512_set1_pd(offset);
  const __m512d s = _mm512_set1_pd(scale);
  for (std::int32_t k = 0; k + 16 <= n; k += 16) Calibrate16(src + k, o, s, dst + k);
}

// ConvertRun by Calibrate16, 64 words per step with one range test for all of them (on their
// maximum and minimum). A group with a word outside the range goes word by word through the
// table, up to its marker if it holds one; so do the last few words of the run.
[[gnu::target("avx512f,avx512bw,avx512vl")]] std::int32_t VectorRun(const std::int16_t* table,
                                                                    double offset, double scale,
                                                                    const std::int16_t* src,
                                                                    std::int32_t n,
                                                                    std::int16_t* dst) {
  const __m256i high = _mm256_set1_epi16(kVectorHigh);
  const __m256i low = _mm256_set1_epi16(kVectorLow);
  const __m512d o = _mm512_set1_pd(offset);
  const __m512d s = _mm512_set1_pd(scale);
  // The ring is far larger than the caches: ask for it well ahead of use (a prefetch past the
  // end of the run or the ring is harmless).
  constexpr std::int32_t kAheadBytes = 4096;
  std::int32_t k = 0;
  for (; k + 64 <= n; k += 64) {
    const char* ahead = reinterpret_cast<const char*>(src + k) + kAheadBytes;
    _mm_prefetch(ahead, _MM_HINT_T0);
    _mm_prefetch(ahead + 64, _MM_HINT_T0);
    const auto* group = reinterpret_cast<const __m256i*>(src + k);
    const __m256i a = _mm256_loadu_si256(group), b = _mm256_loadu_si256(group + 1);
    const __m256i c = _mm256_loadu_si256(group + 2), d = _mm256_loadu_si256(group + 3);
    const __m256i highest = _mm256_max_epi16(_mm256_max_epi16(a, b), _mm256_max_epi16(c, d));
    const __m256i lowest = _mm256_min_epi16(_mm256_min_epi16(a, b), _mm256_min_epi16(c, d));
    if ((_mm256_cmpgt_epi16_mask(highest, high) | _mm256_cmpgt_epi16_mask(low, lowest)) != 0) {
      for (std::int32_t j = k; j < k + 64; ++j) {
        if (src[j] > kLastOrdinaryWord) return j;
        dst[j] = table[static_cast<std::uint16_t>(src[j])];
      }
      continue;
    }
    for (std::int32_t j = k; j < k + 64; j += 16) Calibrate16(src + j, o, s, dst + j);
  }
  // The rest is table work in the baseline instruction set, which is slowed down by wide
  // register state left dirty, here and in the caller's later code: clear it first.
  _mm256_zeroupper();
  return k + TableRun(table, src + k, n - k, dst + k);
}

// The count on 64 words at a time: a mask of the zero words, counted by population count.
[[gnu::target("avx512f,avx512bw,popcnt")]] std::int64_t VectorCountZeros(const std::int16_t* p,
                                                                         std::int32_t n) {
  std::int64_t zeros = 0;
  std::int32_t k = 0;
  for (; k + 64 <= n; k += 64) {
    const __m512i a = _mm512_loadu_si512(p + k);
    const __m512i b = _mm512_loadu_si512(p + k + 32);
    const std::uint64_t zeroWords =
        _mm512_testn_epi16_mask(a, a) | std::uint64_t{_mm512_testn_epi16_mask(b, b)} << 32;
    zeros += __builtin_popcountll(zeroWords);
  }
  _mm256_zeroupper();
  return zeros + BaselineCountZeros(p + k, n - k);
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
    // Every word that the vector form may meet, through it, compared with the table.
    constexpr std::int32_t kWords = 16384;  // -8192..8191, the range and its two neighbours
    static_assert(kVectorLow - 1 + kWords - 1 == kVectorHigh + 1);
    std::vector<std::int16_t> words(kWords), out(kWords);
    for (std::int32_t i = 0; i < kWords; ++i)
      words[i] = static_cast<std::int16_t>(kVectorLow - 1 + i);
    CalibrateAll(FOffset, FScale, words.data(), kWords, out.data());
    bool same = true;
    for (std::int32_t i = 1; same && i < kWords - 1; ++i) same = out[i] == Convert(words[i]);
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
#if E2010_VECTOR_CALIBRATION
  if (HasVectorUnit()) return VectorCountZeros(p, n);
#endif
  return BaselineCountZeros(p, n);
}

void AllowVectorUnit(bool allow) { gVectorUnitAllowed.store(allow, std::memory_order_relaxed); }
