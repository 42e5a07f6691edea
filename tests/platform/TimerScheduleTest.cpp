// TTimerSchedule with a stepped clock: when timers tick, that a late loop gets one tick and not
// the ones it missed, and what starting, stopping and changing a timer does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TimerSchedule.h"

namespace {

using TTime = TTimerSchedule::TTime;
using TMs = std::chrono::milliseconds;
using namespace std::chrono_literals;

const TTime t0{std::chrono::hours(1)};

struct TTick {
  int At;  // ms after t0
  std::size_t Id;
  bool operator==(const TTick& o) const { return At == o.At && Id == o.Id; }
};

std::string Text(const std::vector<TTick>& ticks) {
  std::string s;
  for (const TTick& t : ticks)
    s += "(" + std::to_string(t.At) + " ms: " + std::to_string(t.Id) + ")";
  return s;
}

// The loop's part, stepped: at each look (ms after t0) every timer due then ticks, as the loop
// takes them one after the other; action(ms, id) runs as that tick.
std::vector<TTick> Looks(TTimerSchedule& s, const std::vector<int>& looks,
                         const std::function<void(int, std::size_t)>& action = nullptr) {
  std::vector<TTick> ticks;
  for (int at : looks) {
    while (const auto id = s.TakeDue(t0 + TMs(at))) {
      ticks.push_back({at, *id});
      if (action) action(at, *id);
    }
  }
  return ticks;
}

TEST(TimerScheduleTest, TimersTickAtTheirIntervalsAndALateLoopGetsOneTickNotTheMissedOnes) {
  struct TCase {
    const char* name;
    std::vector<int> looks;
    std::vector<TTick> ticks;
  };
  // One timer of 100 ms started at t0 (id 1).
  const std::vector<TCase> cases = {
      {"not before its interval", {0, 50, 99}, {}},
      {"at its interval", {100}, {{100, 1}}},
      {"every interval", {100, 200, 300}, {{100, 1}, {200, 1}, {300, 1}}},
      {"a little late: the next stays on the beat", {150, 199, 200}, {{150, 1}, {200, 1}}},
      {"late by several intervals: one tick, the next an interval after it",
       {550, 600, 649, 650},
       {{550, 1}, {650, 1}}},
      {"late by exactly one interval: one tick", {200, 299, 300}, {{200, 1}, {300, 1}}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TTimerSchedule s;
    const std::size_t id = s.Add();
    ASSERT_EQ(id, 1u);
    s.Set(id, true, 100ms, t0);
    const std::vector<TTick> ticks = Looks(s, row.looks);
    EXPECT_EQ(ticks, row.ticks) << Text(ticks);
  }
}

TEST(TimerScheduleTest, StartingStoppingAndChangingATimer) {
  struct TCase {
    const char* name;
    std::function<void(TTimerSchedule&, std::size_t)> change;  // at 30 ms
    std::vector<TTick> ticks;                                  // looks every 10 ms to 400 ms
  };
  const std::vector<TCase> cases = {
      {"unchanged", [](TTimerSchedule&, std::size_t) {}, {{100, 1}, {200, 1}, {300, 1}, {400, 1}}},
      {"stopped",
       [](TTimerSchedule& s, std::size_t id) { s.Set(id, false, 100ms, t0 + 30ms); },
       {}},
      {"interval 0 never ticks",
       [](TTimerSchedule& s, std::size_t id) { s.Set(id, true, 0ms, t0 + 30ms); },
       {}},
      {"set again: counts afresh",
       [](TTimerSchedule& s, std::size_t id) { s.Set(id, true, 100ms, t0 + 30ms); },
       {{130, 1}, {230, 1}, {330, 1}}},
      {"a new interval counts from the change",
       [](TTimerSchedule& s, std::size_t id) { s.Set(id, true, 150ms, t0 + 30ms); },
       {{180, 1}, {330, 1}}},
      {"removed", [](TTimerSchedule& s, std::size_t id) { s.Remove(id); }, {}},
  };
  std::vector<int> looks;
  for (int at = 40; at <= 400; at += 10) looks.push_back(at);
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TTimerSchedule s;
    const std::size_t id = s.Add();
    s.Set(id, true, 100ms, t0);
    EXPECT_TRUE(Looks(s, {0, 10, 20, 30}).empty());
    row.change(s, id);
    const std::vector<TTick> ticks = Looks(s, looks);
    EXPECT_EQ(ticks, row.ticks) << Text(ticks);
  }
}

TEST(TimerScheduleTest, TheEarliestDueTicksFirstAndEqualsInTheOrderAdded) {
  TTimerSchedule s;
  const std::size_t slow = s.Add(), fast = s.Add(), same = s.Add();
  s.Set(slow, true, 300ms, t0);
  s.Set(fast, true, 100ms, t0);
  s.Set(same, true, 100ms, t0);
  EXPECT_EQ(s.Next(), t0 + 100ms);
  // Looked at late, at 300 ms: fast and same were due at 100 ms, slow at 300 ms.
  const std::vector<TTick> ticks = Looks(s, {300});
  EXPECT_EQ(ticks, (std::vector<TTick>{{300, fast}, {300, same}, {300, slow}})) << Text(ticks);
  EXPECT_EQ(s.Next(), t0 + 400ms);
}

TEST(TimerScheduleTest, NothingRunsNothingIsDue) {
  TTimerSchedule s;
  EXPECT_EQ(s.Next(), TTime::max());
  const std::size_t id = s.Add();
  EXPECT_EQ(s.Next(), TTime::max()) << "a timer is added stopped";
  EXPECT_FALSE(s.TakeDue(t0 + 24h));
  s.Set(id, true, 100ms, t0);
  s.Remove(id);
  EXPECT_EQ(s.Next(), TTime::max());
  EXPECT_NE(s.Add(), id) << "an id is never given again";
}

TEST(TimerScheduleTest, ATickMayStopOrChangeItsOwnTimer) {
  TTimerSchedule s;
  const std::size_t id = s.Add();
  s.Set(id, true, 100ms, t0);
  std::vector<int> looks;
  for (int at = 0; at <= 1000; at += 50) looks.push_back(at);
  // The second tick makes the interval 300 ms; the third stops the timer.
  int n = 0;
  const std::vector<TTick> ticks = Looks(s, looks, [&](int at, std::size_t tick) {
    ++n;
    if (n == 2) s.Set(tick, true, 300ms, t0 + TMs(at));
    if (n == 3) s.Set(tick, false, 300ms, t0 + TMs(at));
  });
  EXPECT_EQ(ticks, (std::vector<TTick>{{100, id}, {200, id}, {500, id}})) << Text(ticks);
}

}  // namespace
