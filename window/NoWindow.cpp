// The hunt without a window: the form on the event loop, the options in its edits, its status
// area on standard output, stop requests turned into Stop Trd.
#include "NoWindow.h"

#include <chrono>
#include <memory>
#include <optional>

#include "Console.h"
#include "EventLoopBackend.h"
#include "FileIO.h"
#include "RunClock.h"
#include "StatusLines.h"
#include "StatusText.h"
#include "SysUtils.h"
#include "Unit1.h"

namespace {

class TNoWindowRun {
 public:
  TNoWindowRun(const TNoWindowOptions& options, TEventLoopBackend& loop)
      : FOptions(options), FLoop(loop), FTerminal(OutputIsTerminal()) {}

  // After the form was made: fills the edits and presses Start Trd (then the auto toggle).
  // Returns the exit code when the hunt cannot begin, else 0 with the hunt under way.
  int Start(TStopRequests& stops) {
    FStops = &stops;
    // FormCreate ends the program when the library does not load; its box went to stderr.
    if (Application->Terminated()) return kExitNoLibrary;
    FForm = static_cast<TForm1*>(Form1);
    FForm->edtFolder->SetText(FOptions.Folder);
    if (!FOptions.Threshold.empty()) FForm->edtMinZeroCnt->SetText(FOptions.Threshold);
    if (FOptions.Auto != TNoWindowOptions::TAuto::None)
      FForm->edtTimerInterval->SetText(FOptions.Interval);
    // The prefix rule stands, but a folder typed without its separator is most likely a mistake
    // that the operator would otherwise learn of only from the files' names.
    if (PrefixNamesFolder(FOptions.Folder))
      WriteErr(FolderBesideWarning(FOptions.Folder, WithTrailingSeparator(FOptions.Folder)) + "\n");

    FForm->btnStartTrd->Click();
    // Still Idle: the worker could not be created, and the box's text went to stderr.
    if (FForm->Mode() == TForm1::TMode::Idle) return kExitNoFirstWorker;
    FClock.emplace(TRunClock::Read(), FOptions.For);
    if (FOptions.Auto == TNoWindowOptions::TAuto::Adc) FForm->btnAutoRestADC->Click();
    if (FOptions.Auto == TNoWindowOptions::TAuto::Trd) FForm->btnAutoRestTrd->Click();

    // Every refresh of the status area is looked at for events, right after it was made.
    FLast = LookAtStatus(*FForm);
    TNotifyEvent refresh = FForm->tmrStatus->OnTimer;
    FForm->tmrStatus->OnTimer = [this, refresh](TObject* sender) {
      refresh(sender);
      Observe();
    };

    Print({Stamp() + "  " + StartText()});
    if (!FTerminal) WriteOut(Stamp() + "  " + JoinStatus(LookAtStatus(*FForm)) + "\n");
    for (TTimer* t : {&FOutput, &FFor}) {
      t->SetEnabled(false);
      FLoop.AttachTimer(*t);
    }
    FOutput.OnTimer = [this](TObject*) { Output(); };
    ArmOutput();
    if (FOptions.For) {
      FFor.OnTimer = [this](TObject*) { CheckFor(); };
      ArmFor();
    }
    return 0;
  }

  // On the loop's thread. The first request presses Stop Trd (after leaving an auto-restart
  // state, whose Stop Trd is disabled, as an operator would); later ones are ignored.
  void Stop(const std::string& why) {
    if (FStopping || !FForm) return;
    FStopping = true;
    FOutput.SetEnabled(false);
    FFor.SetEnabled(false);
    Print({Stamp() + "  Stop Trd: " + why});
    FForm->LeaveAutoRestart();
    FForm->SetStopWhy(why);
    FForm->btnStopTrd->Click();  // the worker's closing lines are written when this returns
    // The run's last calls of the event hooks, run-stopped among them, at most 5 s; a failure
    // of their program that this tells is printed with the status area below.
    FForm->FinishHooks(std::chrono::seconds(5));
    FStops->Finished();
    if (FTerminal)
      WriteOut(FView.Draw({}, LookAtStatus(*FForm), TerminalColumns()));
    else
      WriteOut(Stamp() + "  " + JoinStatus(LookAtStatus(*FForm)) + "\n");
    Application->Terminate();
  }

 private:
  static std::string Stamp() { return StampText(NowLocal()); }

