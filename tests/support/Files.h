// Reading and writing whole files in tests and benchmarks, without GoogleTest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string ReadFileBytes(const std::string& path);
// The file as signed 16-bit little-endian samples.
std::vector<std::int16_t> ReadSamples(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
