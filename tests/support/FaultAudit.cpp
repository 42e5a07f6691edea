// Reconciling a worker's log and files with the simulator's fault manifest.
#include "FaultAudit.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "Files.h"

namespace {

std::size_t SampleCount(const std::string& path) {
  // Opening at the end puts the read position at the file's byte size, which halved is the number
  // of 16-bit samples. A file that cannot be opened counts as 0 samples.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<std::size_t>(in.tellg()) / 2 : 0;
}

}  // namespace

std::vector<TOutcome> ReadOutcomes(const std::vector<std::string>& logMessages) {
  std::vector<TOutcome> out;
  // Each pattern must match the whole message, leading blanks included. Other messages are
  // skipped, so the outcomes keep the log's order.
  static const std::regex ok(R"(      ZeroCount OK \((\d+)\))");
  static const std::regex saved(R"(      ZeroCount = (\d+), data recorded to (.*))");
  static const std::regex dropped(R"(        Partial update dropped to (.*))");
  for (const auto& m : logMessages) {
    std::smatch s;
    if (std::regex_match(m, s, ok))
      out.push_back({TOutcome::Checked, std::stoll(s[1]), ""});
    else if (std::regex_match(m, s, saved))
      out.push_back({TOutcome::Saved, std::stoll(s[1]), s[2]});
    else if (std::regex_match(m, s, dropped))
      out.push_back({TOutcome::Dropped, 0, s[1]});
  }
  return out;
}

TAuditResult Audit(const TManifest& manifest, const std::vector<TOutcome>& outcomes,
                   std::int32_t minZeroCnt, std::int64_t fullLength) {
  TAuditResult r;
  auto error = [&](std::uint64_t block, const std::string& what) {
    r.Errors.push_back("block " + std::to_string(block) + ": " + what);
  };
  // Any number of starts other than one ends the audit with that single error and no block counts.
  if (manifest.Starts.size() != 1) {
    r.Errors.push_back("expected one converter start, found " +
                       std::to_string(manifest.Starts.size()));
    return r;
  }
  std::uint64_t block = manifest.Starts[0].Block;
  std::size_t i = 0;
  auto size = [&](const TOutcome& o) { return static_cast<std::int64_t>(SampleCount(o.File)); };
  // A long block that the end of a pass found at full length: checked, then its tail (if any) is
  // a block of its own, dropped at the next marker.
  auto skipTail = [&](std::int64_t maxTail) {
    if (i < outcomes.size() && outcomes[i].Kind == TOutcome::Dropped &&
        size(outcomes[i]) <= maxTail)
      ++i;
  };

  // A start at word 0 cuts no block. For example, with full length 36000 and a start at word 10000
  // of a 36000-sample block, the rest is 26000: it must be one drop of exactly 26000 samples. A
  // rest of 36100 instead must be checked, and may be followed by a dropped tail of up to 100
  // samples.
  if (manifest.Starts[0].Word != 0 && i < outcomes.size()) {
    // The block the start cut: its rest is dropped, or checked if it still reaches full length.
    const std::int64_t rest = manifest.LengthOf(block, fullLength) - manifest.Starts[0].Word;
    const TOutcome& o = outcomes[i++];
    if (rest < fullLength) {
      if (o.Kind != TOutcome::Dropped || size(o) != rest)
        error(block, "the cut first block was not dropped whole");
    } else {
      if (o.Kind == TOutcome::Dropped) error(block, "a cut block of full length was dropped");
      skipTail(rest - fullLength);
    }
    ++block;
    ++r.Blocks;
  }

  // Each outcome takes one block, and the loop stops when the outcomes run out. So the block still
  // in progress at the stop is never looked at.
  for (; i < outcomes.size(); ++block) {
    const TFault* f = manifest.FaultOf(block);
    const TOutcome& o = outcomes[i++];
    ++r.Blocks;
    if (o.Kind != TOutcome::Dropped) ++r.Checked;
    if (!f) {
      if (o.Kind != TOutcome::Checked || o.Zeros != 0) error(block, "a good block was flagged");
      continue;
    }
    ++r.Injected;
    bool caught = false;
    // A zero run at or above the threshold must be saved with its zero count, and the file must be
    // full length. Its zeros must lie exactly in [Position, Position+Length): with Position 100
    // and Length 5, samples 100 to 104 are zero and every other sample is not.
    if (f->Kind == "zero" && f->Length >= minZeroCnt) {
      caught = o.Kind == TOutcome::Saved && o.Zeros == f->Length;
      if (caught) {
        const auto s = ReadSamples(o.File);
        caught = static_cast<std::int64_t>(s.size()) == fullLength;
        for (std::int64_t k = 0; caught && k < fullLength; ++k)
          caught = (k >= f->Position && k < f->Position + f->Length) == (s[k] == 0);
      }
    } else if (f->Kind == "zero") {
      caught = o.Kind == TOutcome::Checked && o.Zeros == f->Length;
      r.ZeroBelow += caught;
    } else if (f->Kind == "short") {
      // A short fault must be dropped with the block's shortfall, for example 36000 - 200 = 35800
      // samples.
      caught = o.Kind == TOutcome::Dropped && size(o) == fullLength - f->Length;
    } else if (f->Kind == "long") {
      // A long block is either dropped whole, with its extra samples, or checked clean with its
      // tail handled as a separate drop.
      if (o.Kind == TOutcome::Dropped) {
        caught = size(o) == fullLength + f->Length;
      } else {
        caught = o.Kind == TOutcome::Checked && o.Zeros == 0;
        skipTail(f->Length);
      }
    }
    // Any fault kind that none of the branches names leaves caught false, so it is reported as an
    // error.
    if (caught)
      ++r.Caught;
    else
      error(block, "the " + f->Kind + " fault at " + std::to_string(f->Position) + " of length " +
                       std::to_string(f->Length) + " was not handled as it must be");
  }
  return r;
}
