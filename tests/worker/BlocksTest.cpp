// Sample calibration, block assembly at markers, the zero check, and the block and drop files
// as the worker writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "DeviceThread.h"
#include "DeviceThreadProbe.h"
#include "SysUtils.h"
#include "TestSupport.h"

#if defined(__linux__)
#include <sys/resource.h>

#include <csignal>
#endif
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
#define E2010_TEST_X87_CONTROL 1
#endif

namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;
using Messages = std::vector<std::string>;

constexpr std::int32_t kFullIdx = 35999;  // curReqCntIdx with FReqCnt 4
constexpr std::int32_t kCapacity = 8388608;
const std::string kStamp = "20240305140709123";

TLocalTime FixedClock() { return {2024, 3, 5, 14, 7, 9, 123}; }

// A clock that moves on by a millisecond at every reading: every file gets a name of its own.
TLocalTime TickingClock() {
  static int readings = 0;
  const int n = readings++;
  return {2024, 3, 5, 14, n / 60000 % 60, n / 1000 % 60, n % 1000};
}

// The marker word that, with the identity calibration, opens a block whose first sample is v
// (0..8191): 24576..32767 decode to 0..8191.
constexpr std::int16_t Marker(int v) { return static_cast<std::int16_t>(24576 + v); }

// A worker that is never started: the tests call its block methods directly on their own ring.
class Blocks : public ::testing::Test {
 protected:
  Blocks() : FTrd(new TDeviceThread(FDir.Prefix(), 3)) { FTrd->SetCalibration(0.0f, 1.0f); }
  ~Blocks() override {
    SetClockForTesting(nullptr);
    AllowVectorUnit(true);
    Probe(FTrd).data = nullptr;
    FreeAndNil(FTrd);
  }

  void Assemble(std::vector<std::int16_t>& ring, std::int32_t first, std::int32_t last,
                std::int32_t& iCnt, int stage = 2, std::int32_t curReqCntIdx = kFullIdx) {
    Probe(FTrd).data = ring.data();
    FTrd->AssembleRange(first, last, stage, iCnt, curReqCntIdx);
  }

  // Puts samples into FBlock as a block held from an earlier pass; returns its iCnt.
  std::int32_t Hold(const Samples& held) {
    std::copy(held.begin(), held.end(), Probe(FTrd).FBlock);
    return static_cast<std::int32_t>(held.size()) - 1;
  }

  Samples Block(std::int32_t iCnt) const {
    return Samples(Probe(FTrd).FBlock, Probe(FTrd).FBlock + iCnt + 1);
  }

  std::string LogName() const { return FDir.Prefix() + "trd.log"; }
  // The messages logged after the worker's three opening lines.
  Messages Events() const {
    const Messages all = ReadLogMessages(LogName());
    return all.size() < 3 ? Messages{} : Messages(all.begin() + 3, all.end());
  }

  TTempDir FDir;
  TDeviceThread* FTrd;
};

// For the paths that have a vector form and a baseline form: each test runs with both (the
// vector form only where the processor has it).
class BlocksBothForms : public Blocks, public ::testing::WithParamInterface<bool> {
 protected:
  BlocksBothForms() {
    AllowVectorUnit(GetParam());
    FTrd->SetCalibration(0.0f, 1.0f);
  }
};

INSTANTIATE_TEST_SUITE_P(Forms, BlocksBothForms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Vector" : "Baseline";
                         });

// A name of a block or drop file: FPath + kind + 17 digits, an optional "_N", ".dat".
void ExpectFileName(const std::string& name, const std::string& path, const std::string& kind) {
  ASSERT_EQ(name.substr(0, path.size() + kind.size()), path + kind) << name;
  const std::string rest = name.substr(path.size() + kind.size());
  ASSERT_GE(rest.size(), 21u) << name;
  for (int k = 0; k < 17; ++k) EXPECT_TRUE(rest[k] >= '0' && rest[k] <= '9') << name;
  EXPECT_EQ(rest.substr(rest.size() - 4), ".dat") << name;
}

// ---------------------------------------------------------------------------------------------
// Calibration

