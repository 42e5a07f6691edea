// File input of the platform layer: folder listings, whole small files, a log read while its
// writer holds it open, the rename that replaces a file, and names beyond ASCII; what a name to
// be written leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ExpectIoError.h"
#include "FileIO.h"
#include "FileRead.h"
#include "TestSupport.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// A name with Cyrillic and Latin letters beyond ASCII, as UTF-8 and as the path type takes it.
const std::u8string kWideName = u8"блок_ü.dat";
// Copies the UTF-8 code units byte for byte into a std::string, with no conversion.
std::string Utf8(const std::u8string& s) { return std::string(s.begin(), s.end()); }

// Sorted by name, since a listing's order is unspecified; the copy taken by value is sorted and
// returned.
std::vector<TFolderEntry> Sorted(std::vector<TFolderEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
  return entries;
}

// std::string compares its chars as unsigned char, so the Cyrillic name, whose first byte is above
// 0x7F, sorts after the three ASCII ones.
TEST(FileReadTest, ListsNamesSizesAndKinds) {
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "a.dat", std::string(72000, 'x'));
  WriteFileBytes(dir.Prefix() + "empty", "");
  fs::create_directory(dir.Prefix() + "sub");
  // The fs::path built from the u8string makes the file under the wide name on either system.
  std::ofstream(fs::path(dir.Path()) / fs::path(kWideName), std::ios::binary) << "abc";
  const auto entries = Sorted(ListFolder(dir.Path()));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Name, "a.dat");
  EXPECT_EQ(entries[0].Size, 72000u);
  EXPECT_TRUE(entries[0].IsRegular);
  EXPECT_EQ(entries[1].Name, "empty");
  EXPECT_EQ(entries[1].Size, 0u);
  EXPECT_TRUE(entries[1].IsRegular);
  EXPECT_EQ(entries[2].Name, "sub");
  EXPECT_FALSE(entries[2].IsRegular);
  EXPECT_EQ(entries[3].Name, Utf8(kWideName));
  EXPECT_EQ(entries[3].Size, 3u);
  // The name as listed opens the file.
  char buf[8] = {};
  // The buffer of 8 holds the 3 bytes; the count returned is what was read.
  EXPECT_EQ(ReadFileInto(dir.Prefix() + entries[3].Name, buf, sizeof buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // With or without the trailing separator.
  EXPECT_EQ(ListFolder(dir.Prefix()).size(), 4u);
}

TEST(FileReadTest, FoldersThatCannotBeListedRaise) {
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "file", "x");
  // A missing name and a regular file are both refused with a nonzero system code and the path as
  // given.
  for (const std::string& path : {dir.Prefix() + "missing", dir.Prefix() + "file"}) {
    SCOPED_TRACE(path);
    try {
      ListFolder(path);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_NE(e.ErrorCode, 0);
      EXPECT_EQ(e.FileName, path);
    }
  }
}

TEST(FileReadTest, ReadsWholeSmallFilesOrTheirStart) {
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "six", "abcdef");
  WriteFileBytes(dir.Prefix() + "empty", "");
  struct TRow {
    const char* name;
    std::string file;
    std::size_t size, read;
    std::string bytes;
  };
  // The count read is the smaller of the buffer's size and the file's length, so a buffer shorter
  // than the file gets the file's start.
  const std::vector<TRow> rows = {
      {"room to spare", "six", 10, 6, "abcdef"},
      {"one byte more than the file", "six", 7, 6, "abcdef"},
      {"exactly the file", "six", 6, 6, "abcdef"},
      {"the start of a longer file", "six", 4, 4, "abcd"},
      {"empty file", "empty", 4, 0, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<char> buf(row.size);
    const std::size_t n = ReadFileInto(dir.Prefix() + row.file, buf.data(), buf.size());
    EXPECT_EQ(n, row.read);
    EXPECT_EQ(std::string(buf.data(), n), row.bytes);
  }
  char buf[4];
  // A missing file raises rather than returning 0.
  EXPECT_THROW(ReadFileInto(dir.Prefix() + "missing", buf, sizeof buf), EInOutError);
}

TEST(FileReadTest, ALogIsReadWhileItsWriterHoldsItAndAppends) {
  TTempDir dir;
  const std::string name = dir.Prefix() + "trd.log";
  TLogFile log;
  log.Open(name);
  log.Write("first\r\n");
  TFileReader reader;
  // The reader opens the log while the writer still holds it.
  reader.Open(name);
  // 7 is the length of "first\r\n".
  EXPECT_EQ(reader.Size(), 7u);
  char buf[64];
  std::size_t n = reader.Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "first\r\n");
  EXPECT_EQ(reader.Read(buf, sizeof buf), 0u);  // the end, for now
  log.Write("second\r\n");
  // The reader kept its position: after reading 0 at the end, it returns only the bytes appended
  // since.
  n = reader.Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "second\r\n");
  reader.Close();
  log.Close();
}

TEST(FileReadTest, RenameReplacesAFileInOneStep) {
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "page.html", "old");
  WriteFileBytes(dir.Prefix() + "page.html.tmp", "new");
  RenameOver(dir.Prefix() + "page.html.tmp", dir.Prefix() + "page.html");
  EXPECT_EQ(ReadFileBytes(dir.Prefix() + "page.html"), "new");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"page.html"}));
  // A failed rename raises and leaves the target's content as it was.
  EXPECT_THROW(RenameOver(dir.Prefix() + "missing", dir.Prefix() + "page.html"), EInOutError);
  EXPECT_EQ(ReadFileBytes(dir.Prefix() + "page.html"), "new");
  // RemoveFile reports true when it removed the file and false when there was nothing to remove.
  EXPECT_TRUE(RemoveFile(dir.Prefix() + "page.html"));
  EXPECT_FALSE(RemoveFile(dir.Prefix() + "page.html"));
  EXPECT_TRUE(dir.Files().empty());
}

