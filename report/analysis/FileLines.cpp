// The naming lines and their neighbours.
#include "FileLines.h"

#include <algorithm>

#include "Text.h"

namespace {

constexpr std::size_t kExampleChars = 120;

}  // namespace

// Appends the line to each drop entry still waiting and counts it down; entries that reach zero
// stop waiting.
void TFileLines::Line(std::string_view line) {
  if (FPending.empty()) return;
  for (TPending& pending : FPending) {
    pending.Log->Lines.push_back(Printable(line));
    --pending.Missing;
  }
  std::erase_if(FPending, [](const TPending& p) { return p.Missing == 0; });
}

TFileLog& TFileLines::Named(const std::string& name, TTimeMs stamp, TTimeMs logTime,
                            std::uint64_t number, std::string_view line,
                            const std::array<std::string_view, TLogStream::Before>& before,
                            bool drop) {
  TFileLog& log = FLogs.Files[name];
  // A name that is named again keeps only its latest line and neighbours.
  log = TFileLog{};
  log.Time = stamp;
  log.LogTime = logTime;
  log.Line = number;
  // Empty neighbours are left out, so NamedLine is the count of those kept.
  for (std::string_view b : before)
    if (!b.empty()) log.Lines.push_back(Printable(b));
  log.NamedLine = log.Lines.size();
  log.Lines.push_back(Printable(line));
  // A drop file's entry also takes the next kAfter lines, through Line.
  if (drop) FPending.push_back({&log, kAfter});
  return log;
}

void TFileLines::Missing(const std::string& name, bool drop) {
  (drop ? FLogs.DroppedMissing : FLogs.SavedMissing).Add(Printable(name, kExampleChars));
}
