// Reading the simulator's manifest of injected faults (its format is described in
// sim/SimManifest.h): the one reader of the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TFault {
  std::uint64_t Block = 0;
  std::string Kind;  // zero, short, long
  std::int64_t Position = 0, Length = 0;
};

struct TManifest {
  struct TMark {
    std::uint64_t Block;
    std::int64_t Word;
  };
  std::vector<TMark> Starts, Stops;        // "# start" and "# stop" notes, in order
  std::map<std::uint64_t, TFault> Faults;  // by block; a later line for a block replaces one
  std::vector<TFault> FaultLines;          // every fault line, in order
  std::vector<std::string> Notes;          // every "# " line, without the "# "
  std::vector<std::string> Malformed;      // lines that are neither

  // The complete lines of the file: one still being written, without its LF, is left out.
  static TManifest Read(const std::string& path);
  const TFault* FaultOf(std::uint64_t block) const;
  std::int64_t LengthOf(std::uint64_t block, std::int64_t fullLength) const;
};

// Manifest notes (without "# "): the index of the first that begins with prefix, from the
// from-th on, or -1; and how many begin with it.
int FindNote(const std::vector<std::string>& notes, const std::string& prefix,
             std::size_t from = 0);
int CountNotes(const std::vector<std::string>& notes, const std::string& prefix);
// The ring index of a note ("... ring=<i>"), and where the stream stood ("block=<b> word=<w>").
// Raise std::runtime_error for a note without them.
std::int32_t RingOf(const std::string& note);
std::string WhereOf(const std::string& note);
