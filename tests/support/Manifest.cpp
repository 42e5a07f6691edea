// The simulator's fault manifest, read back.
#include "Manifest.h"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "Files.h"

// Each complete line is either a "# " note or a fault line. A start or stop note lands in Starts
// or Stops as well as in Notes.
TManifest TManifest::Read(const std::string& path) {
  TManifest m;
  const std::string text = ReadFileBytes(path);
  // Because of \b the number must end at a non-word character, so "# start block=3 word=17 ring=2"
  // gives block 3 and word 17, but "word=17x" matches nothing.
  static const std::regex start(R"(# start block=(\d+) word=(\d+)\b.*)");
  static const std::regex stop(R"(# stop block=(\d+) word=(\d+)\b.*)");
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text.substr(from, end - from);
    std::smatch s;
    if (std::regex_match(line, s, start)) m.Starts.push_back({std::stoull(s[1]), std::stoll(s[2])});
    if (std::regex_match(line, s, stop)) m.Stops.push_back({std::stoull(s[1]), std::stoll(s[2])});
    // A note never reaches the fault parser, so it is never counted as Malformed; an empty line
    // is.
    if (line.rfind("# ", 0) == 0) {
      m.Notes.push_back(line.substr(2));
      continue;
    }
    std::istringstream fields(line);
    TFault f;
    // There must be exactly four fields and nothing after them: "12 short 100 4" gives block 12,
    // short, position 100 and length 4. A trailing blank leaves eof unset, so that line is counted
    // as Malformed.
    if (fields >> f.Block >> f.Kind >> f.Position >> f.Length && fields.eof()) {
      m.Faults[f.Block] = f;
      m.FaultLines.push_back(f);
    } else {
      m.Malformed.push_back(line);
    }
  }
  return m;
}

const TFault* TManifest::FaultOf(std::uint64_t block) const {
  auto it = Faults.find(block);
  return it == Faults.end() ? nullptr : &it->second;
}

std::int64_t TManifest::LengthOf(std::uint64_t block, std::int64_t fullLength) const {
  const TFault* f = FaultOf(block);
  // A short fault subtracts Length and a long one adds it: a full length of 1000 with a short
  // fault of 4 gives 996. A zero fault, or no fault at all, keeps the full length.
  if (f && f->Kind == "short") return fullLength - f->Length;
  if (f && f->Kind == "long") return fullLength + f->Length;
  return fullLength;
}

int FindNote(const std::vector<std::string>& notes, const std::string& prefix, std::size_t from) {
  for (std::size_t i = from; i < notes.size(); ++i)
    if (notes[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

int CountNotes(const std::vector<std::string>& notes, const std::string& prefix) {
  int count = 0;
  // Each search resumes one past the last hit, so every matching note is counted exactly once.
  for (int i = FindNote(notes, prefix); i >= 0; i = FindNote(notes, prefix, i + 1u)) ++count;
  return count;
}

std::int32_t RingOf(const std::string& note) {
  const std::size_t at = note.find(" ring=");
  if (at == std::string::npos) throw std::runtime_error("no ring index in \"" + note + "\"");
  // The offset 6 skips " ring="; stol reads the digits that follow and throws
  // std::invalid_argument when there are none.
  return static_cast<std::int32_t>(std::stol(note.substr(at + 6)));
}

std::string WhereOf(const std::string& note) {
  const std::size_t from = note.find("block=");
  const std::size_t to = note.find(" ring=");
  if (from == std::string::npos || to == std::string::npos || from > to)
    throw std::runtime_error("no stream position in \"" + note + "\"");
  // Runs from "block=" up to the blank before "ring=": "start block=3 word=17 ring=2" gives
  // "block=3 word=17".
  return note.substr(from, to - from);
}
