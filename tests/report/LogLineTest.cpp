// Recognising thread log lines: every message the report counts, the stamp's rules, and lines
// that are not the worker's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogLine.h"

namespace {

// Each row's message is prefixed with this stamp and three blanks, and the parsed time must equal
// the time it names.
constexpr const char* kStamp = "2024-03-05 14:07:09.123";

// The expected time comes from TimeOf. A false return fails the test here, and the function
// returns 0.
TTimeMs At(int y, int mo, int d, int h, int mi, int s, int ms) {
  TTimeMs t = 0;
  EXPECT_TRUE(TimeOf(y, mo, d, h, mi, s, ms, t));
  return t;
}

TEST(LogLineTest, RecognisesTheWorkersMessages) {
  struct TRow {
    const char* name;
    std::string message;
    TLineKind kind;
    std::int64_t value;
    std::string fileName;
  };
  const std::vector<TRow> rows = {
      {"empty framing message", "", TLineKind::Empty, 0, ""},
      {"thread created", "*** THREAD CREATED.", TLineKind::ThreadCreated, 0, ""},
      {"destroying thread", "*** DESTROYING THREAD.", TLineKind::DestroyingThread, 0, ""},
      {"converter start", "ADC RESTART", TLineKind::AdcRestart, 0, ""},
      {"block checked", "      ZeroCount OK (2)", TLineKind::BlockChecked, 2, ""},
      {"block checked, no zero", "      ZeroCount OK (0)", TLineKind::BlockChecked, 0, ""},
      {"block saved, Windows prefix",
       "      ZeroCount = 5, data recorded to R:\\20240305140709123.dat", TLineKind::BlockSaved, 5,
       "20240305140709123.dat"},
      {"block saved, relative prefix",
       "      ZeroCount = 36000, data recorded to ./x/20240305140709123_2.dat",
       TLineKind::BlockSaved, 36000, "20240305140709123_2.dat"},
      {"block saved, bare name", "      ZeroCount = 3, data recorded to 20240305140709123.dat",
       TLineKind::BlockSaved, 3, "20240305140709123.dat"},
      {"drop", "        Partial update dropped to ./drop20261216101112123.dat",
       TLineKind::BlockDropped, 0, "drop20261216101112123.dat"},
      {"drop, mixed separators",
       "        Partial update dropped to C:/out\\drop20261216101112123_1.dat",
       TLineKind::BlockDropped, 0, "drop20261216101112123_1.dat"},
      {"samples lost", "=== Samples lost: about 123456 (the ring was overrun between two reads)",
       TLineKind::SamplesLost, 123456, ""},
      {"samples lost without a number", "=== Samples lost: about many", TLineKind::SamplesLost, -1,
       ""},
      {"worker stopped", "=== Worker stopped by an error: Cannot create file \"x\": denied",
       TLineKind::WorkerStopped, 0, "x"},
      {"cannot open device", "=== Cannot open device.", TLineKind::CannotOpenDevice, 0, ""},
      {"open error", "=== pLDev.OpenLDevice error.", TLineKind::DeviceError, 0, ""},
      {"board type", "=== sl.BoardType <> E2010B", TLineKind::DeviceError, 0, ""},
      {"create instance", "=== CreateInstance(slot) error.", TLineKind::DeviceError, 0, ""},
      {"adc start errors", "=== ADCStart errors.", TLineKind::AdcError, 1, ""},
      {"adc start exception", "=== ADCStart exception.", TLineKind::AdcError, 1, ""},
      {"adc stop exception", "=== ADCStop exception.", TLineKind::AdcError, 0, ""},
      {"data read", "    Data read : FLastSync = 8388600, sync^ = 5, records to read = 13",
       TLineKind::DataRead, 8388600, ""},
      {"start shift",
       "      start shift (1): iCnt = 35999, i = 12, data[i] = 24576 curReqCntIdx = 35999",
       TLineKind::StartShift, 35999, ""},
      {"update data", "=== Update data.", TLineKind::UpdateData, 0, ""},
      {"overrun", "      Reading overrun : FLastICnt = 40000, curReqCntIdx = 35999",
       TLineKind::ReadingOverrun, 40000, ""},
      {"write position",
       "=== Write position outside the ring: FLastSync = 1, sync^ = -5, ring size = 8",
       TLineKind::Routine, 0, ""},
      {"data read with a value that is no number",
       "    Data read : FLastSync = x, sync^ = 5, records to read = 13", TLineKind::Routine, 0, ""},
      // The watch on the converter, stalled writes, refused rings and the disk.
      {"converter silent", "=== Converter silent: no new samples for 1.0 s",
       TLineKind::ConverterSilent, 1000, ""},
      {"converter writing again", "=== Converter writing again after 12.3 s",
       TLineKind::WritingAgain, 12300, ""},
      {"restart for the silence", "=== Restarting the converter after 10.0 s of silence",
       TLineKind::SilenceRestart, 10000, ""},
      {"worker given up", "=== Worker stopped: the converter was silent for 40 s",
       TLineKind::WorkerGaveUp, 40000, ""},
      {"worker given up after a failed restart",
       "=== Worker stopped: the converter was silent for 10 s and could not be restarted",
       TLineKind::WorkerGaveUp, 10000, ""},
      {"worker given up for another reason", "=== Worker stopped: something else",
       TLineKind::WorkerGaveUp, -1, ""},
      {"samples lost to a stalled write",
       "=== Samples lost: about 77 (a file write held the worker up for 1.2 s, longer than the "
       "ring lasts)",
       TLineKind::SamplesLost, 77, ""},
      {"samples skipped to a marker",
       "=== Samples lost: about 5 (skipped up to the next marker after an overrun)",
       TLineKind::SamplesLost, 5, ""},
      {"ring refused", "=== Ring of 4294967296 samples refused: 1 to 2147483647 can be read",
       TLineKind::RingRefused, 4294967296, ""},
      {"disk nearly full",
       "=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved",
       TLineKind::DiskNearlyFull, 0, ""},
      {"disk has room again", "=== Disk has room again: 2.3 GB free; blocks are saved again",
       TLineKind::DiskRoomAgain, 0, ""},
      {"block not saved", "      ZeroCount = 5, not saved (disk nearly full)",
       TLineKind::BlockNotSaved, 5, ""},
      {"drop not saved", "        Partial update of 35990 samples not saved (disk nearly full)",
       TLineKind::DropNotSaved, 35990, ""},
      {"worker stopped naming a file",
       "=== Worker stopped by an error: Cannot write to file \"R:\\out\\20240305140709123.dat\": "
       "disk full (OS error 112); the incomplete file was removed",
       TLineKind::WorkerStopped, 0, "20240305140709123.dat"},
      {"silence without its unit", "=== Converter silent: no new samples for 1.0",
       TLineKind::Unknown, 0, ""},
      {"silence of no number", "=== Converter silent: no new samples for a while s",
       TLineKind::Unknown, 0, ""},
      // Stamped lines that are not messages of the worker, or carry a malformed value.
      {"other text", "hello", TLineKind::Unknown, 0, ""},
      {"ok count not a number", "      ZeroCount OK (x)", TLineKind::Unknown, 0, ""},
      {"ok without bracket", "      ZeroCount OK (3", TLineKind::Unknown, 0, ""},
      {"ok with trailing text", "      ZeroCount OK (3) more", TLineKind::Unknown, 0, ""},
      {"saved without name", "      ZeroCount = 5, data recorded to ", TLineKind::Unknown, 0, ""},
      {"saved, name ends in a separator", "      ZeroCount = 5, data recorded to R:\\",
       TLineKind::Unknown, 0, ""},
      {"saved, negative count", "      ZeroCount = -5, data recorded to R:\\a.dat",
       TLineKind::Unknown, 0, ""},
      {"drop without name", "        Partial update dropped to ", TLineKind::Unknown, 0, ""},
      {"life line with a blank more", "*** THREAD CREATED. ", TLineKind::Unknown, 0, ""},
      {"restart in small letters", "adc restart", TLineKind::Unknown, 0, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Three blanks separate the stamp from the message.
    const std::string line = std::string(kStamp) + "   " + row.message;
    const TLogLine l = ParseLogLine(line);
    EXPECT_EQ(l.Kind, row.kind);
    EXPECT_EQ(l.Time, At(2024, 3, 5, 14, 7, 9, 123));
    // Message is everything after the three blanks, its own leading blanks included.
    EXPECT_EQ(l.Message, row.message);
    EXPECT_EQ(l.Value, row.value);
    // Name is empty for kinds that name no file.
    EXPECT_EQ(l.Name, row.fileName);
  }
}

// Routine lines carry up to three numbers, and a Samples lost line also carries its cause in Lost.
TEST(LogLineTest, ValuesOfTheRoutineLines) {
  struct TRow {
    const char* name;
    std::string message;
    TLineKind kind;
    std::int64_t value, value2, value3;
    TLostWhy lost;
  };
  // For start shift, Value, Value2 and Value3 are iCnt, i and curReqCntIdx; data[i] is not kept.
  // For a lost line, Value2 is the stall in milliseconds ("1.25 s" gives 1250, "0.9 s" gives 900),
  // and an unrecognised bracketed tail gives Other. Value2 of 1 marks a give-up whose restart
  // failed.
  const std::vector<TRow> rows = {
      {"data read", "    Data read : FLastSync = 8388600, sync^ = 5, records to read = 13",
       TLineKind::DataRead, 8388600, 5, 13, TLostWhy::Other},
      {"start shift",
       "      start shift (2): iCnt = 36000, i = 123456, data[i] = -3 curReqCntIdx = 35999",
       TLineKind::StartShift, 36000, 123456, 35999, TLostWhy::Other},
      {"overrun", "      Reading overrun : FLastICnt = 40000, curReqCntIdx = 35999",
       TLineKind::ReadingOverrun, 40000, 35999, 0, TLostWhy::Other},
      {"lost to an overrun", "=== Samples lost: about 9 (the ring was overrun between two reads)",
       TLineKind::SamplesLost, 9, 0, 0, TLostWhy::Overrun},
      {"lost to a stalled write",
       "=== Samples lost: about 9 (a file write held the worker up for 1.25 s, longer than the "
       "ring lasts)",
       TLineKind::SamplesLost, 9, 1250, 0, TLostWhy::StalledWrite},
      {"lost to a held-up worker",
       "=== Samples lost: about 9 (the worker was held up for 0.9 s, longer than the ring lasts)",
       TLineKind::SamplesLost, 9, 900, 0, TLostWhy::HeldUp},
      {"lost, skipped",
       "=== Samples lost: about 9 (skipped up to the next marker after an overrun)",
       TLineKind::SamplesLost, 9, 0, 0, TLostWhy::Skipped},
      {"lost, another tail", "=== Samples lost: about 9 (why not)", TLineKind::SamplesLost, 9, 0, 0,
       TLostWhy::Other},
      {"given up after a failed restart",
       "=== Worker stopped: the converter was silent for 10 s and could not be restarted",
       TLineKind::WorkerGaveUp, 10000, 1, 0, TLostWhy::Other},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TLogLine l = ParseLogLine(std::string(kStamp) + "   " + row.message);
    EXPECT_EQ(l.Kind, row.kind);
    EXPECT_EQ(l.Value, row.value);
    EXPECT_EQ(l.Value2, row.value2);
    EXPECT_EQ(l.Value3, row.value3);
    EXPECT_EQ(l.Lost, row.lost);
  }
}

// Seconds are digits with an optional '.' followed by one to three digits. "0.125" gives exactly
// 125 ms. "1.", ".5", a sign, a comma and four decimals all fail.
TEST(LogLineTest, Seconds) {
  struct TRow {
    const char* text;
    bool ok;
    std::int64_t ms;
  };
  const std::vector<TRow> rows = {{"1.0", true, 1000},  {"12.3", true, 12300}, {"40", true, 40000},
                                  {"0.125", true, 125}, {"1.", false, 0},      {".5", false, 0},
                                  {"-1.0", false, 0},   {"1.2345", false, 0},  {"", false, 0},
                                  {"1,5", false, 0}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.text);
    // The output is seeded with -1 and checked only when parsing succeeds.
    std::int64_t ms = -1;
    EXPECT_EQ(ParseSeconds(row.text, ms), row.ok);
    if (row.ok) {
      EXPECT_EQ(ms, row.ms);
    }
  }
}

// A stamp is "YYYY-MM-DD hh:mm:ss.mmm" at the start of the line, followed by exactly three blanks.
// The time separators may be ':' or '.', but mixing them fails. The calendar is checked, so
// 2024-02-29 is accepted and 2023-02-29 is refused.
TEST(LogLineTest, StampsAreCheckedFieldByField) {
  struct TRow {
    const char* name;
    std::string line;
    bool stamped;
    TTimeMs time;
  };
  // The binary row passes an explicit length so that its NUL bytes stay in the string. The stamp
  // that follows them is not at the line start.
  const std::vector<TRow> rows = {
      {"ordinary", "2024-03-05 14:07:09.123   ADC RESTART", true, At(2024, 3, 5, 14, 7, 9, 123)},
      {"dot as time separator", "2024-03-05 14.07.09.123   ADC RESTART", true,
       At(2024, 3, 5, 14, 7, 9, 123)},
      {"midnight", "2025-01-01 00:00:00.000   ADC RESTART", true, At(2025, 1, 1, 0, 0, 0, 0)},
      {"leap day", "2024-02-29 23:59:59.999   ADC RESTART", true, At(2024, 2, 29, 23, 59, 59, 999)},
      {"no leap day in 2023", "2023-02-29 10:00:00.000   ADC RESTART", false, 0},
      {"month 13", "2024-13-05 14:07:09.123   ADC RESTART", false, 0},
      {"day 0", "2024-03-00 14:07:09.123   ADC RESTART", false, 0},
      {"hour 24", "2024-03-05 24:07:09.123   ADC RESTART", false, 0},
      {"minute 60", "2024-03-05 14:60:09.123   ADC RESTART", false, 0},
      {"two separators", "2024-03-05 14:07.09.123   ADC RESTART", false, 0},
      {"blank as separator", "2024-03-05 14 07 09.123   ADC RESTART", false, 0},
      {"two blanks only", "2024-03-05 14:07:09.123  ADC RESTART", false, 0},
      {"stamp alone", "2024-03-05 14:07:09.123", false, 0},
      {"letter in the year", "2O24-03-05 14:07:09.123   ADC RESTART", false, 0},
      {"slashes in the date", "2024/03/05 14:07:09.123   ADC RESTART", false, 0},
      {"empty line", "", false, 0},
      {"binary", std::string("\x00\x01\xff\xfe 2024-03-05 14:07:09.123   ADC RESTART", 42), false,
       0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TLogLine l = ParseLogLine(row.line);
    // NotTheLogs marks a line without a valid stamp. Any other kind, Unknown included, means the
    // stamp was read.
    EXPECT_EQ(l.Kind != TLineKind::NotTheLogs, row.stamped);
    if (row.stamped) {
      EXPECT_EQ(l.Time, row.time);
    }
  }
}

TEST(LogLineTest, DayChangesBetweenLinesAreFollowed) {
  // The day is cached between lines: a change of day, and back, must still be read.
  const TLogLine a = ParseLogLine("2024-03-05 23:59:59.999   ADC RESTART");
  const TLogLine b = ParseLogLine("2024-03-06 00:00:00.000   ADC RESTART");
  const TLogLine c = ParseLogLine("2024-03-05 23:59:59.999   ADC RESTART");
  // From 23:59:59.999 to midnight of the next day is 1 ms, so the day change was applied.
  EXPECT_EQ(b.Time - a.Time, 1);
  EXPECT_EQ(c.Time, a.Time);
  // An impossible day is refused and must not fall back to the day read before it.
  EXPECT_EQ(ParseLogLine("2024-02-30 10:00:00.000   ADC RESTART").Kind, TLineKind::NotTheLogs);
  // After the refusal, reading the earlier day again gives the same time as before.
  EXPECT_EQ(ParseLogLine("2024-03-06 00:00:00.000   ADC RESTART").Time, b.Time);
}

}  // namespace
