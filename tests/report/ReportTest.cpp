// The command on fixture folders: the JSON figures, the page's sections and self-containment,
// bad input skipped and noted, the exit codes, the page put in place in one step or written to
// what its name leads to, a standard output that cannot be written, and a hunt's files under a
// folder prefix.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "FileRead.h"
#include "FolderScan.h"
#include "JsonReport.h"
#include "MiniJson.h"
#include "PageFile.h"
#include "Report.h"
#include "ReportCommand.h"
#include "ReportFixture.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kDrop = "drop" + FileStamp(40) + ".dat";
const std::string kSavedA = FileStamp(125) + ".dat";
const std::string kSavedB = FileStamp(2905) + "_1.dat";
const std::string kMissing = FileStamp(3000) + ".dat";
const std::string kUnlogged = "20240305215959000.dat";

// One worker's run: a drop, two saved blocks in the folder, one saved block that is not, lost
// samples, and an error that ends the worker. One more block file that no line names. The
// file names begin with prefix, as the worker's do when its folder text has no trailing
// separator.
std::string FixtureLog(const std::string& prefix = "") {
  const std::string at = "R:\\" + prefix;
  std::string s;
  s += LogLine(0, "") + LogLine(0, "*** THREAD CREATED.") + LogLine(0, "");
  s += LogLine(5, "") + LogLine(5, "ADC RESTART") + LogLine(6, "");
  s += LogLine(
      40, "      start shift (2): iCnt = 1200, i = 1200, data[i] = 25000 curReqCntIdx = 35999");
  s += LogLine(40, "        Partial update dropped to " + at + kDrop);
  s += LogLine(81, "      ZeroCount OK (0)");
  s += LogLine(125, "      ZeroCount = 4, data recorded to " + at + kSavedA);
  s += LogLine(2500, "      ZeroCount OK (2)");
  s += LogLine(2905, "      ZeroCount = 36000, data recorded to " + at + kSavedB);
  s += LogLine(3000, "      ZeroCount = 3, data recorded to " + at + kMissing);
  s += LogLine(61000, "=== Samples lost: about 5000 (the ring was overrun between two reads)");
  s += LogLine(62000, "=== Worker stopped by an error: Cannot write to file");
  s += LogLine(62001, "") + LogLine(62001, "*** DESTROYING THREAD.") + LogLine(62001, "");
  return s;
}

// The fixture's files under a folder prefix: "<dir>/" or "<dir>/hunt".
void MakeFixtureAt(const std::string& prefix, const std::string& log) {
  WriteFileBytes(prefix + "trd.log", log);
  WriteFileBytes(prefix + kDrop, SampleBytes(std::vector<std::int16_t>(1200, 5)));
  WriteFileBytes(prefix + kSavedA, SampleBytes(BlockWithZeros({{100, 3}, {20000, 1}})));
  WriteFileBytes(prefix + kSavedB, SampleBytes(std::vector<std::int16_t>(36000, 0)));
  WriteFileBytes(prefix + kUnlogged, SampleBytes(BlockWithZeros({{5, 3}})));
}

void MakeFixture(const TTempDir& dir, const std::string& log = FixtureLog()) {
  MakeFixtureAt(dir.Prefix(), log);
}

struct TRun {
  int Code;
  std::string Out, Err;
};

TRun Report(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunReport(args, out, err);
  return {code, out.str(), err.str()};
}

TJson Json(const std::string& folder, std::vector<std::string> more = {}) {
  more.insert(more.begin(), {folder, "--json"});
  const TRun r = Report(more);
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  return TJson::Parse(r.Out);
}

std::vector<std::string> NoteTexts(const TJson& j) {
  std::vector<std::string> notes;
  for (const TJson& n : j["notes"].Items) notes.push_back(n.Str);
  return notes;
}

bool HasNote(const TJson& j, const std::string& part) {
  for (const std::string& n : NoteTexts(j))
    if (n.find(part) != std::string::npos) return true;
  return false;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ReportTest, FiguresOfAFixtureFolder) {
  TTempDir dir;
  MakeFixture(dir);
  const TJson j = Json(dir.Path());
  EXPECT_EQ(j["span"]["first"].Str, "2024-03-05 22:00:00.000");
  EXPECT_EQ(j["span"]["last"].Str, "2024-03-05 22:01:02.001");
  EXPECT_EQ(j["span"]["seconds"].Num, 62.001);
  EXPECT_EQ(j["workers"].Int(), 1);
  EXPECT_EQ(j["converter_restarts"].Int(), 1);
  EXPECT_EQ(j["blocks_checked"].Int(), 5);
  EXPECT_EQ(j["blocks_saved"].Int(), 3);
  EXPECT_EQ(j["blocks_dropped"].Int(), 1);
  EXPECT_EQ(j["samples_lost_lines"].Int(), 1);
  EXPECT_EQ(j["samples_lost"].Int(), 5000);
  EXPECT_EQ(j["worker_errors"].Int(), 1);
  EXPECT_EQ(j["device_open_failures"].Int(), 0);

  // The files that are there, newest first, with their zero runs.
  const TJson& saved = j["saved"];
  ASSERT_EQ(saved.Size(), 3u);
  EXPECT_EQ(saved[0]["file"].Str, kSavedB);
  EXPECT_EQ(saved[0]["zeros"].Int(), 36000);
  ASSERT_EQ(saved[0]["zero_runs"].Size(), 1u);
  EXPECT_EQ(saved[0]["zero_runs"][0][0].Int(), 0);
  EXPECT_EQ(saved[0]["zero_runs"][0][1].Int(), 36000);
  EXPECT_EQ(saved[0]["since_converter_start_ms"].Int(), 2900);
  EXPECT_EQ(saved[1]["file"].Str, kSavedA);
  EXPECT_EQ(saved[1]["samples"].Int(), 36000);
  EXPECT_EQ(saved[1]["zeros"].Int(), 4);
  ASSERT_EQ(saved[1]["zero_runs"].Size(), 2u);
  EXPECT_EQ(saved[1]["zero_runs"][0][0].Int(), 100);
  EXPECT_EQ(saved[1]["zero_runs"][0][1].Int(), 3);
  EXPECT_EQ(saved[1]["zero_runs"][1][0].Int(), 20000);
  EXPECT_EQ(saved[1]["zero_runs"][1][1].Int(), 1);
  EXPECT_EQ(saved[1]["time"].Str, "2024-03-05 22:00:00.125");
  const std::string line = LogLine(125, "      ZeroCount = 4, data recorded to R:\\" + kSavedA);
  EXPECT_EQ(saved[1]["log_line"].Str, line.substr(0, line.size() - 2));
  EXPECT_EQ(saved[2]["file"].Str, kUnlogged);
  EXPECT_EQ(saved[2]["time"].Str, "2024-03-05 21:59:59.000");
  EXPECT_EQ(saved[2]["log_line"].Kind, TJson::Null);
  EXPECT_EQ(saved[2]["since_converter_start_ms"].Kind, TJson::Null);
  const TJson& dropped = j["dropped"];
  ASSERT_EQ(dropped.Size(), 1u);
  EXPECT_EQ(dropped[0]["file"].Str, kDrop);
  EXPECT_EQ(dropped[0]["samples"].Int(), 1200);

  EXPECT_TRUE(HasNote(j, kMissing)) << ::testing::PrintToString(NoteTexts(j));
  EXPECT_TRUE(HasNote(j, kUnlogged));
  EXPECT_EQ(j["notes"].Size(), 2u) << ::testing::PrintToString(NoteTexts(j));
}

