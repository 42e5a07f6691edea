// The event loop without a screen: one queue of posted jobs and the timers' schedule, served on
// the thread that runs it.
#include "EventLoopBackend.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "TimerSchedule.h"

using TClock = std::chrono::steady_clock;

struct TEventLoopBackend::TState {
  std::mutex Lock;  // guards Jobs and Terminated
  std::condition_variable Wake;
  std::deque<std::function<void()>> Jobs;
  bool Terminated = false;
  // The loop's thread only.
  TTimerSchedule Schedule;
  std::map<std::size_t, TTimer*> Timers;  // by schedule id
};

namespace {

class TLoopTimerPeer : public TTimerPeer {
 public:
  TLoopTimerPeer(std::shared_ptr<TEventLoopBackend::TState> state, TTimer& timer)
      : FState(std::move(state)), FTimer(timer), FId(FState->Schedule.Add()) {
    FState->Timers[FId] = &FTimer;
    StateChanged();
  }
  ~TLoopTimerPeer() override {
    FState->Schedule.Remove(FId);
    FState->Timers.erase(FId);
  }
  // Like the other backends' timers: a new interval, or enabling, counts afresh from now.
  void StateChanged() override {
    FState->Schedule.Set(FId, FTimer.Enabled(), std::chrono::milliseconds(FTimer.Interval()),
                         TClock::now());
  }

 private:
  std::shared_ptr<TEventLoopBackend::TState> FState;
  TTimer& FTimer;
  std::size_t FId;
};

}  // namespace

TEventLoopBackend::TEventLoopBackend() : FState(std::make_shared<TState>()) {}

TEventLoopBackend::~TEventLoopBackend() = default;

void TEventLoopBackend::Initialize(int&, char**) {}

void TEventLoopBackend::CreatePeers(TForm& form) {
  for (const auto& t : form.Timers()) AttachTimer(*t);
}

void TEventLoopBackend::AttachTimer(TTimer& timer) {
  timer.AttachPeer(std::make_unique<TLoopTimerPeer>(FState, timer));
}

void TEventLoopBackend::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Jobs.push_back(std::move(job));
  }
  FState->Wake.notify_one();
}

void TEventLoopBackend::Terminate() {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Terminated = true;
  }
  FState->Wake.notify_one();
}

void TEventLoopBackend::Run(TForm&) {
  TState& s = *FState;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(s.Lock);
      for (;;) {
        if (s.Terminated) {
          s.Terminated = false;
          s.Jobs.clear();
          return;
        }
        if (!s.Jobs.empty()) {
          job = std::move(s.Jobs.front());
          s.Jobs.pop_front();
          break;
        }
        const TClock::time_point now = TClock::now();
        const TClock::time_point next = s.Schedule.Next();
        if (next <= now) break;
        // An hour at most: a time point far off could overflow inside the wait.
        s.Wake.wait_until(lock, std::min(next, now + std::chrono::hours(1)));
      }
    }
    if (job) {
      Application->HandleEvent(job);
      continue;
    }
    if (const auto id = s.Schedule.TakeDue(TClock::now())) {
      const auto timer = s.Timers.find(*id);
      if (timer != s.Timers.end()) timer->second->Tick();
    }
  }
}

int TEventLoopBackend::MessageBox(const std::string& text, const std::string&, unsigned) {
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
  return IDOK;
}
