// The global through which a worker reaches the window's lock.
#include "WorkerHost.h"

TWorkerHost* Form1 = nullptr;
