// TRetryLadder: when the window next tries to give a run a worker again, after a worker ended by
// itself or could not be created while nobody may be watching. The waits double from the first
// (10 s, 20 s, 40 s) up to the longest (a minute); once the run has had a worker for the
// calm time (5 minutes) without a failure, the next wait is the first again. A try is a state with
// a deadline that the window shows and its status timer acts on, never a sleep. Pure: the times
// come in, the decision goes out.
#pragma once

#include <chrono>
#include <string>

class TRetryLadder {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TDuration = std::chrono::steady_clock::duration;

  struct TTimes {
    TDuration First = std::chrono::seconds(10);
    TDuration Longest = std::chrono::minutes(1);
    TDuration Calm = std::chrono::minutes(5);
  };

  TRetryLadder() = default;
  explicit TRetryLadder(TTimes times) : FTimes(times) {}

  // A new run (Start Trd): no try pending, the first wait next.
  void Reset();
  // A worker of the run began at now (made by Start, a try, or the auto-restart timer).
  void Started(TTime now);
  // The run lost its worker at now: why, as the state line gives it ("Worker stopped: ...",
  // "Worker not created: ..."). Nothing changes while a try is already pending, so that a worker
  // found ended at every look is one failure.
  void Failed(TTime now, const std::string& why);

  bool Pending() const { return FPending; }
  // The pending try is due.
  bool Due(TTime now) const { return FPending && now >= FNextAt; }
  // The try about to be made takes it from pending; the caller then reports Started or Failed.
  void Trying() { FPending = false; }

  // "Worker stopped: <reason>; next try in 00:00:20 (try 3)": the worker that began the streak
  // is try 1. sooner: a try that comes before the ladder's (the auto-restart timer's next tick).
  std::string Text(TTime now, TTime sooner = TTime::max()) const;
  const std::string& Why() const { return FWhy; }
  int NextTry() const { return FFailures + 1; }
  TTime NextAt() const { return FNextAt; }

 private:
  TTimes FTimes;
  bool FPending = false;
  int FFailures = 0;  // in a row, since the last calm worker or the run's start
  TTime FNextAt{};
  std::string FWhy;
  bool FCalm = false;  // a worker began after the last failure ...
  TTime FCalmSince{};  // ... at this time, and none has failed since
};
