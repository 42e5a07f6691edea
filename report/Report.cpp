// Gathering the report: the folder's listing, one pass over the log, one read of every block file.
#include "Report.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "BlockFile.h"
#include "FileRead.h"
#include "Text.h"

static_assert(std::endian::native == std::endian::little,
              "block files are read straight into samples: little-endian");

namespace {

constexpr std::size_t kReadPiece = 1 << 20;
constexpr std::uint64_t kBlockBytes =
    static_cast<std::uint64_t>(BlockFile::FullBlockSamples) * BlockFile::SampleBytes;
constexpr std::uint64_t kMaxDropBytes =
    static_cast<std::uint64_t>(BlockFile::MaxSamples) * BlockFile::SampleBytes;

std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

void AddNote(std::vector<TNote>& notes, std::string text, std::vector<std::string> examples = {}) {
  notes.push_back({std::move(text), std::move(examples)});
}

void AddExamplesNote(std::vector<TNote>& notes, const TExamples& e, const char* one,
                     const char* many, const std::string& rest) {
  if (e.Count == 0) return;
  std::string text = Plural(e.Count, one, many) + " " + rest;
  if (e.Count > e.First.size()) text += " (the first " + std::to_string(e.First.size()) + " below)";
  AddNote(notes, std::move(text), e.First);
}

// Reads the log as a stream into scan; notes what could not be read.
bool ReadLog(const std::string& path, TLogScan& scan, std::vector<TNote>& notes) {
  TFileReader file;
  try {
    file.Open(path);
  } catch (const EInOutError& e) {
    AddNote(notes, "The thread log could not be read, so the figures from it are missing: " +
                       Printable(e.what()));
    return false;
  }
  std::unique_ptr<char[]> piece(new char[kReadPiece]);
  try {
    for (;;) {
      const std::size_t n = file.Read(piece.get(), kReadPiece);
      if (n == 0) break;
      scan.Feed(piece.get(), n);
    }
  } catch (const EInOutError& e) {
    AddNote(notes, "The thread log could be read only up to byte " + Grouped(scan.Figures().Bytes) +
                       ": " + Printable(e.what()));
  }
  scan.Finish();
  return true;
}

std::vector<TInset> Insets(const std::vector<std::int16_t>& s, const std::vector<TZeroRun>& runs,
                           const TReportOptions& o) {
  std::vector<TInset> out;
  for (std::size_t i = 0; i < runs.size() && i < o.Insets; ++i) {
    const TZeroRun& r = runs[i];
    const std::uint32_t first = r.Position > o.InsetMargin ? r.Position - o.InsetMargin : 0;
    // A long run is shown by its beginning.
    const std::uint64_t shown = std::min<std::uint64_t>(r.Length, 2ull * o.InsetMargin);
    const std::uint64_t end = std::min<std::uint64_t>(s.size(), r.Position + shown + o.InsetMargin);
    out.push_back({first, std::vector<std::int16_t>(s.begin() + first, s.begin() + end), r});
  }
  return out;
}

}  // namespace

