// The thread base on std::thread.
#include "Thread.h"

#ifndef _WIN32
#include <pthread.h>
#endif

TThread::TThread(bool createSuspended, const char* name) : FName(name) {
  if (!createSuspended) Resume();
}

TThread::~TThread() {
  if (FThread.joinable()) {
    Terminate();
    FThread.join();
  }
}

void TThread::Resume() {
  if (FStarted) return;
  FThread = std::thread(&TThread::ThreadMain, this);
  FStarted = true;
}

void TThread::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TThread::ThreadMain() {
#ifndef _WIN32
  if (FName) pthread_setname_np(pthread_self(), FName);
#endif
  // An exception that leaves Execute ends this thread only: a C++ exception escaping a
  // std::thread would end the whole program.
  try {
    Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  FFinished.store(true, std::memory_order_release);
}
