// Reconciles what a worker wrote (its thread log and the files it names) with the simulator's
// manifest of injected faults: for every block the simulator generated after a converter start,
// what the worker must have done with it, and what it did. Used by the end-to-end tests and the
// soak benchmark.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Manifest.h"

// What one block left in the log: a check with its zero count (saved or not), or a drop file.
struct TOutcome {
  enum TKind { Checked, Saved, Dropped } Kind;
  std::int64_t Zeros = 0;
  std::string File;
};

std::vector<TOutcome> ReadOutcomes(const std::vector<std::string>& logMessages);

struct TAuditResult {
  std::uint64_t Blocks = 0;         // blocks accounted for, the leading cut block included
  std::uint64_t Checked = 0;        // outcomes that were checks
  std::uint64_t Injected = 0;       // faults in blocks the worker closed
  std::uint64_t Caught = 0;         // of those, handled as they must be
  std::uint64_t ZeroBelow = 0;      // zero runs shorter than the threshold, rightly only counted
  std::vector<std::string> Errors;  // every mismatch, described
};

// Walks the blocks from the single converter start of the manifest on, in order, against the
// outcomes; the block in progress at the stop has none. Reads saved and dropped files to check
// their lengths and, for saved blocks, where their zeros are.
TAuditResult Audit(const TManifest& manifest, const std::vector<TOutcome>& outcomes,
                   std::int32_t minZeroCnt, std::int64_t fullLength = 36000);
