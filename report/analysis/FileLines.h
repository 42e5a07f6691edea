// The lines of the log that name the folder's block and drop files: for each file the folder
// holds, what its line says and the lines around it; for each file a line names that the folder
// does not hold, an example for the notes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Examples.h"
#include "HuntTime.h"
#include "LogStream.h"

// What the log says about one file of the folder.
struct TFileLog {
  TTimeMs Time = 0;              // the stamp of the line naming the file
  TTimeMs LogTime = 0;           // its log time (LogClock), for the order of events
  std::uint64_t Line = 0;        // its line number, from 1
  std::int64_t Zeros = -1;       // the zero count the line gives (block files)
  std::int64_t SinceStart = -1;  // ms since the last converter start; -1 if none was seen
  // The ring index of the block's sample 0 (block files), when the lines before it tell it (see
  // RingPlaces.h).
  bool RingKnown = false;
  std::int64_t RingStart = 0;
  std::vector<std::string> Lines;  // the naming line with the lines around it, printable
  std::size_t NamedLine = 0;       // the naming line's index in Lines
};

struct TFileLogs {
  std::unordered_map<std::string, TFileLog> Files;  // by file name, for the files wanted
  // Files the log names that are not in the folder.
  TExamples SavedMissing, DroppedMissing;
};

class TFileLines {
 public:
  // wanted: the names of the block and drop files in the folder.
  TFileLines(TFileLogs& logs, std::unordered_set<std::string> wanted)
      : FLogs(logs), FWanted(std::move(wanted)) {}
  bool Wanted(const std::string& name) const { return FWanted.count(name) != 0; }
  // Every line of the log, for the lines after a named drop file.
  void Line(std::string_view line);
  // The line number, the line and the lines before it that name a wanted file: its entry, with
  // the times and the lines filled in.
  TFileLog& Named(const std::string& name, TTimeMs stamp, TTimeMs logTime, std::uint64_t number,
                  std::string_view line,
                  const std::array<std::string_view, TLogStream::Before>& before, bool drop);
  // A file whose line counted as written, not in the folder.
  void Missing(const std::string& name, bool drop);
  // The end of the log: the lines after a drop line at its very end are missing.
  void Finish() { FPending.clear(); }

 private:
  static constexpr std::size_t kAfter = 1;  // lines kept after a drop line

  TFileLogs& FLogs;
  std::unordered_set<std::string> FWanted;
  struct TPending {
    TFileLog* Log;
    std::size_t Missing;
  };
  std::vector<TPending> FPending;  // file lines still waiting for the lines after them
};
