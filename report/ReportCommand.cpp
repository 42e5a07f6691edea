// Arguments, the exit codes, and the order of the work: list the folder, read it, write.
#include "ReportCommand.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "FileIO.h"
#include "FolderScan.h"
#include "HtmlReport.h"
#include "JsonReport.h"
#include "LogVocabulary.h"
#include "PageFile.h"
#include "Report.h"
#include "SysUtils.h"
#include "Text.h"

namespace {

const char* const kUsage =
    "usage: e2010report FOLDER [-o FILE] [--json] [--max-plots N]\n"
    "  Reads FOLDER's trd.log and its block and drop files and writes one HTML page,\n"
    "  FOLDER/report.html or FILE. A FOLDER typed without its trailing separator, as\n"
    "  e2010watch takes it (/data/hunt), also reads /data/hunttrd.log and the block and\n"
    "  drop files beside it that begin with hunt, and writes /data/huntreport.html.\n"
    "  --json         print the figures as JSON on standard output instead\n"
    "  --max-plots N  plot at most the newest N saved blocks (default 200)\n";

struct TArgs {
  std::string Folder, Output;
  bool Json = false, Help = false;
  std::size_t MaxPlots = 200;
};

// Fills a; returns an error text, or "" when the arguments are good.
std::string Parse(const std::vector<std::string>& args, TArgs& a) {
  bool haveFolder = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (arg == "-h" || arg == "--help") {
      a.Help = true;
    } else if (arg == "--json") {
      a.Json = true;
    } else if (arg == "-o") {
      if (!value(a.Output) || a.Output.empty()) return "-o needs a file name";
    } else if (arg == "--max-plots" || arg.rfind("--max-plots=", 0) == 0) {
      if (arg == "--max-plots") {
        if (!value(v)) return "--max-plots needs a number";
      } else {
        v = arg.substr(12);
      }
      std::int32_t n = 0;
      if (v.empty() || v[0] == ' ' || !TryStrToInt(v, n) || n < 0)
        return "--max-plots needs a whole number of 0 or more, not \"" + v + "\"";
      a.MaxPlots = static_cast<std::size_t>(n);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else if (haveFolder) {
      return "one folder only (" + a.Folder + ", " + arg + ")";
    } else {
      a.Folder = arg;
      haveFolder = true;
    }
  }
  if (!haveFolder && !a.Help) return "no folder given";
  return "";
}

std::string MadeAt() {
  const TLocalTime now = NowLocal();
  TTimeMs t = 0;
  TimeOf(now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second, now.MilliSecond, t);
  return FormatTime(t, false);
}

}  // namespace

namespace {

// Standard output's last word: what was written to out is handed on, or the run fails with the
// reason (a full disk, an I/O error), not a silent exit 0. errno is cleared by the caller
// before its writes, so that a code found here is theirs.
int Finish(std::ostream& out, std::ostream& err, int code) {
  out.flush();
  if (out) return code;
  const int why = errno;
  err << "e2010report: cannot write standard output: "
      << (why != 0 ? std::strerror(why) : "the write failed") << "\n";
  return ReportNotWritten;
}

// The hunt that folder names: the folder's own, with its trd.log; else, when the text does not
// end in a separator, the files that the worker names folder + name (a folder text typed without
// its trailing separator: "/data/hunt" gives "/data/hunttrd.log"). When neither has a log,
// raises the folder's own error if it cannot be listed, else returns its scan without a log.
TFolderScan ScanHunt(const std::string& folder, const std::string& pageName) {
  std::optional<EInOutError> listing;
  TFolderScan scan;
  try {
    scan = ScanFolder(folder, pageName);
    if (scan.HasLog) return scan;
  } catch (const EInOutError& e) {
    listing = e;
  }
  const std::string parent = FolderOfPrefix(folder);
  const std::string prefix = folder.substr(parent.size());
  if (!prefix.empty()) {
    try {
      TFolderScan prefixed = ScanFolder(parent, "", prefix);
      if (prefixed.HasLog) return prefixed;
    } catch (const EInOutError&) {
      // The folder's own error says more.
    }
  }
  if (listing) throw *listing;
  return scan;
}

}  // namespace

int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  errno = 0;
  TArgs a;
  const std::string bad = Parse(args, a);
  if (!bad.empty()) {
    err << "e2010report: " << Printable(bad) << " (e2010report --help)\n";
    return ReportBadUse;
  }
  if (a.Help) {
    out << kUsage;
    return Finish(out, err, ReportDone);
  }

  TFolderScan scan;
  try {
    scan = ScanHunt(a.Folder,
                    a.Output.empty() ? std::string() : std::string(LastPathComponent(a.Output)));
  } catch (const EInOutError& e) {
    err << "e2010report: cannot read the folder: " << Printable(e.what(), 400) << "\n";
    return ReportBadUse;
  }
  if (!scan.HasLog) {
    err << "e2010report: no trd.log in the folder \"" << Printable(a.Folder, 400) << "\"\n";
    return ReportBadUse;
  }
  // Beside the log: in the folder, or by the same prefix.
  const std::string page = !a.Output.empty()     ? a.Output
                           : scan.Prefix.empty() ? PathIn(a.Folder, DefaultPageName)
                                                 : a.Folder + std::string(DefaultPageName);

  TReportOptions options;
  options.MaxPlots = a.MaxPlots;
  options.MadeAt = MadeAt();
  const TReportData report = BuildReport(scan, options);
  if (a.Json) {
    errno = 0;
    out << JsonReport(report);
    return Finish(out, err, ReportDone);
  }
  bool toFile = true;
  try {
    toFile = WriteReplacing(page, HtmlReport(report));
  } catch (const EInOutError& e) {
    err << "e2010report: cannot write the page: " << Printable(e.what(), 400) << "\n";
    return ReportNotWritten;
  }
  // A page written into a device or a FIFO may have gone to standard output itself
  // (-o /dev/stdout): the line that names it would trail the page there.
  if (!toFile) return ReportDone;
  errno = 0;
  out << "e2010report: " << Printable(page, 400) << ": " << report.Saved.size() << " saved blocks, "
      << report.Dropped.size() << " drop files, " << report.Notes.size() << " notes\n";
  return Finish(out, err, ReportDone);
}
