// ADCSIM_SILENT through the library: the write index stands still from the "silent" note to the
// "writing again" note and the stream goes on from where it paused; the window counts from the
// device's first start, so a restart inside it does not end it; without a length it lasts for
// good. Waits on the manifest's notes and the index; where a check hangs on the window's end,
// it uses a moment the window cannot have ended by.
#include <gtest/gtest.h>

#include "SimHarness.h"
#include "TestSupport.h"

namespace {

using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

class SimSilence : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(SimAlive(), 0) << "a device object was leaked"; }
  std::string Manifest() const { return FDir.Path() + "/manifest.txt"; }

  // Reads the index until the clock reaches until: every reading must be expected.
  static void ExpectIndexUntil(const TSimRun& run, std::int32_t expected,
                               TClock::time_point until) {
    ASSERT_TRUE(WaitUntil([&] {
      const std::int32_t index = run.Sync();
      if (TClock::now() >= until) return true;
      EXPECT_EQ(index, expected);
      return false;
    }));
  }

  TSimEnv FEnv;
  TTempDir FDir;
};

TEST_F(SimSilence, TheIndexStandsStillThroughTheWindowAndMovesAfterIt) {
  FEnv.Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_SILENT", "100+300");
  TSimRun run;
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  std::vector<std::string> notes;
  const int silent = WaitForNote(Manifest(), "silent ", notes);
  ASSERT_GE(silent, 0);
  const std::string silentNote = notes[static_cast<std::size_t>(silent)];
  const std::int32_t paused = RingOf(silentNote);
  EXPECT_LE(paused, 100000) << "100 ms of words at most are due before the silence";
  // "writing again" is in the file before the first word after the silence: an index read
  // before a manifest that lacks the note is still the paused one.
  int writing = -1;
  ASSERT_TRUE(WaitUntil([&] {
    const std::int32_t index = run.Sync();
    notes = TManifest::Read(Manifest()).Notes;
    writing = FindNote(notes, "writing again ", static_cast<std::size_t>(silent));
    if (writing >= 0) return true;
    EXPECT_EQ(index, paused);
    return false;
  }));
  const std::string writingNote = notes[static_cast<std::size_t>(writing)];
  EXPECT_EQ(WhereOf(writingNote), WhereOf(silentNote)) << "nothing of the stream is skipped";
  EXPECT_EQ(RingOf(writingNote), paused);
  ASSERT_TRUE(WaitUntil([&] { return run.Sync() > paused + 10000; }));
  const auto blocks = SplitAtMarkers(run.Collect(static_cast<std::uint32_t>(paused) + 10000));
  for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    ASSERT_EQ(blocks[b].size(), 1000u);
    ASSERT_EQ(blocks[b][0], 8192 + static_cast<int>(b));
  }
}

TEST_F(SimSilence, ARestartInsideTheWindowDoesNotEndIt) {
  FEnv.Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_SILENT", "100+1000");
  // The device's first start comes after this, so the window lasts at least until then.
  const TClock::time_point windowStillOn = TClock::now() + milliseconds(1100);
  TSimRun run;
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  std::vector<std::string> notes;
  const int silent = WaitForNote(Manifest(), "silent ", notes);
  ASSERT_GE(silent, 0);
  const std::string silentNote = notes[static_cast<std::size_t>(silent)];
  // The program's restart: stop, a new ring with the index at 0, start.
  run.Stop();
  const bool stoppedInside = TClock::now() < windowStillOn;
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  ExpectIndexUntil(run, 0, windowStillOn);
  ASSERT_TRUE(WaitUntil([&] { return run.Sync() > 10000; })) << "writing again after the window";

  notes = TManifest::Read(Manifest()).Notes;
  const int stop = FindNote(notes, "stop ", static_cast<std::size_t>(silent));
  ASSERT_GE(stop, 0);
  const int restart = FindNote(notes, "start ", static_cast<std::size_t>(stop));
  ASSERT_GE(restart, 0);
  const std::string stopNote = notes[static_cast<std::size_t>(stop)];
  if (stoppedInside) {
    EXPECT_EQ(WhereOf(stopNote), WhereOf(silentNote)) << "the first run wrote nothing more";
  }
  EXPECT_EQ(WhereOf(notes[static_cast<std::size_t>(restart)]), WhereOf(stopNote));
  EXPECT_EQ(RingOf(notes[static_cast<std::size_t>(restart)]), 0);
  const int writing = FindNote(notes, "writing again ", static_cast<std::size_t>(restart));
  if (writing >= 0) {
    EXPECT_EQ(WhereOf(notes[static_cast<std::size_t>(writing)]), WhereOf(stopNote));
    EXPECT_EQ(RingOf(notes[static_cast<std::size_t>(writing)]), 0);
  }
}

TEST_F(SimSilence, WithoutALengthItLastsForGoodAcrossRestarts) {
  FEnv.Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_SILENT", "50");
  TSimRun run;
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  std::vector<std::string> notes;
  const int silent = WaitForNote(Manifest(), "silent ", notes);
  ASSERT_GE(silent, 0);
  const std::int32_t paused = RingOf(notes[static_cast<std::size_t>(silent)]);
  ExpectIndexUntil(run, paused, TClock::now() + milliseconds(300));
  run.Stop();
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  ExpectIndexUntil(run, 0, TClock::now() + milliseconds(300));
  EXPECT_EQ(FindNote(TManifest::Read(Manifest()).Notes, "writing again "), -1);
}

}  // namespace
