// The notes in the order the page lists them: the log first, then the folder, then the counts.
#include "Notes.h"

#include "BlockFile.h"
#include "Text.h"

namespace {

// The grouped count and the noun agreeing with it: 1 gives one, 0 and 2 give many.
std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

// Gathers notes in the order of the calls to Add, which is the page's order.
class TNotes {
 public:
  void Add(std::string text, std::vector<std::string> examples = {}) {
    Notes.push_back({std::move(text), std::move(examples)});
  }
  // "N things were ..." with the examples.
  void Add(const TExamples& e, const std::string& one, const std::string& many,
           const std::string& rest) {
    // A count of zero leaves no note.
    if (e.Count == 0) return;
    std::string text = Plural(e.Count, one.c_str(), many.c_str()) + " " + rest;
    // Only the examples in First are shown: 250 counted with 10 in First gives "(the first 10
    // below)".
    if (e.Count > e.First.size())
      text += " (the first " + std::to_string(e.First.size()) + " below)";
    Add(std::move(text), e.First);
  }
  // The same for a kind of file: "N block files were ...".
  void Add(const TExamples& e, const TFileKind& kind, const char* verbOne, const char* verbMany,
           const std::string& rest) {
    // Builds the subject, such as "block file was" or "block files were", from the kind's names.
    Add(e, std::string(kind.One) + " " + verbOne, std::string(kind.Many) + " " + verbMany, rest);
  }
  // The same for names of the folder.
  void Add(const std::vector<std::string>& names, const char* one, const char* many,
           const std::string& rest) {
    // Names are made printable and counted one by one, so the same limit on examples holds.
    TExamples e;
    for (const std::string& name : names) e.Add(Printable(name));
    Add(e, one, many, rest);
  }

  std::vector<TNote> Notes;
};

void LogNotes(TNotes& n, const TFolderScan& scan, const TLogRead& read, const TLogFigures& log) {
  // Gives at most one of the three reading notes: not a file, then not opened, then read only in
  // part.
  if (!scan.LogIsFile)
    n.Add(Printable(scan.Prefix + std::string(LogFileName)) +
          " is not a file, so the figures from the log are missing.");
  else if (!read.Opened)
    n.Add("The thread log could not be read, so the figures from it are missing: " +
          read.OpenError);
  else if (!read.Complete)
    n.Add("The thread log could be read only up to byte " + Grouped(read.Bytes) + ": " +
          read.ReadError);
  // The cut line's text is the note's one example.
  if (log.CutLastLine)
    n.Add(
        "The log's last line has no line end (cut short, or still being written) and was "
        "skipped.",
        {log.CutLastLineText});
  // Each kind of skipped line is its own note, with its own examples.
  n.Add(log.NotTheLogs, "log line was", "log lines were",
        "skipped: no time stamp of the log (garbage, binary, or another program's text).");
  n.Add(log.Overlong, "log line was", "log lines were",
        "skipped: longer than " + Grouped(TLogScan::MaxLine) + " bytes.");
  n.Add(log.Unknown, "log line was", "log lines were",
        "skipped: time-stamped, but not a message this report knows.");
  // The verb agrees with the count: "1 block file named in the log is", "3 block files named in
  // the log are".
  n.Add(log.SavedMissing, "block file named", "block files named",
        "in the log " + std::string(log.SavedMissing.Count == 1 ? "is" : "are") +
            " not in the folder (counted, not plotted).");
  n.Add(log.DroppedMissing, "drop file named", "drop files named",
        "in the log " + std::string(log.DroppedMissing.Count == 1 ? "is" : "are") +
            " not in the folder (counted, not listed).");
}

void FileNotes(TNotes& n, const TFolderScan& scan, const TGathered& g) {
  // Both kinds use one wording and are told apart by the subject.
  const std::string odd = "skipped: an odd number of bytes is not whole 16-bit samples.";
  n.Add(g.Blocks.Odd, BlockFiles, "was", "were", odd);
  n.Add(g.Blocks.WrongSize, BlockFiles, "was", "were",
        "skipped: a block file holds one block of " + Grouped(BlockFile::FullBlockSamples) +
            " samples (" + Grouped(BlockFiles.MaxBytes) + " bytes).");
  n.Add(g.Blocks.Unreadable, BlockFiles, "was", "were", "skipped: it could not be read.");
  n.Add(g.Drops.Odd, DropFiles, "was", "were", odd);
  n.Add(g.Drops.WrongSize, DropFiles, "was", "were",
        "skipped: a drop file holds 1 to " + Grouped(BlockFile::MaxSamples) + " samples.");
  // These are names that the scan set aside itself, turned into printable examples here.
  n.Add(scan.Others, "other file was", "other files were",
        "skipped: not the log, a block file or a drop file by name.");
  n.Add(scan.Links, "symbolic link with a block or drop file's name was",
        "symbolic links with a block or drop file's name were",
        "skipped: the worker makes those files as new files, never as links, so what a link "
        "leads to is not its file.");
  n.Add(scan.NotFiles, "entry was", "entries were",
        "skipped: not a regular file (a folder, a device, a broken link).");
  // Both kinds share this wording; these files are kept and shown, unlike those skipped above.
  const std::string unlogged =
      "in the folder but named by no line of the log; shown at the time in their names.";
  n.Add(g.Blocks.Unlogged, BlockFiles, "is", "are", unlogged);
  n.Add(g.Drops.Unlogged, DropFiles, "is", "are", unlogged);
  n.Add(g.Mismatched, BlockFiles, "holds", "hold",
        "a different number of zeros than its log line says.");
}

void CountNotes(TNotes& n, const TReportData& r) {
  const TLogFigures& log = r.Log;
  // Plotted counts the blocks given pictures, at most --max-plots, so more saved blocks than
  // plotted ones gets this note.
  if (r.Saved.size() > r.Plotted)
    n.Add("Only the newest " + Grouped(r.Plotted) + " of " + Grouped(r.Saved.size()) +
          " saved blocks are plotted (--max-plots); every figure and table covers them all.");
  // Each note below is added only for a count above zero, with its words agreeing in number.
  if (log.Coverage.WorkersCutOff > 0)
    n.Add(Plural(log.Coverage.WorkersCutOff, "worker's lines end", "workers' lines end") +
          " without its end or its destruction (the program or the machine stopped): counted "
          "as ended at " +
          (log.Coverage.WorkersCutOff == 1 ? "its" : "their") + " last line.");
  if (log.SavedWithoutStart > 0)
    n.Add(Plural(log.SavedWithoutStart, "saved block comes", "saved blocks come") +
          " before any converter start of its worker in the log and " +
          (log.SavedWithoutStart == 1 ? "is" : "are") +
          " left out of the histogram of fault times.");
}

}  // namespace

// Log notes, then file notes, then count notes; within each group, the order of the calls.
std::vector<TNote> Notes(const TFolderScan& scan, const TLogRead& read, const TGathered& gathered,
                         const TReportData& report) {
  TNotes n;
  LogNotes(n, scan, read, report.Log);
  FileNotes(n, scan, gathered);
  CountNotes(n, report);
  // Moves the list out, since n ends here.
  return std::move(n.Notes);
}
