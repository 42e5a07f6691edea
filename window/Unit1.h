// TForm1: the one window. It loads the converter library, holds the three settings, and
// starts, stops and restarts the acquisition worker, by hand or on its timer. It keeps no mode
// variable: its state is the Enabled flags of its controls and of tmrMain, which Mode() reads back
// as a named mode and ApplyMode sets from one table.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "DeviceThread.h"
#include "Forms.h"
#include "Hooks.h"
#include "RateMeter.h"
#include "RetryLadder.h"
#include "WorkerHost.h"
#include "WorkerStats.h"

struct TModeRow;

class TForm1 : public TForm, public TWorkerHost {
 public:
  TForm1();

  // Controls, in their declared order.
  TEdit* edtFolder;
  TButton* btnStartTrd;
  TButton* btnStopTrd;
  TButton* btnRestartADC;
  TButton* btnAutoRestADC;
  TButton* btnRestartTrd;
  TButton* btnAutoRestTrd;
  TTimer* tmrMain;
  TEdit* edtTimerInterval;
  TEdit* edtMinZeroCnt;
  TLabel* lblTimerInterval;
  TLabel* lblMinZeroCnt;

  // The status area below the buttons: what the run is doing and what it caught so far. It takes
  // no focus, and nothing in it changes what the handlers above do.
  TLabel* lblState;
  TLabel* lblBlocks;
  TLabel* lblLastSaved;
  TLabel* lblSamples;
  TLabel* lblStarts;
  TLabel* lblSilences;
  TLabel* lblWatched;
  TLabel* lblDisk;
  TLabel* lblLibrary;
  // The last failure of the event hooks' program told in this run; empty otherwise. Only with
  // event hooks (OnEvent); null without.
  TLabel* lblHook = nullptr;
  // Below the status lines: the last saved block, its envelope with its zero runs marked, drawn
  // anew only when a worker has saved another block or a new run began.
  TEnvelopePlot* plotBlock;
  TTimer* tmrStatus;

  // The window's four modes. Each is one row of the table in Unit1.cpp: the Enabled flag of every
  // control and of tmrMain, and the two toggles' captions.
  enum class TMode { Idle, Running, AutoAdc, AutoTrd };
  // The mode the controls show: tmrMain on in the two auto modes, btnAutoRestTrd telling them
  // apart; otherwise btnStartTrd, enabled only in Idle. Inside a Start or a Stop handler, between
  // its two steps, this reads Running.
  TMode Mode() const;
  // Leaves Auto ADC or Auto Trd by its toggle, as the operator does before Stop Trd, which is
  // disabled there; nothing in Idle or Running. For the program without a window.
  void LeaveAutoRestart();

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void btnStartTrdClick(TObject* Sender);
  void btnStopTrdClick(TObject* Sender);
  void btnRestartADCClick(TObject* Sender);
  void btnRestartTrdClick(TObject* Sender);
  void btnAutoRestADCClick(TObject* Sender);
  void btnAutoRestTrdClick(TObject* Sender);
  void tmrMainTimer(TObject* Sender);
  // Shows the state and the run's figures, about four times a second. While a run goes on it
  // also gives the run a worker again when its worker ended by itself, once the wait of the
  // retry ladder is over.
  void tmrStatusTimer(TObject* Sender);

  // The figures of the run: every worker since the last Start from Idle counts into them, and
  // they stay after Stop until the next Start.
  const TWorkerStats& RunFigures() const { return FRunStats; }
  // The run as the status area shows it now, with the flusher's lag.
  TRunView RunView() const;

  // The current worker, for tests; null when none exists.
  TDeviceThread* Worker() const { return FThread; }

