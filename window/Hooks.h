// THooks: the event hooks of the program (e2010watch --on-event PROGRAM). For each event of a run
// (HuntEvents.h) the operator's program is run directly, with no argument, standard input empty,
// and the facts in these environment variables:
//   E2010_EVENT    the event's name ("block-saved")
//   E2010_TIME     its local time, yyyy-mm-dd hh:mm:ss.zzz
//   E2010_FOLDER   the folder prefix, made absolute
//   E2010_FILE     for block events, the file's full path; empty otherwise
//   E2010_ZEROS    the block's zero count; empty when there is none
//   E2010_COUNT    how many events of the kind the call stands for
//   E2010_MESSAGE  the line that tells of it: for an event the status area shows, its line there
//                  as --no-window prints it; else the log's line
//   E2010_STATUS   the whole status area in one line, as in the piped minute line
// Nothing waits for the program: the workers' lines and the window's events are noted under a
// short lock and handed to a thread of its own, which calls one program at a time in the order
// and at the times THookQueue gives. A program that runs longer than RunLimit is ended with its
// children. A program that cannot be started, exits other than with 0, or is ended is told once
// per kind of failure and run, in Told(), which the window shows in its status area.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "HookQueue.h"
#include "StatusLines.h"
#include "Thread.h"
#include "WorkerStats.h"

class TChildProcess;

class THooks : public TLineListener {
 public:
  using TClock = std::chrono::steady_clock;

  struct TTimes {
    THookQueue::TTimes Queue;
    TClock::duration RunLimit = std::chrono::seconds(60);
  };

  // program: the path as the operator gave it. The calls' thread starts here.
  explicit THooks(std::string program) : THooks(std::move(program), TTimes()) {}
  THooks(std::string program, TTimes times);
  // Finish(0) if it was not called.
  ~THooks() override;
  THooks(const THooks&) = delete;
  THooks& operator=(const THooks&) = delete;

  // A worker's line (TWorkerStats): its events are noted. Also the first samples read after a
  // worker stopped or could not be made: WorkerRunning.
  void Heard(TTimeMs stamp, const TLogEvent& event, const THuntModel::TFed& fed) override;

  // The window's thread. An event of the window's own, at the clock's time now. message: the line
  // that tells of it, when the status area has none; reason: a repeating failure's reason.
  // RunStarted forgets the failures told.
  void Post(THuntEvent event, const std::string& message = {}, const std::string& reason = {});
  // The window's thread: the folder prefix the run's worker was made with.
  void SetFolder(const std::string& prefix);
  // The window's thread: a look at the status area, begun at at, after the events it shows
  // were posted.
  void Looked(TClock::time_point at, const TStatusLook& look);

  // The last failure of the program told in this run, for the status area; empty: none.
  std::string Told() const;
  // Programs started so far.
  std::uint64_t Calls() const;

  // The end of the program: waits up to wait for the calls still due (the run-stopped call
  // among them), without the spacing between them, then ends a program still running with its
  // children, and the thread. False when it had to end one or leave calls unmade.
  bool Finish(std::chrono::milliseconds wait);

 private:
  enum class TFailure { NotStarted, Failed, Ended };

  friend class THookThread;
  void Add(THookQueue::TEvent event);  // under FLock
  void Run();
  // Makes one call, outside the lock.
  void Call(const THookQueue::TCall& call);
  void Tell(TFailure kind, const std::string& text);

  const std::string FProgram;
  const TTimes FTimes;
  std::atomic<bool> FDown{false};  // a worker stopped or was not made: the next read is news

  mutable std::mutex FLock;       // guards everything below
  std::condition_variable FWake;  // the calls' thread: an event, a look, Finish
  std::condition_variable FIdle;  // Finish: a call was made
  THookQueue FQueue;
  std::string FFolder;
  bool FBusy = false;               // a call is being made
  bool FFinishing = false;          // Finish was called: calls go without spacing
  bool FStop = false;               // the thread ends
  TChildProcess* FChild = nullptr;  // the program running, for Finish to end it
  bool FTold[3] = {};               // by TFailure, in this run
  std::string FToldText;
  std::uint64_t FCalls = 0;
  std::unique_ptr<TThread> FThread;  // "hooks"; last: it starts once everything above is made
};
