// The worker's one contact with the window: the critical section that guards writes of a
// worker's FReqCnt, reached through the global Form1. The window derives from TWorkerHost, so the
// worker needs neither the window's header nor any window library.
#pragma once

#include "SyncObjs.h"

class TWorkerHost {
 public:
  virtual ~TWorkerHost() = default;
  // Guards the writes of the running worker's FReqCnt (a restart request, the loop's restart).
  // Held for single stores only, never while waiting. Exists while any worker runs.
  TRTLCriticalSection FLock;
};

// The one window; set when it is created, before any worker can exist.
extern TWorkerHost* Form1;