TEST(ReportTest, PageHoldsEverySectionAndNothingFromOutside) {
  TTempDir dir;
  MakeFixture(dir);
  const TRun r = Report({dir.Path()});
  ASSERT_EQ(r.Code, 0) << r.Err;
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("</html>"), std::string::npos);
  for (const char* id :
       {"summary", "coverage", "timeline", "timing", "phase", "saved", "drops", "notes"})
    EXPECT_NE(page.find(std::string("<section id=\"") + id + "\""), std::string::npos) << id;
  // A plot per block, and the timeline and the histogram.
  EXPECT_EQ(Occurrences(page, "<div class=\"block\""), 3u);
  EXPECT_GE(Occurrences(page, "<svg"), 5u);
  for (const std::string& name : {kSavedA, kSavedB, kUnlogged, kDrop})
    EXPECT_NE(page.find(name), std::string::npos) << name;
  EXPECT_NE(page.find("ZeroCount = 4, data recorded to R:\\" + kSavedA), std::string::npos);
  for (const char* outside : {"<script", "http://", "https://", "src=", "url(", "@import"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_EQ(r.Err, "");
}

TEST(ReportTest, MaxPlotsLimitsThePlotsNotTheTotals) {
  TTempDir dir;
  MakeFixture(dir);
  ASSERT_EQ(Report({dir.Path(), "--max-plots", "1"}).Code, 0);
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  EXPECT_EQ(Occurrences(page, "<div class=\"block\""), 1u);
  EXPECT_NE(page.find(kSavedB), std::string::npos);
  ASSERT_EQ(Report({dir.Path(), "--max-plots=0", "-o", dir.Prefix() + "none.html"}).Code, 0);
  EXPECT_EQ(Occurrences(ReadFileBytes(dir.Prefix() + "none.html"), "<div class=\"block\""), 0u);
  const TJson j = Json(dir.Path(), {"--max-plots", "1"});
  EXPECT_EQ(j["saved"].Size(), 3u);
  EXPECT_TRUE(HasNote(j, "Only the newest 1 of 3 saved blocks are plotted"));
}

TEST(ReportTest, BadInputIsSkippedAndNoted) {
  struct TRow {
    const char* name;
    std::function<void(const TTempDir&)> spoil;
    std::string note;  // part of the note that must appear
    std::size_t saved = 3, dropped = 1;
  };
  const std::string binary("\x00\x01\x02\xfe\xff\x80 junk \x1b[31m", 16);
  const std::vector<TRow> rows = {
      {"garbage lines",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + "trd.log", "hello\r\nworld\r\n" + FixtureLog());
       },
       "2 log lines were skipped: no time stamp of the log"},
      {"binary junk in the log",
       [&](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + "trd.log", FixtureLog() + binary + "\r\n" + binary);
       },
       "log line was skipped: no time stamp of the log"},
      {"a cut last line",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + "trd.log", FixtureLog() + "2024-03-05 22:01:03.000   Zero");
       },
       "last line has no line end"},
      {"a megabyte without a line end",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + "trd.log", FixtureLog() + std::string(1 << 20, 'z'));
       },
       "longer than 65,536 bytes"},
      {"odd-length block file",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + FileStamp(7000) + ".dat", std::string(72001, '\1'));
       },
       "odd number of bytes"},
      {"odd-length drop file",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + "drop" + FileStamp(7000) + ".dat", "abc");
       },
       "drop file was skipped: an odd number of bytes"},
      {"block file of the wrong length",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + FileStamp(7000) + ".dat", std::string(71998, '\1'));
       },
       "a block file holds one block of 36,000 samples"},
      {"empty drop file",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + "drop" + FileStamp(7000) + ".dat", "");
       },
       "a drop file holds 1 to"},
      {"other files",
       [](const TTempDir& d) {
         WriteFileBytes(d.Prefix() + "notes.txt", "x");
         WriteFileBytes(d.Prefix() + "manifest.txt", "x");
       },
       "2 other files were skipped"},
      {"a folder with a block file's name",
       [](const TTempDir& d) { fs::create_directory(d.Prefix() + FileStamp(7000) + ".dat"); },
       "not a regular file"},
      {"a name that is not UTF-8",
       [](const TTempDir& d) {
         WriteFileBytes(
             d.Prefix() + "trd.log",
             FixtureLog() +
                 LogLine(63000, "      ZeroCount = 3, data recorded to R:\\\xff\xfe.dat"));
       },
       "\\xFF\\xFE.dat"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    MakeFixture(dir);
    row.spoil(dir);
    const TJson j = Json(dir.Path());  // valid JSON whatever the input
    EXPECT_TRUE(HasNote(j, row.note)) << ::testing::PrintToString(NoteTexts(j));
    EXPECT_EQ(j["saved"].Size(), row.saved);
    EXPECT_EQ(j["dropped"].Size(), row.dropped);
    EXPECT_EQ(j["workers"].Int(), 1);
    // The page is written too, and holds the note.
    const TRun page = Report({dir.Path()});
    EXPECT_EQ(page.Code, 0) << page.Err;
    EXPECT_NE(ReadFileBytes(dir.Prefix() + "report.html").find("<section id=\"notes\""),
              std::string::npos);
  }
}

