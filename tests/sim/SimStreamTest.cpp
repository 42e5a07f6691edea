// The simulated stream as a reader sees it in the ring: block structure, markers, no word read
// as zero unless injected, wrap, continuity across a restart, the seed, the fault manifest,
// and replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "SimHarness.h"
#include "TestSupport.h"

namespace {

// Each test's TearDown requires that no device object is still alive; FEnv and FDir belong to the
// fixture, and Manifest() names a file inside FDir.
class SimStream : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(SimAlive(), 0) << "a device object was leaked"; }
  TSimEnv FEnv;
  TTempDir FDir;
  std::string Manifest() const { return FDir.Path() + "/manifest.txt"; }
};

// The marker of block b: 8192 + b mod 24576, or the next one up (cyclically) whose decoded
// value the reader does not calibrate to 0.
std::int16_t ExpectedMarker(std::uint64_t block, float offset, float scale) {
  // Markers run from 8192 to 32767 and then start again at 8192, so block 24576 has marker 8192
  // again. When the value m ^ 0x6000 calibrates to 0, the next candidate is tried, with 32767
  // followed by 8192.
  int m = 8192 + static_cast<int>(block % 24576);
  while (Calibrate(static_cast<std::int16_t>(m ^ 0x6000), offset, scale) == 0)
    m = m == 32767 ? 8192 : m + 1;
  return static_cast<std::int16_t>(m);
}

// Positions of a block whose words (the marker by its decoded value) calibrate to 0.
std::vector<std::size_t> ZeroPositions(const std::vector<std::int16_t>& block, float offset,
                                       float scale) {
  std::vector<std::size_t> zeros;
  for (std::size_t i = 0; i < block.size(); ++i) {
    // Only position 0 is compared by its decoded value, and only if it is a marker. Every other
    // word is compared as it stands.
    const std::int16_t w = i == 0 && IsMarker(block[0]) ? Decode(block[0]) : block[i];
    if (Calibrate(w, offset, scale) == 0) zeros.push_back(i);
  }
  return zeros;
}

// Each row streams 30000 words at its own calibration. Every block except the last, which the
// collection may cut off, must have full length, the expected marker, no word calibrating to 0,
// and no data word below -8192.
TEST_F(SimStream, FaultFreeBlocksHaveMarkersFullLengthAndNoZero) {
  struct TRow {
    const char* name;
    const char* offset;  // null: the default
    const char* scale;
    std::int32_t blockLength;
  };
  const TRow rows[] = {
      {"default calibration", nullptr, nullptr, 50},
      // (w + 0.5) * 0.25 rounds to 0 for w in -2..1, and markers decoding to 0 or 1 are skipped.
      {"four zero words, markers only", "0.5", "0.25", 1},
      {"zero word far from 0", "-1000", "1", 37},
      {"negative scale", "0x1.8p-1", "-0x1.004p+0", 64},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row builds its own settings and run; the fixture's FEnv is not used here.
    TSimEnv env;
    if (row.offset) env.Set("ADCSIM_OFFSET", row.offset);
    if (row.scale) env.Set("ADCSIM_SCALE", row.scale);
    env.Set("ADCSIM_RATE_KHZ", "5000");
    TSimRun run;
    run.Start(TSimRun::kCollectRing, row.blockLength);
    // Markers and zeros are judged by run.Offset and run.Scale, the values the run reports, so the
    // default row works without any text of its own.
    const auto blocks = SplitAtMarkers(run.Collect(30000));
    run.Stop();
    // With a block length of 50, 30000 words give about 600 blocks, so more than two means at
    // least two complete blocks are checked.
    ASSERT_GT(blocks.size(), 2u);
    for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      ASSERT_EQ(blocks[b].size(), static_cast<std::size_t>(row.blockLength));
      ASSERT_EQ(blocks[b][0], ExpectedMarker(b, run.Offset, run.Scale));
      ASSERT_EQ(ZeroPositions(blocks[b], run.Offset, run.Scale), std::vector<std::size_t>{});
      for (std::size_t i = 1; i < blocks[b].size(); ++i) ASSERT_GE(blocks[b][i], -8192);
    }
  }
}

