// The window's retry ladder with a stepped clock: the waits double up to a minute, a calm run
// of five minutes starts them over, a failure already waiting is not counted twice, and the state
// line says what, when and which try.
#include <gtest/gtest.h>

#include "RetryLadder.h"

namespace {

using TTime = TRetryLadder::TTime;
using std::chrono::seconds;

TTime At(long long s) { return TTime(seconds(s)); }

TEST(RetryLadder, WaitsDoubleUpToAMinuteAndStartOverAfterACalmRun) {
  // Each row: a worker starts (or not) and then the run loses it; the wait that follows.
  struct Step {
    const char* name;
    long long startedAt;  // -1: no worker started (the try could not make one)
    long long failedAt;
    long long wait;
    int nextTry;
  };
  const std::vector<Step> steps = {
      {"the first wait", 0, 5, 10, 2},
      {"doubled", 15, 16, 20, 3},
      {"doubled again", 36, 40, 40, 4},
      {"no worker made: a minute, not 80 s", -1, 80, 60, 5},
      {"a minute from then on", 140, 150, 60, 6},
      {"a worker that ran 299 s was not calm", 210, 509, 60, 7},
      {"a worker that ran five minutes starts the ladder over", 569, 869, 10, 2},
      {"and it doubles again", 879, 880, 20, 3},
  };
  TRetryLadder ladder;
  ladder.Reset();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.startedAt >= 0) {
      ASSERT_TRUE(!ladder.Pending() || ladder.Due(At(s.startedAt)));
      ladder.Trying();
      ladder.Started(At(s.startedAt));
    } else {
      ladder.Trying();
    }
    ladder.Failed(At(s.failedAt), "Worker stopped: Cannot open device.");
    EXPECT_TRUE(ladder.Pending());
    EXPECT_FALSE(ladder.Due(At(s.failedAt + s.wait) - seconds(1)));
    EXPECT_TRUE(ladder.Due(At(s.failedAt + s.wait)));
    EXPECT_EQ(ladder.NextTry(), s.nextTry);
  }
}

TEST(RetryLadder, AFailureSeenAgainWhileWaitingCountsOnce) {
  TRetryLadder ladder;
  ladder.Started(At(0));
  ladder.Failed(At(1), "Worker stopped: a");
  ladder.Failed(At(2), "Worker stopped: b");  // the same ended worker, looked at again
  EXPECT_EQ(ladder.NextTry(), 2);
  EXPECT_EQ(ladder.Why(), "Worker stopped: a");
  EXPECT_TRUE(ladder.Due(At(11)));
}

TEST(RetryLadder, TheLineSaysWhatWhenAndWhichTry) {
  TRetryLadder ladder;
  ladder.Started(At(0));
  ladder.Failed(At(100), "Worker stopped: the converter was silent for 40 s");
  ladder.Trying();
  ladder.Started(At(110));
  ladder.Failed(At(111), "Worker not created: Cannot open file \"R:\\trd.log\"");
  EXPECT_EQ(ladder.Text(At(111)),
            "Worker not created: Cannot open file \"R:\\trd.log\"; next try in 00:00:20 (try 3)");
  // Part of a second left is shown as a whole second; a try that is due shows 00:00:00.
  auto when = [](const std::string& text) { return text.substr(text.find("; next try")); };
  EXPECT_EQ(when(ladder.Text(At(130) + std::chrono::milliseconds(1))),
            "; next try in 00:00:01 (try 3)");
  EXPECT_EQ(when(ladder.Text(At(200))), "; next try in 00:00:00 (try 3)");
  // A sooner try (the auto-restart timer's tick) is the one shown.
  EXPECT_EQ(when(ladder.Text(At(111), At(113))), "; next try in 00:00:02 (try 3)");
  // Hours, for a wait past an hour would be too.
  TRetryLadder::TTimes slow;
  slow.First = slow.Longest = std::chrono::hours(2);
  TRetryLadder longWait(slow);
  longWait.Failed(At(0), "x");
  EXPECT_EQ(longWait.Text(At(0)), "x; next try in 02:00:00 (try 2)");
}

}  // namespace
