// The CPU time of one of this process's threads, for the benchmarks that measure the worker and
// its helpers apart (Linux: /proc/self/task).
#pragma once

#include <string>

// CPU seconds used so far by the thread of this process with the given name, or -1 where there
// is none.
double ThreadCpuSeconds(const std::string& name);
