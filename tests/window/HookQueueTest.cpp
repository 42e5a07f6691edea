// The order and the times of the event hooks' calls, on a stepped clock: events merged by kind,
// calls in the order of each kind's newest event, a storm spaced out, a repeating failure told at
// its first time and at the recovery, and the wait for the status area's look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HookQueue.h"

namespace {

using namespace std::chrono_literals;
using TTime = THookQueue::TTime;
using E = THuntEvent;

const TTime T0 = TTime() + 1000h;

THookQueue::TEvent Event(E kind, TTime at, std::string file = {}, std::string reason = {}) {
  THookQueue::TEvent e;
  e.Event = kind;
  e.At = at;
  e.File = std::move(file);
  e.Reason = std::move(reason);
  e.Message = std::string(HuntEventName(kind));
  return e;
}

// A call as the tests compare it: the kind, the count and the newest file.
struct TMade {
  std::string Event;
  std::uint64_t Count;
  std::string File;
  bool operator==(const TMade&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TMade& m) {
  return os << "{" << m.Event << " x" << m.Count << " " << m.File << "}";
}

// Every call due at now, one after the other as a runner that is not busy would take them.
std::vector<TMade> TakeAll(THookQueue& q, TTime now, bool hurry = false) {
  std::vector<TMade> made;
  THookQueue::TCall c;
  while (q.Take(now, c, hurry))
    made.push_back({std::string(HuntEventName(c.Newest.Event)), c.Count, c.Newest.File});
  return made;
}

THookQueue::TTimes Times() {
  THookQueue::TTimes t;
  t.Spacing = 1s;
  t.RepeatQuiet = 1h;
  t.LookWait = 1s;
  return t;
}

TEST(HookQueueTest, ACallComesAtOnceAndTheEventsThatWaitAreMergedIntoTheNext) {
  THookQueue q(Times());
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(q.NextAt(), TTime::max());
  q.Add(Event(E::BlockSaved, T0, "a.dat"));
  EXPECT_EQ(TakeAll(q, T0), (std::vector<TMade>{{"block-saved", 1, "a.dat"}}));
  // 80 saves in the second after it: one call when the spacing is over, with the newest file.
  for (int i = 1; i <= 80; ++i)
    q.Add(Event(E::BlockSaved, T0 + i * 12ms, "b" + std::to_string(i) + ".dat"));
  EXPECT_TRUE(TakeAll(q, T0 + 999ms).empty());
  EXPECT_EQ(q.NextAt(), T0 + 1s);
  EXPECT_EQ(TakeAll(q, T0 + 1s), (std::vector<TMade>{{"block-saved", 80, "b80.dat"}}));
  EXPECT_TRUE(q.Empty());
}

TEST(HookQueueTest, CallsComeInTheOrderOfEachKindsNewestEvent) {
  struct TCase {
    const char* name;
    std::vector<THookQueue::TEvent> events;  // heard while a call ran
    std::vector<TMade> calls;
  };
  const std::vector<TCase> cases = {
      {"a silence that ended says converter-writing last",
       {Event(E::ConverterSilent, T0 + 1ms), Event(E::ConverterWriting, T0 + 2ms),
        Event(E::ConverterSilent, T0 + 3ms), Event(E::ConverterWriting, T0 + 4ms)},
       {{"converter-silent", 2, ""}, {"converter-writing", 2, ""}}},
      {"a silence going on says converter-silent last",
       {Event(E::ConverterSilent, T0 + 1ms), Event(E::ConverterWriting, T0 + 2ms),
        Event(E::ConverterSilent, T0 + 3ms)},
       {{"converter-writing", 1, ""}, {"converter-silent", 2, ""}}},
      {"blocks saved around a stop and a return",
       {Event(E::BlockSaved, T0 + 1ms, "1.dat"), Event(E::WorkerStopped, T0 + 2ms, "", "gone"),
        Event(E::BlockSaved, T0 + 3ms, "2.dat"), Event(E::WorkerRunning, T0 + 4ms)},
       {{"worker-stopped", 1, ""}, {"block-saved", 2, "2.dat"}, {"worker-running", 1, ""}}},
      {"the disk full and back",
       {Event(E::DiskNearlyFull, T0 + 1ms), Event(E::BlockNotSaved, T0 + 2ms),
        Event(E::DiskRoom, T0 + 3ms)},
       {{"disk-nearly-full", 1, ""}, {"block-not-saved", 1, ""}, {"disk-room", 1, ""}}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    THookQueue q(Times());
    // A call is running: everything heard now waits for it.
    q.Add(Event(E::RunStarted, T0));
    ASSERT_EQ(TakeAll(q, T0).size(), 1u);
    for (const auto& e : row.events) q.Add(e);
    // Each call a second after the one before.
    std::vector<TMade> made;
    for (int s = 1; s <= 10; ++s) {
      const auto more = TakeAll(q, T0 + s * 1s);
      ASSERT_LE(more.size(), 1u) << "two calls within the spacing";
      made.insert(made.end(), more.begin(), more.end());
    }
    EXPECT_EQ(made, row.calls);
  }
}

TEST(HookQueueTest, AStormGivesACallASecondAndTheCountsAddUp) {
  THookQueue q(Times());
  // 80 saves a second for ten seconds, a look at the queue every 10 ms.
  std::uint64_t counted = 0, calls = 0;
  int saved = 0;
  for (int ms = 0; ms <= 10000; ms += 10) {
    const TTime now = T0 + ms * 1ms;
    while (ms < 10000 && saved < ms * 80 / 1000 + 1)
      q.Add(Event(E::BlockSaved, now, std::to_string(++saved)));
    for (const TMade& m : TakeAll(q, now)) {
      counted += m.Count;
      ++calls;
    }
  }
  for (const TMade& m : TakeAll(q, T0 + 20s)) {
    counted += m.Count;
    ++calls;
  }
  EXPECT_EQ(saved, 800);
  EXPECT_EQ(counted, 800u);
  EXPECT_LE(calls, 11u);
}

TEST(HookQueueTest, ARepeatingFailureIsToldAtItsFirstTimeAndAtTheRecovery) {
  struct TStep {
    TTime at;
    std::vector<THookQueue::TEvent> events;
    std::vector<TMade> calls;  // due at at, after the events
  };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
  };
  const auto stopped = [](TTime at, const char* why = "Cannot open device.") {
    return Event(E::WorkerStopped, at, "", why);
  };
  const std::vector<TCase> cases = {
      {"a module that stays away, then comes back",
       {{T0, {stopped(T0)}, {{"worker-stopped", 1, ""}}},
        {T0 + 1min, {stopped(T0 + 1min)}, {}},
        {T0 + 2min, {stopped(T0 + 2min)}, {}},
        {T0 + 3min,
         {stopped(T0 + 3min), Event(E::WorkerRunning, T0 + 3min + 1ms)},
         {{"worker-stopped", 3, ""}}},
        {T0 + 3min + 1s, {}, {{"worker-running", 1, ""}}},
        // The next stop is news again.
        {T0 + 5min, {stopped(T0 + 5min)}, {{"worker-stopped", 1, ""}}}}},
      {"a module away for hours: one call an hour",
       {{T0, {stopped(T0)}, {{"worker-stopped", 1, ""}}},
        {T0 + 30min, {stopped(T0 + 30min)}, {}},
        {T0 + 59min, {stopped(T0 + 59min)}, {}},
        {T0 + 60min, {}, {{"worker-stopped", 2, ""}}},
        {T0 + 90min, {stopped(T0 + 90min)}, {}},
        {T0 + 2h, {}, {{"worker-stopped", 1, ""}}}}},
      {"another reason is told at once, with the repeats before it",
       {{T0, {stopped(T0)}, {{"worker-stopped", 1, ""}}},
        {T0 + 1min, {stopped(T0 + 1min)}, {}},
        {T0 + 2min,
         {stopped(T0 + 2min, "the converter was silent for 40 s")},
         {{"worker-stopped", 2, ""}}},
        {T0 + 3min, {stopped(T0 + 3min, "the converter was silent for 40 s")}, {}}}},
      {"the stop of the run tells the repeats before it",
       {{T0, {stopped(T0)}, {{"worker-stopped", 1, ""}}},
        {T0 + 1min, {stopped(T0 + 1min)}, {}},
        {T0 + 2min, {Event(E::RunStopped, T0 + 2min)}, {{"worker-stopped", 1, ""}}},
        {T0 + 2min + 1s, {}, {{"run-stopped", 1, ""}}}}},
      {"workers not made repeat apart from workers stopped",
       {{T0, {Event(E::WorkerNotCreated, T0, "", "share gone")}, {{"worker-not-created", 1, ""}}},
        {T0 + 1min, {stopped(T0 + 1min)}, {{"worker-stopped", 1, ""}}},
        {T0 + 2min, {Event(E::WorkerNotCreated, T0 + 2min, "", "share gone")}, {}}}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    THookQueue q(Times());
    for (const TStep& step : row.steps) {
      for (const auto& e : step.events) q.Add(e);
      EXPECT_EQ(TakeAll(q, step.at), step.calls)
          << "at T0 + " << std::chrono::duration_cast<std::chrono::seconds>(step.at - T0).count()
          << " s";
    }
  }
}

TEST(HookQueueTest, ACallTellsTheFirstLookAtTheStatusAreaAfterItsNewestEvent) {
  THookQueue q(Times());
  auto line = [](const char* text) {
    return [text](E e) { return e == E::ConverterSilent ? std::string(text) : std::string(); };
  };
  // A window publishes looks: the first one is taken before the event, which waits.
  q.Looked(T0, line("Running 00:00:01"), "Running 00:00:01 | Blocks: 1");
  q.Add(Event(E::ConverterSilent, T0 + 10ms));
  THookQueue::TCall c;
  EXPECT_FALSE(q.Take(T0 + 20ms, c));
  EXPECT_EQ(q.NextAt(), T0 + 10ms + 1s);
  q.Looked(T0 + 250ms, line("Running 00:00:02; converter silent for 00:00:01"),
           "Running 00:00:02; converter silent for 00:00:01 | Blocks: 2");
  // A later look does not replace the first after the event.
  q.Looked(T0 + 500ms, line("Running 00:00:02"), "Running 00:00:02 | Blocks: 3");
  ASSERT_TRUE(q.Take(T0 + 500ms, c));
  EXPECT_TRUE(c.Looked);
  EXPECT_EQ(c.LookMessage, "Running 00:00:02; converter silent for 00:00:01");
  EXPECT_EQ(c.Status, "Running 00:00:02; converter silent for 00:00:01 | Blocks: 2");

  // A newer event of the kind needs a look of its own; without one it goes after the wait.
  q.Add(Event(E::ConverterSilent, T0 + 2s));
  q.Looked(T0 + 2s + 100ms, line("look 1"), "status 1");
  q.Add(Event(E::ConverterSilent, T0 + 2s + 200ms));
  EXPECT_FALSE(q.Take(T0 + 3s, c));
  ASSERT_TRUE(q.Take(T0 + 3s + 200ms, c));
  EXPECT_FALSE(c.Looked);
  EXPECT_EQ(c.Count, 2u);
  EXPECT_EQ(c.LookMessage, "");
}

TEST(HookQueueTest, HeldRepeatsKeepTheLookOfTheirOwnTime) {
  THookQueue q(Times());
  auto state = [](std::string text) { return [text](E) { return text; }; };
  q.Add(Event(E::WorkerStopped, T0, "", "Cannot open device."));
  q.Looked(T0 + 1ms, state("Worker stopped: Cannot open device.; next try in 00:00:10 (try 2)"),
           "");
  THookQueue::TCall c;
  ASSERT_TRUE(q.Take(T0 + 1ms, c));
  q.Add(Event(E::WorkerStopped, T0 + 10s, "", "Cannot open device."));
  q.Looked(T0 + 10s + 1ms,
           state("Worker stopped: Cannot open device.; next try in 00:00:20 (try 3)"), "status 3");
  q.Add(Event(E::WorkerRunning, T0 + 30s));
  q.Looked(T0 + 30s + 1ms, state("Running 00:01:00"), "status running");
  ASSERT_TRUE(q.Take(T0 + 30s + 1ms, c));
  EXPECT_EQ(c.Newest.Event, E::WorkerStopped);
  EXPECT_EQ(c.LookMessage, "Worker stopped: Cannot open device.; next try in 00:00:20 (try 3)");
  EXPECT_EQ(c.Status, "status 3");
  ASSERT_TRUE(q.Take(T0 + 32s, c));
  EXPECT_EQ(c.Newest.Event, E::WorkerRunning);
  EXPECT_EQ(c.LookMessage, "Running 00:01:00");
}

TEST(HookQueueTest, AtTheEndTheCallsGoWithoutSpacingOrLooks) {
  THookQueue q(Times());
  q.Looked(
      T0, [](E) { return std::string(); }, "");
  q.Add(Event(E::BlockSaved, T0, "1.dat"));
  ASSERT_EQ(TakeAll(q, T0 + 1s).size(), 1u);
  q.Add(Event(E::BlockSaved, T0 + 1s, "2.dat"));
  q.Add(Event(E::SamplesLost, T0 + 1s + 1ms));
  q.Add(Event(E::RunStopped, T0 + 1s + 2ms));
  EXPECT_TRUE(TakeAll(q, T0 + 1s + 3ms).empty());
  EXPECT_EQ(q.NextAt(true), TTime::min());
  EXPECT_EQ(TakeAll(q, T0 + 1s + 3ms, true),
            (std::vector<TMade>{
                {"block-saved", 1, "2.dat"}, {"samples-lost", 1, ""}, {"run-stopped", 1, ""}}));
}

}  // namespace
