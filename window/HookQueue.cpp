// The order and the times of the event hooks' calls.
#include "HookQueue.h"

#include <algorithm>
#include <utility>

namespace {
// A kind's enum value indexes FWaiting and FRepeats, both sized HuntEventCount.
std::size_t Index(THuntEvent e) { return static_cast<std::size_t>(e); }
}  // namespace

void THookQueue::Merge(TWaiting& into, TWaiting&& from) {
  // Count 0 marks an empty slot, so merging nothing changes nothing, and merging into nothing
  // moves the whole entry.
  if (from.Call.Count == 0) return;
  if (into.Call.Count == 0) {
    into = std::move(from);
    return;
  }
  const std::uint64_t count = into.Call.Count + from.Call.Count;
  // Counts add, and the entry with the larger Seq keeps its event: a count of 2 at Seq 5 merged
  // with a count of 1 at Seq 7 gives a count of 3 with the Seq 7 event.
  if (from.Seq > into.Seq) into = std::move(from);
  into.Call.Count = count;
}

void THookQueue::ReleaseHeld(TRepeat& r) {
  if (r.Held.Call.Count == 0) return;
  // Held repeats join the waiting call of their kind, merging with any that already waits there.
  TWaiting& w = FWaiting[Index(r.Held.Call.Newest.Event)];
  Merge(w, std::move(r.Held));
  r.Held = TWaiting{};
}

void THookQueue::ReleaseAllHeld() {
  for (TRepeat& r : FRepeats) {
    ReleaseHeld(r);
    // Clearing Called means the next failure of this kind is called at once, whatever its reason.
    r.Called = false;
  }
}

void THookQueue::Add(TEvent event) {
  const THuntEvent kind = event.Event;
  if (kind == THuntEvent::None) return;
  TWaiting w;
  w.Seq = ++FSeq;
  w.Call.Count = 1;
  w.Call.Newest = std::move(event);
  // Releasing first gives the held repeats, with their older Seq, a place ahead of this recovery
  // or stop.
  if (kind == THuntEvent::WorkerRunning || kind == THuntEvent::RunStopped) ReleaseAllHeld();
  if (IsRepeatingFailure(kind)) {
    TRepeat& r = FRepeats[Index(kind)];
    // A repeat of the reason already called is held out of FWaiting until its quiet time ends or a
    // recovery or stop releases it.
    if (r.Called && r.Reason == w.Call.Newest.Reason) {
      Merge(r.Held, std::move(w));
      return;
    }
    // Another reason: the repeats of the last one are told with it.
    ReleaseHeld(r);
    r.Called = true;
    r.Reason = w.Call.Newest.Reason;
    // CalledAt starts the RepeatQuiet time; Take moves it to the real call time.
    r.CalledAt = w.Call.Newest.At;
  }
  Merge(FWaiting[Index(kind)], std::move(w));
}

void THookQueue::Looked(TTime at, const TLookLine& line, const std::string& status) {
  FEverLooked = true;
  auto look = [&](TCall& c) {
    // A look taken before the newest event tells nothing of it, and a call keeps the first look
    // that did.
    if (c.Count == 0 || c.Looked || c.Newest.At > at) return;
    c.Looked = true;
    c.LookMessage = line(c.Newest.Event);
    c.Status = status;
  };
  for (TWaiting& w : FWaiting) look(w.Call);
  // Held repeats too: when they are called, the area shows the return, not them.
  for (TRepeat& r : FRepeats) look(r.Held.Call);
}

const THookQueue::TWaiting* THookQueue::Head() const {
  const TWaiting* head = nullptr;
  for (const TWaiting& w : FWaiting)
    if (w.Call.Count > 0 && (!head || w.Seq < head->Seq)) head = &w;
  return head;
}

THookQueue::TTime THookQueue::DueAt(const TWaiting& w, bool hurry) const {
  // hurry makes the head due at once, whatever the spacing or the look.
  if (hurry) return TTime::min();
  TTime due = TTime::min();
  if (FCalledOnce) due = FLastCallAt + FTimes.Spacing;
  // Waiting for a look starts only after some look has come. For example, with the last call at 10
  // s, the event at 10.5 s, unlooked, and one-second times, the call is due at 11.5 s.
  if (FEverLooked && !w.Call.Looked) due = std::max(due, w.Call.Newest.At + FTimes.LookWait);
  return due;
}

bool THookQueue::Take(TTime now, TCall& call, bool hurry) {
  // Repeats held for their quiet time, now over, wait in the order of their newest event.
  for (TRepeat& r : FRepeats)
    if (r.Held.Call.Count > 0 && now >= r.CalledAt + FTimes.RepeatQuiet) ReleaseHeld(r);
  const TWaiting* head = Head();
  if (!head || now < DueAt(*head, hurry)) return false;
  // Head returns a const pointer; the slot is found again by its kind to move the call out of it.
  TWaiting& w = FWaiting[Index(head->Call.Newest.Event)];
  call = std::move(w.Call);
  w = TWaiting{};
  FCalledOnce = true;
  FLastCallAt = now;
  // The quiet time of this kind's repeats counts from now.
  if (IsRepeatingFailure(call.Newest.Event)) FRepeats[Index(call.Newest.Event)].CalledAt = now;
  return true;
}

THookQueue::TTime THookQueue::NextAt(bool hurry) const {
  TTime next = TTime::max();
  for (const TRepeat& r : FRepeats)
    if (r.Held.Call.Count > 0) next = std::min(next, r.CalledAt + FTimes.RepeatQuiet);
  // With nothing waiting and nothing held, next stays at TTime::max(), and Run then waits without
  // a deadline.
  if (const TWaiting* head = Head()) next = std::min(next, DueAt(*head, hurry));
  return next;
}

bool THookQueue::Empty() const { return Head() == nullptr; }