TEST(ReportTest, FilesThatCannotBeReadAreNoted) {
  // Listed as block files, then gone or turned into folders before they are read.
  struct TRow {
    const char* name;
    std::function<void(const std::string& path)> spoil;
  };
  const std::vector<TRow> rows = {
      {"removed", [](const std::string& p) { fs::remove(p); }},
      {"a folder now",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
       }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    MakeFixture(dir);
    const TFolderScan scan = ScanFolder(dir.Path());
    row.spoil(dir.Prefix() + kSavedA);
    const TReportData report = BuildReport(scan, TReportOptions{});
    ASSERT_EQ(report.Saved.size(), 2u);
    EXPECT_EQ(report.Saved[0].File, kSavedB);
    EXPECT_EQ(report.Saved[1].File, kUnlogged);
    const TJson j = TJson::Parse(JsonReport(report));
    EXPECT_TRUE(HasNote(j, "1 block file was skipped: it could not be read"));
    EXPECT_TRUE(HasNote(j, kSavedA));
    EXPECT_EQ(j["blocks_saved"].Int(), 3);  // the log's count
  }
}

TEST(ReportTest, ALogThatIsNotAFileLeavesTheFilesShown) {
  TTempDir dir;
  MakeFixture(dir);
  fs::remove(dir.Prefix() + "trd.log");
  fs::create_directory(dir.Prefix() + "trd.log");
  const TJson j = Json(dir.Path());
  EXPECT_TRUE(HasNote(j, "trd.log is not a file"));
  EXPECT_EQ(j["span"].Kind, TJson::Null);
  EXPECT_EQ(j["blocks_checked"].Int(), 0);
  EXPECT_EQ(j["saved"].Size(), 3u);
  EXPECT_EQ(Report({dir.Path()}).Code, 0);
}

TEST(ReportTest, ExitCodes) {
  TTempDir dir;
  MakeFixture(dir);
  TTempDir noLog;
  WriteFileBytes(noLog.Prefix() + kSavedA, SampleBytes(BlockWithZeros({{1, 3}})));
  struct TRow {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string err;  // part of the one line on standard error
  };
  const std::vector<TRow> rows = {
      {"good", {dir.Path(), "--json"}, 0, ""},
      {"good, trailing separator", {dir.Prefix(), "--json"}, 0, ""},
      {"help", {"--help"}, 0, ""},
      {"no folder", {}, 2, "no folder given"},
      {"folder that does not exist",
       {dir.Prefix() + "missing", "--json"},
       2,
       "cannot read the folder"},
      {"a file given as the folder", {dir.Prefix() + "trd.log"}, 2, "cannot read the folder"},
      {"folder without trd.log", {noLog.Path()}, 2, "no trd.log in the folder"},
      {"two folders", {dir.Path(), noLog.Path()}, 2, "one folder only"},
      {"unknown option", {dir.Path(), "--pdf"}, 2, "unknown option --pdf"},
      {"-o without a name", {dir.Path(), "-o"}, 2, "-o needs a file name"},
      {"negative plot count", {dir.Path(), "--max-plots", "-1"}, 2, "--max-plots needs"},
      {"plot count not a number", {dir.Path(), "--max-plots=many"}, 2, "--max-plots needs"},
      {"plot count missing", {dir.Path(), "--max-plots"}, 2, "--max-plots needs a number"},
      {"page into a folder that does not exist",
       {dir.Path(), "-o", dir.Prefix() + "missing/report.html"},
       1,
       "cannot write the page"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TRun r = Report(row.args);
    EXPECT_EQ(r.Code, row.code);
    if (row.code == 0) {
      EXPECT_EQ(r.Err, "");
      continue;
    }
    // One line: the program's name, the reason, one line end.
    EXPECT_EQ(r.Err.rfind("e2010report: ", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find(row.err), std::string::npos) << r.Err;
    EXPECT_EQ(Occurrences(r.Err, "\n"), 1u) << r.Err;
    EXPECT_EQ(r.Err.back(), '\n');
  }
  // Nothing was written into the folder without a log.
  EXPECT_EQ(noLog.Files(), (std::vector<std::string>{kSavedA}));
}

TEST(ReportTest, PageReplacesTheOldOneInOneStep) {
  TTempDir dir;
  const std::string page = dir.Prefix() + "report.html";
  WriteFileBytes(page, "old page");
  // Between the write and the rename: the new page whole under its temporary name, the old one
  // still in place.
  std::string seenTemp;
  WriteReplacing(page, "new page", [&](const std::string& temp) {
    seenTemp = temp;
    EXPECT_EQ(ReadFileBytes(temp), "new page");
    EXPECT_EQ(ReadFileBytes(page), "old page");
  });
  EXPECT_EQ(seenTemp, page + ".tmp");
  EXPECT_EQ(ReadFileBytes(page), "new page");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"report.html"}));

  // A temporary name left by an earlier run is not touched; the next one is used.
  WriteFileBytes(page + ".tmp", "stale");
  WriteReplacing(page, "newer page", [&](const std::string& temp) { seenTemp = temp; });
  EXPECT_EQ(seenTemp, page + ".tmp1");
  EXPECT_EQ(ReadFileBytes(page), "newer page");
  EXPECT_EQ(ReadFileBytes(page + ".tmp"), "stale");
  fs::remove(page + ".tmp");

  // A failure before the rename leaves the old page and no temporary file.
  EXPECT_THROW(WriteReplacing(page, "lost page",
                              [](const std::string&) { throw EInOutError("x", "y", "z"); }),
               EInOutError);
  EXPECT_EQ(ReadFileBytes(page), "newer page");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"report.html"}));

  // A rename that fails (a folder came to stand at the page's name after the look at it): the
  // temporary file goes too.
  const std::string blocked = dir.Prefix() + "blocked.html";
  EXPECT_THROW(WriteReplacing(blocked, "page",
                              [&](const std::string&) {
                                fs::create_directory(blocked);
                                WriteFileBytes(blocked + "/inside", "x");
                              }),
               EInOutError);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"blocked.html", "report.html"}));
  // A folder there from the start is refused before anything is written.
  EXPECT_THROW(WriteReplacing(blocked, "page"), EInOutError);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"blocked.html", "report.html"}));

