// TEventLoopBackend: the window classes without a screen, for a program that runs its form with
// nobody at it (e2010watch --no-window). Run is a real event loop on the thread that calls it:
// the timers tick at their intervals without piling up missed ticks (TTimerSchedule), work posted
// from other threads runs in between, and Terminate, from any thread, ends it. Controls get no
// peers, so their text is the program's own. It needs no display and loads no window system.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Forms.h"

class TEventLoopBackend : public TApplicationBackend {
 public:
  TEventLoopBackend();
  ~TEventLoopBackend() override;

  void Initialize(int& argc, char** argv) override;
  // The form's timers tick on this loop.
  void CreatePeers(TForm& form) override;
  // Serves timers and posted work until Terminate; returns at once if Terminate came first.
  // The timers are set and ticked on this thread only.
  void Run(TForm& mainForm) override;
  // Any thread. The job being served is finished first; jobs still queued are dropped.
  void Terminate() override;
  // Writes the text on standard error and answers OK; a program that writes elsewhere sets the
  // application's message box hook.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;

  // A timer of the program's own, owned by no form, ticks on this loop as well. It may outlive
  // the backend; it then never ticks again.
  void AttachTimer(TTimer& timer);
  // Any thread: job runs on the loop's thread, after the jobs posted before it, inside the
  // application's exception guard.
  void Post(std::function<void()> job);

  struct TState;  // shared with the timers' peers, which may outlive the backend

 private:
  std::shared_ptr<TState> FState;
};
