// The names of the hunt's events, in one table.
#include "HuntEvents.h"

namespace {

// One row of the table: an event and the name a program is told for it.
struct TEntry {
  THuntEvent Event;
  std::string_view Name;
};

// One row for each event, None included with the empty name; both lookups walk the rows in this
// order, so a name listed twice would resolve to its first row.
constexpr TEntry kEvents[] = {
    {THuntEvent::None, ""},
    {THuntEvent::RunStarted, "run-started"},
    {THuntEvent::RunStopped, "run-stopped"},
    {THuntEvent::BlockSaved, "block-saved"},
    {THuntEvent::BlockDropped, "block-dropped"},
    {THuntEvent::BlockNotSaved, "block-not-saved"},
    {THuntEvent::ConverterSilent, "converter-silent"},
    {THuntEvent::ConverterWriting, "converter-writing"},
    {THuntEvent::SamplesLost, "samples-lost"},
    {THuntEvent::WorkerStopped, "worker-stopped"},
    {THuntEvent::WorkerNotCreated, "worker-not-created"},
    {THuntEvent::WorkerRunning, "worker-running"},
    {THuntEvent::DiskNearlyFull, "disk-nearly-full"},
    {THuntEvent::DiskRoom, "disk-room"},
    {THuntEvent::FlushBehind, "flush-behind"},
    {THuntEvent::Heartbeat, "heartbeat"},
};
// The rows must number exactly HuntEventCount, so a row added or removed without changing that
// count stops the build.
static_assert(sizeof kEvents / sizeof kEvents[0] == HuntEventCount);

}  // namespace

// A linear walk of the rows; an event with no row gives an empty view, as None does through its
// own row.
std::string_view HuntEventName(THuntEvent event) {
  for (const TEntry& e : kEvents)
    if (e.Event == event) return e.Name;
  return {};
}

// The empty-name check keeps an empty name from matching None's row; an empty or unknown name
// falls through to None.
THuntEvent HuntEventOfName(std::string_view name) {
  for (const TEntry& e : kEvents)
    if (!name.empty() && e.Name == name) return e.Event;
  return THuntEvent::None;
}

// Only these two worker events count; every other event, Heartbeat included, gives false.
bool IsRepeatingFailure(THuntEvent event) {
  return event == THuntEvent::WorkerStopped || event == THuntEvent::WorkerNotCreated;
}
