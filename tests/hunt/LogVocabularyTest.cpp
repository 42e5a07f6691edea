// The log's vocabulary: every message of the table written and read back to the same event,
// the messages of logs as they stand recognised with their values, the stamp's rules, and lines
// that are not the worker's.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "LogVocabulary.h"

namespace {

// The stamp every row is written under; a stamped line needs exactly three blanks between the
// stamp and the message, as the stamp test below shows.
constexpr const char* kStamp = "2024-03-05 14:07:09.123";

// A stamp built as ParseLogLine is expected to build it; EXPECT_TRUE flags a date that TimeOf
// rejects.
TTimeMs At(int y, int mo, int d, int h, int mi, int s, int ms) {
  TTimeMs t = 0;
  EXPECT_TRUE(TimeOf(y, mo, d, h, mi, s, ms, t));
  return t;
}

// Each message is stamped and read back as one line, then checked for its kind, its first value
// and the file name it carries. Durations come back in milliseconds, so "1.0 s" gives 1000. A
// routine line with a value that is no number is Malformed, while a ZeroCount line with one is
// Unknown.
TEST(LogVocabularyTest, RecognisesTheWorkersMessages) {
  struct TRow {
    const char* name;
    std::string message;
    TLogMsg kind;
    // Num[0] as read: a count, a position or a duration in milliseconds. It is -1 for a loss or a
    // stop whose text gives no number, and 0 for a message with no value.
    std::int64_t value;
    // Only the last component, with any drive or folder cut off at either kind of separator, or
    // the name quoted in an error.
    std::string fileName;
  };
  const std::vector<TRow> rows = {
      {"empty framing message", "", TLogMsg::Empty, 0, ""},
      {"thread created", "*** THREAD CREATED.", TLogMsg::ThreadCreated, 0, ""},
      {"destroying thread", "*** DESTROYING THREAD.", TLogMsg::DestroyingThread, 0, ""},
      {"converter start", "ADC RESTART", TLogMsg::AdcRestart, 0, ""},
      {"block checked", "      ZeroCount OK (2)", TLogMsg::ZeroCountOk, 2, ""},
      {"block checked, no zero", "      ZeroCount OK (0)", TLogMsg::ZeroCountOk, 0, ""},
      {"block saved, Windows prefix",
       "      ZeroCount = 5, data recorded to R:\\20240305140709123.dat", TLogMsg::ZeroCountSaved, 5,
       "20240305140709123.dat"},
      {"block saved, relative prefix",
       "      ZeroCount = 36000, data recorded to ./x/20240305140709123_2.dat",
       TLogMsg::ZeroCountSaved, 36000, "20240305140709123_2.dat"},
      {"block saved, bare name", "      ZeroCount = 3, data recorded to 20240305140709123.dat",
       TLogMsg::ZeroCountSaved, 3, "20240305140709123.dat"},
      {"drop", "        Partial update dropped to ./drop20261216101112123.dat",
       TLogMsg::PartialDropped, 0, "drop20261216101112123.dat"},
      {"drop, mixed separators",
       "        Partial update dropped to C:/out\\drop20261216101112123_1.dat",
       TLogMsg::PartialDropped, 0, "drop20261216101112123_1.dat"},
      {"samples lost", "=== Samples lost: about 123456 (the ring was overrun between two reads)",
       TLogMsg::LostOverrun, 123456, ""},
      {"samples lost without a number", "=== Samples lost: about many", TLogMsg::LostOther, -1,
       ""},
      {"worker stopped", "=== Worker stopped by an error: Cannot create file \"x\": denied",
       TLogMsg::WorkerStopped, 0, "x"},
      {"cannot open device", "=== Cannot open device.", TLogMsg::CannotOpenDevice, 0, ""},
      {"open error", "=== pLDev.OpenLDevice error.", TLogMsg::OpenLDeviceError, 0, ""},
      {"board type", "=== sl.BoardType <> E2010B", TLogMsg::BoardTypeError, 0, ""},
      {"create instance", "=== CreateInstance(slot) error.", TLogMsg::CreateInstanceError, 0, ""},
      {"adc start errors", "=== ADCStart errors.", TLogMsg::AdcStartErrors, 0, ""},
      {"adc start exception", "=== ADCStart exception.", TLogMsg::AdcStartException, 0, ""},
      {"adc stop exception", "=== ADCStop exception.", TLogMsg::AdcStopException, 0, ""},
      {"data read", "    Data read : FLastSync = 8388600, sync^ = 5, records to read = 13",
       TLogMsg::DataRead, 8388600, ""},
      {"start shift",
       "      start shift (1): iCnt = 35999, i = 12, data[i] = 24576 curReqCntIdx = 35999",
       TLogMsg::StartShift1, 35999, ""},
      {"update data", "=== Update data.", TLogMsg::UpdateData, 0, ""},
      {"overrun", "      Reading overrun : FLastICnt = 40000, curReqCntIdx = 35999",
       TLogMsg::ReadingOverrun, 40000, ""},
      {"write position",
       "=== Write position outside the ring: FLastSync = 1, sync^ = -5, ring size = 8",
       TLogMsg::WriteOutsideRing, 1, ""},
      {"write position with a value that is no number",
       "=== Write position outside the ring: FLastSync = 1, sync^ = x, ring size = 8",
       TLogMsg::Malformed, 0, ""},
      {"data read with a value that is no number",
       "    Data read : FLastSync = x, sync^ = 5, records to read = 13", TLogMsg::Malformed, 0, ""},
      {"start shift with a value that is no number",
       "      start shift (2): iCnt = 1, i = ?, data[i] = 8193 curReqCntIdx = 35999",
       TLogMsg::Malformed, 0, ""},
      // The watch on the converter, stalled writes, refused rings and the disk.
      {"converter silent", "=== Converter silent: no new samples for 1.0 s",
       TLogMsg::ConverterSilent, 1000, ""},
      {"converter writing again", "=== Converter writing again after 12.3 s",
       TLogMsg::WritingAgain, 12300, ""},
      {"restart for the silence", "=== Restarting the converter after 10.0 s of silence",
       TLogMsg::SilenceRestart, 10000, ""},
      {"worker given up", "=== Worker stopped: the converter was silent for 40 s",
       TLogMsg::GaveUpSilent, 40000, ""},
      {"worker given up after a failed restart",
       "=== Worker stopped: the converter was silent for 10 s and could not be restarted",
       TLogMsg::GaveUpNotRestarted, 10000, ""},
      {"worker given up for another reason", "=== Worker stopped: something else",
       TLogMsg::GaveUpOther, -1, ""},
      {"samples lost to a stalled write",
       "=== Samples lost: about 77 (a file write held the worker up for 1.2 s, longer than the "
       "ring lasts)",
       TLogMsg::LostStalledWrite, 77, ""},
      {"samples skipped to a marker",
       "=== Samples lost: about 5 (skipped up to the next marker after an overrun)",
       TLogMsg::LostSkipped, 5, ""},
      {"samples thrown away at a restart",
       "=== Samples lost: about 20000000 (the worker was held up for 2.0 s before a converter "
       "restart)",
       TLogMsg::LostBeforeRestart, 20000000, ""},
      {"samples thrown away at a stop",
       "=== Samples lost: about 3 (the worker was held up for 0.1 s before the converter was "
       "stopped)",
       TLogMsg::LostBeforeStop, 3, ""},
      {"a machine that slept", "=== Machine asleep for 3612.4 s", TLogMsg::MachineSlept, 3612400,
       ""},
      {"ring refused", "=== Ring of 4294967296 samples refused: 1 to 2147483647 can be read",
       TLogMsg::RingRefused, 4294967296, ""},
      {"disk nearly full",
       "=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved",
       TLogMsg::DiskNearlyFull, 0, ""},
      {"disk has room again", "=== Disk has room again: 2.3 GB free; blocks are saved again",
       TLogMsg::DiskRoomAgain, 0, ""},
      {"writes far from stable storage", "=== Disk behind: writes 11 s from stable storage",
       TLogMsg::FlushBehind, 11000, ""},
      {"block not saved", "      ZeroCount = 5, not saved (disk nearly full)",
       TLogMsg::ZeroCountNotSaved, 5, ""},
      {"drop not saved", "        Partial update of 35990 samples not saved (disk nearly full)",
       TLogMsg::PartialNotSaved, 35990, ""},
      {"worker stopped naming a file",
       "=== Worker stopped by an error: Cannot write to file \"R:\\out\\20240305140709123.dat\": "
       "disk full (OS error 112); the incomplete file was removed",
       TLogMsg::WorkerStopped, 0, "20240305140709123.dat"},
      {"silence without its unit", "=== Converter silent: no new samples for 1.0",
       TLogMsg::Unknown, 0, ""},
      {"silence of no number", "=== Converter silent: no new samples for a while s",
       TLogMsg::Unknown, 0, ""},
      // Stamped lines that are not messages of the worker, or carry a malformed value.
      {"other text", "hello", TLogMsg::Unknown, 0, ""},
      {"ok count not a number", "      ZeroCount OK (x)", TLogMsg::Unknown, 0, ""},
      {"ok without bracket", "      ZeroCount OK (3", TLogMsg::Unknown, 0, ""},
      {"ok with trailing text", "      ZeroCount OK (3) more", TLogMsg::Unknown, 0, ""},
      {"saved without name", "      ZeroCount = 5, data recorded to ", TLogMsg::Unknown, 0, ""},
      {"saved, name ends in a separator", "      ZeroCount = 5, data recorded to R:\\",
       TLogMsg::Unknown, 0, ""},
      {"saved, negative count", "      ZeroCount = -5, data recorded to R:\\a.dat",
       TLogMsg::Unknown, 0, ""},
      {"drop without name", "        Partial update dropped to ", TLogMsg::Unknown, 0, ""},
      {"life line with a blank more", "*** THREAD CREATED. ", TLogMsg::Unknown, 0, ""},
      {"restart in small letters", "adc restart", TLogMsg::Unknown, 0, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string line = std::string(kStamp) + "   " + row.message;
    const TLogLine l = ParseLogLine(line);
    EXPECT_EQ(l.Event.Msg, row.kind);
    // Every row reads back under the same stamp, even the Unknown and Malformed ones, since the
    // stamp is read apart from the message.
    EXPECT_EQ(l.Time, At(2024, 3, 5, 14, 7, 9, 123));
    // Message is the whole rest of the line after the stamp and its three blanks, leading blanks
    // included.
    EXPECT_EQ(l.Message, row.message);
    EXPECT_EQ(l.Event.Num[0], row.value);
    // Which text holds the name depends on the kind: a stopped worker quotes it inside the error,
    // and a saved or dropped block ends with the path. Both give the last component at a slash or
    // a backslash, so C:/out\drop…dat gives the bare drop name.
    const std::string_view file = l.Event.Msg == TLogMsg::WorkerStopped
                                      ? NamedInError(l.Event.Text)
                                      : l.Event.Msg == TLogMsg::ZeroCountSaved ||
                                                l.Event.Msg == TLogMsg::PartialDropped
                                            ? LastPathComponent(l.Event.Text)
                                            : std::string_view();
    EXPECT_EQ(file, row.fileName);
  }
}

// All four values and the text of the routine lines. A row names only the values its message has,
// and std::array fills the rest with 0, so {9} expects {9, 0, 0, 0}.
TEST(LogVocabularyTest, ValuesOfTheRoutineLines) {
  struct TRow {
    const char* name;
    std::string message;
    TLogMsg kind;
    std::array<std::int64_t, 4> num;
    // Text keeps the free part of a message: the number and tail of a loss of another kind, the
    // free space of a full disk, the full path of a saved block.
    std::string text;
  };
  const std::vector<TRow> rows = {
      {"data read", "    Data read : FLastSync = 8388600, sync^ = 5, records to read = 13",
       TLogMsg::DataRead, {8388600, 5, 13}, ""},
      {"start shift",
       "      start shift (2): iCnt = 36000, i = 123456, data[i] = -3 curReqCntIdx = 35999",
       TLogMsg::StartShift2, {36000, 123456, -3, 35999}, ""},
      {"overrun", "      Reading overrun : FLastICnt = 40000, curReqCntIdx = 35999",
       TLogMsg::ReadingOverrun, {40000, 35999}, ""},
      {"lost to an overrun", "=== Samples lost: about 9 (the ring was overrun between two reads)",
       TLogMsg::LostOverrun, {9}, ""},
      {"lost to a stalled write",
       "=== Samples lost: about 9 (a file write held the worker up for 1.25 s, longer than the "
       "ring lasts)",
       TLogMsg::LostStalledWrite, {9, 1250}, ""},
      {"lost to a held-up worker",
       "=== Samples lost: about 9 (the worker was held up for 0.9 s, longer than the ring lasts)",
       TLogMsg::LostHeldUp, {9, 900}, ""},
      {"lost, skipped",
       "=== Samples lost: about 9 (skipped up to the next marker after an overrun)",
       TLogMsg::LostSkipped, {9}, ""},
      {"lost, another tail", "=== Samples lost: about 9 (why not)", TLogMsg::LostOther, {9},
       "9 (why not)"},
      {"given up after a failed restart",
       "=== Worker stopped: the converter was silent for 10 s and could not be restarted",
       TLogMsg::GaveUpNotRestarted, {10000}, ""},
      {"disk nearly full",
       "=== Disk nearly full: 812 MB free; blocks are checked and logged but not saved",
       TLogMsg::DiskNearlyFull, {}, "812 MB"},
      {"block saved", "      ZeroCount = 4, data recorded to R:\\x\\20240305140709123.dat",
       TLogMsg::ZeroCountSaved, {4}, "R:\\x\\20240305140709123.dat"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TLogLine l = ParseLogLine(std::string(kStamp) + "   " + row.message);
    EXPECT_EQ(l.Event.Msg, row.kind);
    EXPECT_EQ(l.Event.Num, row.num);
    EXPECT_EQ(l.Event.Text, row.text);
  }
}

// Every message the worker writes, with values of every kind its fields take, comes back from its
// line as the event it was written from; and no two messages can be taken for one another.
TEST(LogVocabularyTest, EveryMessageWrittenReadsBackAsItsEvent) {
  // Kinds seen among the written entries; a second entry writing the same kind makes insert report
  // false.
  std::set<TLogMsg> written;
  // Entries not marked Written are patterns that are only read, and are not round-tripped here.
  for (const TLogPattern& p : LogPatterns()) {
    if (!p.Written) continue;
    SCOPED_TRACE(std::string(p.Pattern));
    EXPECT_TRUE(written.insert(p.Msg).second) << "written by two entries";
    // Values each field can hold: small, large, negative where signed; durations in whole
    // tenths (or seconds) as the worker rounds them; names with and without a folder.
    const bool tenths = p.Pattern.find("{s1}") != std::string_view::npos;
    // The placeholders decide the values tried: {s1} is a duration in tenths of a second, {s0} one
    // in whole seconds, and {n} a signed number.
    const bool whole = p.Pattern.find("{s0}") != std::string_view::npos;
    const bool isSigned = p.Pattern.find("{n}") != std::string_view::npos;
    // Durations are held in milliseconds, so scaling the small and large values by 100 or 1000
    // keeps them printable exactly. For example, 7 * 100 = 700 ms is a whole number of tenths and
    // reads back as 700.
    const std::int64_t unit = whole ? 1000 : tenths ? 100 : 1;
    // Zeros, small values and large ones; the last two columns, beyond 32 bits in the third row,
    // are not scaled.
    const std::vector<std::array<std::int64_t, 4>> values = {
        {0, 0, 0, 0}, {1 * unit, 7 * unit, 36000, 35999},
        {8388607 * unit, 123456789 * unit, 4294967296, 999999999999}};
    // Name fields get a path with a drive, a relative folder, no folder, and non-ASCII letters.
    // Other text fields get empty text, a short value and an error with quotes in it.
    const std::vector<std::string> texts =
        p.Pattern.find("{name}") != std::string_view::npos
            ? std::vector<std::string>{"R:\\20261216101112123.dat", "./out/drop20261216101112123_2.dat",
                                       "20261216101112123.dat", "/д/x.dat"}
            : std::vector<std::string>{"", "812 MB", "Cannot open file \"x\": denied (OS error 5)"};
    for (const auto& num : values) {
      for (const std::string& text : texts) {
        // The event as the worker would write it, with all four values and the text set, whatever
        // the pattern uses.
        TLogEvent e(p.Msg, num, text);
        // Fields the message does not have stay 0 in what is read back.
        const TLogEvent back = ParseMessage(FormatMessage(e));
        std::array<std::int64_t, 4> kept{};
        std::size_t fields = 0;
        // Counts every occurrence of the four numeric placeholders. The first that many values are
        // expected back in order, so a pattern's fields fill Num from the front.
        for (std::string_view f : {"{n}", "{u}", "{s1}", "{s0}"})
          for (std::size_t at = p.Pattern.find(f); at != std::string_view::npos;
               at = p.Pattern.find(f, at + 1))
            ++fields;
        for (std::size_t k = 0; k < fields; ++k) kept[k] = num[k];
        // Text is expected back only when the pattern writes it, as {text} or {name}; otherwise it
        // must read back empty.
        const bool hasText = p.Pattern.find("{text}") != std::string_view::npos ||
                             p.Pattern.find("{name}") != std::string_view::npos;
        // The formatted line goes into the failure message, so a mismatch shows what the worker
        // would have written.
        EXPECT_EQ(back, TLogEvent(p.Msg, kept, hasText ? std::string_view(text) : ""))
            << FormatMessage(e);
      }
    }
    // Negative values are tried only for signed fields, and only the kind read back is checked,
    // not the values.
    if (isSigned) {
      const TLogEvent e(p.Msg, {-1, -8388608, -5, -36000});
      EXPECT_EQ(ParseMessage(FormatMessage(e)).Msg, p.Msg) << FormatMessage(e);
    }
  }
  // Every message has an entry the worker writes, but for the readers' own.
  for (auto m = static_cast<int>(TLogMsg::Empty); m <= static_cast<int>(TLogMsg::ZeroCountNotSaved);
       ++m) {
    const auto msg = static_cast<TLogMsg>(m);
    // The loop walks the kinds as integers from Empty to ZeroCountNotSaved. LostOther and
    // GaveUpOther are left out: they are what the reader gives for loss and stop tails that no
    // entry writes, as the rows with "many" and "something else" show.
    if (msg != TLogMsg::LostOther && msg != TLogMsg::GaveUpOther) {
      EXPECT_TRUE(written.count(msg)) << m;
    }
  }
}

// Durations are written as the log always wrote them: tenths as the fixed-point text of the
// value rounds them (the exact binary value to the nearest, halves to even), whole seconds
// rounded halves away from zero.
TEST(LogVocabularyTest, DurationsAreRoundedAsWritten) {
  struct TRow {
    double seconds;
    std::int64_t tenths, whole;
  };
  // 1.05 is stored a little above 1.05, so its tenths round up to 1100. 1.25 is exact, a half, and
  // goes to the even 1200. 40.5 in whole seconds goes away from zero to 41000, and 39.96 gives
  // 40000 either way.
  for (const TRow& row : {TRow{0.0, 0, 0}, TRow{1.04, 1000, 1000}, TRow{1.05, 1100, 1000},
                          TRow{1.25, 1200, 1000}, TRow{12.349, 12300, 12000},
                          TRow{39.96, 40000, 40000}, TRow{40.5, 40500, 41000}}) {
    EXPECT_EQ(TenthsMs(row.seconds), row.tenths) << row.seconds;
    EXPECT_EQ(WholeSecondsMs(row.seconds), row.whole) << row.seconds;
  }
}

// Seconds as the messages write them: digits, then optionally a dot with one to three digits. A
// dot at either end, a sign, a comma, four decimals or no text at all is refused.
TEST(LogVocabularyTest, Seconds) {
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
    // ms starts at -1 and is read only on success, so nothing is assumed of what a refused text
    // leaves in it.
    std::int64_t ms = -1;
    EXPECT_EQ(ParseSeconds(row.text, ms), row.ok);
    if (row.ok) {
      EXPECT_EQ(ms, row.ms);
    }
  }
}

// Every field of the stamp is checked against the calendar, including February 29 only in leap
// years. The time separators may be colons or dots but not mixed, and exactly three blanks and a
// message must follow. Any failure marks the line NotTheLogs.
TEST(LogVocabularyTest, StampsAreCheckedFieldByField) {
  struct TRow {
    const char* name;
    std::string line;
    bool stamped;
    TTimeMs time;
  };
  // The binary row is built with its length, 42, so its leading NUL byte stays in the line instead
  // of ending it; a valid stamp after that junk prefix must not make it a stamped line.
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
    // NotTheLogs is the kind for a line without a valid stamp; time is compared only for stamped
    // lines.
    EXPECT_EQ(l.Event.Msg != TLogMsg::NotTheLogs, row.stamped);
    if (row.stamped) {
      EXPECT_EQ(l.Time, row.time);
    }
  }
}

TEST(LogVocabularyTest, DayChangesBetweenLinesAreFollowed) {
  // The day is cached between lines: a change of day, and back, must still be read.
  const TLogLine a = ParseLogLine("2024-03-05 23:59:59.999   ADC RESTART");
  const TLogLine b = ParseLogLine("2024-03-06 00:00:00.000   ADC RESTART");
  const TLogLine c = ParseLogLine("2024-03-05 23:59:59.999   ADC RESTART");
  // One millisecond apart across midnight: the new day is read, not the cached one.
  EXPECT_EQ(b.Time - a.Time, 1);
  // Going back a day gives the same time as the first reading of that day.
  EXPECT_EQ(c.Time, a.Time);
  // An impossible day is refused even right after valid lines.
  EXPECT_EQ(ParseLogLine("2024-02-30 10:00:00.000   ADC RESTART").Event.Msg, TLogMsg::NotTheLogs);
  // The line after the refused one reads its day as before, so the refused line leaves nothing
  // behind.
  EXPECT_EQ(ParseLogLine("2024-03-06 00:00:00.000   ADC RESTART").Time, b.Time);
}

}  // namespace
