// The worker's file name patterns, and a folder sorted by them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FolderScan.h"
#include "TestSupport.h"

namespace {

// Each row is one file name. A name that matches must also yield its drop flag, its clash number
// and its stamp. All the matching rows share the stamp 2024-03-05 14:07:09.123, so one TimeOf
// result checks every one of them.
TEST(FolderScanTest, NamesFollowTheWorkersPatterns) {
  // The drop and clash fields are checked only on rows where matches is true. A clash of 0 stands
  // for a name with no "_" suffix.
  struct TRow {
    const char* name;
    std::string file;
    bool matches;
    bool drop;
    std::uint32_t clash;
  };
  // The rejected rows mark the edges of the pattern: exactly seventeen digits that form a real
  // date (month 13 fails), a lower-case "drop" and ".dat", and an optional "_" followed by a
  // number with no leading zero.
  const std::vector<TRow> rows = {
      {"block", "20240305140709123.dat", true, false, 0},
      {"drop", "drop20240305140709123.dat", true, true, 0},
      {"block, name taken once", "20240305140709123_1.dat", true, false, 1},
      {"drop, name taken often", "drop20240305140709123_9999.dat", true, true, 9999},
      {"16 digits", "2024030514070912.dat", false, false, 0},
      {"18 digits", "202403051407091234.dat", false, false, 0},
      {"not a date", "20241305140709123.dat", false, false, 0},
      {"capital extension", "20240305140709123.DAT", false, false, 0},
      {"other extension", "20240305140709123.bin", false, false, 0},
      {"capital prefix", "DROP20240305140709123.dat", false, false, 0},
      {"separator without number", "20240305140709123_.dat", false, false, 0},
      {"number with a leading zero", "20240305140709123_01.dat", false, false, 0},
      {"other text after the stamp", "20240305140709123-copy.dat", false, false, 0},
      {"the log", "trd.log", false, false, 0},
      {"just the extension", ".dat", false, false, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TSampleFileName parsed;
    // ASSERT_EQ returns from the whole test on a mismatch, so the parsed fields below are read
    // only when the match result agreed.
    ASSERT_EQ(ParseSampleFileName(row.file, parsed), row.matches);
    if (!row.matches) continue;
    EXPECT_EQ(parsed.Drop, row.drop);
    EXPECT_EQ(parsed.Clash, row.clash);
    TTimeMs t = 0;
    // The digits 2024 03 05 14 07 09 123 of each matching name are the year, month, day, hour,
    // minute, second and millisecond. TimeOf turns them into the TTimeMs that Stamp must equal.
    ASSERT_TRUE(TimeOf(2024, 3, 5, 14, 7, 9, 123, t));
    EXPECT_EQ(parsed.Stamp, t);
  }
}

TEST(FolderScanTest, EntriesAreSortedNewestFirst) {
  // Every file gets the two bytes "ab", so a LogBytes of 2 is the size of trd.log.
  TTempDir dir;
  for (const char* name :
       {"trd.log", "20240305140709123.dat", "20240305140709123_1.dat", "20240305140709124.dat",
        "20240305140709122_2.dat", "drop20240305140709000.dat", "drop20240306000000000.dat",
        "report.html", "report.html.tmp", "night.html", "night.html.tmp3", "notes.txt"})
    WriteFileBytes(dir.Prefix() + name, "ab");
  // A directory given a block's name must not be taken as a block; it must land in NotFiles.
  std::filesystem::create_directory(dir.Prefix() + "20240305140709999.dat");
  // The second argument names a page. With it, night.html and night.html.tmp3 stay out of Others,
  // just as report.html and report.html.tmp do.
  const TFolderScan scan = ScanFolder(dir.Path(), "night.html");
  EXPECT_TRUE(scan.HasLog);
  EXPECT_TRUE(scan.LogIsFile);
  EXPECT_EQ(scan.LogBytes, 2u);
  std::vector<std::string> blocks, drops;
  for (const TSampleFile& f : scan.Blocks) blocks.push_back(f.Name);
  for (const TSampleFile& f : scan.Drops) drops.push_back(f.Name);
  // Newest stamp first. For the two names stamped ...123, the one with clash 1 comes before the
  // one with no suffix.
  EXPECT_EQ(blocks, (std::vector<std::string>{"20240305140709124.dat", "20240305140709123_1.dat",
                                              "20240305140709123.dat", "20240305140709122_2.dat"}));
  EXPECT_EQ(drops,
            (std::vector<std::string>{"drop20240306000000000.dat", "drop20240305140709000.dat"}));
  // The pages and their temporary names are the report's own; a folder is not a file.
  EXPECT_EQ(scan.Others, (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(scan.NotFiles, (std::vector<std::string>{"20240305140709999.dat"}));
}

// Only names that begin with "hunt" and fit a sample pattern after it are noted.
// hunt220240305140709127.dat leaves eighteen digits once the prefix is cut, and the huntsub
// directory is left out of NotFiles.
TEST(FolderScanTest, APrefixTakesOnlyTheNamesThatBeginWithIt) {
  // "--folder <dir>/hunt" beside another hunt and other files.
  TTempDir dir;
  for (const char* name :
       {"hunttrd.log", "hunt20240305140709123.dat", "huntdrop20240305140709000.dat",
        "hunt20240305140709124_1.dat", "huntreport.html", "huntnotes.txt", "hunt", "trd.log",
        "20240305140709125.dat", "nighttrd.log", "night20240305140709126.dat",
        "hunt220240305140709127.dat", "notes.txt"})
    WriteFileBytes(dir.Prefix() + name, "abc");
  std::filesystem::create_directory(dir.Prefix() + "hunt20240305140709999.dat");
  std::filesystem::create_directory(dir.Prefix() + "huntsub");
  // Here the folder is dir.Prefix(), the page name is empty, and the prefix "hunt" must come back
  // in scan.Prefix.
  const TFolderScan scan = ScanFolder(dir.Prefix(), "", "hunt");
  EXPECT_EQ(scan.Prefix, "hunt");
  EXPECT_TRUE(scan.HasLog);
  EXPECT_TRUE(scan.LogIsFile);
  // Every file here holds the three bytes "abc".
  EXPECT_EQ(scan.LogBytes, 3u);
  std::vector<std::string> blocks, drops;
  for (const TSampleFile& f : scan.Blocks) blocks.push_back(f.Name);
  for (const TSampleFile& f : scan.Drops) drops.push_back(f.Name);
  EXPECT_EQ(blocks,
            (std::vector<std::string>{"hunt20240305140709124_1.dat", "hunt20240305140709123.dat"}));
  EXPECT_EQ(drops, (std::vector<std::string>{"huntdrop20240305140709000.dat"}));
  // The size is asserted before Blocks[0] is indexed.
  ASSERT_EQ(scan.Blocks.size(), 2u);
  // Blocks[0] is hunt20240305140709124_1.dat. Its clash is read from the part that follows the
  // prefix.
  EXPECT_EQ(scan.Blocks[0].Parsed.Clash, 1u);
  // Only what is the hunt's by name is noted; everything else belongs to others.
  EXPECT_TRUE(scan.Others.empty()) << ::testing::PrintToString(scan.Others);
  EXPECT_EQ(scan.NotFiles, (std::vector<std::string>{"hunt20240305140709999.dat"}));
}

#ifndef _WIN32
// Symbolic links whose names fit a block or drop pattern go to Links, whether or not their target
// exists. They are kept out of Blocks and Drops.
TEST(FolderScanTest, LinksWithASampleFilesNameAreSetApart) {
  TTempDir dir, outside;
  WriteFileBytes(outside.Prefix() + "block", "ab");
  for (const char* name : {"trd.log", "20240305140709123.dat"})
    WriteFileBytes(dir.Prefix() + name, "ab");
  namespace fs = std::filesystem;
  // The block link and the drop link both lead to the same outside file.
  fs::create_symlink(outside.Prefix() + "block", dir.Prefix() + "20240305140709124.dat");
  fs::create_symlink(outside.Prefix() + "block", dir.Prefix() + "drop20240305140709000.dat");
  // A broken link with a block's name still counts as a link.
  fs::create_symlink(outside.Prefix() + "missing", dir.Prefix() + "20240305140709125.dat");
  fs::create_symlink(outside.Prefix() + "block", dir.Prefix() + "notes.txt");
  // A broken link with any other name ends up in NotFiles, not in Links.
  fs::create_symlink(outside.Prefix() + "missing", dir.Prefix() + "broken");
  const TFolderScan scan = ScanFolder(dir.Path());
  EXPECT_EQ(scan.Links, (std::vector<std::string>{"20240305140709124.dat", "20240305140709125.dat",
                                                  "drop20240305140709000.dat"}));
  ASSERT_EQ(scan.Blocks.size(), 1u);
  EXPECT_EQ(scan.Blocks[0].Name, "20240305140709123.dat");
  EXPECT_TRUE(scan.Drops.empty());
  // Links with other names are sorted as before, by what they lead to.
  EXPECT_EQ(scan.Others, (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(scan.NotFiles, (std::vector<std::string>{"broken"}));
}
#endif

}  // namespace
