// File input of the platform layer: folder listings, whole small files, a log read while its
// writer holds it open, the rename that replaces a file, and names beyond ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileIO.h"
#include "FileRead.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A name with Cyrillic and Latin letters beyond ASCII, as UTF-8 and as the path type takes it.
const std::u8string kWideName = u8"блок_ü.dat";
std::string Utf8(const std::u8string& s) { return std::string(s.begin(), s.end()); }

std::vector<TFolderEntry> Sorted(std::vector<TFolderEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
  return entries;
}

TEST(FileReadTest, ListsNamesSizesAndKinds) {
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "a.dat", std::string(72000, 'x'));
  WriteFileBytes(dir.Prefix() + "empty", "");
  fs::create_directory(dir.Prefix() + "sub");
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
  EXPECT_EQ(ReadFileInto(dir.Prefix() + entries[3].Name, buf, sizeof buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // With or without the trailing separator.
  EXPECT_EQ(ListFolder(dir.Prefix()).size(), 4u);
}

TEST(FileReadTest, FoldersThatCannotBeListedRaise) {
  TTempDir dir;
  WriteFileBytes(dir.Prefix() + "file", "x");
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
  EXPECT_THROW(ReadFileInto(dir.Prefix() + "missing", buf, sizeof buf), EInOutError);
}

TEST(FileReadTest, ALogIsReadWhileItsWriterHoldsItAndAppends) {
  TTempDir dir;
  const std::string name = dir.Prefix() + "trd.log";
  TLogFile log;
  log.Open(name);
  log.Write("first\r\n");
  TFileReader reader;
  reader.Open(name);
  EXPECT_EQ(reader.Size(), 7u);
  char buf[64];
  std::size_t n = reader.Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "first\r\n");
  EXPECT_EQ(reader.Read(buf, sizeof buf), 0u);  // the end, for now
  log.Write("second\r\n");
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
  EXPECT_THROW(RenameOver(dir.Prefix() + "missing", dir.Prefix() + "page.html"), EInOutError);
  EXPECT_EQ(ReadFileBytes(dir.Prefix() + "page.html"), "new");
  EXPECT_TRUE(RemoveFile(dir.Prefix() + "page.html"));
  EXPECT_FALSE(RemoveFile(dir.Prefix() + "page.html"));
  EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
