// The block and drop files: their names and their contents, shared by the worker that writes
// them and the report that reads them back.
//
// Name: the folder prefix as typed, then DropPrefix for a drop file (nothing for a block file),
// the local time as StampFormat (StampLength digits), ClashSeparator and a number 1, 2, ... when
// that name was already taken, and Extension. Contents: the samples in order, each a signed
// 16-bit little-endian value (SampleBytes bytes), nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace BlockFile {

inline constexpr std::string_view Extension = ".dat";
inline constexpr std::string_view DropPrefix = "drop";
inline constexpr std::string_view StampFormat = "yyyymmddhhmmsszzz";
inline constexpr std::size_t StampLength = 17;
inline constexpr std::string_view ClashSeparator = "_";
inline constexpr std::size_t SampleBytes = sizeof(std::int16_t);

// A block file always holds one full block; a drop file holds 1 to MaxSamples samples.
inline constexpr std::int32_t SamplesPerRequest = 9000;
inline constexpr std::int32_t RequestsPerBlock = 4;
inline constexpr std::int32_t FullBlockSamples = RequestsPerBlock * SamplesPerRequest;
inline constexpr std::uint32_t MaxSamples = 8388608;  // the block buffer's capacity

}  // namespace BlockFile
