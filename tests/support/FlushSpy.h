// The flushes of the file layer as its fault seam sees them (SetFileFaultForTesting): which file
// or folder, when, from which thread; and a gate that holds them up, as a disk that sleeps would.
// Every other call of the layer goes through untouched.
//
// One spy at a time, shared by the whole program: it puts itself behind the seam while no other
// thread is in the file layer (before a worker or a flusher gets work), and takes itself away
// when it goes (after the test has let the gate open and waited for the flusher).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileIO.h"

class TFlushSpy {
 public:
  struct TCall {
    TFileCall Call;  // FlushData or FlushFolder; Close for the close of a file being written
    std::string Name;
    std::thread::id Thread;
    std::chrono::steady_clock::time_point At;  // when the layer asked, before the system
  };

  TFlushSpy();
  ~TFlushSpy();
  TFlushSpy(const TFlushSpy&) = delete;
  TFlushSpy& operator=(const TFlushSpy&) = delete;

  // From now on every flush waits at the gate (after it was recorded) until Open.
  void Close();
  void Open();
  // Waits until n flushes are waiting at the gate, or timeout; true when they are.
  bool WaitForWaiting(int n, std::chrono::milliseconds timeout) const;
  // Flushes of names ending in failName fail with code from now on (0: none fail).
  void Fail(const std::string& failName, int code);
  // Also record the closes of the files being written (TFileCall::Close), for the time a file was
  // written and closed.
  void RecordCloses(bool on) { FRecordCloses = on; }

  std::vector<TCall> Calls() const;
  // Waits until the calls recorded satisfy done, or timeout; true when they do.
  bool WaitFor(const std::function<bool(const std::vector<TCall>&)>& done,
               std::chrono::milliseconds timeout) const;

 private:
  static int Fault(TFileCall call, const std::string& fileName, std::size_t& bytes);
  int Seen(TFileCall call, const std::string& fileName);

  mutable std::mutex FLock;  // guards everything below
  mutable std::condition_variable FChanged;
  std::vector<TCall> FCalls;
  bool FGateClosed = false;
  int FWaiting = 0;
  std::string FFailName;
  int FFailCode = 0;
  std::atomic<bool> FRecordCloses{false};
};

// How many recorded calls are flushes of data of names ending in suffix.
std::size_t FlushesOf(const std::vector<TFlushSpy::TCall>& calls, const std::string& suffix);
