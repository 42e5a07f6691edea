// The thread log read as a stream, in pieces of any size, never held whole: cut into lines at LF
// (a CR before it dropped) and handed to a reader one by one, with the two lines before each.
// A line longer than MaxLine is skipped as it comes, never stored, and counted with an example;
// a last line without its line end is noted, not handed on (it may still be being written).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Examples.h"

class TLogStream {
 public:
  static constexpr std::size_t MaxLine = 64 * 1024;  // longer lines are skipped, not stored
  static constexpr std::size_t Before = 2;           // lines kept before the current one

  // Takes the lines in log order. A line, and Previous(), are valid during the call only.
  class TReader {
   public:
    virtual void Line(std::string_view line) = 0;

   protected:
    ~TReader() = default;
  };

  explicit TLogStream(TReader& reader) : FReader(reader) {}
  // The next piece of the log, cut anywhere.
  void Feed(const char* data, std::size_t size);
  // The end of the log.
  void Finish();

  std::uint64_t Bytes() const { return FBytes; }
  // The lines so far, the skipped ones included: in a reader's Line(), the current line's number.
  std::uint64_t Lines() const { return FLines; }
  // The lines before the current one, oldest first; empty before the log's first lines.
  const std::array<std::string_view, Before>& Previous() const { return FPrevious; }
  const TExamples& Overlong() const { return FOverlong; }
  bool CutLastLine() const { return FCutLastLine; }
  const std::string& CutLastLineText() const { return FCutLastLineText; }

 private:
  void Line(std::string_view line);
  void KeepPrevious();

  TReader& FReader;
  std::uint64_t FBytes = 0, FLines = 0;
  std::string FCarry;          // a line begun in an earlier piece
  bool FSkipping = false;      // inside an overlong line: everything up to the next LF is skipped
  std::uint64_t FSkipped = 0;  // bytes of that line so far
  // Views into the piece being read, or into FPreviousStore once the piece is gone.
  std::array<std::string_view, Before> FPrevious;
  std::array<std::string, Before> FPreviousStore;
  TExamples FOverlong;
  bool FCutLastLine = false;
  std::string FCutLastLineText;
};
