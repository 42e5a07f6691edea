// Shared helpers of the tests: the log readers that report a malformed log as a failure.
#include "TestSupport.h"

#include <gtest/gtest.h>

std::vector<std::string> ReadLogLines(const std::string& path) {
  std::string unterminated;
  std::vector<std::string> lines = SplitLogLines(ReadFileBytes(path), &unterminated);
  if (!unterminated.empty()) ADD_FAILURE() << "log line without CR LF: " << unterminated;
  return lines;
}

std::vector<std::string> ReadLogMessages(const std::string& path) {
  std::vector<std::string> messages;
  for (const std::string& line : ReadLogLines(path)) {
    EXPECT_GE(line.size(), 26u) << line;
    messages.push_back(MessageOf(line));
  }
  return messages;
}
