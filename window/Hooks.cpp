// The event hooks: events noted, programs run on a thread of their own.
#include "Hooks.h"

#include <cstdio>
#include <utility>

#include "Process.h"
#include "StatusText.h"
#include "SysUtils.h"

namespace {

// The status line that tells of an event, as --no-window prints it when the line changes. The
// other events carry their line themselves: the run's start and stop the window's, a saved block
// the last saved line made of its own file, the rest the log's.
struct TLookLine {
  THuntEvent Event;
  TStatusRole Line;
};
// An event with no entry here gets an empty look line, so its call keeps the message it carried.
constexpr TLookLine kLookLines[] = {
    {THuntEvent::ConverterSilent, TStatusRole::State}, {THuntEvent::ConverterWriting, TStatusRole::State},
    {THuntEvent::WorkerStopped, TStatusRole::State},   {THuntEvent::WorkerNotCreated, TStatusRole::State},
    {THuntEvent::WorkerRunning, TStatusRole::State},   {THuntEvent::Heartbeat, TStatusRole::State},
    {THuntEvent::DiskNearlyFull, TStatusRole::Disk},   {THuntEvent::DiskRoom, TStatusRole::Disk},
    {THuntEvent::FlushBehind, TStatusRole::Disk},
};

// A log message as a line of its own: without the blanks that indent it and the "=== " of an
// alarm.
std::string LogLineText(std::string message) {
  const std::size_t start = message.find_first_not_of(' ');
  // A message of blanks only is erased whole.
  message.erase(0, start == std::string::npos ? message.size() : start);
  if (message.rfind("=== ", 0) == 0) message.erase(0, 4);
  return message;
}

// "2026-12-16 03:12:45.123", with colons whatever the regional settings.
std::string TimeText(TTimeMs stamp) {
  // The millisecond stamp divided by MSecsPerDay gives days, the unit DecodeDateTime is given
  // here.
  const TLocalTime t = DecodeDateTime(static_cast<double>(stamp) / MSecsPerDay);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.Year, t.Month, t.Day,
                t.Hour, t.Minute, t.Second, t.MilliSecond);
  return text;
}

