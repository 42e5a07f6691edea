// The log read as a stream: the same figures whatever the pieces, the counts the report gives,
// the time from the converter start, the lines kept around named files, and bad lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogScan.h"

namespace {

// A log line as the worker writes it, at a millisecond of 2024-03-05 from 22:00.
std::string Line(int ms, const std::string& message) {
  char stamp[40];
  // Minutes, seconds and milliseconds come from the offset, so 61002 gives 22:01:01.002; offsets
  // of an hour or more would wrap to the same stamps.
  std::snprintf(stamp, sizeof stamp, "2024-03-05 22:%02d:%02d.%03d", ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  // The stamp takes 23 characters and three spaces follow, so each message starts at column 26 and
  // the line ends in CR LF.
  return std::string(stamp) + "   " + message + "\r\n";
}

// TimeOf must succeed for the fixture's stamp; the offset is added as it is, so the figures' times
// are compared in milliseconds.
TTimeMs At(int ms) {
  TTimeMs t = 0;
  EXPECT_TRUE(TimeOf(2024, 3, 5, 22, 0, 0, 0, t));
  return t + ms;
}

// Two workers: the first starts its converter twice and saves, drops and checks blocks; the
// second cannot open the device.
std::string Fixture() {
  // The blank lines around each thread and converter marker are part of the 34 lines counted
  // below.
  std::string s;
  s += Line(0, "") + Line(0, "*** THREAD CREATED.") + Line(0, "");
  s += Line(5, "") + Line(5, "ADC RESTART") + Line(6, "");
  s += Line(40, "    Data read : FLastSync = 0, sync^ = 36000, records to read = 36000");
  s += Line(40,
            "      start shift (2): iCnt = 1200, i = 1200, data[i] = 25000 curReqCntIdx = 35999");
  s += Line(41, "        Partial update dropped to R:\\drop20240305220000041.dat");
  s += Line(80, "    Data read : FLastSync = 36000, sync^ = 72000, records to read = 36000");
  s += Line(80, "=== Update data.");
  s += Line(81, "      ZeroCount OK (0)");
  s += Line(120, "=== Update data.");
  s += Line(125, "      ZeroCount = 4, data recorded to R:\\20240305220000125.dat");
  // The second converter start; the delays below are taken from this line at 2005 ms, not from the
  // blank line after it.
  s += Line(2005, "") + Line(2005, "ADC RESTART") + Line(2006, "");
  s += Line(2500, "      ZeroCount OK (2)");
  s += Line(2905, "      ZeroCount = 3, data recorded to R:\\20240305220002905.dat");
  s += Line(61000, "=== Samples lost: about 5000 (the ring was overrun between two reads)");
  s += Line(61001, "=== Samples lost: about 250 (the ring was overrun between two reads)");
  s += Line(61002, "      ZeroCount = 9, data recorded to R:\\20240305220101002.dat");
  s += Line(62000, "=== Worker stopped by an error: Cannot write to file");
  s += Line(62001, "") + Line(62001, "*** DESTROYING THREAD.") + Line(62001, "");
  s += Line(70000, "") + Line(70000, "*** THREAD CREATED.") + Line(70000, "");
  // Both device lines make one failure, recorded with the first line as its cause.
  s += Line(70010, "=== pLDev.OpenLDevice error.");
  s += Line(70010, "=== Cannot open device.");
  s += Line(70020, "") + Line(70020, "*** DESTROYING THREAD.") + Line(70020, "");
  return s;
}

// Names taken as present in the folder; the block saved at 61002 ms is left out, so it shows up in
// SavedMissing.
const std::unordered_set<std::string> kWanted = {"drop20240305220000041.dat",
                                                 "20240305220000125.dat", "20240305220002905.dat"};

TLogFigures Scan(const std::string& log, std::size_t piece,
                 const std::unordered_set<std::string>& wanted = kWanted) {
  TLogScan scan(wanted);
  for (std::size_t at = 0; at < log.size(); at += piece)
    scan.Feed(log.data() + at, std::min(piece, log.size() - at));
  // Finish comes after the last Feed and before Figures, so a last line left without a line end is
  // still reported.
  scan.Finish();
  return scan.Figures();
}

TEST(LogScanTest, CountsTheWorkersEvents) {
  const TLogFigures f = Scan(Fixture(), 1 << 20);
  EXPECT_EQ(f.Lines, 34u);
  EXPECT_TRUE(f.HasTime);
  EXPECT_EQ(f.First, At(0));
  EXPECT_EQ(f.Last, At(70020));
  EXPECT_EQ(f.Workers, 2u);
  EXPECT_EQ(f.ConverterStarts, 2u);
  // Five ZeroCount lines are checked blocks, three of them with a file name and so saved; the one
  // Partial update line is the drop.
  EXPECT_EQ(f.BlocksChecked, 5u);
  EXPECT_EQ(f.BlocksSaved, 3u);
  EXPECT_EQ(f.BlocksDropped, 1u);
  EXPECT_EQ(f.SamplesLostLines, 2u);
  EXPECT_EQ(f.SamplesLost, 5250u);
  EXPECT_EQ(f.WorkerErrors, 1u);
  EXPECT_EQ(f.DeviceOpenFailures, 1u);
  ASSERT_EQ(f.DeviceOpenFailureList.size(), 1u);
  EXPECT_EQ(f.DeviceOpenFailureList[0].Cause, "=== pLDev.OpenLDevice error.");
  EXPECT_EQ(f.DeviceOpenFailureList[0].Time, At(70010));
  ASSERT_EQ(f.WorkerErrorList.size(), 1u);
  EXPECT_EQ(f.WorkerErrorList[0].Text, "=== Worker stopped by an error: Cannot write to file");

  // Per minute: four blocks in 22:00, one in 22:01. Marks per second.
  EXPECT_EQ(f.CheckedPerMinute, (TTally{{At(0), 4}, {At(60000), 1}}));
  // Each mark falls in the second of its line: 125 ms in second 0, 2905 ms in second 2, 61002 ms
  // in second 61.
  EXPECT_EQ(f.SavedPerSecond, (TTally{{At(0), 1}, {At(2000), 1}, {At(61000), 1}}));
  EXPECT_EQ(f.DroppedPerSecond, (TTally{{At(0), 1}}));
  EXPECT_EQ(f.ConverterStartsPerSecond, (TTally{{At(0), 1}, {At(2000), 1}}));
  EXPECT_EQ(f.WorkerStartsPerSecond, (TTally{{At(0), 1}, {At(70000), 1}}));

  // From the last converter start: saved at 120 ms, 900 ms and 58,997 ms; checked also at 76 ms
  // and 495 ms.
  EXPECT_EQ(f.SavedDelays.Total(), 3u);
  EXPECT_EQ(f.SavedDelays.CountBetween(120, 121), 1u);
  EXPECT_EQ(f.SavedDelays.CountBetween(900, 901), 1u);
  // 58,997 ms lies in the 10 ms bucket from 58990, so the check covers that bucket rather than one
  // millisecond.
  EXPECT_EQ(f.SavedDelays.CountBetween(58990, 59000), 1u);
  EXPECT_EQ(f.CheckedDelays.Total(), 5u);
  EXPECT_EQ(f.CheckedDelays.CountBetween(76, 77), 1u);
  EXPECT_EQ(f.CheckedDelays.CountBetween(495, 496), 1u);
  EXPECT_EQ(f.SavedWithoutStart, 0u);

  // The named files: time, zero count, time since the start, and the lines around them.
  ASSERT_EQ(f.Files.size(), 3u);
  const TFileLog& saved = f.Files.at("20240305220000125.dat");
  EXPECT_EQ(saved.Time, At(125));
  EXPECT_EQ(saved.Zeros, 4);
  EXPECT_EQ(saved.SinceStart, 120);
  // As these assertions show, the saved block keeps the two lines before its named line and none
  // after, while the drop keeps two before and one after.
  ASSERT_EQ(saved.Lines.size(), 3u);
  EXPECT_EQ(saved.NamedLine, 2u);
  // Line(120, ...) is 42 characters before its CR LF, so the kept lines are compared without their
  // line ends.
  EXPECT_EQ(saved.Lines[1], Line(120, "=== Update data.").substr(0, 42));
  const TFileLog& drop = f.Files.at("drop20240305220000041.dat");
  ASSERT_EQ(drop.Lines.size(), 4u);
  EXPECT_EQ(drop.NamedLine, 2u);
  EXPECT_NE(drop.Lines[1].find("start shift (2)"), std::string::npos);
  EXPECT_NE(drop.Lines[3].find("Data read"), std::string::npos);
  // The third saved block was named in the log but is not in the folder.
  EXPECT_EQ(f.SavedMissing.Count, 1u);
  EXPECT_EQ(f.SavedMissing.First, (std::vector<std::string>{"20240305220101002.dat"}));

  // The fixture holds no foreign, unknown or overlong line and ends with CR LF, so no last line is
  // cut.
  EXPECT_EQ(f.NotTheLogs.Count + f.Unknown.Count + f.Overlong.Count, 0u);
  EXPECT_FALSE(f.CutLastLine);
}

TEST(LogScanTest, PiecesOfAnySizeGiveTheSameFigures) {
  // Besides the fixture: a junk line, a 70,000-byte line, a third converter start, and a stamp
  // with no message and no line end.
  const std::string log = Fixture() + "junk\r\n" + std::string(70000, 'x') + "\r\n" +
                          Line(80000, "ADC RESTART") + "2024-03-05 22:01:21";
  const TLogFigures whole = Scan(log, log.size());
  // Size 1 sends CR and LF in separate Feeds; 25 and 26 split the first line at its last space and
  // at the message's start; 65536 and 65537 make the 70,000-byte line cross piece ends.
  for (std::size_t piece : {1, 2, 3, 7, 25, 26, 64, 4096, 65536, 65537}) {
    SCOPED_TRACE(piece);
    const TLogFigures f = Scan(log, piece);
    EXPECT_EQ(f.Lines, whole.Lines);
    EXPECT_EQ(f.Bytes, log.size());
    EXPECT_EQ(f.ConverterStarts, 3u);
    EXPECT_EQ(f.BlocksChecked, whole.BlocksChecked);
    EXPECT_EQ(f.CheckedPerMinute, whole.CheckedPerMinute);
    EXPECT_EQ(f.NotTheLogs.First, whole.NotTheLogs.First);
    EXPECT_EQ(f.Overlong.First, whole.Overlong.First);
    EXPECT_EQ(f.CutLastLineText, "2024-03-05 22:01:21");
    // Each named file keeps the same surrounding lines whatever the piece size.
    for (const auto& [name, log] : whole.Files) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(f.Files.count(name));
      EXPECT_EQ(f.Files.at(name).Lines, log.Lines);
    }
  }
}

TEST(LogScanTest, LinesThatAreNotTheWorkersAreCountedWithAFewExamples) {
  struct TRow {
    const char* name;
    std::string log;
    std::uint64_t notTheLogs, overlong, unknown;
    bool cut;
    std::vector<std::string> examples;  // of the first kind that is not zero
  };
  // Each row holds one good converter start, which must still be read among the bad lines.
  const std::string restart = Line(1000, "ADC RESTART");
  std::string manyJunk;
  // A thousand junk lines, of which only the first five are kept as examples.
  for (int i = 0; i < 1000; ++i) manyJunk += "junk " + std::to_string(i) + "\r\n";
  // Examples give the line number and its text; unprintable bytes appear as \xNN with capital hex
  // digits; overlong lines give their byte count, 100,002 being 100,000 letters plus CR LF.
  const std::vector<TRow> rows = {
      {"garbage text",
       "hello\r\n" + restart + "world\n",
       2,
       0,
       0,
       false,
       {"line 1: hello", "line 3: world"}},
      {"binary",
       std::string("\x00\x01\x02\xff\r\n", 6) + restart,
       1,
       0,
       0,
       false,
       {"line 1: \\x00\\x01\\x02\\xFF"}},
      {"a thousand junk lines keep five examples",
       manyJunk + restart,
       1000,
       0,
       0,
       false,
       {"line 1: junk 0", "line 2: junk 1", "line 3: junk 2", "line 4: junk 3", "line 5: junk 4"}},
      {"overlong line",
       std::string(100000, 'a') + "\r\n" + restart,
       0,
       1,
       0,
       false,
       {"line 1: 100,002 bytes"}},
      {"overlong last line without its end",
       restart + std::string(100000, 'a'),
       0,
       1,
       0,
       false,
       {"line 2: 100,000 bytes, the last, without a line end"}},
      {"unknown message",
       Line(5, "something new") + restart,
       0,
       0,
       1,
       false,
       {"line 1: 2024-03-05 22:00:00.005   something new"}},
      {"cut last line", restart + "2024-03-05 22:00:01.500   ZeroCount", 0, 0, 0, true, {}},
      {"cut last line of a good message",
       restart + Line(2000, "ADC RESTART").substr(0, 37),
       0,
       0,
       0,
       true,
       {}},
      {"a line end of LF alone is still read",
       "2024-03-05 22:00:01.000   ADC RESTART\n",
       0,
       0,
       0,
       false,
       {}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // No wanted names and pieces of 4096 bytes, so the 100,000-byte lines span many Feeds.
    const TLogFigures f = Scan(row.log, 4096, {});
    EXPECT_EQ(f.NotTheLogs.Count, row.notTheLogs);
    EXPECT_EQ(f.Overlong.Count, row.overlong);
    EXPECT_EQ(f.Unknown.Count, row.unknown);
    // A cut last line is counted as nothing else; the substr of 37 keeps the whole ADC RESTART
    // line but its CR LF, and it still adds no second converter start.
    EXPECT_EQ(f.CutLastLine, row.cut);
    EXPECT_EQ(f.ConverterStarts, 1u);  // the good line among them is read
    const TExamples& e = row.notTheLogs ? f.NotTheLogs : row.overlong ? f.Overlong : f.Unknown;
    EXPECT_EQ(e.First, row.examples);
  }
}

TEST(LogScanTest, BlocksBeforeAnyConverterStartHaveNoDelay) {
  // A log that begins in the middle of a run, and a second worker that saves before its own
  // converter start: neither is timed from an earlier worker's start.
  const std::string log =
      Line(0, "      ZeroCount = 3, data recorded to a.dat") + Line(10, "ADC RESTART") +
      Line(30, "      ZeroCount OK (0)") + Line(40, "*** THREAD CREATED.") +
      Line(50, "      ZeroCount = 3, data recorded to b.dat") + Line(60, "ADC RESTART") +
      Line(90, "      ZeroCount = 3, data recorded to c.dat");
  const TLogFigures f = Scan(log, 100, {"a.dat", "b.dat", "c.dat"});
  // a.dat comes before any converter start and b.dat after a new thread but before its start, so
  // both count as saved without a start and get -1; c.dat is 30 ms after the start at 60 ms.
  EXPECT_EQ(f.SavedWithoutStart, 2u);
  EXPECT_EQ(f.SavedDelays.Total(), 1u);
  // The checked delays are the ZeroCount OK at 30 ms, 20 ms after the start at 10 ms, and c.dat,
  // since saved blocks are checked too.
  EXPECT_EQ(f.CheckedDelays.Total(), 2u);
  EXPECT_EQ(f.Files.at("a.dat").SinceStart, -1);
  EXPECT_EQ(f.Files.at("b.dat").SinceStart, -1);
  EXPECT_EQ(f.Files.at("c.dat").SinceStart, 30);
}

TEST(LogScanTest, WhereEachSavedBlockLayInTheRing) {
  // The read ends at sync^ 200000; each row gives where the saved block began in the ring.
  const std::string read =
      "    Data read : FLastSync = 100000, sync^ = 200000, records to read = 100000";
  const std::string saved = "      ZeroCount = 3, data recorded to R:\\b.dat";
  struct TRow {
    const char* name;
    std::vector<std::string> messages;  // before the saved line
    bool known;
    std::int64_t start;
  };
  // With a start shift line the block begins at i minus iCnt, 123456 - 36000 = 87456; without one
  // it is 36000 samples ending at sync^, 164000, also when the shift was followed by a drop; a
  // reading overrun of FLastICnt 36100 gives 200000 - 1 - 36100 = 163899.
  const std::vector<TRow> rows = {
      {"closed by its marker",
       {"ADC RESTART", read,
        "      start shift (2): iCnt = 36000, i = 123456, data[i] = 24577 curReqCntIdx = 35999",
        "=== Update data."},
       true,
       123456 - 36000},
      {"closed by its marker before the ring's end",
       {"ADC RESTART", read,
        "      start shift (1): iCnt = 36000, i = 8388000, data[i] = 24577 curReqCntIdx = 35999",
        "=== Update data."},
       true,
       8388000 - 36000},
      {"full length at the end of a pass",
       {"ADC RESTART", read, "=== Update data."},
       true,
       200000 - 36000},
      {"past full length at the end of a pass",
       {"ADC RESTART", read, "=== Update data.",
        "      Reading overrun : FLastICnt = 36100, curReqCntIdx = 35999"},
       true,
       200000 - 1 - 36100},
      {"at the end of a pass after a drop in it",
       {"ADC RESTART", read,
        "      start shift (2): iCnt = 1200, i = 150000, data[i] = 24577 curReqCntIdx = 35999",
        "        Partial update dropped to R:\\drop.dat", "=== Update data."},
       true,
       200000 - 36000},
      {"no read since the converter start", {read, "ADC RESTART", "=== Update data."}, false, 0},
      {"no update line before it", {"ADC RESTART", read}, false, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string log;
    for (const std::string& m : row.messages) log += Line(10, m);
    log += Line(20, saved);
    const TLogFigures f = Scan(log, 7, {"b.dat"});
    const TFileLog& b = f.Files.at("b.dat");
    // The ring stays unknown when the read comes before the converter start or no Update data line
    // precedes the saved one.
    EXPECT_EQ(b.RingKnown, row.known);
    if (row.known) {
      EXPECT_EQ(b.RingStart, row.start);
    }
  }
}

TEST(LogScanTest, ABlockWhoseFileWasNotWrittenIsNotSaved) {
  struct TRow {
    const char* name;
    std::vector<std::string> messages;
    std::uint64_t saved, dropped, blockFailed, dropFailed, diskFull, dropsDiskFull;
  };
  const std::string savedLine = "      ZeroCount = 3, data recorded to R:\\out\\b.dat";
  const std::string dropLine = "        Partial update dropped to R:\\out\\drop.dat";
  // A block whose file the following error names moves to the write-failed counts; an error naming
  // another file leaves it saved, and a saved line that ends the log stays saved.
  const std::vector<TRow> rows = {
      {"written", {savedLine, "      ZeroCount OK (0)"}, 1, 0, 0, 0, 0, 0},
      {"the error names its file",
       {savedLine,
        "=== Worker stopped by an error: Cannot write to file \"R:\\out\\b.dat\": disk full (OS "
        "error 112); the incomplete file was removed"},
       0,
       0,
       1,
       0,
       0,
       0},
      {"the error names another file",
       {savedLine, "=== Worker stopped by an error: Cannot write to file \"R:\\out\\trd.log\": x"},
       1,
       0,
       0,
       0,
       0,
       0},
      {"a drop whose file was not written",
       {dropLine, "=== Worker stopped by an error: Cannot create file \"R:\\out\\drop.dat\": x"},
       0,
       0,
       0,
       1,
       0,
       0},
      {"the last line of the log", {savedLine}, 1, 0, 0, 0, 0, 0},
      {"disk nearly full",
       {"=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved",
        "      ZeroCount = 5, not saved (disk nearly full)",
        "        Partial update of 35990 samples not saved (disk nearly full)",
        "=== Disk has room again: 2.3 GB free; blocks are saved again", dropLine},
       0,
       1,
       0,
       0,
       1,
       1},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Every log starts a worker and its converter, so each saved block gets a delay.
    std::string log = Line(0, "*** THREAD CREATED.") + Line(1, "ADC RESTART");
    for (const std::string& m : row.messages) log += Line(10, m);
    const TLogFigures f = Scan(log, 1 << 20, {"b.dat", "drop.dat"});
    EXPECT_EQ(f.BlocksSaved, row.saved);
    EXPECT_EQ(f.BlocksDropped, row.dropped);
    EXPECT_EQ(f.BlocksWriteFailed, row.blockFailed);
    EXPECT_EQ(f.DropsWriteFailed, row.dropFailed);
    // The not-saved lines of the disk-full row are counted apart, and the drop after the disk has
    // room again counts as dropped.
    EXPECT_EQ(f.BlocksNotSavedDiskFull, row.diskFull);
    EXPECT_EQ(f.DropsNotSavedDiskFull, row.dropsDiskFull);
    // All messages share the 10 ms stamp, so at most one second is marked and the size equals the
    // saved count of 0 or 1.
    EXPECT_EQ(f.SavedPerSecond.size(), row.saved);
    EXPECT_EQ(f.SavedDelays.Total(), row.saved);
    EXPECT_EQ(f.SavedMissing.Count + f.DroppedMissing.Count, 0u);
  }
}

}  // namespace
