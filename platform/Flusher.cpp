// The flusher's thread: rounds of flushes of what was handed over, and the age of what waits.
#include "Flusher.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "FileFlush.h"
#include "FileIO.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {
using TClock = TFlusher::TClock;
}  // namespace

struct TFlusher::TState {
  struct TFile {
    std::string Name;
    std::intptr_t Handle;
    std::int64_t Since;  // when it was handed over, steady ns
  };

  explicit TState(TNow now) : Now(now) {}

  const TNow Now;
  mutable std::mutex Lock;  // guards everything below, and each log's Urgent and Closed
  std::condition_variable Wake;  // for the thread: something handed over, urgent, or the end
  std::condition_variable Done;  // for WaitUntilFlushed: a round has ended
  std::deque<TFile> Files;       // handed over, not yet taken by a round; oldest first
  std::vector<std::shared_ptr<TLog>> Logs;  // open, or closed and waiting for their last flush
  bool InFlight = false;           // a round's flushes are under way
  std::int64_t InFlightSince = 0;  // the oldest write in them, steady ns; 0: none
  bool Stop = false;               // the owner is gone: finish what was handed over, then end
  bool Ended = false;              // the thread has ended: a log closed now closes its handle
  bool Told = false;               // TakeBehindNotice has answered true in this stretch
  TCounts Counts;

  // A log has been asked for, or closed: a round is due at once.
  bool LogsUrgent() const {
    for (const auto& log : Logs)
      if (log->Urgent || log->Closed) return true;
    return false;
  }

  bool LogsDirty() const {
    for (const auto& log : Logs)
      if (log->DirtySince.load() != 0) return true;
    return false;
  }

  bool NothingLeft() const {
    return Files.empty() && !InFlight && !LogsUrgent() && !LogsDirty();
  }

  std::int64_t Oldest() const {
    std::int64_t oldest = InFlightSince;
    auto take = [&](std::int64_t t) {
      if (t != 0 && (oldest == 0 || t < oldest)) oldest = t;
    };
    if (!Files.empty()) take(Files.front().Since);
    for (const auto& log : Logs) take(log->DirtySince.load());
    return oldest;
  }

  void Run();
};

void TFlusher::TState::Run() {
  std::unique_lock<std::mutex> hold(Lock);
  TClock::time_point nextRound = TClock::now() + LogPeriod;
  for (;;) {
    // Wait for work: a file, a log asked for or closed, the logs' period while any is open. Once
    // the owner has gone, a last round takes the logs' lines, and then the thread ends.
    bool logsDue = false;
    for (;;) {
      if (!Files.empty() || LogsUrgent()) break;
      if (Stop) {
        if (!LogsDirty()) {
          Ended = true;
          return;
        }
        logsDue = true;
        break;
      }
      if (Logs.empty()) {
        Wake.wait(hold);
        nextRound = TClock::now() + LogPeriod;
        continue;
      }
      if (TClock::now() >= nextRound) break;
      Wake.wait_until(hold, nextRound);
    }
    if (logsDue || TClock::now() >= nextRound) {
      logsDue = true;
      nextRound = TClock::now() + LogPeriod;
    }

    // Take the round: every file, and the logs that are due.
    std::vector<TFile> files(Files.begin(), Files.end());
    Files.clear();
    struct TTaken {
      std::shared_ptr<TLog> Log;
      bool Flush, Close;
    };
    std::vector<TTaken> logs;
    std::int64_t since = 0;
    auto oldest = [&](std::int64_t t) {
      if (t != 0 && (since == 0 || t < since)) since = t;
    };
    for (const TFile& f : files) oldest(f.Since);
    for (const auto& log : Logs) {
      if (!(logsDue || log->Urgent || log->Closed)) continue;
      log->Urgent = false;
      const std::int64_t dirty = log->DirtySince.exchange(0);
      oldest(dirty);
      if (dirty != 0 || log->Closed) logs.push_back({log, dirty != 0, log->Closed});
    }
    // A closed log leaves the list with this round: nobody writes to it any more.
    std::erase_if(Logs, [](const std::shared_ptr<TLog>& log) { return log->Closed; });
    InFlight = true;
    InFlightSince = since;
    hold.unlock();

    // The flushes, off the lock: handing over and asking about the age never wait for them.
    TCounts done;
    std::set<std::string> folders;
    for (const TFile& f : files) {
      ++done.Files;
      if (FileFlush::FlushNewFile(f.Handle, f.Name) != 0) ++done.Failed;
      if (FileFlush::FlushesFolders) folders.insert(FolderOfPrefix(f.Name));
    }
    for (const std::string& folder : folders) {
      ++done.Folders;
      if (FileFlush::FlushFolder(folder) != 0) ++done.Failed;
    }
    for (const TTaken& t : logs) {
      if (t.Flush) {
        ++done.Logs;
        if (FileFlush::FlushData(t.Log->Handle, t.Log->FileName) != 0) ++done.Failed;
      }
      if (t.Close) FileFlush::Close(t.Log->Handle);
    }

    hold.lock();
    InFlight = false;
    InFlightSince = 0;
    Counts.Files += done.Files;
    Counts.Folders += done.Folders;
    Counts.Logs += done.Logs;
    Counts.Failed += done.Failed;
    Done.notify_all();
  }
}

