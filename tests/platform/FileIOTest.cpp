// The file layer: the thread log's file (append, create, one owner, a cut last line ended at open,
// a line that does not fit taken back) and new sample files (exclusive create, removal after a
// failed write), names that lead to no regular file, and UTF-8 names with Cyrillic letters. A
// full disk is played by the layer's fault seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "ExpectIoError.h"
#include "FileIO.h"
#include "FullDisk.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <windows.h>

#include "WinPath.h"
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// Asks through Utf8Path so that Cyrillic names are checked as the UTF-8 the tests wrote;
// fs::exists follows links, so a link that leads nowhere counts as absent.
bool Exists(const std::string& name) { return fs::exists(Utf8Path(name)); }

// Each test gets a fresh temporary folder; the destructor's body runs before the member dir is
// destroyed, so the full-disk seam is taken out even when a test fails midway and cannot reach
// into the next test.
class FileIO : public ::testing::Test {
 protected:
  ~FileIO() override { TFullDisk::Uninstall(); }
  // Plain concatenation onto dir.Prefix(): every file a test makes lies inside its own temporary
  // folder.
  std::string Name(const std::string& name) const { return dir.Prefix() + name; }
  TTempDir dir;
};

// ---------------------------------------------------------------------------------------------
// The log

TEST_F(FileIO, LogIsCreatedThenAppendedTo) {
  const std::string log = Name("trd.log");
  TLogFile file;
  file.Open(log);
  EXPECT_TRUE(Exists(log));
  // Opening a name that does not exist makes an empty file and writes nothing into it.
  EXPECT_EQ(ReadFileBytes(log), "");
  file.Write("one\r\n");
  EXPECT_EQ(ReadFileBytes(log), "one\r\n");  // with the system, readable by others at once
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // A second open of the same name appends: the earlier line is kept, not truncated.
  file.Open(log);
  file.Write("two\r\n");
  file.Close();
  EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\n");
}