#ifndef _WIN32
  // Through a link, the temporary file is made beside the file the link leads to: the rename
  // stays within that file's folder, and the link stays a link.
  TTempDir elsewhere;
  const std::string target = elsewhere.Prefix() + "night.html";
  WriteFileBytes(target, "old page");
  fs::create_symlink(target, dir.Prefix() + "link.html");
  WriteReplacing(dir.Prefix() + "link.html", "new page",
                 [&](const std::string& temp) { seenTemp = temp; });
  EXPECT_EQ(seenTemp, target + ".tmp");
  EXPECT_EQ(ReadFileBytes(target), "new page");
  EXPECT_TRUE(fs::is_symlink(dir.Prefix() + "link.html"));
  EXPECT_EQ(elsewhere.Files(), (std::vector<std::string>{"night.html"}));
#endif
}

TEST(ReportTest, ASecondRunReplacesThePageAndDoesNotListIt) {
  TTempDir dir;
  MakeFixture(dir);
  ASSERT_EQ(Report({dir.Path()}).Code, 0);
  const std::string first = ReadFileBytes(dir.Prefix() + "report.html");
  WriteFileBytes(dir.Prefix() + "trd.log",
                 FixtureLog() + LogLine(63000, "") + LogLine(63000, "*** THREAD CREATED."));
  const TRun second = Report({dir.Path()});
  ASSERT_EQ(second.Code, 0);
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  EXPECT_NE(page, first);
  EXPECT_NE(page.find("Notes (2)"), std::string::npos);  // the page itself is not a note
  const TJson j = Json(dir.Path());
  EXPECT_EQ(j["workers"].Int(), 2);
  EXPECT_FALSE(HasNote(j, "report.html"));
}

bool IsWholePage(const std::string& bytes) {
  return bytes.rfind("<!DOCTYPE html>", 0) == 0 && bytes.size() > 8 &&
         bytes.compare(bytes.size() - 8, 8, "</html>\n") == 0;
}

// Every name under folder, at any depth, that holds ".tmp": a temporary page left behind.
std::vector<std::string> TemporaryNames(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(Utf8Path(folder)))
    if (Utf8Name(e.path().filename()).find(".tmp") != std::string::npos)
      found.push_back(Utf8Name(e.path()));
  return found;
}

#ifndef _WIN32
// What the link path leads to, or "" when it is no link.
std::string LinkTarget(const std::string& path) {
  std::error_code ec;
  const fs::path to = fs::read_symlink(path, ec);
  return ec ? std::string() : to.string();
}

// Puts a device of the system back if a faulty run replaced it with a file (as root, a rename
// can), so that one failure does not break the machine for what runs after it.
void ExpectDeviceKept(const char* path, unsigned major, unsigned minor) {
  if (fs::is_character_file(path)) return;
  ADD_FAILURE() << path << " is no longer a device; putting it back";
  std::error_code ec;
  fs::remove(path, ec);
  ::mknod(path, S_IFCHR | 0666, makedev(major, minor));
  ::chmod(path, 0666);
}
#endif

TEST(ReportTest, PageGoesWhereItsNameLeads) {
  TTempDir hunt;
  MakeFixture(hunt);
  struct TRow {
    const char* name;
    // Makes what -o names in the folder d (links may lead into the folder o); returns the name.
    std::function<std::string(const std::string& d, const std::string& o)> make;
    int code;
    std::string err;  // part of the one line on standard error
    std::function<void(const std::string& d, const std::string& o)> check;
  };
  const std::vector<TRow> rows = {
      {"a regular file",
       [](const std::string& d, const std::string&) {
         WriteFileBytes(d + "page.html", "old page");
         fs::create_hard_link(Utf8Path(d + "page.html"), Utf8Path(d + "old.html"));
         return d + "page.html";
       },
       0, "",
       [](const std::string& d, const std::string&) {
         EXPECT_TRUE(IsWholePage(ReadFileBytes(d + "page.html")));
         // A new file was put in its place: the old one, under its other name, is untouched.
         EXPECT_EQ(ReadFileBytes(d + "old.html"), "old page");
       }},
      {"a name not there yet",
       [](const std::string& d, const std::string&) { return d + "new.html"; }, 0, "",
       [](const std::string& d, const std::string&) {
         EXPECT_TRUE(IsWholePage(ReadFileBytes(d + "new.html")));
       }},
      {"a folder",
       [](const std::string& d, const std::string&) {
         fs::create_directory(Utf8Path(d + "page.html"));
         WriteFileBytes(d + "page.html/inside", "x");
         return d + "page.html";
       },
       1, "it is a folder",
       [](const std::string& d, const std::string&) {
         EXPECT_EQ(ReadFileBytes(d + "page.html/inside"), "x");
       }},
#ifdef _WIN32
      {"the NUL device", [](const std::string&, const std::string&) { return std::string("NUL"); },
       0, "", [](const std::string&, const std::string&) {}},
#else
      {"a link to a regular file",
       [](const std::string& d, const std::string& o) {
         WriteFileBytes(o + "page.html", "old page");
         fs::create_hard_link(o + "page.html", o + "old.html");
         fs::create_symlink(o + "page.html", d + "page.html");
         return d + "page.html";
       },
       0, "",
       [](const std::string& d, const std::string& o) {
         EXPECT_EQ(LinkTarget(d + "page.html"), o + "page.html");
         EXPECT_TRUE(IsWholePage(ReadFileBytes(o + "page.html")));
         EXPECT_EQ(ReadFileBytes(o + "old.html"), "old page");
       }},
      {"a link that leads nowhere yet",
       [](const std::string& d, const std::string& o) {
         fs::create_symlink(o + "new.html", d + "page.html");
         return d + "page.html";
       },
       0, "",
       [](const std::string& d, const std::string& o) {
         EXPECT_EQ(LinkTarget(d + "page.html"), o + "new.html");
         EXPECT_TRUE(IsWholePage(ReadFileBytes(o + "new.html")));
       }},
      {"a link to a folder",
       [](const std::string& d, const std::string& o) {
         fs::create_directory(o + "sub");
         fs::create_symlink(o + "sub", d + "page.html");
         return d + "page.html";
       },
       1, "it is a folder",
       [](const std::string& d, const std::string& o) {
         EXPECT_EQ(LinkTarget(d + "page.html"), o + "sub");
         EXPECT_TRUE(fs::is_empty(o + "sub"));
       }},
      {"/dev/null", [](const std::string&, const std::string&) { return std::string("/dev/null"); },
       0, "", [](const std::string&, const std::string&) { ExpectDeviceKept("/dev/null", 1, 3); }},
      {"a link to /dev/null",
       [](const std::string& d, const std::string&) {
         fs::create_symlink("/dev/null", d + "page.html");
         return d + "page.html";
       },
       0, "",
       [](const std::string& d, const std::string&) {
         EXPECT_EQ(LinkTarget(d + "page.html"), "/dev/null");
         ExpectDeviceKept("/dev/null", 1, 3);
       }},
      // The write goes to the device itself: its error, not a file renamed over it.
      {"/dev/full", [](const std::string&, const std::string&) { return std::string("/dev/full"); },
       1, std::strerror(ENOSPC),
       [](const std::string&, const std::string&) { ExpectDeviceKept("/dev/full", 1, 7); }},
#endif
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir out, other;
    const std::string page = row.make(out.Prefix(), other.Prefix());
    const TRun r = Report({hunt.Path(), "-o", page});
    EXPECT_EQ(r.Code, row.code) << r.Err;
    if (row.code == 0) {
      EXPECT_EQ(r.Err, "");
      // The line that names the page, but not after a page that went into a device: that may
      // be standard output itself.
      EXPECT_EQ(r.Out.find(page) != std::string::npos, fs::is_regular_file(Utf8Path(page)))
          << r.Out;
    } else {
      EXPECT_EQ(r.Err.rfind("e2010report: cannot write the page: ", 0), 0u) << r.Err;
      EXPECT_NE(r.Err.find(row.err), std::string::npos) << r.Err;
      EXPECT_EQ(Occurrences(r.Err, "\n"), 1u) << r.Err;
    }
    row.check(out.Prefix(), other.Prefix());
    EXPECT_TRUE(TemporaryNames(out.Path()).empty());
    EXPECT_TRUE(TemporaryNames(other.Path()).empty());
  }
  EXPECT_EQ(hunt.Files().size(), 5u);  // nothing was written into the hunt's folder
}