TEST_F(Blocks, ConvertSampleFollowsTheFormulaExactly) {
  struct TRow {
    const char* name;
    float offset, scale;
    std::int16_t raw, expected;
  };
  const TRow rows[] = {
      {"tie goes down to even", 0.5f, 1.0f, 2, 2},
      {"tie goes up to even", 0.5f, 1.0f, 3, 4},
      {"negative tie goes up to even", -0.5f, 1.0f, -2, -2},
      {"negative tie goes down to even", -0.5f, 1.0f, -1, -2},
      {"tie is not rounded away from zero", 0.5f, 1.0f, -3, -2},
      {"ordinary rounding", 0.3f, 1.0f, 2, 2},
      {"negative value", -10.0f, 2.0f, 3, -14},
      {"negative scale", 1.0f, -1.5f, 100, -152},  // -151.5, a tie, to even
      {"wraps past 32767", 0.0f, 4.0f, 10000, -25536},
      {"32768 becomes -32768", 0.0f, 4.0f, 8192, -32768},
      {"wraps past -32768", 0.0f, 4.0f, -10000, 25536},
      {"wraps more than once", 0.0f, 16.0f, 5000, 14464},
      {"8191 passes unchanged", 100.0f, 2.0f, 8191, 8191},
      {"-8192 passes unchanged", 100.0f, 2.0f, -8192, -8192},
      {"8190 is calibrated", 100.0f, 2.0f, 8190, 16580},
      {"-8191 is calibrated", 100.0f, 2.0f, -8191, -16182},
      {"32767 is calibrated", 0.0f, 0.5f, 32767, 16384},
      // The product needs 58 bits: with a 53-bit significand it would round to 5848.
      {"product kept to 64 bits", 0x1.8b4324p+1f, 0x1.00049ep+0f, 5845, 5849},
      // The sum needs 55 bits: rounded to 53 it would be 8195, and 12292.5 would go to 12292.
      {"sum kept to 64 bits", 0x1p-41f, 1.5f, 8195, 12293},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    FTrd->SetCalibration(row.offset, row.scale);
    EXPECT_EQ(FTrd->ConvertSample(row.raw), row.expected);
  }
}

#if E2010_TEST_X87_CONTROL
TEST_F(Blocks, ConvertSampleKeepsTheSignificandWhenTheProcessorIsSetToLess) {
  FTrd->SetCalibration(0x1.8b4324p+1f, 0x1.00049ep+0f);
  // Libraries loaded into the program may set the x87 unit to 53 bits, as some runtimes do.
  fpu_control_t saved;
  _FPU_GETCW(saved);
  fpu_control_t lowered = (saved & ~_FPU_EXTENDED) | _FPU_DOUBLE;
  _FPU_SETCW(lowered);
  const std::int16_t got = FTrd->ConvertSample(5845);
  fpu_control_t after;
  _FPU_GETCW(after);
  _FPU_SETCW(saved);
  EXPECT_EQ(got, 5849);
  EXPECT_EQ(after, lowered) << "the caller's setting is restored";
}
#endif

