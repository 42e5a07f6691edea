// Lines cut at LF from pieces of any size; overlong lines skipped piece by piece.
#include "LogStream.h"

#include <cstring>

#include "Text.h"

namespace {

constexpr std::size_t kExampleChars = 120;

}  // namespace

void TLogStream::Feed(const char* data, std::size_t size) {
  FBytes += size;
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (FSkipping) {
      // The rest of an overlong line, dropped as it comes.
      if (!lf) {
        FSkipped += static_cast<std::size_t>(end - p);
        break;
      }
      FSkipped += static_cast<std::size_t>(lf - p) + 1;
      FOverlong.Add("line " + std::to_string(FLines + 1) + ": " + Grouped(FSkipped) + " bytes");
      ++FLines;
      FSkipping = false;
      FSkipped = 0;
      p = lf + 1;
      continue;
    }
    if (!lf) {
      FCarry.append(p, end);
      if (FCarry.size() > MaxLine) {
        FSkipping = true;
        FSkipped = FCarry.size();
        FCarry.clear();
      }
      break;
    }
    std::string_view line;
    if (!FCarry.empty()) {
      FCarry.append(p, lf);
      line = FCarry;
    } else {
      line = std::string_view(p, static_cast<std::size_t>(lf - p));
    }
    p = lf + 1;
    if (line.size() > MaxLine) {
      // Counted with its line end, as a line skipped piece by piece is.
      ++FLines;
      FOverlong.Add("line " + std::to_string(FLines) + ": " + Grouped(line.size() + 1) + " bytes");
    } else {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Line(line);
    }
    if (!FCarry.empty()) {
      // The views of the previous lines may point into FCarry: keep copies before it changes.
      KeepPrevious();
      FCarry.clear();
    }
  }
  KeepPrevious();
}

void TLogStream::Line(std::string_view line) {
  ++FLines;
  FReader.Line(line);
  for (std::size_t i = 0; i + 1 < Before; ++i) FPrevious[i] = FPrevious[i + 1];
  FPrevious[Before - 1] = line;
}

void TLogStream::KeepPrevious() {
  for (std::size_t i = 0; i < Before; ++i) {
    if (FPrevious[i].data() == FPreviousStore[i].data()) continue;
    std::string copy(FPrevious[i]);
    FPreviousStore[i].swap(copy);
  }
  for (std::size_t i = 0; i < Before; ++i) FPrevious[i] = FPreviousStore[i];
}

void TLogStream::Finish() {
  if (FSkipping) {
    ++FLines;
    FOverlong.Add("line " + std::to_string(FLines) + ": " + Grouped(FSkipped) +
                  " bytes, the last, without a line end");
    FSkipping = false;
  } else if (!FCarry.empty()) {
    ++FLines;
    FCutLastLine = true;
    FCutLastLineText = Printable(FCarry, kExampleChars);
    FCarry.clear();
  }
}
