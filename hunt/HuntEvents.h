// The events of a hunt that someone away from the screen may want to hear of at once: one name
// each, as a program run for them is told (e2010watch --on-event). The model of the hunt gives
// those its lines tell (a block saved, dropped or not saved, a silence and its end, samples lost,
// the disk's marks); the window gives those of its own state (the run's start and stop, a worker
// that stopped or could not be made and the hunt reading again after it, the hourly heartbeat)
// and those of the file layer (flushing behind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class THuntEvent : std::uint8_t {
  None,  // the line tells nothing of the kind
  RunStarted,
  RunStopped,
  BlockSaved,     // a block file was written
  BlockDropped,   // a drop file was written
  BlockNotSaved,  // a block or drop with no file: the disk nearly full, or the write failed
  ConverterSilent,
  ConverterWriting,
  SamplesLost,
  WorkerStopped,     // a worker ended by itself (the window's retry ladder took it up)
  WorkerNotCreated,  // a worker could not be made while a run went on
  WorkerRunning,     // samples read again after one of the two above
  DiskNearlyFull,
  DiskRoom,
  FlushBehind,  // the files' way to stable storage fell behind (the file layer's flusher)
  Heartbeat,    // the start of every hour of the clock while a run goes on
};
inline constexpr std::size_t HuntEventCount = 16;  // None included

// "block-saved": the name a program is given in E2010_EVENT; empty for None.
std::string_view HuntEventName(THuntEvent event);
// The event of a name; None for a name that is none.
THuntEvent HuntEventOfName(std::string_view name);
// A failure that comes back with the same reason while its cause lasts (a module that stays away
// stops a worker at every try): told at its first time and when the hunt reads again.
bool IsRepeatingFailure(THuntEvent event);