// Assembly calibrates through its own table (and vector arithmetic where that agrees): every
// word that can reach it must come out as the formula says.
TEST_P(BlocksBothForms, EveryWordIsStoredAsTheFormulaGivesIt) {
  struct TRow {
    const char* name;
    float offset, scale;
  };
  const TRow rows[] = {
      {"identity", 0.0f, 1.0f},
      {"ties", 0.5f, 1.0f},
      {"negative ties", -0.5f, 1.0f},
      {"awkward constants", 0.1f, 1.0000001f},
      {"typical board", -3.25f, 1.00034f},
      {"scale below one", 1e-3f, 0.999f},
      {"negative scale", -7.3f, -1.02f},
      {"wrapping", 100.0f, 4.0f},
      {"product needs 58 bits", 0x1.8b4324p+1f, 0x1.00049ep+0f},
      {"sum needs 55 bits", 0x1p-41f, 1.5f},
      {"product beyond 64 bits", 1e30f, 1e30f},
  };
  // Every ordinary word, after three words outside the range so that no run starts aligned.
  std::vector<std::int16_t> ring = {Marker(1), Marker(2), Marker(3)};
  for (int w = -32768; w <= 8191; ++w) ring.push_back(static_cast<std::int16_t>(w));
  const auto last = static_cast<std::int32_t>(ring.size()) - 1;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    FTrd->SetCalibration(row.offset, row.scale);
    std::int32_t iCnt = -1;
    Assemble(ring, 3, last, iCnt);
    ASSERT_EQ(iCnt, last - 3);
    std::int32_t wrong = 0;
    for (std::int32_t k = 0; k <= iCnt; ++k)
      if (Probe(FTrd).FBlock[k] != FTrd->ConvertSample(ring[3 + k]) && ++wrong <= 5)
        ADD_FAILURE() << "word " << ring[3 + k] << " stored as " << Probe(FTrd).FBlock[k];
    // Each marker opening a block after a restart: its decoded value, calibrated.
    for (int m = 8192; m <= 32767; ++m) {
      std::vector<std::int16_t> one = {static_cast<std::int16_t>(m)};
      iCnt = -1;
      Assemble(one, 0, 0, iCnt);
      if (Probe(FTrd).FBlock[0] != FTrd->ConvertSample(static_cast<std::int16_t>(m ^ 0x6000)) &&
          ++wrong <= 5)
        ADD_FAILURE() << "marker " << m << " stored as " << Probe(FTrd).FBlock[0];
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(Events(), Messages{});
}

#if E2010_TEST_X87_CONTROL
TEST_F(Blocks, TableIsBuiltWithTheFullSignificandWhateverTheProcessorSetting) {
  fpu_control_t saved;
  _FPU_GETCW(saved);
  fpu_control_t lowered = (saved & ~_FPU_EXTENDED) | _FPU_DOUBLE;
  _FPU_SETCW(lowered);
  FTrd->SetCalibration(0x1.8b4324p+1f, 0x1.00049ep+0f);
  _FPU_SETCW(saved);
  std::vector<std::int16_t> ring(40, 5845);
  std::int32_t iCnt = -1;
  Assemble(ring, 0, 39, iCnt);
  EXPECT_EQ(Block(iCnt), Samples(40, 5849));
}
#endif

TEST_F(Blocks, MarkersAreTheWordsAbove8191AndDecodeByXor) {
  struct TRow {
    const char* name;
    std::int16_t word;
    bool marker;
    std::int16_t stored;  // with the identity calibration, or scale 2 where noted
    float scale;
  };
  const TRow rows[] = {
      {"8192 is the smallest marker", 8192, true, 16384, 1.0f},
      {"16383 decodes to 24575", 16383, true, 24575, 1.0f},
      {"16384 decodes to 8192", 16384, true, 8192, 1.0f},
      {"24575 decodes to 16383", 24575, true, 16383, 1.0f},
      {"24576 decodes to 0", 24576, true, 0, 1.0f},
      {"decoded values are calibrated", 24577, true, 2, 2.0f},
      {"32767 decodes to 8191, which passes unchanged", 32767, true, 8191, 2.0f},
      {"8191 is no marker", 8191, false, 8191, 2.0f},
      {"-8192 is no marker", -8192, false, -8192, 2.0f},
      {"-1 is no marker", -1, false, -2, 2.0f},
      {"-32768 is no marker", -32768, false, 0, 2.0f},  // -65536 keeps its low 16 bits: 0
      {"-24576 is no marker", -24576, false, 16384, 2.0f},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    FTrd->SetCalibration(0.0f, row.scale);
    // A block that holds one sample; a marker closes it (into a drop file), any other word joins.
    std::int32_t iCnt = Hold({5});
    std::vector<std::int16_t> ring = {row.word};
    Assemble(ring, 0, 0, iCnt);
    if (row.marker) {
      EXPECT_EQ(iCnt, 0);
      EXPECT_EQ(Probe(FTrd).FBlock[0], row.stored);
    } else {
      EXPECT_EQ(iCnt, 1);
      EXPECT_EQ(Probe(FTrd).FBlock[1], row.stored);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Assembly

// In expected messages "{drop}" and "{block}" stand for the name of a new drop or block file,
// whose contents are the next entry of files.
TEST_F(Blocks, StreamsAreCutAtMarkers) {
  struct TRow {
    const char* name;
    Samples held;  // the block in hand before the call (empty: none, after a restart)
    std::vector<std::int16_t> ring;
    std::int32_t first;  // the range is first..the ring's last index
    int stage;
    Messages events;
    std::vector<Samples> files;
    Samples after;  // the block in hand afterwards
  };
  const std::string full = " curReqCntIdx = 4";
  const TRow rows[] = {
      {"a marker first after a restart: no line, no file",
       {},
       {Marker(7), 8},
       0,
       2,
       {},
       {},
       {7, 8}},
      {"two markers in a row: a drop file of one sample",
       {},
       {Marker(7), Marker(9)},
       0,
       2,
       {"      start shift (2): iCnt = 1, i = 1, data[i] = 24585" + full,
        "        Partial update dropped to {drop}"},
       {{7}},
       {9}},
      {"samples before the first marker are dropped",
       {},
       {11, -12, 13, Marker(2), 3},
       0,
       2,
       {"      start shift (2): iCnt = 3, i = 3, data[i] = 24578" + full,
        "        Partial update dropped to {drop}"},
       {{11, -12, 13}},
       {2, 3}},
      {"samples before the first marker that fill a block are checked",
       {},
       {1, 2, 3, 4, 5, Marker(6)},
       0,
       2,
       {"      start shift (2): iCnt = 5, i = 5, data[i] = 24582" + full, "=== Update data.",
        "      ZeroCount OK (0)"},
       {},
       {6}},
      {"a block exactly full is checked",
       {},
       {Marker(1), 2, 3, 4, 5, Marker(6), 7},
       0,
       2,
       {"      start shift (2): iCnt = 5, i = 5, data[i] = 24582" + full, "=== Update data.",
        "      ZeroCount OK (0)"},
       {},
       {6, 7}},
      {"a block one short is dropped",
       {},
       {Marker(1), 2, 3, 4, Marker(6)},
       0,
       2,
       {"      start shift (2): iCnt = 4, i = 4, data[i] = 24582" + full,
        "        Partial update dropped to {drop}"},
       {{1, 2, 3, 4}},
       {6}},
      {"a block one long is dropped",
       {},
       {Marker(1), 2, 3, 4, 5, 6, Marker(7)},
       0,
       2,
       {"      start shift (2): iCnt = 6, i = 6, data[i] = 24583" + full,
        "        Partial update dropped to {drop}"},
       {{1, 2, 3, 4, 5, 6}},
       {7}},
      {"a block from the last pass is completed",
       {1, 2, 3},
       {4, 5, Marker(6)},
       0,
       2,
       {"      start shift (2): iCnt = 5, i = 2, data[i] = 24582" + full, "=== Update data.",
        "      ZeroCount OK (0)"},
       {},
       {6}},
      {"stage 1 and the ring index in the line",
       {1},
       {Marker(8), Marker(9), 4, Marker(3)},
       2,
       1,
       {"      start shift (1): iCnt = 2, i = 3, data[i] = 24579 curReqCntIdx = 4",
        "        Partial update dropped to {drop}"},
       {{1, 4}},
       {3}},
      {"a full block reaching the threshold, its marker's 0 included",
       {},
       {Marker(0), 0, 5, 0, 6, Marker(1)},
       0,
       2,
       {"      start shift (2): iCnt = 5, i = 5, data[i] = 24577" + full, "=== Update data.",
        "      ZeroCount = 3, data recorded to {block}"},
       {{0, 0, 5, 0, 6}},
       {1}},
      {"several blocks in one range",
       {},
       {Marker(1), 2, Marker(3), 4, 5, 6, 7, Marker(8)},
       0,
       2,
       {"      start shift (2): iCnt = 2, i = 2, data[i] = 24579" + full,
        "        Partial update dropped to {drop}",
        "      start shift (2): iCnt = 5, i = 7, data[i] = 24584" + full, "=== Update data.",
        "      ZeroCount OK (0)"},
       {{1, 2}},
       {8}},
      {"an empty range does nothing", {5}, {Marker(1)}, 1, 2, {}, {}, {5}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    Probe(FTrd).FPath = dir.Prefix();
    const std::size_t before = Events().size();
    std::vector<std::int16_t> ring = row.ring;
    std::int32_t iCnt = Hold(row.held);
    Probe(FTrd).FLastICnt = iCnt;
    Assemble(ring, row.first, static_cast<std::int32_t>(ring.size()) - 1, iCnt, row.stage, 4);
    EXPECT_EQ(Block(iCnt), row.after);

    const Messages all = Events();
    const Messages events(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    ASSERT_EQ(events.size(), row.events.size()) << ::testing::PrintToString(events);
    std::size_t nextFile = 0;
    for (std::size_t e = 0; e < events.size(); ++e) {
      const std::string& want = row.events[e];
      const std::size_t token = want.find('{');
      if (token == std::string::npos) {
        EXPECT_EQ(events[e], want);
        continue;
      }
      ASSERT_EQ(events[e].substr(0, token), want.substr(0, token));
      const std::string name = events[e].substr(token);
      ExpectFileName(name, dir.Prefix(), want.substr(token) == "{drop}" ? "drop" : "");
      ASSERT_LT(nextFile, row.files.size());
      EXPECT_EQ(ReadSamples(name), row.files[nextFile++]);
    }
    EXPECT_EQ(nextFile, row.files.size());
    EXPECT_EQ(dir.Files().size(), row.files.size()) << "no other file";
    if (!row.events.empty()) {
      EXPECT_EQ(Probe(FTrd).FLastICnt, 0);
    }
  }
}

TEST_F(Blocks, StartShiftLineIsWrittenByteForByte) {
  SetClockForTesting(&FixedClock);
  std::vector<std::int16_t> ring = {Marker(7), 2, 3, Marker(300)};
  std::int32_t iCnt = -1;
  Assemble(ring, 0, 3, iCnt, 2, 35999);
  const std::vector<std::string> lines = ReadLogLines(LogName());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3],
            "2024-03-05 14:07:09.123         start shift (2): iCnt = 3, i = 3, data[i] = 24876 "
            "curReqCntIdx = 35999");
  EXPECT_EQ(lines[4], "2024-03-05 14:07:09.123           Partial update dropped to " +
                          FDir.Prefix() + "drop" + kStamp + ".dat");
}

TEST_F(Blocks, FullLengthIsCurReqCntIdxPlusOne) {
  struct TRow {
    const char* name;
    std::int32_t samples;   // in the block before its closing marker
    std::size_t dropBytes;  // 0: checked, no file
  };
  const TRow rows[] = {
      {"one short", 35999, 71998},
      {"exactly full", 36000, 0},
      {"one long", 36001, 72002},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    Probe(FTrd).FPath = dir.Prefix();
    const std::size_t before = Events().size();
    std::vector<std::int16_t> ring = {Marker(100)};
    for (std::int32_t k = 1; k < row.samples; ++k)
      ring.push_back(static_cast<std::int16_t>(k % 2000 - 1000 + (k % 2000 >= 1000)));  // no 0
    ring.push_back(Marker(5));
    std::int32_t iCnt = -1;
    Assemble(ring, 0, row.samples, iCnt);
    EXPECT_EQ(iCnt, 0);
    EXPECT_EQ(Probe(FTrd).FBlock[0], 5);
    const Messages all = Events();
    const Messages events(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "      start shift (2): iCnt = " + std::to_string(row.samples) +
                             ", i = " + std::to_string(row.samples) +
                             ", data[i] = 24581 curReqCntIdx = 35999");
    if (row.dropBytes == 0) {
      EXPECT_EQ(events, (Messages{events[0], "=== Update data.", "      ZeroCount OK (0)"}));
      EXPECT_EQ(dir.Files(), std::vector<std::string>{});
    } else {
      ASSERT_EQ(events.size(), 2u);
      const std::string name =
          events[1].substr(std::string("        Partial update dropped to ").size());
      const std::string bytes = ReadFileBytes(name);
      EXPECT_EQ(bytes.size(), row.dropBytes);
      Samples expected(ring.begin(), ring.end() - 1);
      expected[0] = 100;
      EXPECT_EQ(ReadSamples(name), expected);
    }
  }
}

// The optimised assembly against the step taken word by word, on random streams cut into random
// ranges: markers close together and far apart, runs of every length, pass-through words, zeros.
TEST_P(BlocksBothForms, RunsMatchTheWordByWordStep) {
  SetClockForTesting(&TickingClock);
  Probe(FTrd).FMinZeroCnt = 2;
  constexpr std::int32_t curReqCntIdx = 39;
  struct TCalibration {
    float offset, scale;
  };
  // The last one needs sums of more than 53 bits and is converted by table lookups alone; the
  // others can be computed on vectors where the processor has them.
  const TCalibration calibrations[] = {{-3.25f, 1.00034f}, {0.5f, 1.0f}, {0x1p-41f, 1.5f}};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TTempDir dir;
    Probe(FTrd).FPath = dir.Prefix();
    const std::size_t start = Events().size();
    const TCalibration& calibration = calibrations[seed % 3];
    FTrd->SetCalibration(calibration.offset, calibration.scale);
    std::mt19937 rng(seed);
    const std::int16_t markers[] = {8192, 32767, 24576, 16384};
    const std::int16_t special[] = {0, 8191, -8192, -1, 1, -32768};
    std::vector<std::int16_t> ring;
    while (ring.size() < 20000) {
      const int gap = rng() % 4 == 0 ? static_cast<int>(rng() % 3) : static_cast<int>(rng() % 120);
      ring.push_back(rng() % 3 == 0 ? markers[rng() % 4]
                                    : static_cast<std::int16_t>(8192 + rng() % 24576));
      for (int k = 0; k < gap; ++k)
        ring.push_back(rng() % 50 == 0 ? special[rng() % 6]
                                       : static_cast<std::int16_t>(-32768 + rng() % 40960));
    }

    // The expected outcome, word by word.
    Messages expectedEvents;
    std::vector<Samples> expectedFiles;
    Samples block;
    std::int32_t model = -1;
    std::int32_t iCnt = -1;
    std::int32_t first = 0;
    const auto size = static_cast<std::int32_t>(ring.size());
    while (first < size) {
      const std::int32_t last = std::min(size - 1, first + static_cast<std::int32_t>(rng() % 300));
      const int stage = 1 + static_cast<int>(rng() % 2);
      for (std::int32_t i = first; i <= last; ++i) {
        const std::int16_t r = ring[i];
        ++model;
        if (r <= 8191) {
          block.resize(model + 1);
          block[model] = FTrd->ConvertSample(r);
          continue;
        }
        if (model != 0) {
          expectedEvents.push_back(
              "      start shift (" + std::to_string(stage) + "): iCnt = " + std::to_string(model) +
              ", i = " + std::to_string(i) + ", data[i] = " + std::to_string(r) +
              " curReqCntIdx = " + std::to_string(curReqCntIdx));
          block.resize(model);
          if (model == curReqCntIdx + 1) {
            expectedEvents.push_back("=== Update data.");
            const auto zeros = std::count(block.begin(), block.end(), 0);
            if (zeros < 2) {
              expectedEvents.push_back("      ZeroCount OK (" + std::to_string(zeros) + ")");
            } else {
              expectedEvents.push_back("      ZeroCount = " + std::to_string(zeros) +
                                       ", data recorded to {file}");
              expectedFiles.push_back(block);
            }
          } else {
            expectedEvents.push_back("        Partial update dropped to {file}");
            expectedFiles.push_back(block);
          }
        }
        model = 0;
        block.assign(1, FTrd->ConvertSample(static_cast<std::int16_t>(r ^ 0x6000)));
      }
      Assemble(ring, first, last, iCnt, stage, curReqCntIdx);
      ASSERT_EQ(iCnt, model) << "range " << first << ".." << last;
      ASSERT_EQ(Block(iCnt), block) << "range " << first << ".." << last;
      first = last + 1;
    }

    const Messages events = Events();
    const Messages got(events.begin() + static_cast<std::ptrdiff_t>(start), events.end());
    ASSERT_EQ(got.size(), expectedEvents.size());
    std::size_t nextFile = 0;
    for (std::size_t e = 0; e < got.size(); ++e) {
      const std::size_t token = expectedEvents[e].find("{file}");
      if (token == std::string::npos) {
        ASSERT_EQ(got[e], expectedEvents[e]);
        continue;
      }
      ASSERT_EQ(got[e].substr(0, token), expectedEvents[e].substr(0, token));
      ASSERT_EQ(ReadSamples(got[e].substr(token)), expectedFiles[nextFile++]) << got[e];
    }
    EXPECT_GT(nextFile, 10u) << "the streams should make files of both kinds";
  }
}

// One of the two ways to keep FBlock in bounds: further ordinary words of a block that fills it
// are discarded; its marker still closes it, into a drop file of the whole buffer.
TEST_P(BlocksBothForms, BlockLongerThanTheBufferIsCutAtItsCapacity) {
  constexpr std::int32_t kExtra = 1000;
  std::vector<std::int16_t> ring;
  ring.reserve(kCapacity + kExtra + 2);
  ring.push_back(Marker(1));
  for (std::int32_t k = 1; k < kCapacity + kExtra; ++k)
    ring.push_back(static_cast<std::int16_t>(k % 7000 + 1));
  ring.push_back(Marker(2));
  const auto last = static_cast<std::int32_t>(ring.size()) - 1;

  // Two passes, the second beginning when the buffer is already full.
  std::int32_t iCnt = -1;
  Assemble(ring, 0, kCapacity + 10, iCnt);
  EXPECT_EQ(iCnt, kCapacity - 1);
  Assemble(ring, kCapacity + 11, last, iCnt);
  EXPECT_EQ(iCnt, 0);
  EXPECT_EQ(Probe(FTrd).FBlock[0], 2);

  const Messages events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "      start shift (2): iCnt = 8388608, i = " + std::to_string(last) +
                           ", data[i] = 24578 curReqCntIdx = 35999");
  const std::string name =
      events[1].substr(std::string("        Partial update dropped to ").size());
  const Samples dropped = ReadSamples(name);
  ASSERT_EQ(dropped.size(), static_cast<std::size_t>(kCapacity));
  EXPECT_EQ(dropped[0], 1);
  EXPECT_TRUE(std::equal(dropped.begin() + 1, dropped.end(), ring.begin() + 1));

  // What lies behind FBlock in the object, the calibration, is intact.
  std::vector<std::int16_t> check;
  for (int w = -32768; w <= 8191; w += 7) check.push_back(static_cast<std::int16_t>(w));
  iCnt = -1;
  Assemble(check, 0, static_cast<std::int32_t>(check.size()) - 1, iCnt);
  EXPECT_EQ(Block(iCnt), check);
}

// ---------------------------------------------------------------------------------------------
// The zero check

TEST_F(Blocks, CheckBlockCountsZerosAndSavesAtTheThreshold) {
  struct TRow {
    const char* name;
    std::int32_t threshold;
    Samples block;
    std::int64_t zeros;
    bool saved;
  };
  const TRow rows[] = {
      {"threshold reached exactly", 3, {0, 5, 0, 7, 0}, 3, true},
      {"one zero short", 3, {0, 5, 0, 7, 9}, 2, false},
      {"no zero", 3, {1, 2, 3}, 0, false},
      {"every sample zero", 3, {0, 0, 0, 0}, 4, true},
      {"threshold 0 saves a block without zeros", 0, {1, 2}, 0, true},
      {"a negative threshold saves too", -5, {1}, 0, true},
      {"only exact zeros count", 1, {1, -1, 8191, -8192, 256, -256, -32768}, 0, false},
      {"one sample", 1, {0}, 1, true},
      {"index 0 counts", 1, {0, 4, 4}, 1, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    Probe(FTrd).FPath = dir.Prefix();
    Probe(FTrd).FMinZeroCnt = row.threshold;
    const std::size_t before = Events().size();
    Hold(row.block);
    Probe(FTrd).FBlock[row.block.size()] = 0;  // a zero just behind the block must not count
    const auto n = static_cast<std::int32_t>(row.block.size());
    Probe(FTrd).FLastICnt = n;
    FTrd->CheckBlock();
    EXPECT_EQ(Probe(FTrd).FLastICnt, n - 1);
    const Messages events = Events();
    ASSERT_EQ(events.size(), before + 1);
    if (!row.saved) {
      EXPECT_EQ(events.back(), "      ZeroCount OK (" + std::to_string(row.zeros) + ")");
      EXPECT_EQ(dir.Files(), std::vector<std::string>{});
      continue;
    }
    const std::string head =
        "      ZeroCount = " + std::to_string(row.zeros) + ", data recorded to ";
    ASSERT_EQ(events.back().substr(0, head.size()), head);
    const std::string name = events.back().substr(head.size());
    ExpectFileName(name, dir.Prefix(), "");
    EXPECT_EQ(ReadSamples(name), row.block);
    EXPECT_EQ(dir.Files().size(), 1u);
  }
}

// A saved block reaches the window's figures with its name, its zeros and the picture of the very
// samples its file holds; a block that is only checked leaves them as they were.
TEST_F(Blocks, ASavedBlockIsPublishedWithThePictureOfItsFile) {
  struct TRow {
    const char* name;
    Samples block;
    bool saved;
  };
  const TRow rows[] = {
      {"saved: runs at both ends", {0, 5, -3, 0, 0, 7, 0}, true},
      {"saved: the marker at index 0 far outside", {8000, 0, 0, 0, 12, -12}, true},
      {"not saved: two zeros", {0, 5, 0, 7, 9}, false},
  };
  SetClockForTesting(&TickingClock);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TLastSaved before = FTrd->Stats().LastSaved();
    Hold(row.block);
    Probe(FTrd).FBlock[row.block.size()] = 0;  // a zero just behind the block belongs to no picture
    Probe(FTrd).FLastICnt = static_cast<std::int32_t>(row.block.size());
    FTrd->CheckBlock();
    const TLastSaved after = FTrd->Stats().LastSaved();
    if (!row.saved) {
      EXPECT_EQ(after.Seq, before.Seq);
      EXPECT_EQ(after.Name, before.Name);
      EXPECT_EQ(after.Picture, before.Picture);
      continue;
    }
    const std::string head = "data recorded to ";
    const std::string line = Events().back();
    const std::string file = line.substr(line.find(head) + head.size());
    EXPECT_EQ(after.Seq, before.Seq + 1);
    EXPECT_EQ(after.Name, file.substr(FDir.Prefix().size()));
    EXPECT_EQ(after.Zeros, std::count(row.block.begin(), row.block.end(), 0));
    ASSERT_NE(after.Picture, nullptr);
    const Samples saved = ReadSamples(file);
    EXPECT_EQ(saved, row.block);
    EXPECT_EQ(*after.Picture,
              BuildBlockPicture(saved.data(), static_cast<std::uint32_t>(saved.size())));
    EXPECT_EQ(after.Picture->Samples, row.block.size());
  }
}

// The count runs on vectors with narrow counters: lengths around the vector width, and a whole
// buffer of zeros, more than a narrow counter holds.
TEST_P(BlocksBothForms, CountZerosCountsEveryLengthAndAWholeBuffer) {
  std::vector<std::int16_t> words(kCapacity + 3, 0);
  for (std::int32_t n = 0; n <= 140; ++n) {
    std::vector<std::int16_t> some(static_cast<std::size_t>(n) + 1, 3);
    for (std::int32_t k = 0; k < n; k += 3) some[k] = 0;
    some[n] = 0;  // just behind the range
    EXPECT_EQ(CountZeros(some.data(), n), (n + 2) / 3) << n;
  }
  EXPECT_EQ(CountZeros(words.data() + 1, kCapacity), kCapacity);
  words[kCapacity] = 1;
  EXPECT_EQ(CountZeros(words.data() + 3, kCapacity), kCapacity - 1);
}

TEST_F(Blocks, CheckBlockOfNoSamplesDoesNothing) {
  Probe(FTrd).FLastICnt = 0;
  Probe(FTrd).FMinZeroCnt = 0;
  FTrd->CheckBlock();
  EXPECT_EQ(Probe(FTrd).FLastICnt, -1);
  EXPECT_EQ(Events(), Messages{});
  EXPECT_EQ(FDir.Files(), std::vector<std::string>{"trd.log"});
}

TEST_F(Blocks, SavedBlockHoldsItsSamplesAsLittleEndianWords) {
  SetClockForTesting(&FixedClock);
  Samples block(36000);
  for (std::int32_t k = 0; k < 36000; ++k)
    block[k] = static_cast<std::int16_t>((k * 7919) % 65536 - 32768);
  block[0] = -2;
  block[1] = 1;
  block[2] = 0;
  block[3] = 0;
  block[4] = 0;
  Hold(block);
  Probe(FTrd).FLastICnt = 36000;
  FTrd->CheckBlock();
  const std::string name = FDir.Prefix() + kStamp + ".dat";
  const auto zeros = std::count(block.begin(), block.end(), 0);
  EXPECT_EQ(Events(),
            Messages{"      ZeroCount = " + std::to_string(zeros) + ", data recorded to " + name});
  const std::string bytes = ReadFileBytes(name);
  ASSERT_EQ(bytes.size(), 72000u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFE\xFF\x01\x00", 4));
  EXPECT_EQ(ReadSamples(name), block);
}

// ---------------------------------------------------------------------------------------------
// File names and failures

TEST_F(Blocks, NameTakenWithinTheSameMillisecondGetsANumberedName) {
  SetClockForTesting(&FixedClock);
  // Two blocks saved in one millisecond, then two drop files in one millisecond.
  Probe(FTrd).FMinZeroCnt = 0;
  Hold({1, 2});
  Probe(FTrd).FLastICnt = 2;
  FTrd->CheckBlock();
  Hold({3});
  Probe(FTrd).FLastICnt = 1;
  FTrd->CheckBlock();
  std::vector<std::int16_t> ring = {Marker(4), Marker(5), Marker(6)};
  std::int32_t iCnt = -1;
  Assemble(ring, 0, 2, iCnt);

  const std::string path = FDir.Prefix();
  EXPECT_EQ(
      Events(),
      (Messages{"      ZeroCount = 0, data recorded to " + path + kStamp + ".dat",
                "      ZeroCount = 0, data recorded to " + path + kStamp + "_1.dat",
                "      start shift (2): iCnt = 1, i = 1, data[i] = 24581 curReqCntIdx = 35999",
                "        Partial update dropped to " + path + "drop" + kStamp + ".dat",
                "      start shift (2): iCnt = 1, i = 2, data[i] = 24582 curReqCntIdx = 35999",
                "        Partial update dropped to " + path + "drop" + kStamp + "_1.dat"}));
  EXPECT_EQ(ReadSamples(path + kStamp + ".dat"), (Samples{1, 2}));
  EXPECT_EQ(ReadSamples(path + kStamp + "_1.dat"), (Samples{3}));
  EXPECT_EQ(ReadSamples(path + "drop" + kStamp + ".dat"), (Samples{4}));
  EXPECT_EQ(ReadSamples(path + "drop" + kStamp + "_1.dat"), (Samples{5}));
}

TEST_F(Blocks, ExistingFileOrLinkAtTheNameIsNeverOpened) {
  SetClockForTesting(&FixedClock);
  const std::string path = FDir.Prefix();
  WriteFileBytes(path + kStamp + ".dat", "someone else's");
#ifdef _WIN32
  // No symbolic links here: plain files take the two names.
  WriteFileBytes(path + kStamp + "_1.dat", "1");
  WriteFileBytes(path + kStamp + "_2.dat", "2");
#else
  fs::create_symlink(FDir.Path() + "/victim", path + kStamp + "_1.dat");  // dangling
  fs::create_symlink(path + kStamp + ".dat", path + kStamp + "_2.dat");
#endif
  Probe(FTrd).FMinZeroCnt = 0;
  Hold({7, 8});
  Probe(FTrd).FLastICnt = 2;
  FTrd->CheckBlock();
  EXPECT_EQ(Events(),
            Messages{"      ZeroCount = 0, data recorded to " + path + kStamp + "_3.dat"});
  EXPECT_EQ(ReadSamples(path + kStamp + "_3.dat"), (Samples{7, 8}));
  EXPECT_EQ(ReadFileBytes(path + kStamp + ".dat"), "someone else's");
  EXPECT_FALSE(fs::exists(FDir.Path() + "/victim"));
}

// Creating the file fails (here: a file stands where the folder should be, which stops root
// too): the line with the intended name is logged, then the error raised; no file is left.
TEST_F(Blocks, FailingFileCreationIsLoggedThenRaised) {
  SetClockForTesting(&FixedClock);
  WriteFileBytes(FDir.Prefix() + "notadir", "");
  Probe(FTrd).FPath = FDir.Prefix() + "notadir/";
  const std::string path = Probe(FTrd).FPath;

  Hold({0, 0, 0, 4});
  Probe(FTrd).FLastICnt = 4;
  EXPECT_THROW(FTrd->CheckBlock(), EInOutError);
  EXPECT_EQ(Probe(FTrd).FLastICnt, 3);
  EXPECT_EQ(Events().back(), "      ZeroCount = 3, data recorded to " + path + kStamp + ".dat");

  std::vector<std::int16_t> ring = {Marker(1), 2, Marker(3)};
  std::int32_t iCnt = -1;
  EXPECT_THROW(Assemble(ring, 0, 2, iCnt), EInOutError);
  EXPECT_EQ(Events().back(),
            "        Partial update dropped to " + path + "drop" + kStamp + ".dat");

  EXPECT_EQ(FDir.Files(), (std::vector<std::string>{"notadir", "trd.log"}));
}

#if defined(__linux__)
// A write that stops short (here: the process may not make files that large) fails the block,
// and the partly written file is removed.
TEST_F(Blocks, ShortWriteRemovesTheFileAndRaises) {
  SetClockForTesting(&FixedClock);
  Samples block(36000, 0);
  Hold(block);
  Probe(FTrd).FLastICnt = 36000;

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool raised = false;
  try {
    FTrd->CheckBlock();
  } catch (const EInOutError&) {
    raised = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(raised);
  EXPECT_EQ(Events().back(),
            "      ZeroCount = 36000, data recorded to " + FDir.Prefix() + kStamp + ".dat");
  EXPECT_EQ(FDir.Files(), std::vector<std::string>{"trd.log"});
}
#endif

}  // namespace
