// Block files read straight into samples; drop files by their lengths.
#include "FolderFiles.h"

#include <algorithm>
#include <bit>

#include "BlockFile.h"
#include "FileRead.h"
#include "Text.h"

static_assert(std::endian::native == std::endian::little,
              "block files are read straight into samples: little-endian");

namespace {

constexpr std::uint64_t kBlockBytes =
    static_cast<std::uint64_t>(BlockFile::FullBlockSamples) * BlockFile::SampleBytes;

// Newest first in log order: a clock set back makes the names' order differ from the log's.
std::vector<const TSampleFile*> NewestFirst(const std::vector<TSampleFile>& files,
                                            const TFileLogs& logs) {
  struct TKeyed {
    TTimeMs Time;
    std::uint64_t Line;
    const TSampleFile* File;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(files.size());
  for (const TSampleFile& f : files) {
    auto it = logs.Files.find(f.Name);
    if (it == logs.Files.end())
      keyed.push_back({f.Parsed.Stamp, 0, &f});
    else
      keyed.push_back({it->second.LogTime, it->second.Line, &f});
  }
  // The listing is newest first by name already: without a step of the clock, nothing moves.
  std::stable_sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
    return a.Time != b.Time ? a.Time > b.Time : a.Line > b.Line;
  });
  std::vector<const TSampleFile*> sorted;
  sorted.reserve(files.size());
  for (const TKeyed& k : keyed) sorted.push_back(k.File);
  return sorted;
}

// Whether f's length, by the listing, is whole samples of a length its kind may have.
bool LengthFits(const TSampleFile& f, const std::string& shown, const TFileKind& kind,
                TFileChecks& checks) {
  const std::string example = shown + " (" + Grouped(f.Bytes) + " bytes)";
  if (f.Bytes % BlockFile::SampleBytes != 0) {
    checks.Odd.Add(example);
    return false;
  }
  if (f.Bytes < kind.MinBytes || f.Bytes > kind.MaxBytes) {
    checks.WrongSize.Add(example);
    return false;
  }
  return true;
}

// The file's name, and what its log line says (taken out of logs), or the time in its name.
void FindLogLine(TFolderFile& file, const TSampleFile& f, const std::string& shown, TFileLogs& logs,
                 TExamples& unlogged) {
  file.File = shown;
  file.Time = f.Parsed.Stamp;
  auto logged = logs.Files.find(f.Name);
  if (logged == logs.Files.end()) {
    unlogged.Add(shown);
    return;
  }
  file.Logged = true;
  file.Log = std::move(logged->second);
  file.Time = file.Log.Time;
}

// The samples of a block file, exactly one block of them. samples holds one sample more than a
// block: a file that grew since the listing shows as too long.
bool ReadBlock(const std::string& path, const std::string& shown,
               std::vector<std::int16_t>& samples, TFileChecks& checks) {
  std::size_t bytes = 0;
  try {
    // Straight into the samples: the file holds them little-endian, as this machine does.
    samples.resize(BlockFile::FullBlockSamples + 1);
    bytes = ReadFileInto(path, samples.data(), samples.size() * BlockFile::SampleBytes);
  } catch (const EInOutError& e) {
    checks.Unreadable.Add(Printable(e.what()));
    return false;
  }
  if (bytes != kBlockBytes) {
    checks.WrongSize.Add(shown + " (" + Grouped(bytes) +
                         (bytes > kBlockBytes ? " bytes or more" : " bytes") + " when read)");
    return false;
  }
  samples.resize(BlockFile::FullBlockSamples);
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

// As the window draws a saved block, at the page's width; the range is that of the signal after
// index 0, which holds the decoded marker that opened the block.
void Picture(TSavedBlock& b, const std::vector<std::int16_t>& samples,
             const TReportOptions& options) {
  TBlockPicture picture = BuildBlockPicture(
      samples.data(), static_cast<std::uint32_t>(samples.size()), options.PlotColumns);
  b.Plotted = true;
  b.Envelope = std::move(picture.Columns);
  b.First = samples[0];
  b.Min = picture.Low;
  b.Max = picture.High;
  b.Insets = Insets(samples, b.Runs, options);
}

}  // namespace

const TFileKind BlockFiles = {"block file", "block files", kBlockBytes, kBlockBytes};
const TFileKind DropFiles = {
    "drop file", "drop files", BlockFile::SampleBytes,
    static_cast<std::uint64_t>(BlockFile::MaxSamples) * BlockFile::SampleBytes};

void GatherSaved(const TFolderScan& scan, const TReportOptions& options, TReportData& report,
                 TGathered& gathered) {
  TFileChecks& checks = gathered.Blocks;
  std::vector<std::int16_t> samples;
  report.Saved.reserve(scan.Blocks.size());
  for (const TSampleFile* f : NewestFirst(scan.Blocks, report.Log)) {
    const std::string shown = Printable(f->Name);
    if (!LengthFits(*f, shown, BlockFiles, checks) ||
        !ReadBlock(PathIn(scan.Folder, f->Name), shown, samples, checks))
      continue;
    TSavedBlock b;
    b.Samples = samples.size();
    b.Runs = FindZeroRuns(samples.data(), samples.size());
    for (const TZeroRun& r : b.Runs) b.Zeros += r.Length;
    FindLogLine(b, *f, shown, report.Log, checks.Unlogged);
    if (b.Logged && b.Log.Zeros >= 0 && static_cast<std::uint64_t>(b.Log.Zeros) != b.Zeros)
      gathered.Mismatched.Add(shown + ": " + Grouped(b.Zeros) + " in the file, " +
                              Grouped(static_cast<std::uint64_t>(b.Log.Zeros)) + " in the log");
    if (report.Plotted < options.MaxPlots) {
      Picture(b, samples, options);
      ++report.Plotted;
    }
    report.Saved.push_back(std::move(b));
  }
}

void GatherDropped(const TFolderScan& scan, TReportData& report, TGathered& gathered) {
  report.Dropped.reserve(scan.Drops.size());
  for (const TSampleFile* f : NewestFirst(scan.Drops, report.Log)) {
    const std::string shown = Printable(f->Name);
    if (!LengthFits(*f, shown, DropFiles, gathered.Drops)) continue;
    TDroppedBlock d;
    d.Samples = f->Bytes / BlockFile::SampleBytes;
    FindLogLine(d, *f, shown, report.Log, gathered.Drops.Unlogged);
    report.Dropped.push_back(std::move(d));
  }
}
