// ADCSIM_SILENT through the library: the write index stands still from the "silent" note to the
// "writing again" note and the stream goes on from where it paused; the window counts from the
// device's first start, so a restart inside it does not end it; without a length it lasts for
// good. Waits on the manifest's notes and the index; each check that hangs on the window is
// made whatever the machine's load, or the test fails. The windows' exact times are checked on a
// stepped clock in SimDeviceClockTest and SimProducerTest.
#include <gtest/gtest.h>

#include <thread>

#include "SimHarness.h"
#include "TestSupport.h"

namespace {

using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

class SimSilence : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(SimAlive(), 0) << "a device object was leaked"; }
  std::string Manifest() const { return FDir.Path() + "/manifest.txt"; }

  // Reads the index until the manifest has a note "writing again " after the from-th: every
  // reading taken before a manifest without it must be expected, and at least one is. Returns
  // the note's index in notes, as then read; -1 if it did not come.
  int ExpectIndexUntilWriting(const TSimRun& run, std::int32_t expected, std::size_t from,
                              std::vector<std::string>& notes) const {
    int writing = -1;
    int readings = 0;
    const bool came = WaitUntil([&] {
      const std::int32_t index = run.Sync();
      notes = TManifest::Read(Manifest()).Notes;
      writing = FindNote(notes, "writing again ", from);
      if (writing >= 0) return true;
      ++readings;
      EXPECT_EQ(index, expected);
      return false;
    });
    EXPECT_TRUE(came) << "no \"writing again\" note";
    EXPECT_GT(readings, 0) << "the silence was over before the index was read inside it";
    return came ? writing : -1;
  }

  // Reads the index for a while, and once more after it, however long the readings take: every
  // reading must be expected.
  static void ExpectIndexStill(const TSimRun& run, std::int32_t expected, milliseconds period) {
    const TClock::time_point until = TClock::now() + period;
    bool last = false;
    while (!last) {
      last = TClock::now() >= until;
      ASSERT_EQ(run.Sync(), expected);
      if (!last) std::this_thread::sleep_for(milliseconds(5));
    }
  }

  TSimEnv FEnv;
  TTempDir FDir;
};

TEST_F(SimSilence, TheIndexStandsStillThroughTheWindowAndMovesAfterIt) {
  FEnv.Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_SILENT", "100+1000");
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
  const int writing = ExpectIndexUntilWriting(run, paused, static_cast<std::size_t>(silent), notes);
  ASSERT_GE(writing, 0);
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
  FEnv.Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_SILENT", "100+2000");
  TSimRun run;
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  std::vector<std::string> notes;
  const int silent = WaitForNote(Manifest(), "silent ", notes);
  ASSERT_GE(silent, 0);
  const std::string silentNote = notes[static_cast<std::size_t>(silent)];
  // The program's restart, two seconds before the window ends: stop, a new ring with the index at
  // 0, start.
  run.Stop();
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  const int stop = WaitForNote(Manifest(), "stop ", notes, static_cast<std::size_t>(silent));
  ASSERT_GE(stop, 0);
  const int restart = WaitForNote(Manifest(), "start ", notes, static_cast<std::size_t>(stop));
  ASSERT_GE(restart, 0);
  // The restarted run began inside the window: it notes the silence as it begins. So the stop
  // before it came inside the window too.
  const int silentAgain =
      WaitForNote(Manifest(), "silent ", notes, static_cast<std::size_t>(restart));
  ASSERT_GE(silentAgain, 0) << "the restart did not come inside the window";
  const int writing = ExpectIndexUntilWriting(run, 0, static_cast<std::size_t>(silentAgain), notes);
  ASSERT_GE(writing, 0);
  ASSERT_TRUE(WaitUntil([&] { return run.Sync() > 10000; })) << "writing again after the window";

  const std::string stopNote = notes[static_cast<std::size_t>(stop)];
  EXPECT_EQ(WhereOf(stopNote), WhereOf(silentNote)) << "the first run wrote nothing more";
  EXPECT_EQ(WhereOf(notes[static_cast<std::size_t>(restart)]), WhereOf(stopNote));
  EXPECT_EQ(RingOf(notes[static_cast<std::size_t>(restart)]), 0);
  EXPECT_EQ(WhereOf(notes[static_cast<std::size_t>(silentAgain)]), WhereOf(stopNote));
  EXPECT_EQ(RingOf(notes[static_cast<std::size_t>(silentAgain)]), 0);
  EXPECT_EQ(WhereOf(notes[static_cast<std::size_t>(writing)]), WhereOf(stopNote));
  EXPECT_EQ(RingOf(notes[static_cast<std::size_t>(writing)]), 0);
}

TEST_F(SimSilence, WithoutALengthItLastsForGoodAcrossRestarts) {
  FEnv.Set("ADCSIM_MANIFEST", Manifest()).Set("ADCSIM_SILENT", "50");
  TSimRun run;
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  std::vector<std::string> notes;
  const int silent = WaitForNote(Manifest(), "silent ", notes);
  ASSERT_GE(silent, 0);
  const std::int32_t paused = RingOf(notes[static_cast<std::size_t>(silent)]);
  ExpectIndexStill(run, paused, milliseconds(300));
  run.Stop();
  run.Start(TSimRun::kCollectRing, 1000, 1000.0);
  const int restart = WaitForNote(Manifest(), "start ", notes, static_cast<std::size_t>(silent));
  ASSERT_GE(restart, 0);
  ASSERT_GE(WaitForNote(Manifest(), "silent ", notes, static_cast<std::size_t>(restart)), 0)
      << "the restarted run is silent as it begins";
  ExpectIndexStill(run, 0, milliseconds(300));
  EXPECT_EQ(FindNote(TManifest::Read(Manifest()).Notes, "writing again "), -1);
}

}  // namespace
