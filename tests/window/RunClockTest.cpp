// The run's end and its minute lines with stepped clocks: the loop of the program without a
// window played in steps of a few milliseconds of real time, its two clocks made to part as they do
// on a virtual machine that is held and whose wall clock runs ahead, on a wall clock set back,
// and across stops of the process. The run ends within a second of its time, and every minute
// line comes within a second of its minute, or of the end of the stop that covered it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RunClock.h"

namespace {

using namespace std::chrono_literals;
using TMs = TRunClock::TMs;

// Something that happens to the clocks or to the process, in seconds of real time.
struct TEvent {
  enum TKind {
    Held,     // the machine is held: nothing runs, the monotonic clock stands still, the wall
              // clock is set right afterwards
    Stopped,  // the process is stopped (SIGSTOP): both clocks run on
    SetBack,  // the wall clock is set back by Length at At
  } Kind;
  double At, Length;
};

struct TScenario {
  const char* name;
  double startWall;  // the wall clock at the start, in seconds since a whole minute
  int forSeconds;
  double wallAhead;  // how much faster the wall clock runs than the monotonic one (0.005: 0.5%)
  std::vector<TEvent> events;
  double endsAt;  // in seconds of real time
};

// The clocks as functions of real time (ms since the start).
class TClocks {
 public:
  explicit TClocks(const TScenario& s) : FS(s) {}

  bool Running(std::int64_t t) const {
    for (const TEvent& e : FS.events)
      if ((e.Kind == TEvent::Held || e.Kind == TEvent::Stopped) && t >= Ms(e.At) &&
          t < Ms(e.At + e.Length))
        return false;
    return true;
  }
  // The stop or hold that ended last at or before t, or -1.
  std::int64_t LastResume(std::int64_t t) const {
    std::int64_t last = -1;
    for (const TEvent& e : FS.events)
      if (e.Kind != TEvent::SetBack && Ms(e.At + e.Length) <= t)
        last = std::max(last, Ms(e.At + e.Length));
    return last;
  }
  TRunClock::TNow Now(std::int64_t t) const {
    double held = 0;
    for (const TEvent& e : FS.events)
      if (e.Kind == TEvent::Held && t > Ms(e.At))
        held += std::min<double>(static_cast<double>(t - Ms(e.At)), e.Length * 1000.0);
    const double steadyMs = (static_cast<double>(t) - held) / (1.0 + FS.wallAhead);
    return {TRunClock::TSteady(std::chrono::nanoseconds(std::llround(1e6 * steadyMs)) + 1h),
            TRunClock::TWall(std::chrono::nanoseconds(std::llround(1e6 * WallMs(t))))};
  }
  // The wall clock in ms since the epoch.
  double WallMs(std::int64_t t) const {
    double wall = kEpochMinute * 60000.0 + FS.startWall * 1000.0 + static_cast<double>(t);
    for (const TEvent& e : FS.events)
      if (e.Kind == TEvent::SetBack && t >= Ms(e.At)) wall -= e.Length * 1000.0;
    return wall;
  }
  static std::int64_t Ms(double s) { return std::llround(s * 1000.0); }
  static constexpr std::int64_t kEpochMinute = 29500000;  // about 2026