#ifndef _WIN32
TEST(ReportTest, APageIntoAFifoIsWrittenThrough) {
  TTempDir hunt, out;
  MakeFixture(hunt);
  const std::string fifo = out.Prefix() + "page";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reading end, opened for reading and writing so that neither its open nor its reads wait
  // for the report: if the report never opened the FIFO, the test still ends, and fails.
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::atomic<bool> done{false};
  TRun r;
  std::thread writer([&] {
    r = Report({hunt.Path(), "-o", fifo});
    done = true;
  });
  std::string got;
  std::vector<char> buf(1 << 16);
  for (;;) {
    // Once the report has ended, everything it wrote is in the FIFO.
    const bool ended = done;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) got.append(buf.data(), n);
    if (ended) break;
    pollfd wait{fd, POLLIN, 0};
    ::poll(&wait, 1, 100);
  }
  writer.join();
  ::close(fd);
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(IsWholePage(got)) << got.size() << " bytes";
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"page"}));
}

// Standard output pointed at a file while it lives, as "> path" would.
class TStdoutTo {
 public:
  explicit TStdoutTo(const char* path) {
    std::cout.flush();
    std::fflush(stdout);
    FSaved = ::dup(1);
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~TStdoutTo() {
    // Whatever a failed write left in the buffer must not reach the real output later.
    __fpurge(stdout);
    std::clearerr(stdout);
    ::dup2(FSaved, 1);
    ::close(FSaved);
    std::cout.clear();
  }
  TStdoutTo(const TStdoutTo&) = delete;
  TStdoutTo& operator=(const TStdoutTo&) = delete;

 private:
  int FSaved = -1;
};
#endif

// A standard output that takes the bytes and then cannot hand them on, as a full disk does.
class TFailingAtFlush : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int sync() override { return -1; }
};

