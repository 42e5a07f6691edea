// Shared helpers of the tests: the log readers that report a malformed log as a failure.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Trailing text without CR LF is reported as a non-fatal failure, and the complete lines are still
// returned.
std::vector<std::string> CheckedLines(const std::string& text) {
  std::string unterminated;
  std::vector<std::string> lines = SplitLogLines(text, &unterminated);
  if (!unterminated.empty()) ADD_FAILURE() << "log line without CR LF: " << unterminated;
  return lines;
}

std::vector<std::string> MessagesOf(const std::vector<std::string>& lines) {
  std::vector<std::string> messages;
  for (const std::string& line : lines) {
    // Twenty-six characters are the time stamp and its three blanks. A shorter line is reported
    // but is still passed to MessageOf.
    EXPECT_GE(line.size(), 26u) << line;
    messages.push_back(MessageOf(line));
  }
  return messages;
}

}  // namespace

std::vector<std::string> ReadLogLines(const std::string& path) {
  return CheckedLines(ReadFileBytes(path));
}

std::vector<std::string> ReadLogMessages(const std::string& path) {
  return MessagesOf(ReadLogLines(path));
}

std::vector<std::string> ReadLiveLogMessages(const std::string& path) {
  std::string text = ReadFileBytes(path);
  // Cutting just after the last CR LF keeps a half-copied line away from CheckedLines, so it
  // raises no failure. With no CR LF at all, nothing is read.
  const std::size_t end = text.rfind("\r\n");
  text.resize(end == std::string::npos ? 0 : end + 2);
  return MessagesOf(CheckedLines(text));
}
