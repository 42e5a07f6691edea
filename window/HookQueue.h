// THookQueue: which call of the event hooks (--on-event) comes next, and when. The events of a run
// come in any number; the calls go out one at a time:
// - events of the same kind that wait are merged into one call, which counts them and carries
//   the newest (its file, its zeros, its line);
// - calls are made in the order of each kind's newest event, so that the last call tells the last
//   state (a silence that ended says converter-writing last);
// - a call begins at least Spacing after the one before began, so that a storm of events (80
//   blocks saved a second) gives a call a second, not a program per event;
// - a failure that comes back with the same reason while its cause lasts (a worker that stops at
//   every try because its module stays away) is called at its first time; its repeats wait, at
//   most RepeatQuiet, until the hunt reads again or the run stops, and are then called as one;
// - a call waits, at most LookWait, for a look at the status area taken after its newest event,
//   whose lines it tells (a window publishes them four times a second).
// Pure: events and a clock in, calls out; no thread, no program.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "HuntEvents.h"
#include "HuntTime.h"

class THookQueue {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TDuration = std::chrono::steady_clock::duration;

  struct TTimes {
    TDuration Spacing = std::chrono::seconds(1);
    TDuration RepeatQuiet = std::chrono::hours(1);
    TDuration LookWait = std::chrono::seconds(1);
  };

  // One event, as it was heard.
  struct TEvent {
    THuntEvent Event = THuntEvent::None;
    TTime At{};          // when it was heard, on the clock of the queue
    TTimeMs Stamp = 0;   // its local time: the log line's stamp, or the clock's for the window's
    std::string Folder;  // the folder prefix of the run's worker, as typed
    std::string File;    // a block event's file, as the worker formed its name
    std::int64_t Zeros = -1;  // a block's zero count; -1: none
    std::string Message;      // the line that tells of it, as far as the event itself has it
    std::string Reason;       // a repeating failure's reason (IsRepeatingFailure)
  };

  // One call: the newest event of its kind and how many it stands for; the status area's lines
  // from the first look after that event, if one came.
  struct TCall {
    TEvent Newest;
    std::uint64_t Count = 0;
    bool Looked = false;
    std::string LookMessage;  // the status line of the event's kind in that look, if any
    std::string Status;       // the whole status area in one line
  };

  // The line of the status area that tells of an event of a kind, in a look; empty: none.
  using TLookLine = std::function<std::string(THuntEvent)>;

  THookQueue() = default;
  explicit THookQueue(TTimes times) : FTimes(times) {}

  // An event was heard; events come in the order they were heard. WorkerRunning and RunStopped
  // also end the repeats of the failures: those waiting are called before them, and the next
  // failure is called at once.
  void Add(TEvent event);
  // A look at the status area begun at at (after the events heard before it): every waiting
  // call whose newest event came before at takes its lines, held repeats included.
  void Looked(TTime at, const TLookLine& line, const std::string& status);
  // The next call, when one is due at now: it is taken out of the queue, and the caller makes it.
  // hurry: the run is over; the spacing and the wait for a look no longer hold.
  bool Take(TTime now, TCall& call, bool hurry = false);
  // When Take may next give a call (an event that comes first may change it); TTime::max() when
  // nothing waits but repeats that only a recovery or a stop may call.
  TTime NextAt(bool hurry = false) const;
  // Nothing waits to be called (repeats of a failure aside).
  bool Empty() const;

 private:
  struct TWaiting {
    TCall Call;
    std::uint64_t Seq = 0;  // of its newest event
  };
  // What is known of a failure that repeats: the reason last called, when, and its repeats since.
  struct TRepeat {
    bool Called = false;
    std::string Reason;
    TTime CalledAt{};
    TWaiting Held;  // Call.Count 0: none
  };

  static void Merge(TWaiting& into, TWaiting&& from);
  void ReleaseHeld(TRepeat& r);
  void ReleaseAllHeld();
  // The waiting call with the oldest newest event, or null.
  const TWaiting* Head() const;
  TTime DueAt(const TWaiting& w, bool hurry) const;

  TTimes FTimes;
  std::array<TWaiting, HuntEventCount> FWaiting{};  // by kind; Call.Count 0: none
  std::array<TRepeat, HuntEventCount> FRepeats{};   // for the repeating failures
  std::uint64_t FSeq = 0;
  bool FEverLooked = false;  // a window publishes looks: calls wait for one
  bool FCalledOnce = false;
  TTime FLastCallAt{};
};