#ifndef _WIN32
// Links are made by the tests on POSIX systems only: on Windows a symbolic link needs a privilege
// that a test cannot count on.

TEST(FileReadTest, ListingTellsLinksApart) {
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "file", "abcd");
  fs::create_symlink("file", dir.Prefix() + "link");
  fs::create_symlink("missing", dir.Prefix() + "nowhere");
  fs::create_directory_symlink(".", dir.Prefix() + "here");
  const auto entries = Sorted(ListFolder(dir.Path()));
  struct TRow {
    const char* name;
    bool regular, link;
    std::uint64_t size;
  };
  // A link to a file is regular with the target's size; a link to a folder or to nothing is
  // neither regular nor sized.
  const std::vector<TRow> rows = {
      {"file", true, false, 4},
      {"here", false, true, 0},
      {"link", true, true, 4},  // what it leads to
      {"nowhere", false, true, 0},
  };
  ASSERT_EQ(entries.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(entries[i].Name, rows[i].name);
    EXPECT_EQ(entries[i].IsRegular, rows[i].regular);
    EXPECT_EQ(entries[i].IsLink, rows[i].link);
    EXPECT_EQ(entries[i].Size, rows[i].size);
  }
}

TEST(FileReadTest, AWriteTargetIsFoundAtTheEndOfItsLinks) {
  TTempDir dir, other;
  const std::string d = dir.Prefix(), o = other.Prefix();
  WriteFileBytes(d + "file", "x");
  fs::create_directory(d + "sub");
  WriteFileBytes(o + "target", "x");
  ASSERT_EQ(::mkfifo((d + "fifo").c_str(), 0600), 0);
  fs::create_symlink(o + "target", d + "absolute");
  // Built from the second folder's own name, so the link climbs out of the first folder and into
  // the second.
  fs::create_symlink("../" + fs::path(other.Path()).filename().string() + "/target",
                     d + "relative");
  fs::create_symlink("absolute", d + "chain");
  fs::create_symlink(o + "not-yet", d + "dangling");
  fs::create_symlink("sub", d + "to-folder");
  fs::create_symlink("/dev/null", d + "to-null");
  // A link whose target is its own name.
  fs::create_symlink("loop", d + "loop");
  fs::create_directory(d + "sub/deeper");
  fs::create_symlink("../../file", d + "sub/deeper/up");
  using K = TWriteTargetKind;
  struct TRow {
    const char* name;
    std::string given;
    K kind;
    std::string path;
  };
  // A relative link is joined to the link's own folder without being normalised, so sub/deeper/up
  // gives d + "sub/deeper/../../file"; a link to a folder or to a device keeps the given name.
  const std::vector<TRow> rows = {
      {"regular file", d + "file", K::Regular, d + "file"},
      {"nothing there", d + "new", K::Missing, d + "new"},
      {"link with an absolute path", d + "absolute", K::Regular, o + "target"},
      {"link with a relative path", d + "relative", K::Regular,
       d + "../" + fs::path(other.Path()).filename().string() + "/target"},
      {"link to a link", d + "chain", K::Regular, o + "target"},
      {"link deeper down, up two folders", d + "sub/deeper/up", K::Regular,
       d + "sub/deeper/../../file"},
      {"link that leads nowhere yet", d + "dangling", K::Missing, o + "not-yet"},
      {"folder", d + "sub", K::Folder, d + "sub"},
      {"link to a folder", d + "to-folder", K::Folder, d + "to-folder"},
      {"FIFO", d + "fifo", K::Other, d + "fifo"},
      {"/dev/null", "/dev/null", K::Other, "/dev/null"},
      {"link to /dev/null", d + "to-null", K::Other, d + "to-null"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TWriteTarget t = FindWriteTarget(row.given);
    EXPECT_EQ(t.Kind, row.kind);
    EXPECT_EQ(t.Path, row.path);
  }
  // A link that leads to itself is an error, not a name to write.
  EXPECT_THROW(FindWriteTarget(d + "loop"), EInOutError);
}

TEST(FileReadTest, WriteThroughWritesWithoutReplacing) {
  TTempDir dir;
  const std::string file = dir.Prefix() + "file";
  WriteFileBytes(file, "a longer old text");
  fs::create_hard_link(file, dir.Prefix() + "same");
  // The file is cut and written in place, not replaced, so its hard link sees "new" too.
  WriteThrough(file, "new", 3);
  // The same file, cut and written: its other name sees it.
  EXPECT_EQ(ReadFileBytes(dir.Prefix() + "same"), "new");
  WriteThrough("/dev/null", "page", 4);
  // Writing to /dev/null leaves it a character device.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  ExpectIoError(
      [&] { WriteThrough(dir.Prefix() + "missing", "x", 1); },
      {.Code = ENOENT, .FileName = dir.Prefix() + "missing", .Starts = "Cannot open file"});
  // /dev/full exists on some systems only; where it does, the write fails with ENOSPC.
  if (fs::exists("/dev/full"))
    ExpectIoError([&] { WriteThrough("/dev/full", "x", 1); },
                  {.Code = ENOSPC, .FileName = "/dev/full", .Starts = "Cannot write to file"});
  // No temporary file was left beside the written one.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"file", "same"}));
}
#endif

}  // namespace
