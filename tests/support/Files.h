// Reading and writing whole files in tests and benchmarks, without GoogleTest. Paths are UTF-8
// text, as the program's own file names are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A UTF-8 path as the file system's path (on Windows its UTF-16 form), and back.
std::filesystem::path Utf8Path(const std::string& utf8);
std::string Utf8Name(const std::filesystem::path& path);

std::string ReadFileBytes(const std::string& path);
// The file as signed 16-bit little-endian samples.
std::vector<std::int16_t> ReadSamples(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