TFlusher::TFlusher(TNow now) : FState(std::make_shared<TState>(now)) {
  // The thread holds the state: it may outlive this object to finish what was handed over.
  std::thread thread([state = FState] {
#ifndef _WIN32
    pthread_setname_np(pthread_self(), "flusher");
#endif
    state->Run();
  });
  thread.detach();
}

TFlusher::~TFlusher() {
  std::lock_guard<std::mutex> hold(FState->Lock);
  FState->Stop = true;
  FState->Wake.notify_all();
}

bool TFlusher::WaitUntilFlushed(std::chrono::milliseconds timeout) {
  const TClock::time_point deadline = TClock::now() + timeout;
  std::unique_lock<std::mutex> hold(FState->Lock);
  for (const auto& log : FState->Logs) log->Urgent = true;
  FState->Wake.notify_all();
  return FState->Done.wait_until(hold, deadline, [this] { return FState->NothingLeft(); });
}

TClock::duration TFlusher::Behind() const {
  const std::int64_t now = Ns(FState->Now());
  std::lock_guard<std::mutex> hold(FState->Lock);
  const std::int64_t oldest = FState->Oldest();
  if (oldest == 0 || now <= oldest) return TClock::duration::zero();
  return std::chrono::duration_cast<TClock::duration>(std::chrono::nanoseconds(now - oldest));
}

bool TFlusher::TakeBehindNotice(TClock::duration& behind) {
  behind = Behind();
  std::lock_guard<std::mutex> hold(FState->Lock);
  if (behind <= LogPeriod * 2) FState->Told = false;
  if (behind <= BehindLimit || FState->Told) return false;
  FState->Told = true;
  return true;
}

TFlusher::TCounts TFlusher::Counts() const {
  std::lock_guard<std::mutex> hold(FState->Lock);
  return FState->Counts;
}

void TFlusher::AddFile(const std::string& fileName, std::intptr_t handle) {
  const std::int64_t now = Ns(FState->Now());
  std::lock_guard<std::mutex> hold(FState->Lock);
  FState->Files.push_back({fileName, handle, now});
  FState->Wake.notify_all();
}

std::shared_ptr<TFlusher::TLog> TFlusher::AddLog(const std::string& fileName,
                                                 std::intptr_t handle) {
  auto log = std::make_shared<TLog>();
  log->FileName = fileName;
  log->Handle = handle;
  log->State = FState;
  log->Now = FState->Now;
  std::lock_guard<std::mutex> hold(FState->Lock);
  FState->Logs.push_back(log);
  FState->Wake.notify_all();
  return log;
}

void TFlusher::Soon(TLog& log) {
  std::lock_guard<std::mutex> hold(log.State->Lock);
  log.Urgent = true;
  log.State->Wake.notify_all();
}

void TFlusher::Closed(TLog& log) {
  std::lock_guard<std::mutex> hold(log.State->Lock);
  if (log.State->Ended) {
    // A log its flusher outlived: nobody is left to flush it.
    FileFlush::Close(log.Handle);
    std::erase_if(log.State->Logs, [&](const std::shared_ptr<TLog>& l) { return l.get() == &log; });
    return;
  }
  log.Closed = true;
  log.State->Wake.notify_all();
}