// The ring is 997 words, which is not a multiple of the 40-word block or of the 300-word chunk.
// Wraps are counted as drops of the write index, and every reading must lie in 0..996.
TEST_F(SimStream, TheRingWrapsWithoutBreakingTheStream) {
  FEnv.Set("ADCSIM_RATE_KHZ", "300");  // chunks of 300 words: they straddle the ring's end
  TSimRun run;
  run.Start(997, 40);
  int wraps = 0;
  std::int32_t last = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const std::int32_t now = run.Sync();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 997);
    if (now < last) ++wraps;
    last = now;
    return wraps >= 3;
  }));
  run.Stop();
  // Unrolled from the write index, the ring holds the last 997 words in order.
  const std::int32_t w = run.Sync();
  // The words from the write index to the ring's end are the oldest and come first. For example,
  // with w = 400, Data[400..996] is followed by Data[0..399].
  std::vector<std::int16_t> words(run.Data + w, run.Data + 997);
  words.insert(words.end(), run.Data, run.Data + w);
  auto blocks = SplitAtMarkers(words);
  blocks.erase(blocks.begin());  // the oldest block's head was overwritten
  // 997 words hold about 24 blocks of 40, so more than 20 remain after the first is dropped.
  ASSERT_GT(blocks.size(), 20u);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    // The newest block may end at the write index, so its length is not checked.
    if (b + 1 < blocks.size()) {
      ASSERT_EQ(blocks[b].size(), 40u);
    }
    if (b > 0) {
      // Markers rising by one from block to block show that no block was lost or repeated where
      // the ring wraps.
      ASSERT_EQ(blocks[b][0], blocks[b - 1][0] + 1);
    }
    ASSERT_EQ(ZeroPositions(blocks[b], run.Offset, run.Scale), std::vector<std::size_t>{});
  }
}

TEST_F(SimStream, ARestartContinuesTheStreamWhereItStopped) {
  FEnv.Set("ADCSIM_RATE_KHZ", "5000").Set("ADCSIM_MANIFEST", Manifest());
  TSimRun run;
  run.Start(TSimRun::kCollectRing, 1000);
  run.Collect(5000);
  run.Stop();
  // Sync after Stop gives how many words the first run wrote into the fresh ring, and these are
  // taken from index 0.
  const std::int32_t first = run.Sync();
  std::vector<std::int16_t> words(run.Data, run.Data + first);
  // The program's restart: a new ring, written again from index 0.
  run.Start(TSimRun::kCollectRing, 1000);
  const auto second = run.Collect(5000);
  words.insert(words.end(), second.begin(), second.end());

  // The joined words must split into 1000-word blocks with markers 8192, 8193 and so on across the
  // join. A block cut at the stop only has full length if the restart resumes at the same word.
  const auto blocks = SplitAtMarkers(words);
  for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    ASSERT_EQ(blocks[b].size(), 1000u);
    ASSERT_EQ(blocks[b][0], 8192 + static_cast<int>(b));
  }
  // For example, first = 5300 gives "block=5 word=300". The stop note must match exactly with
  // ring=5300, and a start note must begin with the same place and ring=0.
  const std::string where =
      "block=" + std::to_string(first / 1000) + " word=" + std::to_string(first % 1000);
  const auto notes = TManifest::Read(Manifest()).Notes;
  // std::count's result is taken as a truth value: at least one note matches.
  EXPECT_TRUE(
      std::count(notes.begin(), notes.end(), "stop " + where + " ring=" + std::to_string(first)));
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const std::string& n) {
    return n.rfind("start " + where + " ring=0 ", 0) == 0;
  }));
}

TEST_F(SimStream, TheSeedDecidesTheWholeStream) {
  // Each call builds its own settings and run, so two calls with the same seed start from the same
  // state. Zero and long faults both depend on the seed.
  auto stream = [&](const char* seed) {
    TSimEnv env;
    env.Set("ADCSIM_RATE_KHZ", "5000")
        .Set("ADCSIM_ZERO_RATE", "0.3")
        .Set("ADCSIM_LONG_RATE", "0.3");
    env.Set("ADCSIM_SEED", seed);
    TSimRun run;
    run.Start(TSimRun::kCollectRing, 30);
    return run.Collect(20000);
  };
  const auto a = stream("7");
  EXPECT_EQ(stream("7"), a);
  EXPECT_NE(stream("8"), a);
}