TEST(ReportTest, AStandardOutputThatCannotBeWrittenFailsTheRun) {
  TTempDir hunt;
  MakeFixture(hunt);
  struct TRow {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<TRow> rows = {
      {"help", {"--help"}},
      {"JSON", {hunt.Path(), "--json"}},
      {"the line after the page", {hunt.Path(), "-o", hunt.Prefix() + "page.html"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::ostringstream err;
    TFailingAtFlush failing;
    std::ostream out(&failing);
    EXPECT_EQ(RunReport(row.args, out, err), ReportNotWritten);
    EXPECT_EQ(err.str().rfind("e2010report: cannot write standard output: ", 0), 0u) << err.str();
    EXPECT_EQ(Occurrences(err.str(), "\n"), 1u) << err.str();
#ifndef _WIN32
    if (!fs::exists("/dev/full")) continue;
    // The real thing: std::cout on a full device, and the system's reason.
    std::ostringstream fullErr;
    int code = 0;
    {
      TStdoutTo full("/dev/full");
      code = RunReport(row.args, std::cout, fullErr);
    }
    EXPECT_EQ(code, ReportNotWritten);
    EXPECT_EQ(fullErr.str(), std::string("e2010report: cannot write standard output: ") +
                                 std::strerror(ENOSPC) + "\n");
#endif
  }
  // The page itself was written before its line failed.
  EXPECT_TRUE(IsWholePage(ReadFileBytes(hunt.Prefix() + "page.html")));
}

#ifndef _WIN32
TEST(ReportTest, LinksWithBlockOrDropNamesAreSkipped) {
  // Files that look like the hunt's but live elsewhere, linked into its folder.
  TTempDir hunt, outside;
  MakeFixture(hunt);
  WriteFileBytes(outside.Prefix() + "block", SampleBytes(std::vector<std::int16_t>(36000, 0)));
  WriteFileBytes(outside.Prefix() + "drop", SampleBytes(std::vector<std::int16_t>(100, 5)));
  const std::string block = FileStamp(7000) + ".dat", drop = "drop" + FileStamp(7100) + ".dat",
                    nowhere = FileStamp(7200) + ".dat";
  fs::create_symlink(outside.Prefix() + "block", hunt.Prefix() + block);
  fs::create_symlink(outside.Prefix() + "drop", hunt.Prefix() + drop);
  fs::create_symlink(outside.Prefix() + "missing", hunt.Prefix() + nowhere);
  // The log names one of them: still not the worker's file.
  WriteFileBytes(
      hunt.Prefix() + "trd.log",
      FixtureLog() + LogLine(7000, "      ZeroCount = 36000, data recorded to R:\\" + block));
  const TJson j = Json(hunt.Path());
  EXPECT_EQ(j["saved"].Size(), 3u);
  EXPECT_EQ(j["dropped"].Size(), 1u);
  for (const TJson& f : j["saved"].Items) EXPECT_NE(f["file"].Str, block);
  EXPECT_EQ(j["dropped"][0]["file"].Str, kDrop);
  EXPECT_TRUE(HasNote(j, "3 symbolic links with a block or drop file's name were skipped"))
      << ::testing::PrintToString(NoteTexts(j));
  for (const std::string& name : {block, drop, nowhere}) EXPECT_TRUE(HasNote(j, name)) << name;
  EXPECT_FALSE(HasNote(j, "not a regular file"));
  // The page plots only the hunt's own blocks.
  ASSERT_EQ(Report({hunt.Path()}).Code, 0);
  const std::string page = ReadFileBytes(hunt.Prefix() + "report.html");
  EXPECT_EQ(Occurrences(page, "<div class=\"block\""), 3u);
  EXPECT_NE(page.find("3 symbolic links with a block or drop file"), std::string::npos);
}
#endif

TEST(ReportTest, AFolderPrefixReadsTheFilesThatBeginWithIt) {
  // The same hunt twice: in a folder of its own, and as "--folder <shared>/hunt" left it, beside
  // another hunt's files, other files and a folder that has the prefix's name but no log.
  TTempDir own, shared;
  MakeFixture(own);
  const std::string prefix = shared.Prefix() + "hunt";
  MakeFixtureAt(prefix, FixtureLog("hunt"));
  MakeFixtureAt(shared.Prefix() + "night", FixtureLog("night"));
  WriteFileBytes(shared.Prefix() + "notes.txt", "x");
  WriteFileBytes(shared.Prefix() + "huntnotes.txt", "x");
  fs::create_directory(Utf8Path(prefix));

  const TJson a = Json(own.Path()), b = Json(prefix);
  EXPECT_EQ(a["prefix"].Kind, TJson::Null);
  EXPECT_EQ(b["folder"].Str, prefix);
  EXPECT_EQ(b["prefix"].Str, "hunt");
  for (const char* key : {"workers", "blocks_checked", "blocks_saved", "blocks_dropped",
                          "samples_lost", "worker_errors", "log_lines"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(b[key].Int(), a[key].Int());
  }
  // The same files by their names in the shared folder, each with its log line.
  ASSERT_EQ(b["saved"].Size(), a["saved"].Size());
  for (std::size_t i = 0; i < a["saved"].Size(); ++i) {
    EXPECT_EQ(b["saved"][i]["file"].Str, "hunt" + a["saved"][i]["file"].Str);
    EXPECT_EQ(b["saved"][i]["zeros"].Int(), a["saved"][i]["zeros"].Int());
    EXPECT_EQ(b["saved"][i]["log_line"].Kind, a["saved"][i]["log_line"].Kind);
  }
  ASSERT_EQ(b["dropped"].Size(), 1u);
  EXPECT_EQ(b["dropped"][0]["file"].Str, "hunt" + kDrop);
  EXPECT_NE(b["dropped"][0]["log_line"].Kind, TJson::Null);
  // The other files are not the hunt's, so they are not skipped either: only the hunt's own
  // notes (a block named in the log that is missing, one that no line names).
  EXPECT_EQ(b["notes"].Size(), a["notes"].Size()) << ::testing::PrintToString(NoteTexts(b));
  for (const char* other : {"night", "notes.txt", "other file", "not a regular file"})
    EXPECT_FALSE(HasNote(b, other)) << other;

  // The page goes beside the log, by the same prefix, and names it.
  const TRun r = Report({prefix});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find(prefix + "report.html"), std::string::npos) << r.Out;
  const std::string page = ReadFileBytes(prefix + "report.html");
  EXPECT_NE(page.find("Folder prefix <code>" + prefix + "</code>"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(Utf8Path(prefix)));
  ASSERT_EQ(Report({prefix, "-o", shared.Prefix() + "elsewhere.html"}).Code, 0);
  EXPECT_TRUE(IsWholePage(ReadFileBytes(shared.Prefix() + "elsewhere.html")));

  // With its trailing separator the text names the folder, which holds no log.
  const TRun folder = Report({prefix + "/", "--json"});
  EXPECT_EQ(folder.Code, ReportBadUse);
  EXPECT_NE(folder.Err.find("no trd.log in the folder"), std::string::npos) << folder.Err;
#ifdef _WIN32
  // Windows' own separator.
  EXPECT_EQ(Json(shared.Path() + "\\hunt")["prefix"].Str, "hunt");
#endif
  // A folder that holds a log of its own is that folder's hunt, whatever lies beside it.
  WriteFileBytes(prefix + "/trd.log", LogLine(0, "") + LogLine(0, "*** THREAD CREATED."));
  const TJson inside = Json(prefix);
  EXPECT_EQ(inside["prefix"].Kind, TJson::Null);
  EXPECT_EQ(inside["workers"].Int(), 1);
  EXPECT_EQ(inside["saved"].Size(), 0u);
}

// A line at a stamp given in full.
std::string Stamped(const std::string& stamp, const std::string& message) {
  return stamp + "   " + message + "\r\n";
}

TEST(ReportTest, CoverageOfTwoHunts) {
  const std::string log = TwoHuntsLog();
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "trd.log", log);
  const TJson j = Json(dir.Path());

  const TJson& c = j["coverage"];
  EXPECT_EQ(c["span_s"].Num, 52.0);
  EXPECT_EQ(c["watched_s"].Num, 4.488);
  EXPECT_NEAR(c["share"].Num, 4.488 / 52.0, 1e-5);
  EXPECT_EQ(c["hunts"].Int(), 2);
  EXPECT_EQ(c["rate_hz"].Num, 1e6);
  struct TGapRow {
    const char* cause;
    std::string from, to;
    double seconds;
  };
  const std::vector<TGapRow> gaps = {
      {"worker_down", "22:00:00.000", "22:00:00.025", 0.025},
      {"converter_silent", "22:00:02.065", "22:00:05.065", 3.0},
      {"samples_lost", "22:00:05.565", "22:00:06.065", 0.5},
      {"converter_silent", "22:00:06.065", "22:00:16.065", 10.0},
      {"converter_restart", "22:00:16.065", "22:00:46.065", 30.0},
      {"worker_down", "22:00:46.065", "22:00:50.027", 3.962},
      {"worker_down", "23:00:51.000", "23:00:51.025", 0.025},
  };
  ASSERT_EQ(c["gaps"].Size(), gaps.size());
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c["gaps"][i]["cause"].Str, gaps[i].cause);
    EXPECT_EQ(c["gaps"][i]["from"].Str, "2024-03-05 " + gaps[i].from);
    EXPECT_EQ(c["gaps"][i]["to"].Str, "2024-03-05 " + gaps[i].to);
    EXPECT_EQ(c["gaps"][i]["seconds"].Num, gaps[i].seconds);
  }
  EXPECT_EQ(c["by_cause"]["converter_silent"].Num, 13.0);
  EXPECT_EQ(j["silences"]["count"].Int(), 2);
  EXPECT_EQ(j["silences"]["seconds"].Num, 43.0);
  EXPECT_EQ(j["silences"]["longest_s"].Num, 40.0);
  EXPECT_EQ(j["watchdog_restarts"].Int(), 1);
  EXPECT_EQ(j["workers_given_up"].Int(), 1);
  EXPECT_EQ(j["worker_errors"].Int(), 0);
  EXPECT_EQ(j["samples_lost_by_cause"]["stalled_write"]["lines"].Int(), 1);
  EXPECT_EQ(j["samples_lost_by_cause"]["stalled_write"]["samples"].Int(), 500000);
  EXPECT_EQ(j["samples_lost_by_cause"]["held_up"]["lines"].Int(), 0);
  EXPECT_EQ(j["clock_steps"]["count"].Int(), 0);

  ASSERT_EQ(Report({dir.Path()}).Code, 0);
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  EXPECT_NE(page.find("Watched 8.6% of 52.0 s"), std::string::npos);
  EXPECT_NE(page.find("<section id=\"coverage\""), std::string::npos);
  EXPECT_NE(page.find("=== Worker stopped: the converter was silent for 40 s"), std::string::npos);
}

TEST(ReportTest, AClockSetBackAnHourCountsTheTrueTime) {
  // Summer time ends while the worker reads: its stamps go from 02:59:59.990 back to
  // 02:00:00.010. The block saved after the step has the earlier name, and comes first.
  const std::string a = "20241027025930000.dat", b = "20241027020010000.dat";
  std::string log;
  log += Stamped("2024-10-27 02:59:00.000", "") +
         Stamped("2024-10-27 02:59:00.000", "*** THREAD CREATED.") +
         Stamped("2024-10-27 02:59:00.000", "");
  log += Stamped("2024-10-27 02:59:00.005", "ADC RESTART");
  log += Stamped("2024-10-27 02:59:00.025", ReadLine(0, 20000));
  log += Stamped("2024-10-27 02:59:30.000", "      ZeroCount = 4, data recorded to R:\\" + a);
  log += Stamped("2024-10-27 02:59:59.990", ReadLine(20000, 40000));
  log += Stamped("2024-10-27 02:00:00.010", ReadLine(40000, 60000));  // line 8
  log += Stamped("2024-10-27 02:00:10.000", "      ZeroCount = 4, data recorded to R:\\" + b);
  log += Stamped("2024-10-27 02:00:30.000", "") +
         Stamped("2024-10-27 02:00:30.000", "*** DESTROYING THREAD.") +
         Stamped("2024-10-27 02:00:30.000", "");
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "trd.log", log);
  WriteFileBytes(dir.Prefix() + a, SampleBytes(BlockWithZeros({{10, 4}})));
  WriteFileBytes(dir.Prefix() + b, SampleBytes(BlockWithZeros({{20, 4}})));
  const TJson j = Json(dir.Path());

  EXPECT_EQ(j["span"]["first"].Str, "2024-10-27 02:59:00.000");
  EXPECT_EQ(j["span"]["last"].Str, "2024-10-27 02:00:30.000");
  EXPECT_EQ(j["span"]["seconds"].Num, 89.98);
  EXPECT_EQ(j["coverage"]["span_s"].Num, 89.98);
  EXPECT_EQ(j["coverage"]["watched_s"].Num, 89.955);
  ASSERT_EQ(j["clock_steps"]["count"].Int(), 1);
  const TJson& step = j["clock_steps"]["steps"][0];
  EXPECT_EQ(step["line"].Int(), 8);
  EXPECT_EQ(step["from"].Str, "2024-10-27 02:59:59.990");
  EXPECT_EQ(step["to"].Str, "2024-10-27 02:00:00.010");
  EXPECT_EQ(step["seconds"].Num, -3599.98);
  ASSERT_EQ(j["saved"].Size(), 2u);
  EXPECT_EQ(j["saved"][0]["file"].Str, b);
  EXPECT_EQ(j["saved"][0]["time"].Str, "2024-10-27 02:00:10.000");
  EXPECT_EQ(j["saved"][0]["since_converter_start_ms"].Int(), 69975);
  EXPECT_EQ(j["saved"][1]["file"].Str, a);
  EXPECT_EQ(j["saved"][1]["since_converter_start_ms"].Int(), 29995);

  ASSERT_EQ(Report({dir.Path()}).Code, 0);
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  EXPECT_LT(page.find(b), page.find(a));  // newest first in the table and the plots
  EXPECT_NE(page.find("clock set back 59 min 59 s at line 8"), std::string::npos);
}