  // "Start Trd: folder "out/", threshold 3, interval 300 ms, Auto Rst ADC, for 90s": the values
  // in use, read back from the edits that Start corrected.
  std::string StartText() const {
    std::string text = "Start Trd: folder \"" + FForm->edtFolder->Text() + "\", threshold " +
                       FForm->edtMinZeroCnt->Text() + ", interval " +
                       FForm->edtTimerInterval->Text() + " ms, ";
    switch (FOptions.Auto) {
      case TNoWindowOptions::TAuto::None:
        text += "no auto restart";
        break;
      case TNoWindowOptions::TAuto::Adc:
        text += "Auto Rst ADC";
        break;
      case TNoWindowOptions::TAuto::Trd:
        text += "Auto Rst Trd";
        break;
    }
    return text + (FOptions.For ? ", for " + FOptions.ForText : ", until stopped");
  }

  // Lines of events: above the status block on a terminal, else as they are, then (on a
  // terminal) the block drawn anew.
  void Print(const std::vector<std::string>& lines) {
    if (FTerminal) {
      WriteOut(FView.Draw(lines, LookAtStatus(*FForm), TerminalColumns()));
      return;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteOut(text);
  }

  void Observe() {
    if (FStopping) return;
    TStatusLook look = LookAtStatus(*FForm);
    std::vector<std::string> events = StatusEvents(FLast, look);
    FLast = std::move(look);
    if (events.empty()) return;
    const std::string stamp = Stamp();
    for (std::string& e : events) e = stamp + "  " + e;
    Print(events);
  }

  // Counts afresh from now.
  static void Arm(TTimer& timer, TRunClock::TMs wait) {
    timer.SetEnabled(false);
    timer.SetInterval(static_cast<std::uint32_t>(wait.count()));
    timer.SetEnabled(true);
  }

  // A terminal's block every second; otherwise the status in one line at the start of every
  // minute of the clock, looked for at least once a second (RunClock.h).
  void ArmOutput() {
    if (FTerminal) {
      FOutput.SetInterval(1000);
      FOutput.SetEnabled(true);
    } else {
      Arm(FOutput, FClock->UntilMinute(TRunClock::Read()));
    }
  }

  void Output() {
    if (FTerminal) {
      WriteOut(FView.Draw({}, LookAtStatus(*FForm), TerminalColumns()));
      return;
    }
    const TRunClock::TNow now = TRunClock::Read();
    if (FClock->MinuteDue(now)) {
      WriteOut(Stamp() + "  " + JoinStatus(LookAtStatus(*FForm)) + "\n");
      FClock->MinuteWritten(now);
    }
    ArmOutput();
  }

  // --for: looked at at least once a second, on both clocks (RunClock.h).
  void ArmFor() { Arm(FFor, FClock->UntilOver(TRunClock::Read())); }

  void CheckFor() {
    if (FClock->Over(TRunClock::Read()))
      Stop("the --for time of " + FOptions.ForText + " is over");
    else
      ArmFor();
  }

  const TNoWindowOptions& FOptions;
  TEventLoopBackend& FLoop;
  const bool FTerminal;
  TTerminalView FView;
  TForm1* FForm = nullptr;
  TStopRequests* FStops = nullptr;
  TStatusLook FLast;  // the status area at the last look
  TTimer FOutput{nullptr, "tmrOutput"};
  TTimer FFor{nullptr, "tmrFor"};
  std::optional<TRunClock> FClock;  // from Start Trd
  bool FStopping = false;
};

}  // namespace

int RunWithoutWindow(const TNoWindowOptions& options, int& argc, char** argv) {
  UseParentConsole();
  auto backend = std::make_unique<TEventLoopBackend>();
  TEventLoopBackend& loop = *backend;
  TNoWindowRun run(options, loop);
  // Before any thread: the workers must not take the signals.
  auto stops = std::make_unique<TStopRequests>(
      [&loop, &run](const std::string& what) { loop.Post([&run, what] { run.Stop(what); }); });

  Application->SetBackend(std::move(backend));
  Application->SetMessageBoxHook([](const std::string& text, const std::string&, unsigned) {
    WriteErr(text + "\n");
    return IDOK;
  });
  Application->Initialize(argc, argv);
  Application->CreateForm<TForm1>(Form1);
  const int code = run.Start(*stops);
  if (code == 0) Application->Run();
  // No request may reach the loop once it is gone.
  stops.reset();
  Application->Finalize();
  Application->SetMessageBoxHook(nullptr);
  return code;
}