 private:
  const TScenario& FS;
};

constexpr std::int64_t kStep = 4;  // ms of real time

struct TRun {
  std::int64_t End = -1;            // ms of real time
  std::vector<std::int64_t> Lines;  // ms of real time of each minute line
};

// The program's loop: two timers counted on the monotonic clock, each armed for the wait the
// clock gives, each tick looking at both clocks, no tick while the process does not run.
TRun Play(const TScenario& s, const TClocks& clocks) {
  TRun run;
  TRunClock rule(clocks.Now(0), std::chrono::seconds(s.forSeconds));
  auto at = [&](std::int64_t t, TMs wait) { return clocks.Now(t).Steady + wait; };
  TRunClock::TSteady forDue = at(0, rule.UntilOver(clocks.Now(0)));
  TRunClock::TSteady minuteDue = at(0, rule.UntilMinute(clocks.Now(0)));
  const std::int64_t limit = TClocks::Ms(s.forSeconds + 600);
  // A few milliseconds a step, as a busy loop comes to its timers: much finer than the second
  // that is asked for.
  for (std::int64_t t = kStep; t < limit; t += kStep) {
    if (!clocks.Running(t)) continue;
    const TRunClock::TNow now = clocks.Now(t);
    if (now.Steady >= minuteDue) {
      if (rule.MinuteDue(now)) {
        run.Lines.push_back(t);
        rule.MinuteWritten(now);
      }
      minuteDue = now.Steady + rule.UntilMinute(now);
    }
    if (now.Steady >= forDue) {
      if (rule.Over(now)) {
        run.End = t;
        return run;
      }
      forDue = now.Steady + rule.UntilOver(now);
    }
  }
  return run;
}

TEST(RunClock, TheRunEndsAndItsMinuteLinesComeOnTimeWhenTheClocksPart) {
  const std::vector<TScenario> cases = {
      {"clocks that agree", 54.559, 180, 0, {}, 180},
      {"the wall clock 0.5% ahead of the monotonic one", 54.559, 1800, 0.005, {}, 1800},
      {"held for 2.7 s and for 15.5 s: the wall clock is set forward after each",
       54.559,
       1800,
       0.005,
       {{TEvent::Held, 842.0, 2.7}, {TEvent::Held, 903.0, 15.5}},
       1800},
      {"held across a minute's start and across the end",
       54.559,
       1800,
       0,
       {{TEvent::Held, 60.0, 8.0}, {TEvent::Held, 1797.0, 6.0}},
       1803},
      {"stopped for 2 s, and for 1.5 s across a minute's start",
       54.559,
       1800,
       0.005,
       {{TEvent::Stopped, 300.0, 2.0}, {TEvent::Stopped, 1504.8, 1.5}},
       1800},
      {"stopped across the end", 0.0, 120, 0, {{TEvent::Stopped, 119.5, 2.0}}, 121.5},
      {"the wall clock set back 30 s: the monotonic clock ends the run",
       10.0,
       600,
       0,
       {{TEvent::SetBack, 200.0, 30.0}},
       600},
      {"the wall clock set back across a minute's start",
       50.0,
       300,
       0,
       {{TEvent::SetBack, 15.0, 10.0}},
       300},
  };
  for (const TScenario& row : cases) {
    SCOPED_TRACE(row.name);
    const TClocks clocks(row);
    const TRun run = Play(row, clocks);
    ASSERT_GE(run.End, 0) << "the run never ended";
    EXPECT_NEAR(static_cast<double>(run.End) / 1000.0, row.endsAt, 1.0);

    // One line per minute of the wall clock begun during the run, each at its minute's start
    // or right after the stop that covered it.
    std::int64_t last = -1;
    for (const std::int64_t t : run.Lines) {
      const double wall = clocks.WallMs(t);
      const auto minute = static_cast<std::int64_t>(std::floor(wall / 60000.0));
      EXPECT_GT(minute, last) << "a second line for a minute at " << t << " ms";
      const double intoMinute = wall - static_cast<double>(minute) * 60000.0;
      // Or the minute began while the process did not run, and the line came right after.
      const std::int64_t resumed = clocks.LastResume(t);
      const bool afterStop =
          resumed >= 0 && t - resumed <= 1000 && clocks.WallMs(resumed) >= wall - intoMinute;
      EXPECT_TRUE(intoMinute <= 1000.0 || afterStop)
          << "line at " << t << " ms, " << intoMinute << " ms into its minute";
      last = minute;
    }
    // Every minute the wall clock began between the start and the end has its line: a wall
    // clock set back passes some minute starts twice, and the line comes the first time.
    const double firstMinute = std::floor(clocks.WallMs(0) / 60000.0);
    const double lastMinute = std::floor(clocks.WallMs(run.End) / 60000.0);
    EXPECT_EQ(static_cast<double>(run.Lines.size()), lastMinute - firstMinute);
  }
}

TEST(RunClock, ALookBeforeItsTimeWaitsTheRestAndNoWaitIsLongerThanASecond) {
  using std::chrono::milliseconds;
  using std::chrono::minutes;
  const TRunClock::TSteady steady0(1h);
  const TRunClock::TWall minute0(minutes(TClocks::kEpochMinute));
  const TRunClock::TNow start{steady0, minute0 + milliseconds(59000)};
  TRunClock rule(start, std::chrono::seconds(90));
  struct TCase {
    const char* name;
    TRunClock::TNow now;
    bool minuteDue;
    TMs untilMinute;
    bool over;
    TMs untilOver;
  };
  const std::vector<TCase> cases = {
      {"at the start", start, false, 1000ms, false, 1000ms},
      {"half a millisecond before the minute: no line, and a wait of the rest, not of nothing",
       {steady0 + 999us, minute0 + 59999500us},
       false,
       1ms,
       false,
       1000ms},
      {"at the minute", {steady0 + 1s, minute0 + 60s}, true, 1ms, false, 1000ms},
      {"the wall clock set back: still a second at most",
       {steady0 + 2s, minute0 - 10min},
       false,
       1000ms,
       false,
       1000ms},
      {"0.4 s left by the monotonic clock",
       {steady0 + 89600ms, minute0 + 100s},
       true,
       1ms,
       false,
       400ms},
      {"0.3 s left by the wall clock",
       {steady0 + 50s, minute0 + 148700ms},
       true,
       1ms,
       false,
       300ms},
      {"over by the monotonic clock", {steady0 + 90s, minute0 + 100s}, true, 1ms, true, 1ms},
      {"over by the wall clock", {steady0 + 60s, minute0 + 149s}, true, 1ms, true, 1ms},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(rule.MinuteDue(row.now), row.minuteDue);
    EXPECT_EQ(rule.UntilMinute(row.now).count(), row.untilMinute.count());
    EXPECT_EQ(rule.Over(row.now), row.over);
    EXPECT_EQ(rule.UntilOver(row.now).count(), row.untilOver.count());
  }
  // Without --for the run is never over.
  const TRunClock untilStopped(start, std::nullopt);
  EXPECT_FALSE(untilStopped.Over({steady0 + 1000h, minute0 + 1000h}));
  EXPECT_EQ(untilStopped.UntilOver(start).count(), 1000);
}

}  // namespace
