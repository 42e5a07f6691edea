// A kind of skipped or noteworthy thing (lines of the log, files of the folder): how many, and
// the first few as examples for the page's notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TExamples {
  std::uint64_t Count = 0;
  std::vector<std::string> First;  // printable, at most Keep of them
  static constexpr std::size_t Keep = 5;
  void Add(std::string_view example);
};
