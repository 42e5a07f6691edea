// The due times of an event loop's timers.
#include "TimerSchedule.h"

#include <algorithm>

std::size_t TTimerSchedule::Add() {
  FEntries.push_back({FNextId, false, TInterval(0), TTime{}});
  return FNextId++;
}

void TTimerSchedule::Remove(std::size_t id) {
  FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                                [id](const TEntry& e) { return e.Id == id; }),
                 FEntries.end());
}

TTimerSchedule::TEntry* TTimerSchedule::Find(std::size_t id) {
  for (TEntry& e : FEntries)
    if (e.Id == id) return &e;
  return nullptr;
}

void TTimerSchedule::Set(std::size_t id, bool enabled, TInterval interval, TTime now) {
  TEntry* e = Find(id);
  if (!e) return;
  e->Running = enabled && interval > TInterval(0);
  e->Interval = interval;
  e->Due = now + interval;
}

TTimerSchedule::TTime TTimerSchedule::Next() const {
  TTime next = TTime::max();
  for (const TEntry& e : FEntries)
    if (e.Running) next = std::min(next, e.Due);
  return next;
}

std::optional<std::size_t> TTimerSchedule::TakeDue(TTime now) {
  TEntry* due = nullptr;
  for (TEntry& e : FEntries)
    if (e.Running && e.Due <= now && (!due || e.Due < due->Due)) due = &e;
  if (!due) return std::nullopt;
  due->Due += due->Interval;
  // Late by a whole interval or more: the missed ticks are dropped, not made up in a burst.
  if (due->Due <= now) due->Due = now + due->Interval;
  return due->Id;
}