TEST(ReportTest, ZerosAtMultiplesOf512AreFound) {
  // 24 blocks, each closed by its marker, each with a run of three zeros whose ring index is a
  // multiple of 512, at a different place in each block.
  TTempDir dir;
  std::string log = LifeLines(0, "*** THREAD CREATED.") + LogLine(5, "ADC RESTART");
  AddBlocksAtMultiplesOf512(dir.Prefix(), 24, 100, log);
  WriteFileBytes(dir.Prefix() + "trd.log", log);
  const TJson j = Json(dir.Path());
  const TJson& phase = j["zero_phase"];
  ASSERT_EQ(phase.Size(), 10u);
  for (std::size_t k = 0; k < 9; ++k) {
    const std::int64_t period = 256 << k;
    SCOPED_TRACE(period);
    EXPECT_EQ(phase[k]["period"].Int(), period);
    ASSERT_EQ(phase[k]["bins"].Size(), 32u);
    std::int64_t runs = 0;
    for (const TJson& b : phase[k]["bins"].Items) runs += b.Int();
    EXPECT_EQ(runs, 24);
    // Each run in the first bin up to 512; up to 8,192 in the bins of multiples of 512 only,
    // which 24 runs fill too thinly to tell from 4,096 on; from 16,384 every bin holds as many
    // multiples of 512 as any other.
    if (period <= 512) {
      EXPECT_EQ(phase[k]["bins"][0].Int(), 24);
    }
    if (period <= 2048) {
      EXPECT_TRUE(phase[k]["uneven"].B);
    }
    if (period >= 16384) {
      EXPECT_FALSE(phase[k]["uneven"].B);
    }
  }
  EXPECT_LT(phase[1]["p_value"].Num, 1e-30);
  EXPECT_EQ(phase[9]["period"].Str, "block mod 9000");
  EXPECT_FALSE(phase[9]["uneven"].B);

  ASSERT_EQ(Report({dir.Path()}).Code, 0);
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  EXPECT_NE(page.find("<section id=\"phase\""), std::string::npos);
  EXPECT_NE(page.find("follow the transfer"), std::string::npos);
  EXPECT_NE(page.find("<b>512-sample</b> period"), std::string::npos);
}

