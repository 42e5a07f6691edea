// Recognising thread log lines: every message the report counts, the stamp's rules, and lines
// that are not the worker's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogLine.h"

namespace {

constexpr const char* kStamp = "2024-03-05 14:07:09.123";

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
       TLineKind::WorkerStopped, 0, ""},
      {"cannot open device", "=== Cannot open device.", TLineKind::CannotOpenDevice, 0, ""},
      {"open error", "=== pLDev.OpenLDevice error.", TLineKind::DeviceError, 0, ""},
      {"board type", "=== sl.BoardType <> E2010B", TLineKind::DeviceError, 0, ""},
      {"create instance", "=== CreateInstance(slot) error.", TLineKind::DeviceError, 0, ""},
      {"adc start errors", "=== ADCStart errors.", TLineKind::AdcError, 0, ""},
      {"adc stop exception", "=== ADCStop exception.", TLineKind::AdcError, 0, ""},
      {"data read", "    Data read : FLastSync = 8388600, sync^ = 5, records to read = 13",
       TLineKind::Routine, 0, ""},
      {"start shift",
       "      start shift (1): iCnt = 35999, i = 12, data[i] = 24576 curReqCntIdx = 35999",
       TLineKind::Routine, 0, ""},
      {"update data", "=== Update data.", TLineKind::Routine, 0, ""},
      {"overrun", "      Reading overrun : FLastICnt = 40000, curReqCntIdx = 35999",
       TLineKind::Routine, 0, ""},
      {"write position",
       "=== Write position outside the ring: FLastSync = 1, sync^ = -5, ring size = 8",
       TLineKind::Routine, 0, ""},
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
    const std::string line = std::string(kStamp) + "   " + row.message;
    const TLogLine l = ParseLogLine(line);
    EXPECT_EQ(l.Kind, row.kind);
    EXPECT_EQ(l.Time, At(2024, 3, 5, 14, 7, 9, 123));
    EXPECT_EQ(l.Message, row.message);
    if (row.kind == TLineKind::BlockChecked || row.kind == TLineKind::BlockSaved ||
        row.kind == TLineKind::SamplesLost) {
      EXPECT_EQ(l.Value, row.value);
    }
    EXPECT_EQ(l.Name, row.fileName);
  }
}

TEST(LogLineTest, StampsAreCheckedFieldByField) {
  struct TRow {
    const char* name;
    std::string line;
    bool stamped;
    TTimeMs time;
  };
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
  EXPECT_EQ(b.Time - a.Time, 1);
  EXPECT_EQ(c.Time, a.Time);
  EXPECT_EQ(ParseLogLine("2024-02-30 10:00:00.000   ADC RESTART").Kind, TLineKind::NotTheLogs);
  EXPECT_EQ(ParseLogLine("2024-03-06 00:00:00.000   ADC RESTART").Time, b.Time);
}

}  // namespace