std::string Seconds(THooks::TClock::duration d) {
  // The cast truncates: 1500 ms prints as "1 s".
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

// The calls' thread, named for the system's tools.
class THookThread : public TThread {
 public:
  explicit THookThread(THooks& hooks) : TThread(true, "hooks"), FHooks(hooks) {}
  ~THookThread() override { WaitFor(); }

 protected:
  void Execute() override { FHooks.Run(); }

 private:
  THooks& FHooks;
};

THooks::THooks(std::string program, TTimes times)
    : FProgram(std::move(program)), FTimes(times), FQueue(times.Queue) {
  // The thread is made in the body, after every member it reads in Run has been built.
  FThread = std::make_unique<THookThread>(*this);
  FThread->Resume();
}

// Destruction waits for no waiting call: the running program, if any, is killed and the thread
// joined.
THooks::~THooks() { Finish(std::chrono::milliseconds(0)); }

void THooks::Add(THookQueue::TEvent event) {
  // The folder is stamped when the event is added, so each call names the folder set before its
  // event; callers hold FLock.
  event.Folder = FFolder;
  FQueue.Add(std::move(event));
  // Run is woken to take the new event or to compute a new deadline.
  FWake.notify_one();
}

void THooks::Heard(TTimeMs stamp, const TLogEvent& event, const THuntModel::TFed& fed) {
  // A DataRead while a worker is down counts as the worker running again.
  const bool running = event.Msg == TLogMsg::DataRead && FDown.load(std::memory_order_relaxed);
  // Most lines carry no event and return here, before any lock or clock read.
  if (fed.Settled == THuntEvent::None && fed.Event == THuntEvent::None && !running) return;
  const TClock::time_point now = TClock::now();
  auto make = [&](THuntEvent kind) {
    THookQueue::TEvent e;
    e.Event = kind;
    e.At = now;
    e.Stamp = stamp;
    return e;
  };
  // The events of one line share one time and are added settled first, then the line's own, then
  // the recovery, which gives their Seq order.
  std::lock_guard<std::mutex> lock(FLock);
  if (fed.Settled != THuntEvent::None) {
    THookQueue::TEvent e = make(fed.Settled);
    e.Stamp = fed.SettledStamp;
    e.File = fed.SettledFile;
    e.Zeros = fed.SettledZeros;
    if (fed.Settled == THuntEvent::BlockSaved)
      e.Message = LastSavedText({std::string(LastPathComponent(e.File)), e.Zeros, nullptr, 0});
    else if (fed.Settled == THuntEvent::BlockDropped)
      e.Message = LogLineText(FormatMessage({TLogMsg::PartialDropped, {}, e.File}));
    else
      e.Message = LogLineText(FormatMessage(event));  // the error that names the file
    Add(std::move(e));
  }
  if (fed.Event != THuntEvent::None) {
    THookQueue::TEvent e = make(fed.Event);
    if (fed.Event == THuntEvent::BlockNotSaved && event.Msg == TLogMsg::ZeroCountNotSaved)
      e.Zeros = event.Num[0];
    e.Message = LogLineText(FormatMessage(event));
    Add(std::move(e));
  }
  if (running) {
    // FDown is cleared here, so only the first DataRead after a failure adds WorkerRunning.
    FDown.store(false, std::memory_order_relaxed);
    THookQueue::TEvent e = make(THuntEvent::WorkerRunning);
    e.Message = "Samples read again";
    Add(std::move(e));
  }
}

void THooks::Post(THuntEvent event, const std::string& message, const std::string& reason) {
  // FDown is atomic because Post sets it and Heard reads it before any lock is taken.
  if (event == THuntEvent::WorkerStopped || event == THuntEvent::WorkerNotCreated)
    FDown.store(true, std::memory_order_relaxed);
  if (event == THuntEvent::RunStarted || event == THuntEvent::RunStopped)
    FDown.store(false, std::memory_order_relaxed);
  THookQueue::TEvent e;
  e.Event = event;
  e.At = TClock::now();
  e.Stamp = LogStampOf(NowLocal());
  e.Message = message.empty() ? std::string(HuntEventName(event)) : message;
  e.Reason = reason;
  std::lock_guard<std::mutex> lock(FLock);
  if (event == THuntEvent::RunStarted) {
    // A new run lets each kind of failure be told once more.
    for (bool& told : FTold) told = false;
    FToldText.clear();
  }
  Add(std::move(e));
}

void THooks::SetFolder(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(FLock);
  FFolder = prefix;
}

void THooks::Looked(TClock::time_point at, const TStatusLook& look) {
  // The status line is joined before the lock is taken; the line lambda reads only look.
  const std::string status = JoinStatus(look);
  auto line = [&look](THuntEvent e) -> std::string {
    for (const TLookLine& l : kLookLines) {
      if (l.Event != e) continue;
      // The first entry for the kind whose role has a line in this look gives the text.
      if (const TStatusLine* s = FindStatus(look, l.Line)) return s->Text;
    }
    return {};
  };
  std::lock_guard<std::mutex> lock(FLock);
  FQueue.Looked(at, line, status);
  // Calls waiting for a look may be due now.
  FWake.notify_one();
}

std::string THooks::Told() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FToldText;
}

std::uint64_t THooks::Calls() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FCalls;
}

void THooks::Tell(TFailure kind, const std::string& text) {
  std::lock_guard<std::mutex> lock(FLock);
  bool& told = FTold[static_cast<int>(kind)];
  // Only the first failure of each kind in a run is kept; FToldText holds the latest one told.
  if (told) return;
  told = true;
  FToldText = text;
}