// With a flusher, the log's handles share writing with the flusher's own (on Windows), and the
// lock alone keeps a second owner out: the same refusal whichever of them has a flusher.
TEST_F(FileIO, SecondOwnerIsRefusedUntilTheFirstCloses) {
  // Which of the two opens gets the flusher; the four rows cover every pairing.
  struct TRow {
    const char* name;
    bool firstFlushed, secondFlushed;
  };
  const std::vector<TRow> rows = {
      {"no flusher", false, false},
      {"the first with a flusher", true, false},
      {"the second with a flusher", false, true},
      {"both with a flusher", true, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared before the two logs, so it is destroyed after them in each row.
    TFlusher flusher;
    const std::string log = Name(std::string(row.name) + ".log");
    TLogFile first, second;
    first.Open(log, row.firstFlushed ? &flusher : nullptr);
    // The refusal names the file and gives this exact text, whether or not either open has the
    // flusher.
    ExpectIoError([&] { second.Open(log, row.secondFlushed ? &flusher : nullptr); },
                  {.FileName = log,
                   .Text = "Cannot open file \"" + log +
                           "\": it is in use by another worker or another copy of the program"});
    EXPECT_FALSE(second.IsOpen());
    first.Write("first\r\n");
    first.Close();
    // Once the first has closed, the same object that was refused opens the name.
    second.Open(log, row.secondFlushed ? &flusher : nullptr);
    second.Write("second\r\n");
    second.Close();
    EXPECT_EQ(ReadFileBytes(log), "first\r\nsecond\r\n");
    // The flusher must be done before it goes out of scope; the 60-second bound keeps a stuck
    // flush from hanging the test.
    EXPECT_TRUE(flusher.WaitUntilFlushed(std::chrono::seconds(60)));
  }
}

TEST_F(FileIO, LastLineWithoutItsLineEndIsEndedAtOpen) {
  struct TRow {
    const char* name;
    // For example, "a\r" before becomes "a\r\nnew\r\n" after: a lone CR gets only its LF, and a
    // bare LF already counts as a line end.
    std::string before, after;  // the file's bytes before the open, and after one line
  };
  const std::vector<TRow> rows = {
      {"empty file", "", "new\r\n"},
      {"whole lines", "a\r\n", "a\r\nnew\r\n"},
      {"cut mid-line", "a\r\n2026-12-16 04:25:17.882   i = 2051392, data[i] =",
       "a\r\n2026-12-16 04:25:17.882   i = 2051392, data[i] =\r\nnew\r\n"},
      {"cut between CR and LF", "a\r", "a\r\nnew\r\n"},
      {"ended by a bare LF", "a\n", "a\nnew\r\n"},
      {"one byte", "x", "x\r\nnew\r\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string log = Name(std::string(row.name) + ".log");
    WriteFileBytes(log, row.before);
    TLogFile file;
    // The open, not the write, ends a cut last line; an empty file or whole lines get nothing
    // added.
    file.Open(log);
    file.Write("new\r\n");
    file.Close();
    EXPECT_EQ(ReadFileBytes(log), row.after);
  }
}

TEST_F(FileIO, LineEndThatCannotBeWrittenRefusesTheOpen) {
  const std::string log = Name("trd.log");
  WriteFileBytes(log, "a\r\ncut");
  // The file holds 6 bytes ("a\r\ncut"), so a capacity of 7 lets the CR in and the LF fail.
  TFullDisk::Install("trd.log", 7);  // room for one byte of the CR LF
  TLogFile file;
  // The failing line end refuses the open with the disk-full code.
  ExpectIoError([&] { file.Open(log); }, {.Code = kDiskFull});
  EXPECT_FALSE(file.IsOpen());
  // The CR that did fit is gone again: the file is back to its six bytes.
  EXPECT_EQ(ReadFileBytes(log), "a\r\ncut");
  // Space freed: the next open ends the line, and is not locked out by the failed one.
  TFullDisk::Capacity = 1000;
  // This open succeeds, so the failed one left no lock behind.
  file.Open(log);
  file.Write("new\r\n");
  file.Close();
  EXPECT_EQ(ReadFileBytes(log), "a\r\ncut\r\nnew\r\n");
}

TEST_F(FileIO, LineThatDoesNotFitIsTakenBackBeforeTheErrorIsRaised) {
  struct TRow {
    const char* name;
    // "second line\r\n" takes 13; with 12 bytes free after "first\r\n", all but its LF fit (7 + 12
    // = 19).
    std::uintmax_t capacity;  // of the disk, in bytes; "first\r\n" takes 7
    // The size the file reached when the write failed, equal to the capacity in every row.
    std::uintmax_t sizeAtFailure;
  };
  const std::vector<TRow> rows = {
      {"full at once", 7, 7},
      {"room for part of the line", 12, 12},
      {"room for all but the LF", 7 + 12, 7 + 12},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string log = Name(std::string(row.name) + ".log");
    TFullDisk::Install(".log", row.capacity);
    TLogFile file;
    file.Open(log);
    file.Write("first\r\n");
    // The error names the log and its text holds the log's name.
    ExpectIoError([&] { file.Write("second line\r\n"); },
                  {.Code = kDiskFull, .FileName = log, .Holds = log});
    // The part that did reach the file before the disk was full is gone again.
    EXPECT_EQ(TFullDisk::SizeAtFailure.load(), row.sizeAtFailure);
    EXPECT_EQ(ReadFileBytes(log), "first\r\n");
    // A failed write leaves the log open, and later writes go on after the taken-back text.
    EXPECT_TRUE(file.IsOpen());
    TFullDisk::Capacity = 1000;
    file.Write("third\r\n");
    file.Close();
    EXPECT_EQ(ReadFileBytes(log), "first\r\nthird\r\n");
  }
}

TEST_F(FileIO, WriteThatTakesNothingWithoutAnErrorIsAShortWrite) {
  struct TNothing {
    // Reports success (0) yet sets the byte count of a write to zero, and leaves every other call
    // alone.
    static int Fault(TFileCall call, const std::string&, std::size_t& bytes) {
      if (call == TFileCall::Write) bytes = 0;
      return 0;
    }
  };
  const std::string log = Name("trd.log");
  TLogFile file;
  file.Open(log);
  SetFileFaultForTesting(&TNothing::Fault);
  // A write that makes no progress is raised with code 0 and "short write" in its text.
  ExpectIoError([&] { file.Write("line\r\n"); }, {.Code = 0, .Holds = "short write"});
  // The hook is removed before Close, so the close itself runs without the fault.
  SetFileFaultForTesting(nullptr);
  file.Close();
  EXPECT_EQ(ReadFileBytes(log), "");
}

TEST_F(FileIO, TakeBackThatFailsIsReportedWithTheWriteError) {
  const std::string log = Name("trd.log");
  // A capacity of 3 lets "lin" in; with the truncate failing too, those bytes stay.
  TFullDisk::Install("trd.log", 3);
  TFullDisk::TruncateError = kDiskFull;
  TLogFile file;
  file.Open(log);
  ExpectIoError([&] { file.Write("line\r\n"); },
                {.Code = kDiskFull, .Holds = "; the incomplete text could not be taken back"});
  file.Close();
  EXPECT_EQ(ReadFileBytes(log), "lin");
}

TEST_F(FileIO, CloseErrorIsRaisedAndTheLogIsClosedAnyway) {
  const std::string log = Name("trd.log");
  TFullDisk::Install("trd.log", 1000);
  TFullDisk::CloseError = kDiskFull;
  TLogFile file;
  file.Open(log);
  file.Write("line\r\n");
  // Close raises, yet the log counts as closed, and a later Write raises rather than writing.
  EXPECT_THROW(file.Close(), EInOutError);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(file.Write("more\r\n"), EInOutError);
  // Clears the layer's fault hook, and with it the full disk, before the next open.
  SetFileFaultForTesting(nullptr);
  // A fresh log opens the same name, so the failed close released the lock.
  TLogFile next;  // unlocked
  next.Open(log);
  next.Close();
  EXPECT_EQ(ReadFileBytes(log), "line\r\n");
}

// ---------------------------------------------------------------------------------------------
// Names that lead to no regular file

// Makes something other than a regular file at the name it is given; returns false to skip.
struct TNotAFile {
  // Shown in SCOPED_TRACE for the row.
  const char* name;
  // Returns false when the kind cannot be made; the callers assert on it.
  std::function<bool(const std::string& path)> make;
};

// A folder on every system; a FIFO and a link to /dev/full only on POSIX.
std::vector<TNotAFile> NotFiles() {
  std::vector<TNotAFile> rows = {
      {"folder", [](const std::string& path) { return fs::create_directory(Utf8Path(path)); }},
  };
#ifndef _WIN32
  rows.push_back(
      {"FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }});
  rows.push_back({"link to a device", [](const std::string& path) {
                    // create_symlink throws on failure instead of returning false, so this maker
                    // always reports true.
                    fs::create_symlink("/dev/full", path);
                    return true;
                  }});
#endif
  return rows;
}

// A FIFO would hold a blocking open until a reader came: the open returns at once instead.
TEST_F(FileIO, LogThatIsNoRegularFileIsRefused) {
  for (const TNotAFile& row : NotFiles()) {
    SCOPED_TRACE(row.name);
    // The space in the name keeps it apart from the new-file test's names.
    const std::string log = Name(std::string(row.name) + " trd.log");
    // make receives the full path, so the non-file lands exactly where the log will be opened.
    ASSERT_TRUE(row.make(log));
    TLogFile file;
    // The refusal names the file and says it is not a regular file; for the FIFO it comes without
    // a reader ever appearing.
    ExpectIoError(
        [&] { file.Open(log); },
        {.FileName = log, .Text = "Cannot open file \"" + log + "\": it is not a regular file"});
    EXPECT_FALSE(file.IsOpen());
  }
}

#ifdef _WIN32
TEST_F(FileIO, LogThatIsAPipeIsRefused) {
  // The process id makes the pipe's name unique, so two test runs at once do not collide.
  const std::string pipe = "\\\\.\\pipe\\e2010test-" + std::to_string(GetCurrentProcessId()) + "-";
  // A server end with one instance, so that the name exists as a pipe when the log is opened.
  HANDLE server = CreateNamedPipeW(WidePath(pipe + "trd.log").c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  TLogFile file;
  ExpectIoError([&] { file.Open(pipe + "trd.log"); }, {.Holds = "it is not a regular file"});
  EXPECT_FALSE(file.IsOpen());
  CloseHandle(server);
}
#else
// The write follows the link: the old text is kept, the new line is appended, and the link stays a
// link.
TEST_F(FileIO, LogReachedThroughALinkToARegularFileIsWrittenThere) {
  WriteFileBytes(Name("real.log"), "old\r\n");
  fs::create_symlink(Name("real.log"), Name("trd.log"));
  TLogFile file;
  file.Open(Name("trd.log"));
  file.Write("new\r\n");
  file.Close();
  EXPECT_EQ(ReadFileBytes(Name("real.log")), "old\r\nnew\r\n");
  EXPECT_TRUE(fs::is_symlink(Name("trd.log")));
}
#endif

// Every kind of taken name, including a regular file and a link to nothing, is refused alike.
TEST_F(FileIO, NewFileNeverTakesANameThatExists) {
  std::vector<TNotAFile> rows = NotFiles();
  rows.push_back({"regular file", [](const std::string& path) {
                    WriteFileBytes(path, "earlier");
                    return true;
                  }});
#ifndef _WIN32
  // The link's target "victim" does not exist; creating the new file must not follow the link and
  // make it.
  rows.push_back({"dangling link", [this](const std::string& path) {
                    fs::create_symlink(Name("victim"), path);
                    return true;
                  }});
#endif
  for (const TNotAFile& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = Name(std::string(row.name) + ".dat");
    ASSERT_TRUE(row.make(name));
    // symlink_status looks at the name itself, so a link is compared as a link, not as its target.
    const fs::file_status before = fs::symlink_status(Utf8Path(name));
    EXPECT_EQ(WriteNewFile(name, "data", 4), TCreateResult::NameTaken);
    EXPECT_EQ(fs::symlink_status(Utf8Path(name)).type(), before.type());
  }
  // The refused write left the earlier file's bytes untouched.
  EXPECT_EQ(ReadFileBytes(Name("regular file.dat")), "earlier");
  EXPECT_FALSE(Exists(Name("victim")));
}

// ---------------------------------------------------------------------------------------------
// New sample files

TEST_F(FileIO, NewFileHoldsExactlyTheBytes) {
  // The length argument keeps the embedded zero bytes; a plain C-string constructor would stop at
  // the first.
  const std::string bytes("\x01\x00\xff\x7f\x00\x80", 6);
  EXPECT_EQ(WriteNewFile(Name("a.dat"), bytes.data(), bytes.size()), TCreateResult::Written);
  EXPECT_EQ(ReadFileBytes(Name("a.dat")), bytes);
  // A null pointer with size 0 still creates an empty file.
  EXPECT_EQ(WriteNewFile(Name("empty.dat"), nullptr, 0), TCreateResult::Written);
  EXPECT_EQ(ReadFileBytes(Name("empty.dat")), "");
}

TEST_F(FileIO, NewFileThatCannotBeWrittenWholeIsRemoved) {
  struct TRow {
    const char* name;
    std::uintmax_t capacity;
    // Codes the seam gives the close and the removal; 0 lets that call succeed.
    int closeError, removeError;
    // The start of the message and the note that must follow it.
    std::string action, note;
  };
  const std::string removed = "; the incomplete file was removed";
  const std::vector<TRow> rows = {
      {"disk full at once", 0, 0, 0, "Cannot write to file", removed},
      {"disk full after part of it", 1000, 0, 0, "Cannot write to file", removed},
      {"close fails", 100000, kDiskFull, 0, "Cannot close file", removed},
      {"removal fails too", 1000, 0, kDiskFull, "Cannot write to file",
       "; the incomplete file could not be removed ("},
  };
  // 72000 bytes overflow every capacity but 100000, so in the "close fails" row only the close
  // goes wrong.
  const std::string block(72000, '\x11');
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = Name(std::string(row.name) + ".dat");
    // All three seam values are set in every row, so nothing carries over from the row before.
    TFullDisk::Install(".dat", row.capacity);
    TFullDisk::CloseError = row.closeError;
    TFullDisk::RemoveError = row.removeError;
    ExpectIoError([&] { WriteNewFile(name, block.data(), block.size()); },
                  {.Code = kDiskFull,
                   .FileName = name,
                   .Starts = row.action + " \"" + name + "\": ",
                   .Holds = row.note});
    // The file remains exactly when its removal failed.
    EXPECT_EQ(Exists(name), row.removeError != 0);
  }
}

// ---------------------------------------------------------------------------------------------
// A folder prefix typed without its trailing separator

TEST_F(FileIO, APrefixThatNamesAFolderWithoutItsSeparatorIsFound) {
  // One folder named in ASCII and one in Cyrillic, with a regular file beside them.
  ASSERT_TRUE(fs::create_directory(Utf8Path(Name("hunt"))));
  ASSERT_TRUE(fs::create_directory(Utf8Path(Name("охота"))));
  WriteFileBytes(Name("file"), "x");
  struct TCase {
    const char* name;
    std::string prefix;
    bool besideAFolder;
  };
  std::vector<TCase> cases = {
      {"a folder without its separator", Name("hunt"), true},
      {"a Cyrillic folder without its separator", Name("охота"), true},
      {"a folder with its separator", Name("hunt/"), false},
      {"a prefix inside a folder", Name("hunt/run1-"), false},
      {"a prefix that names a file", Name("file"), false},
      {"a prefix that names nothing", Name("nothing"), false},
      {"the current folder, empty", "", false},
  };
#ifdef _WIN32
  cases.push_back({"a folder with a backslash", Name("hunt\\"), false});
  cases.push_back({"a drive's current folder", "C:", false});
#else
  // "." names the current folder without a trailing separator, so it counts like "hunt".
  cases.push_back({"the current folder, \".\"", ".", true});
#endif
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    // On failure the prefix itself is printed, since the row names alone do not show it.
    EXPECT_EQ(PrefixNamesFolder(row.prefix), row.besideAFolder) << row.prefix;
  }
}

// A backslash is added only when the prefix has no separator yet; otherwise the last kind it uses
// is repeated.
TEST_F(FileIO, APrefixGetsTheSeparatorItLacks) {
  struct TCase {
    const char* name;
    std::string prefix, inside;
  };
  const std::vector<TCase> cases = {
      {"slashes", "/data/hunt", "/data/hunt/"},
#ifdef _WIN32
      {"backslashes", "R:\\data\\hunt", "R:\\data\\hunt\\"},
      {"slashes on Windows", "C:/data/hunt", "C:/data/hunt/"},
      {"the last kind used", "C:\\data/hunt", "C:\\data/hunt/"},
      {"none yet", "hunt", "hunt\\"},
#else
      {"none yet", "hunt", "hunt/"},
#endif
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WithTrailingSeparator(row.prefix), row.inside);
  }
}

// ---------------------------------------------------------------------------------------------
// UTF-8 names: the operators name their folders in Russian.

TEST_F(FileIO, CyrillicNamesReachTheFileSystemAsTheyAre) {
  const std::string folder = Name("данные");
  ASSERT_TRUE(fs::create_directory(Utf8Path(folder)));
  const std::string prefix = folder + "/";
  TLogFile log;
  log.Open(prefix + "trd.log");
  log.Write("записано в " + prefix + "блок.dat\r\n");
  log.Close();
  ASSERT_EQ(WriteNewFile(prefix + "блок.dat", "\x01\x02", 2), TCreateResult::Written);
  // The second write to the same Cyrillic name is refused, so the name matched the existing file
  // as bytes.
  EXPECT_EQ(WriteNewFile(prefix + "блок.dat", "\x03\x04", 2), TCreateResult::NameTaken);

  // Only the Cyrillic folder sits in the temporary folder: nothing was made beside it under a
  // mangled name.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"данные"});
  std::vector<std::string> names;
  // Utf8Name turns each listed name back into UTF-8 for comparison.
  for (const auto& e : fs::directory_iterator(Utf8Path(folder)))
    names.push_back(Utf8Name(e.path().filename()));
  // Sorted, since a directory's order is unspecified.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"trd.log", "блок.dat"}));
  EXPECT_EQ(ReadFileBytes(prefix + "trd.log"), "записано в " + prefix + "блок.dat\r\n");
  EXPECT_EQ(ReadFileBytes(prefix + "блок.dat"), "\x01\x02");
}

TEST_F(FileIO, ErrorNamesACyrillicFileInUtf8) {
  const std::string missing = Name("нет такой папки/trd.log");
  TLogFile log;
  // The error carries the system's code, and its text starts with the Cyrillic name as UTF-8.
  ExpectIoError([&] { log.Open(missing); }, {.SystemCode = true,
                                             .FileName = missing,
                                             .Starts = "Cannot open file \"" + missing + "\": "});
}

}  // namespace