  // The event hooks (--on-event), made by FormCreate when OnEvent names a program; else null.
  THooks* Hooks() const { return FHooks.get(); }
  // Why the next Stop Trd comes ("SIGTERM"), for the run-stopped call's line: the program
  // without a window sets it before it presses the button; the button itself needs none.
  void SetStopWhy(const std::string& why) { FStopWhy = why; }
  // The end of the program: waits up to wait for the hooks' calls still due (the run-stopped call
  // among them), then ends a program still running and shows the result. Nothing without hooks.
  void FinishHooks(std::chrono::milliseconds wait);

  // The converter library FormCreate loads. Tests point it elsewhere.
  static inline std::string LibraryName = "lcomp.dll";
  // The waits between tries, and the watchdog's times for the workers made. Tests shorten them.
  static inline TRetryLadder::TTimes RetryTimes{};
  static inline TRingWatch::TTimes WatchTimes{};
  // How long FormDestroy, the program's end, waits for the last writes to reach stable storage;
  // the clock the flusher measures the age of writes on. Tests shorten the one and step the other.
  static inline std::chrono::milliseconds LastFlushWait{10000};
  static inline TFlusher::TNow FlusherClock = &TFlusher::TClock::now;

  // The flusher of every worker's log and files; for tests.
  TFlusher& Flusher() { return FFlusher; }
  // The program run for each event of a run (--on-event); empty: none. Set before the form is
  // made. Tests shorten the hooks' times.
  static inline std::string OnEvent;
  static inline THooks::TTimes HookTimes{};

 private:
  // Sets every control and tmrMain as mode's row says: first what the row switches off (tmrMain
  // before any button, so that no tick comes while the rest changes), then the captions, then
  // what it switches on (tmrMain last, so that its first tick is one interval away).
  void ApplyMode(TMode mode);
  // The first half of ApplyMode: switches off what mode's row has off and nothing else. The Start
  // and Stop handlers call it before they act on the worker and ApplyMode after.
  void LeaveFor(TMode mode);
  std::array<std::pair<TControl*, bool>, 9> ModeFlags(const TModeRow& row) const;
  // Makes a worker, lets it count into the run's figures and starts it.
  void StartWorker(const std::string& folder, std::int32_t minZeroCnt);
  // Frees the current worker, if any, after it has ended (it is terminated first). The worker
  // is gone afterwards even if its teardown reported an error, which is raised.
  void StopWorker();
  // A run without a worker, or whose worker ended by itself: the ladder's next try, when due.
  void Supervise();
  // Replaces the worker as a timer tick or a try does: the folder text of this moment and the
  // threshold of the last Start. A worker that cannot be made goes to the ladder, never to a box.
  void ReplaceWorker();
  std::string StateText(const TRunView& run) const;
  // At the program's end: waits for the flusher, at most LastFlushWait, and says so in a box
  // (standard error without a window) if it gave up.
  void WaitForLastWrites();
  // The hooks' events of the run's start and stop, told by the window.
  void PostRunStarted();
  void PostRunStopped();

  TDeviceThread* FThread = nullptr;  // owned; window's thread only
  bool FLockInitialized = false;
  TWorkerStats FRunStats;                           // read by this thread, written by workers
  TFlusher FFlusher{FlusherClock};                  // outlives every worker, which uses it
  std::chrono::steady_clock::time_point FRunStart;  // when Start began the run
  bool FRestartingWorker = false;                   // Restart Trd: the run goes on
  TRetryLadder FRetry{RetryTimes};
  std::chrono::steady_clock::time_point FLastTick;  // of tmrMain
  TRateMeter FWriteRate;                            // of FRunStats.BytesWritten
  std::uint64_t FPlotSeq = 0;                       // TLastSaved::Seq that plotBlock shows
  // What the state line adds while the run goes on about the folder text of the last worker
  // made: its files go beside a folder the text names (FolderBesideText); usually empty.
  std::string FFolderNote;
  std::unique_ptr<THooks> FHooks;                   // hears FRunStats' lines; window's thread
  std::string FStopWhy;
  TTimeMs FHour = 0;  // the hour of the clock of the last heartbeat, or of the run's start
};