TReportData BuildReport(const TFolderScan& scan, const TReportOptions& options) {
  TReportData report;
  // As the worker's folder text was typed: with a prefix, the folder and the prefix together.
  report.Folder = Printable(scan.Folder + scan.Prefix, 400);
  report.Prefix = Printable(scan.Prefix, 400);
  report.MadeAt = options.MadeAt;
  report.MaxPlots = options.MaxPlots;
  std::vector<TNote>& notes = report.Notes;

  // The log, with the names of the files whose lines are wanted.
  std::unordered_set<std::string> wanted;
  for (const TSampleFile& f : scan.Blocks) wanted.insert(f.Name);
  for (const TSampleFile& f : scan.Drops) wanted.insert(f.Name);
  TLogScan logScan(std::move(wanted));
  const std::string logName = scan.Prefix + std::string(LogFileName);
  if (!scan.LogIsFile)
    AddNote(notes, Printable(logName) + " is not a file, so the figures from the log are missing.");
  else
    report.LogRead = ReadLog(PathIn(scan.Folder, logName), logScan, notes);
  report.Log = std::move(logScan.Figures());
  TLogFigures& log = report.Log;

  // Newest first in log order: a clock set back makes the names' order differ from the log's.
  auto newestFirst = [&](const std::vector<TSampleFile>& files) {
    struct TKeyed {
      TTimeMs Time;
      std::uint64_t Line;
      const TSampleFile* File;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(files.size());
    for (const TSampleFile& f : files) {
      auto it = log.Files.find(f.Name);
      if (it == log.Files.end())
        keyed.push_back({f.Parsed.Stamp, 0, &f});
      else
        keyed.push_back({it->second.LogTime, it->second.Line, &f});
    }
    // The listing is newest first by name already: without a step of the clock, nothing moves.
    std::stable_sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
      return a.Time != b.Time ? a.Time > b.Time : a.Line > b.Line;
    });
    std::vector<TSampleFile> sorted;
    sorted.reserve(files.size());
    for (const TKeyed& k : keyed) sorted.push_back(*k.File);
    return sorted;
  };
  const std::vector<TSampleFile> blocks = newestFirst(scan.Blocks);
  const std::vector<TSampleFile> drops = newestFirst(scan.Drops);
  TZeroPhase phase;
  report.Saved.reserve(blocks.size());
  report.Dropped.reserve(drops.size());

  // Block files: whole 16-bit samples of exactly one block; each is read once.
  TExamples odd, unexpected, unreadable, unlogged, mismatched;
  // One sample more than a block: a file that grew since the listing shows as too long.
  std::vector<std::int16_t> samples(BlockFile::FullBlockSamples + 1);
  for (const TSampleFile& f : blocks) {
    const std::string shown = Printable(f.Name);
    if (f.Bytes % 2 != 0) {
      odd.Add(shown + " (" + Grouped(f.Bytes) + " bytes)");
      continue;
    }
    if (f.Bytes != kBlockBytes) {
      unexpected.Add(shown + " (" + Grouped(f.Bytes) + " bytes)");
      continue;
    }
    std::size_t bytes = 0;
    try {
      // Straight into the samples: the file holds them little-endian, as this machine does.
      samples.resize(BlockFile::FullBlockSamples + 1);
      bytes = ReadFileInto(PathIn(scan.Folder, f.Name), samples.data(),
                           samples.size() * BlockFile::SampleBytes);
    } catch (const EInOutError& e) {
      unreadable.Add(Printable(e.what()));
      continue;
    }
    if (bytes != kBlockBytes) {
      unexpected.Add(shown + " (" + Grouped(bytes) +
                     (bytes > kBlockBytes ? " bytes or more" : " bytes") + " when read)");
      continue;
    }
    samples.resize(BlockFile::FullBlockSamples);

    TSavedBlock b;
    b.File = shown;
    b.Samples = samples.size();
    b.Runs = FindZeroRuns(samples.data(), samples.size());
    for (const TZeroRun& r : b.Runs) b.Zeros += r.Length;
    b.Time = f.Parsed.Stamp;
    auto logged = log.Files.find(f.Name);
    if (logged != log.Files.end()) {
      b.Logged = true;
      b.Log = std::move(logged->second);
      b.Time = b.Log.Time;
      if (b.Log.Zeros >= 0 && static_cast<std::uint64_t>(b.Log.Zeros) != b.Zeros)
        mismatched.Add(shown + ": " + Grouped(b.Zeros) + " in the file, " +
                       Grouped(static_cast<std::uint64_t>(b.Log.Zeros)) + " in the log");
    } else {
      unlogged.Add(shown);
    }
    const bool ringKnown = b.Logged && b.Log.RingKnown;
    for (const TZeroRun& r : b.Runs) phase.Add(ringKnown, b.Log.RingStart, r.Position);
    if (report.Plotted < options.MaxPlots) {
      b.Plotted = true;
      ++report.Plotted;
      // As the window draws a saved block, at the page's width; the range is that of the signal
      // after index 0, which holds the decoded marker that opened the block.
      TBlockPicture picture = BuildBlockPicture(
          samples.data(), static_cast<std::uint32_t>(samples.size()), options.PlotColumns);
      b.Envelope = std::move(picture.Columns);
      b.First = samples[0];
      b.Min = picture.Low;
      b.Max = picture.High;
      b.Insets = Insets(samples, b.Runs, options);
    }
    report.Saved.push_back(std::move(b));
  }

  // Drop files: listed by their lengths, which the folder's listing gives.
  TExamples dropOdd, dropUnexpected, dropUnlogged;
  for (const TSampleFile& f : drops) {
    const std::string shown = Printable(f.Name);
    if (f.Bytes % 2 != 0) {
      dropOdd.Add(shown + " (" + Grouped(f.Bytes) + " bytes)");
      continue;
    }
    if (f.Bytes == 0 || f.Bytes > kMaxDropBytes) {
      dropUnexpected.Add(shown + " (" + Grouped(f.Bytes) + " bytes)");
      continue;
    }
    TDroppedBlock d;
    d.File = shown;
    d.Samples = f.Bytes / 2;
    d.Time = f.Parsed.Stamp;
    auto logged = log.Files.find(f.Name);
    if (logged != log.Files.end()) {
      d.Logged = true;
      d.Log = std::move(logged->second);
      d.Time = d.Log.Time;
    } else {
      dropUnlogged.Add(shown);
    }
    report.Dropped.push_back(std::move(d));
  }
  log.Files.clear();
  report.Phase = phase.Results();
  report.Verdict = PhaseVerdict(report.Phase);
  report.PhaseRuns = phase.Runs();
  report.PhaseRunsOnTheRing = phase.RunsOnTheRing();

  // What was left out, and why.
  if (log.CutLastLine)
    AddNote(notes,
            "The log's last line has no line end (cut short, or still being written) and was "
            "skipped.",
            {log.CutLastLineText});
  AddExamplesNote(notes, log.NotTheLogs, "log line was", "log lines were",
                  "skipped: no time stamp of the log (garbage, binary, or another program's "
                  "text).");
  AddExamplesNote(notes, log.Overlong, "log line was", "log lines were",
                  "skipped: longer than " + Grouped(TLogScan::MaxLine) + " bytes.");
  AddExamplesNote(notes, log.Unknown, "log line was", "log lines were",
                  "skipped: time-stamped, but not a message this report knows.");
  AddExamplesNote(notes, log.SavedMissing, "block file named", "block files named",
                  "in the log " + std::string(log.SavedMissing.Count == 1 ? "is" : "are") +
                      " not in the folder (counted, not plotted).");
  AddExamplesNote(notes, log.DroppedMissing, "drop file named", "drop files named",
                  "in the log " + std::string(log.DroppedMissing.Count == 1 ? "is" : "are") +
                      " not in the folder (counted, not listed).");
  AddExamplesNote(notes, odd, "block file was", "block files were",
                  "skipped: an odd number of bytes is not whole 16-bit samples.");
  AddExamplesNote(notes, unexpected, "block file was", "block files were",
                  "skipped: a block file holds one block of " +
                      Grouped(BlockFile::FullBlockSamples) + " samples (" + Grouped(kBlockBytes) +
                      " bytes).");
  AddExamplesNote(notes, unreadable, "block file was", "block files were",
                  "skipped: it could not be read.");
  AddExamplesNote(notes, dropOdd, "drop file was", "drop files were",
                  "skipped: an odd number of bytes is not whole 16-bit samples.");
  AddExamplesNote(
      notes, dropUnexpected, "drop file was", "drop files were",
      "skipped: a drop file holds 1 to " + Grouped(BlockFile::MaxSamples) + " samples.");
  if (!scan.Others.empty()) {
    TExamples others;
    for (const std::string& name : scan.Others) others.Add(Printable(name));
    AddExamplesNote(notes, others, "other file was", "other files were",
                    "skipped: not the log, a block file or a drop file by name.");
  }
  if (!scan.Links.empty()) {
    TExamples links;
    for (const std::string& name : scan.Links) links.Add(Printable(name));
    AddExamplesNote(notes, links, "symbolic link with a block or drop file's name was",
                    "symbolic links with a block or drop file's name were",
                    "skipped: the worker makes those files as new files, never as links, so what "
                    "a link leads to is not its file.");
  }
  if (!scan.NotFiles.empty()) {
    TExamples entries;
    for (const std::string& name : scan.NotFiles) entries.Add(Printable(name));
    AddExamplesNote(notes, entries, "entry was", "entries were",
                    "skipped: not a regular file (a folder, a device, a broken link).");
  }
  AddExamplesNote(notes, unlogged, "block file is", "block files are",
                  "in the folder but named by no line of the log; shown at the time in "
                  "their names.");
  AddExamplesNote(notes, dropUnlogged, "drop file is", "drop files are",
                  "in the folder but named by no line of the log; shown at the time in "
                  "their names.");
  AddExamplesNote(notes, mismatched, "block file holds", "block files hold",
                  "a different number of zeros than its log line says.");
  if (report.Saved.size() > report.Plotted)
    AddNote(notes, "Only the newest " + Grouped(report.Plotted) + " of " +
                       Grouped(report.Saved.size()) +
                       " saved blocks are plotted (--max-plots); every figure and table "
                       "covers them all.");
  if (log.Coverage.WorkersCutOff > 0)
    AddNote(notes, Plural(log.Coverage.WorkersCutOff, "worker's lines end", "workers' lines end") +
                       " without its end or its destruction (the program or the machine "
                       "stopped): counted as ended at " +
                       (log.Coverage.WorkersCutOff == 1 ? "its" : "their") + " last line.");
  if (log.SavedWithoutStart > 0)
    AddNote(notes, Plural(log.SavedWithoutStart, "saved block comes", "saved blocks come") +
                       " before any converter start of its worker in the log and " +
                       (log.SavedWithoutStart == 1 ? "is" : "are") +
                       " left out of the histogram of fault times.");
  return report;
}
