// The critical section of the window: initialised and deleted explicitly, entered and left around
// single stores. Recursive, as the operating system's critical sections are.
#pragma once

#include <mutex>
#include <optional>

struct TRTLCriticalSection {
  std::optional<std::recursive_mutex> Mutex;
};

inline void InitializeCriticalSection(TRTLCriticalSection& cs) { cs.Mutex.emplace(); }
inline void EnterCriticalSection(TRTLCriticalSection& cs) { cs.Mutex->lock(); }
inline void LeaveCriticalSection(TRTLCriticalSection& cs) { cs.Mutex->unlock(); }
inline void DeleteCriticalSection(TRTLCriticalSection& cs) { cs.Mutex.reset(); }