void THooks::Run() {
  // The lock is held except while a program runs, and FBusy marks that time so Finish can wait for
  // it.
  std::unique_lock<std::mutex> lock(FLock);
  while (!FStop) {
    THookQueue::TCall call;
    // Once Finish has begun, FFinishing makes the queue hurry, so waiting calls go out without
    // spacing.
    if (FQueue.Take(TClock::now(), call, FFinishing)) {
      FBusy = true;
      ++FCalls;
      lock.unlock();
      Call(call);
      lock.lock();
      FBusy = false;
      FIdle.notify_all();
      continue;
    }
    const TClock::time_point next = FQueue.NextAt(FFinishing);
    if (next == TClock::time_point::max())
      FWake.wait(lock);
    else
      FWake.wait_until(lock, next);
  }
}

void THooks::Call(const THookQueue::TCall& call) {
  const THookQueue::TEvent& e = call.Newest;
  const std::string name(HuntEventName(e.Event));
  // The status area's line is preferred to the event's own message when a look gave one.
  const std::string message = !call.LookMessage.empty() ? call.LookMessage : e.Message;
  const TChildProcess::TVars vars = {
      {"E2010_EVENT", name},
      {"E2010_TIME", TimeText(e.Stamp)},
      {"E2010_FOLDER", FullPathOf(e.Folder)},
      {"E2010_FILE", e.File.empty() ? std::string() : FullPathOf(e.File)},
      {"E2010_ZEROS", e.Zeros >= 0 ? std::to_string(e.Zeros) : std::string()},
      {"E2010_COUNT", std::to_string(call.Count)},
      {"E2010_MESSAGE", message},
      {"E2010_STATUS", call.Status},
  };
  const std::string hook = "Hook \"" + FProgram + "\"";
  TChildProcess child;
  std::string why;
  if (!child.Start(FProgram, vars, why)) {
    Tell(TFailure::NotStarted, hook + " could not be started for " + name + ": " + why);
    return;
  }
  bool stopping = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // FChild is published before FStop is read: a Finish that comes later kills the child through
    // it, and one that came earlier is seen here.
    FChild = &child;
    stopping = FStop;
  }
  bool ended = false;
  if (stopping ||
      !child.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(FTimes.RunLimit))) {
    child.Kill();
    // After Kill the wait is unbounded, so the ended child is collected before the outcome is
    // read.
    child.Wait(std::chrono::milliseconds::max());
    ended = true;
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FChild = nullptr;
    stopping = FStop;
  }
  // The outcomes are checked in this order: a stop, then the run limit, then a signal, then a
  // nonzero exit; an exit code of 0 tells nothing.
  if (stopping) {
    Tell(TFailure::Ended, hook + " was still running for " + name +
                              " when the program ended, and was ended with its children");
  } else if (ended) {
    Tell(TFailure::Ended, hook + " ran over " + Seconds(FTimes.RunLimit) + " for " + name +
                              " and was ended with its children");
  } else if (!child.Exited()) {
    Tell(TFailure::Failed,
         hook + " was ended by signal " + std::to_string(child.Signal()) + " for " + name);
  } else if (child.ExitCode() != 0) {
    Tell(TFailure::Failed,
         hook + " exited with code " + std::to_string(child.ExitCode()) + " for " + name);
  }
}

bool THooks::Finish(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(FLock);
  // A second Finish, from the destructor for one, returns at once.
  if (FStop) return true;
  FFinishing = true;
  FWake.notify_one();
  // done is true when no call was running and none waited before the wait ran out.
  const bool done = FIdle.wait_for(lock, wait, [this] { return !FBusy && FQueue.Empty(); });
  FStop = true;
  // Any program still running is killed; Call then reports it as ended at the program's end.
  if (FChild) FChild->Kill();
  FWake.notify_one();
  // The lock is released before the join, since Run needs it to see FStop and return.
  lock.unlock();
  FThread->WaitFor();
  return done;
}
