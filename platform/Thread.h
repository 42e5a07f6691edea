// The thread base of the worker: created suspended, started by Resume, stopped by Terminate and
// WaitFor. It never frees its own object: the owner deletes it after WaitFor.
#pragma once

#include <atomic>
#include <exception>
#include <thread>

class TThread {
 public:
  // The operating system's thread is started by the first Resume, so a suspended thread costs
  // nothing and a construction that fails later leaves no thread behind.
  // name, if given, is shown for the thread by the system's tools (at most 15 characters).
  explicit TThread(bool createSuspended, const char* name = nullptr);
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  // If the thread runs, sets Terminated and waits for it. Derived classes must make sure the
  // thread has ended before their own members go (see TDeviceThread).
  virtual ~TThread();

  void Resume();
  void Terminate() { FTerminated.store(true, std::memory_order_release); }
  // Blocks until the thread has ended; returns at once if it never started or already ended.
  // Must not be called from the thread itself.
  void WaitFor();

  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  bool Started() const { return FStarted; }
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  // The exception that left Execute, if any. Valid once the thread has ended.
  std::exception_ptr FatalException() const { return FFatalException; }

  // Kept for the worker's constructor, which switches it off; this base never frees itself.
  bool FreeOnTerminate = false;

 protected:
  virtual void Execute() = 0;

 private:
  void ThreadMain();

  const char* FName;
  std::thread FThread;
  bool FStarted = false;  // owner's thread only
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::exception_ptr FFatalException;  // written by the thread before FFinished
};