TEST(ReportTest, ThePhasePanelWantsTwentyRuns) {
  TTempDir dir;
  MakeFixture(dir);  // four runs in three blocks
  const TJson j = Json(dir.Path());
  for (const TJson& h : j["zero_phase"].Items) EXPECT_FALSE(h["uneven"].B);
  ASSERT_EQ(Report({dir.Path()}).Code, 0);
  EXPECT_NE(ReadFileBytes(dir.Prefix() + "report.html").find("Too few zero runs to tell: 4 runs"),
            std::string::npos);
}

TEST(ReportTest, TheNewLinesAreCounted) {
  const std::string written = FileStamp(300) + ".dat", failed = FileStamp(400) + ".dat";
  std::string log = LifeLines(0, "*** THREAD CREATED.");
  log += LogLine(1, "=== Ring of 4294967296 samples refused: 1 to 2147483647 can be read");
  log += LogLine(1, "=== ADCStart errors.") + LogLine(5, "ADC RESTART");
  log += LogLine(25, ReadLine(0, 20000));
  log += LogLine(100,
                 "=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved");
  log += LogLine(120, "      ZeroCount = 5, not saved (disk nearly full)");
  log += LogLine(140, "        Partial update of 35990 samples not saved (disk nearly full)");
  log += LogLine(200, "=== Disk has room again: 2.3 GB free; blocks are saved again");
  log += LogLine(210, "=== Samples lost: about 7 (skipped up to the next marker after an overrun)");
  log += LogLine(300, "      ZeroCount = 3, data recorded to R:\\" + written);
  log += LogLine(400, "      ZeroCount = 3, data recorded to R:\\" + failed);
  log += LogLine(400, "=== Worker stopped by an error: Cannot write to file \"R:\\" + failed +
                          "\": disk full (OS error 112); the incomplete file was removed");
  log += LifeLines(500, "*** DESTROYING THREAD.");
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "trd.log", log);
  WriteFileBytes(dir.Prefix() + written, SampleBytes(BlockWithZeros({{7, 3}})));
  const TJson j = Json(dir.Path());
  EXPECT_EQ(j["rings_refused"].Int(), 1);
  EXPECT_EQ(j["converter_errors"].Int(), 1);
  EXPECT_EQ(j["disk_full_marks"].Int(), 1);
  EXPECT_EQ(j["disk_room_marks"].Int(), 1);
  EXPECT_EQ(j["blocks_checked"].Int(), 3);
  EXPECT_EQ(j["blocks_saved"].Int(), 1);
  EXPECT_EQ(j["blocks_not_saved"].Int(), 2);
  EXPECT_EQ(j["not_saved"]["blocks_disk_full"].Int(), 1);
  EXPECT_EQ(j["not_saved"]["blocks_write_failed"].Int(), 1);
  EXPECT_EQ(j["drops_not_saved"].Int(), 1);
  EXPECT_EQ(j["samples_lost_by_cause"]["skipped"]["lines"].Int(), 1);
  EXPECT_EQ(j["samples_lost_by_cause"]["skipped"]["samples"].Int(), 7);
  EXPECT_EQ(j["worker_errors"].Int(), 1);
  // The file that was not written is not missing from the folder: it was never there.
  EXPECT_FALSE(HasNote(j, failed)) << ::testing::PrintToString(NoteTexts(j));
  // Down from the failed start to the first read, and from the error to the destruction. The
  // words skipped come before any pair of reads gives a rate to time them at: the time since the
  // read before them is lost, not watched.
  ASSERT_EQ(j["coverage"]["gaps"].Size(), 3u);
  EXPECT_EQ(j["coverage"]["gaps"][0]["seconds"].Num, 0.025);
  EXPECT_EQ(j["coverage"]["gaps"][1]["cause"].Str, "samples_lost");
  EXPECT_EQ(j["coverage"]["gaps"][1]["from"].Str, "2024-03-05 22:00:00.025");
  EXPECT_EQ(j["coverage"]["gaps"][1]["to"].Str, "2024-03-05 22:00:00.210");
  EXPECT_EQ(j["coverage"]["gaps"][2]["from"].Str, "2024-03-05 22:00:00.400");
  EXPECT_EQ(j["coverage"]["gaps"][2]["to"].Str, "2024-03-05 22:00:00.500");

  ASSERT_EQ(Report({dir.Path()}).Code, 0);
  const std::string page = ReadFileBytes(dir.Prefix() + "report.html");
  for (const char* part : {"rings refused", "disk nearly full", "skipped to a marker",
                           "blocks with zeros not saved", "Files that could not be written"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
}

}  // namespace