TEST_F(SimStream, EveryInjectedFaultIsInTheManifestAndNothingElseIsWrong) {
  constexpr std::uint64_t kBlock = 30;
  FEnv.Set("ADCSIM_RATE_KHZ", "5000").Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_SEED", "42");
  FEnv.Set("ADCSIM_ZERO_RATE", "0.2")
      .Set("ADCSIM_SHORT_RATE", "0.2")
      .Set("ADCSIM_LONG_RATE", "0.2");
  TSimRun run;
  run.Start(TSimRun::kCollectRing, kBlock);
  const auto blocks = SplitAtMarkers(run.Collect(60000));
  // Read while the producer runs: a fault's line is written before its block is published.
  std::map<std::uint64_t, TFault> faults;
  const TManifest manifest = TManifest::Read(Manifest());
  EXPECT_TRUE(manifest.Malformed.empty()) << manifest.Malformed.front();
  for (const TFault& f : manifest.FaultLines) {
    // A second fault for the same block is refused by emplace and reported.
    EXPECT_TRUE(faults.emplace(f.Block, f).second) << "two faults in block " << f.Block;
  }
  run.Stop();

  std::map<std::string, int> kinds;
  // Zero runs shorter than 3 words are counted, so both short and longer runs must occur.
  int shortRuns = 0;  // zero runs below a threshold of 3
  ASSERT_GT(blocks.size(), 1000u);
  for (std::uint64_t b = 0; b + 1 < blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    const auto& block = blocks[b];
    ASSERT_EQ(block[0], ExpectedMarker(b, run.Offset, run.Scale));
    // A block without a fault keeps length kBlock and no zeros. A short fault of length 4 gives 26
    // words, and a long fault of length 5 gives 35.
    std::uint64_t length = kBlock;
    std::vector<std::size_t> zeros;
    const auto it = faults.find(b);
    if (it != faults.end()) {
      const TFault& f = it->second;
      ++kinds[f.Kind];
      // Position is at least 1, so a fault never touches the marker.
      ASSERT_GE(f.Position, 1);
      ASSERT_GE(f.Length, 1);
      if (f.Kind == "zero") {
        ASSERT_LE(static_cast<std::uint64_t>(f.Position + f.Length), kBlock);
        for (std::int64_t i = f.Position; i < f.Position + f.Length; ++i)
          zeros.push_back(static_cast<std::size_t>(i));
        if (f.Length < 3) ++shortRuns;
      } else if (f.Kind == "short") {
        ASSERT_LT(static_cast<std::uint64_t>(f.Length), kBlock);
        length -= static_cast<std::uint64_t>(f.Length);
      } else {
        ASSERT_EQ(f.Kind, "long");
        length += static_cast<std::uint64_t>(f.Length);
      }
    }
    ASSERT_EQ(block.size(), length);
    // The zero positions must match the injected run exactly: each injected word calibrates to 0,
    // and no other word does.
    ASSERT_EQ(ZeroPositions(block, run.Offset, run.Scale), zeros);
  }
  // About 2000 blocks are collected, and each kind of fault must appear more than 100 times among
  // them.
  EXPECT_GT(kinds["zero"], 100);
  EXPECT_GT(kinds["short"], 100);
  EXPECT_GT(kinds["long"], 100);
  EXPECT_GT(shortRuns, 10);
  EXPECT_LT(shortRuns, kinds["zero"]);
}

// A replayed file is written to the ring once from index 0, and the fault settings add no fault
// lines. One ring is longer than the file and the other is shorter, so the shorter one wraps.
TEST_F(SimStream, ReplayStreamsTheFileOnceFromIndexZeroAndIgnoresFaults) {
  struct TRow {
    const char* name;
    std::uint32_t ring;
  };
  const TRow rows[] = {{"ring longer than the file", 4096}, {"ring shorter: wraps", 600}};
  // Markers, zeros and pass-through words, which a replay must not touch.
  std::vector<std::int16_t> file(1000);
  // Every 100th word is 8192 + i/100. Otherwise a multiple of 7 is 0, a multiple of 11 is -8192,
  // and the rest are i - 500. For example, i = 77 gives 0 because 7 is tested first, i = 22 gives
  // -8192, and i = 23 gives -477.
  for (std::size_t i = 0; i < file.size(); ++i)
    file[i] = static_cast<std::int16_t>(i % 100 == 0  ? 8192 + i / 100
                                        : i % 7 == 0  ? 0
                                        : i % 11 == 0 ? -8192
                                                      : static_cast<int>(i) - 500);
  std::string bytes;
  // Each word is stored low byte first.
  for (std::int16_t w : file) {
    bytes.push_back(static_cast<char>(w & 0xFF));
    bytes.push_back(static_cast<char>((w >> 8) & 0xFF));
  }
  const std::string replay = FDir.Path() + "/replay.dat";
  WriteFileBytes(replay, bytes);

  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TTempDir dir;
    const std::string manifest = dir.Path() + "/manifest.txt";
    TSimEnv env;
    env.Set("ADCSIM_REPLAY", replay).Set("ADCSIM_MANIFEST", manifest);
    env.Set("ADCSIM_ZERO_RATE", "0.5").Set("ADCSIM_SHORT_RATE", "0.5");
    TSimRun run;
    run.Start(row.ring, 36000);
    // The replay is over once the manifest's last note begins with "end ".
    ASSERT_TRUE(WaitUntil([&] {
      const auto notes = TManifest::Read(manifest).Notes;
      return !notes.empty() && notes.back().rfind("end ", 0) == 0;
    }));
    run.Stop();
    // A ring of 4096 ends at index 1000, and a ring of 600 ends at 1000 - 600 = 400.
    const std::uint32_t end = 1000 % row.ring;
    EXPECT_EQ(run.Sync(), static_cast<std::int32_t>(end));
    EXPECT_EQ(TManifest::Read(manifest).Notes.back(),
              "stop replay word=1000 of 1000 ring=" + std::to_string(end));
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(row.ring, 1000); ++i) {
      // Index i holds the last file word that fell on it.
      const std::uint32_t k = i + row.ring * ((999 - i) / row.ring);
      ASSERT_EQ(run.Data[i], file[k]) << "ring index " << i;
    }
    // In the longer ring, the indexes past the file's end were never written and still read 0.
    for (std::uint32_t i = 1000; i < row.ring; ++i) ASSERT_EQ(run.Data[i], 0) << "ring index " << i;
    EXPECT_TRUE(TManifest::Read(manifest).FaultLines.empty());
  }
}

}  // namespace
