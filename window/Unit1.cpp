// TForm1: layout and handlers of the one window.
#include "Unit1.h"

#include <array>
#include <utility>

#include "BlockPlot.h"
#include "DeviceLibrary.h"
#include "FileIO.h"
#include "StatusLines.h"
#include "StatusText.h"
#include "SysUtils.h"

// What the window shows in each mode. edtFolder is never disabled; the labels are not in the
// table, being always enabled.
struct TModeRow {
  bool edtFolder, edtTimerInterval, edtMinZeroCnt, btnStartTrd, btnStopTrd, btnRestartADC;
  bool btnAutoRestADC, btnRestartTrd, btnAutoRestTrd, tmrMain;
  const char* btnAutoRestADCCaption;
  const char* btnAutoRestTrdCaption;
};

namespace {
#ifdef _WIN32
const char* const kDefaultFolder = "R:\\";
#else
const char* const kDefaultFolder = "./";  // a drive letter means nothing here
#endif

constexpr std::int32_t kDefaultInterval = 2000, kMinInterval = 25;
constexpr std::int32_t kDefaultMinZeroCnt = 3, kMinMinZeroCnt = 3;

// The status area's rows, below the buttons; the window grows down by their height.
constexpr int kStatusTop = 162, kRow = 16, kStatusHeight = 216;
// The last saved block's plot, below the status area; the window grows down by its room too.
constexpr int kPlotTop = kStatusTop + kStatusHeight, kPlotHeight = 70, kPlotRoom = 80;
// With event hooks, a line of their own between the two, for a failure of their program.
constexpr int kHookHeight = 26, kHookRoom = 32;

using TMode = TForm1::TMode;

// clang-format off
//                   Folder Interval MinZero Start  Stop   RstADC AutoADC RstTrd AutoTrd timer
constexpr TModeRow kIdleRow{    true,  true,    true,   true,  false, false, false,  false, false,  false,
                                "Auto Rst ADC",  "Auto Rst Trd"};
constexpr TModeRow kRunningRow{ true,  false,   false,  false, true,  true,  true,   true,  true,   false,
                                "Auto Rst ADC",  "Auto Rst Trd"};
// In each auto mode exactly one button is enabled: the toggle that switches it off.
constexpr TModeRow kAutoAdcRow{ true,  false,   false,  false, false, false, true,   false, false,  true,
                                "Stop Auto Rst", "Auto Rst Trd"};
constexpr TModeRow kAutoTrdRow{ true,  false,   false,  false, false, false, false,  false, true,   true,
                                "Auto Rst ADC",  "Stop Auto Rst"};
// clang-format on

const TModeRow& RowOf(TMode mode) {
  switch (mode) {
    case TMode::Idle:
      return kIdleRow;
    case TMode::Running:
      return kRunningRow;
    case TMode::AutoAdc:
      return kAutoAdcRow;
    case TMode::AutoTrd:
      break;
  }
  return kAutoTrdRow;
}

bool IsAuto(TMode mode) { return mode == TMode::AutoAdc || mode == TMode::AutoTrd; }

void SetCaptionOf(TButton* button, const char* caption) {
  if (button->Caption() != caption) button->SetCaption(caption);
}

// The edit's number, the default when the text does not convert, raised to the minimum.
std::int32_t ReadNumber(const TEdit* edit, std::int32_t fallback, std::int32_t minimum) {
  std::int32_t value = 0;
  if (!TryStrToInt(edit->Text(), value)) return fallback;
  return value < minimum ? minimum : value;
}
}  // namespace

TForm1::TForm1() {
  Caption = "Form1";
  Left = 215;
  Top = 115;
  Width = 268;
  const int hookRoom = OnEvent.empty() ? 0 : kHookRoom;
  Height = 181 + kStatusHeight + hookRoom + kPlotRoom;
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };

  edtFolder = AddEdit("edtFolder", 0, 8, 257, 21, 0, kDefaultFolder);
  lblTimerInterval = AddLabel("lblTimerInterval", 0, 40, 165, 13, "Интервал (мс) для авторестарта");
  edtTimerInterval = AddEdit("edtTimerInterval", 176, 36, 81, 21, 7, "2000");
  lblMinZeroCnt = AddLabel("lblMinZeroCnt", 0, 64, 166, 13, "Записывать блок, если нулей >=");
  edtMinZeroCnt = AddEdit("edtMinZeroCnt", 176, 60, 81, 21, 8, "3");
  btnStartTrd = AddButton("btnStartTrd", 0, 96, 81, 25, 1, "Start Trd");
  btnRestartADC = AddButton("btnRestartADC", 88, 96, 81, 25, 3, "Restart ADC");
  btnRestartTrd = AddButton("btnRestartTrd", 176, 96, 81, 25, 5, "Restart Trd");
  btnStopTrd = AddButton("btnStopTrd", 0, 128, 81, 25, 2, "Stop Trd");
  btnAutoRestADC = AddButton("btnAutoRestADC", 88, 128, 81, 25, 4, "Auto Rst ADC");
  btnAutoRestTrd = AddButton("btnAutoRestTrd", 176, 128, 81, 25, 6, "Auto Rst Trd");
  tmrMain = AddTimer("tmrMain");

  // The state, the samples and the disk take two rows: at the designed font their lines can be
  // longer than the window is wide.
  lblState = AddLabel("lblState", 0, kStatusTop, 257, 26, "Idle");
  lblBlocks = AddLabel("lblBlocks", 0, kStatusTop + 2 * kRow, 257, 13, "");
  lblLastSaved = AddLabel("lblLastSaved", 0, kStatusTop + 3 * kRow, 257, 13, "");
  lblStarts = AddLabel("lblStarts", 0, kStatusTop + 4 * kRow, 257, 13, "");
  lblSamples = AddLabel("lblSamples", 0, kStatusTop + 5 * kRow, 257, 26, "");
  lblSilences = AddLabel("lblSilences", 0, kStatusTop + 7 * kRow, 257, 13, "");
  lblWatched = AddLabel("lblWatched", 0, kStatusTop + 8 * kRow, 257, 13, "");
  lblDisk = AddLabel("lblDisk", 0, kStatusTop + 9 * kRow, 257, 26, "");
  lblLibrary = AddLabel("lblLibrary", 0, kStatusTop + 11 * kRow - 3, 257, 39, "");
  if (hookRoom) lblHook = AddLabel("lblHook", 0, kPlotTop, 257, kHookHeight, "");
  // Each line of the status area marked with what it is, for the program without a window and
  // the event hooks (StatusLines.h).
  using R = TStatusRole;
  for (const auto& [l, role] :
       {std::pair{lblState, R::State}, {lblBlocks, R::Blocks}, {lblLastSaved, R::LastSaved},
        {lblStarts, R::Starts}, {lblSamples, R::Samples}, {lblSilences, R::Silences},
        {lblWatched, R::Watched}, {lblDisk, R::Disk}, {lblLibrary, R::Library},
        {lblHook, R::Hook}}) {
    if (!l) continue;
    l->WordWrap = true;
    l->Tag = static_cast<int>(role);
  }
  plotBlock = AddPlot("plotBlock", 0, kPlotTop + hookRoom, 257, kPlotHeight,
                      BlockPlotCaption(TLastSaved()));
  tmrStatus = AddTimer("tmrStatus");
  tmrStatus->SetInterval(250);

  ApplyMode(TMode::Idle);
  tmrMain->SetInterval(2000);

  // Each handler is followed by a look at the status area, so that it shows the new state at
  // once rather than at the next refresh.
  auto bind = [this](void (TForm1::*handler)(TObject*)) {
    return [this, handler](TObject* s) {
      (this->*handler)(s);
      tmrStatusTimer(s);
    };
  };
  btnStartTrd->OnClick = bind(&TForm1::btnStartTrdClick);
  btnStopTrd->OnClick = bind(&TForm1::btnStopTrdClick);
  btnRestartADC->OnClick = bind(&TForm1::btnRestartADCClick);
  btnRestartTrd->OnClick = bind(&TForm1::btnRestartTrdClick);
  btnAutoRestADC->OnClick = bind(&TForm1::btnAutoRestADCClick);
  btnAutoRestTrd->OnClick = bind(&TForm1::btnAutoRestTrdClick);
  tmrMain->OnTimer = bind(&TForm1::tmrMainTimer);
  tmrStatus->OnTimer = [this](TObject* s) { tmrStatusTimer(s); };
  tmrStatusTimer(this);
}

void TForm1::FormCreate(TObject*) {
  if (LoadDeviceLibrary(LibraryName) != 1) {
    Application->MessageBox("Ошибка загрузки библиотеки.", "Ошибка запуска", MB_ICONERROR | MB_OK);
    Application->Terminate();  // the window is never shown; the program ends with exit code 0
    return;
  }
  InitializeCriticalSection(FLock);
  FLockInitialized = true;
  lblLibrary->SetCaption(LibraryText(DeviceLibraryPath(), DeviceLibraryIsSimulated()));
  if (lblHook) {  // the form was made for event hooks
    FHooks = std::make_unique<THooks>(OnEvent, HookTimes);
    FRunStats.SetListener(FHooks.get());
    // From now on the calls wait for the status area's looks, which tmrStatusTimer publishes.
    FHooks->Looked(std::chrono::steady_clock::now(), LookAtStatus(*this));
  }
}

void TForm1::FinishHooks(std::chrono::milliseconds wait) {
  if (!FHooks) return;
  // A last look, for the calls of the stop to tell the status area as it ends.
  tmrStatusTimer(this);
  FHooks->Finish(wait);
  lblHook->SetCaption(FHooks->Told());
  lblHook->SetWarning(!FHooks->Told().empty());
}

void TForm1::FormDestroy(TObject* Sender) {
  // The worker is gone all the same if stopping it reports an error; the run's last hook calls
  // are made (the run-stopped call among them), the lock goes, and the last writes are waited
  // for, before the error is reported.
  std::exception_ptr error;
  try {
    if (FThread) btnStopTrdClick(Sender);
  } catch (...) {
    error = std::current_exception();
  }
  FinishHooks(std::chrono::seconds(5));
  FRunStats.SetListener(nullptr);
  if (FLockInitialized) DeleteCriticalSection(FLock);
  FLockInitialized = false;
  WaitForLastWrites();
  if (error) std::rethrow_exception(error);
}

// The program ends after this. Its writes are with the system, which goes on writing them out
// after the program has ended; only a power cut before that loses them. The operator hears of it
// where the program's boxes go: the window was just closed by them, and without a window the box
// is a line on standard error (the journal, the terminal). The log cannot tell it: its tail is
// what is not yet on stable storage.
void TForm1::WaitForLastWrites() {
  if (FFlusher.WaitUntilFlushed(LastFlushWait)) return;
  const auto behind = std::chrono::duration_cast<std::chrono::seconds>(FFlusher.Behind());
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(LastFlushWait);
  Application->MessageBox("Writes " + IntToStr(static_cast<std::int64_t>(behind.count())) +
                              " s from stable storage when the program ended: it waited " +
                              IntToStr(static_cast<std::int64_t>(waited.count())) +
                              " s for them. The system still writes them out, unless the power "
                              "fails first.",
                          Application->Title, MB_OK | MB_ICONERROR);
}

TRunView TForm1::RunView() const {
  TRunView run = FRunStats.View(LogStampOf(NowLocal()));
  run.FlushBehind = std::chrono::duration<double>(FFlusher.Behind()).count();
  return run;
}

TForm1::TMode TForm1::Mode() const {
  if (tmrMain->Enabled()) return btnAutoRestTrd->Enabled() ? TMode::AutoTrd : TMode::AutoAdc;
  return btnStartTrd->Enabled() ? TMode::Idle : TMode::Running;
}

// The nine controls of the table with their flags in row, in the order the handlers change them.
std::array<std::pair<TControl*, bool>, 9> TForm1::ModeFlags(const TModeRow& row) const {
  return {{{edtFolder, row.edtFolder},
           {edtTimerInterval, row.edtTimerInterval},
           {edtMinZeroCnt, row.edtMinZeroCnt},
           {btnStartTrd, row.btnStartTrd},
           {btnRestartADC, row.btnRestartADC},
           {btnStopTrd, row.btnStopTrd},
           {btnAutoRestADC, row.btnAutoRestADC},
           {btnRestartTrd, row.btnRestartTrd},
           {btnAutoRestTrd, row.btnAutoRestTrd}}};
}

void TForm1::LeaveFor(TMode mode) {
  const TModeRow& row = RowOf(mode);
  if (!row.tmrMain) tmrMain->SetEnabled(false);
  for (const auto& [control, on] : ModeFlags(row))
    if (!on) control->SetEnabled(false);
}

void TForm1::ApplyMode(TMode mode) {
  LeaveFor(mode);
  const TModeRow& row = RowOf(mode);
  SetCaptionOf(btnAutoRestADC, row.btnAutoRestADCCaption);
  SetCaptionOf(btnAutoRestTrd, row.btnAutoRestTrdCaption);
  for (const auto& [control, on] : ModeFlags(row))
    if (on) control->SetEnabled(true);
  if (row.tmrMain) tmrMain->SetEnabled(true);
}

void TForm1::LeaveAutoRestart() {
  switch (Mode()) {
    case TMode::AutoAdc:
      btnAutoRestADC->Click();
      break;
    case TMode::AutoTrd:
      btnAutoRestTrd->Click();
      break;
    case TMode::Idle:
    case TMode::Running:
      break;
  }
}

void TForm1::btnStartTrdClick(TObject*) {
  LeaveFor(TMode::Running);

  const std::int32_t interval = ReadNumber(edtTimerInterval, kDefaultInterval, kMinInterval);
  edtTimerInterval->SetText(IntToStr(interval));
  tmrMain->SetInterval(static_cast<std::uint32_t>(interval));

  const std::int32_t minZeroCnt = ReadNumber(edtMinZeroCnt, kDefaultMinZeroCnt, kMinMinZeroCnt);
  edtMinZeroCnt->Tag = minZeroCnt;
  edtMinZeroCnt->SetText(IntToStr(minZeroCnt));

  if (!FRestartingWorker) {
    // A new run: its figures begin now. Restart Trd goes on with the run it restarts.
    FRunStats.Reset();
    FRunStart = std::chrono::steady_clock::now();
    FWriteRate.Reset();
  }
  FRetry.Reset();
  try {
    StartWorker(edtFolder->Text(), minZeroCnt);
  } catch (...) {
    // No worker may be left behind a failed start, and no worker button enabled: back to Idle,
    // then the guard reports the error.
    try {
      FreeAndNil(FThread);
    } catch (...) {
    }
    ApplyMode(TMode::Idle);
    throw;
  }

  FRetry.Started(std::chrono::steady_clock::now());
  if (!FRestartingWorker) PostRunStarted();
  ApplyMode(TMode::Running);
}

void TForm1::btnStopTrdClick(TObject*) {
  // The timer first: no tick may replace the worker being stopped.
  LeaveFor(TMode::Idle);
  FRetry.Reset();  // the operator ends the run, and its tries with it
  try {
    StopWorker();
  } catch (...) {
    // The worker is gone; the window is Idle before its error is reported.
    ApplyMode(TMode::Idle);
    if (!FRestartingWorker) PostRunStopped();
    throw;
  }
  if (!FRestartingWorker) PostRunStopped();
  ApplyMode(TMode::Idle);
}

void TForm1::StopWorker() {
  if (!FThread) return;
  FThread->Terminate();
  FThread->WaitFor();
  FreeAndNil(FThread);
}

void TForm1::btnRestartADCClick(TObject*) {
  // The request takes the lock that guards it (FLock) itself.
  if (FThread) FThread->RequestRestart();
}

void TForm1::btnRestartTrdClick(TObject* Sender) {
  // The run goes on through the stop and the start; it ends only if either fails.
  FRestartingWorker = true;
  try {
    btnStopTrdClick(Sender);
    btnStartTrdClick(Sender);
  } catch (...) {
    FRestartingWorker = false;
    PostRunStopped();
    throw;
  }
  FRestartingWorker = false;
}

void TForm1::PostRunStarted() {
  FHour = LogStampOf(NowLocal()) / MsPerHour;
  if (!FHooks) return;
  FHooks->Post(THuntEvent::RunStarted, "Start Trd: folder \"" + edtFolder->Text() +
                                           "\", threshold " + edtMinZeroCnt->Text() +
                                           ", interval " + edtTimerInterval->Text() + " ms");
}

void TForm1::PostRunStopped() {
  if (!FHooks) return;
  FHooks->Post(THuntEvent::RunStopped, FStopWhy.empty() ? "Stop Trd" : "Stop Trd: " + FStopWhy);
  FStopWhy.clear();
}

// Each toggle switches its auto mode on from Running and off again; switching on restarts
// nothing at once.
void TForm1::btnAutoRestADCClick(TObject*) {
  if (IsAuto(Mode())) {
    ApplyMode(TMode::Running);
    return;
  }
  FLastTick = std::chrono::steady_clock::now();  // the first tick is one interval away
  ApplyMode(TMode::AutoAdc);
}

void TForm1::btnAutoRestTrdClick(TObject*) {
  if (IsAuto(Mode())) {
    ApplyMode(TMode::Running);
    return;
  }
  FLastTick = std::chrono::steady_clock::now();  // the first tick is one interval away
  ApplyMode(TMode::AutoTrd);
}

void TForm1::tmrMainTimer(TObject* Sender) {
  FLastTick = std::chrono::steady_clock::now();
  if (Mode() != TMode::AutoTrd) {
    btnRestartADCClick(Sender);
    return;
  }
  // Auto Trd: replace the worker in place, with the threshold of the last Start and the folder
  // text of this moment.
  ReplaceWorker();
}

// Nobody may be watching: a worker that cannot be made is shown in the state line and tried
// again, the window keeps its state, and no box waits for a click. The old worker's teardown
// error (its log could not be closed) leaves it gone all the same.
void TForm1::ReplaceWorker() {
  const auto now = std::chrono::steady_clock::now();
  FRetry.Trying();
  try {
    StopWorker();
  } catch (...) {
  }
  try {
    StartWorker(edtFolder->Text(), static_cast<std::int32_t>(edtMinZeroCnt->Tag));
    FRetry.Started(now);
  } catch (const std::exception& e) {
    FRetry.Failed(now, std::string("Worker not created: ") + e.what());
    if (FHooks) FHooks->Post(THuntEvent::WorkerNotCreated, FRetry.Why(), e.what());
  } catch (...) {
    FRetry.Failed(now, "Worker not created: unknown error");
    if (FHooks) FHooks->Post(THuntEvent::WorkerNotCreated, FRetry.Why(), "unknown error");
  }
}

void TForm1::Supervise() {
  if (Mode() == TMode::Idle) return;  // nothing runs
  const auto now = std::chrono::steady_clock::now();
  if (FThread && FThread->Finished() && !FRetry.Pending()) {
    const std::string reason = FThread->StopReason().empty() ? "it ended" : FThread->StopReason();
    FRetry.Failed(now, "Worker stopped: " + reason);
    if (FHooks) FHooks->Post(THuntEvent::WorkerStopped, FRetry.Why(), reason);
  }
  if (FRetry.Due(now)) ReplaceWorker();
  // The heartbeat, at the start of every hour of the clock while the run goes on.
  const TTimeMs hour = LogStampOf(NowLocal()) / MsPerHour;
  if (hour != FHour) {
    FHour = hour;
    if (FHooks) FHooks->Post(THuntEvent::Heartbeat);
  }
}

void TForm1::StartWorker(const std::string& folder, std::int32_t minZeroCnt) {
  // Asked once per worker, not at every refresh: the folder may lie on a share that is slow to
  // answer, and the worker's log is opened here on this thread anyway.
  FFolderNote = FolderBesideText(folder, PrefixNamesFolder(folder));
  if (FHooks) FHooks->SetFolder(folder);
  FThread = new TDeviceThread(folder, minZeroCnt, &FRunStats, &FFlusher);
  FThread->SetWatchTimes(WatchTimes);
  FThread->Resume();
}

std::string TForm1::StateText(const TRunView& run) const {
  const auto now = std::chrono::steady_clock::now();
  const TMode mode = Mode();
  if (mode == TMode::Idle) return "Idle";
  // A pending try is the ladder's, beside the mode: it takes the line in any running mode.
  if (FRetry.Pending()) {
    // In Auto Trd the timer's next tick tries too, and may come first.
    auto sooner = std::chrono::steady_clock::time_point::max();
    if (mode == TMode::AutoTrd) sooner = FLastTick + std::chrono::milliseconds(tmrMain->Interval());
    return FRetry.Text(now, sooner) + FFolderNote;
  }
  const std::string every =
      " every " + IntToStr(static_cast<std::int64_t>(tmrMain->Interval())) + " ms";
  std::string state;
  switch (mode) {
    case TMode::AutoAdc:
      state = "Auto Rst ADC" + every;
      break;
    case TMode::AutoTrd:
      state = "Auto Rst Trd" + every;
      break;
    case TMode::Idle:
    case TMode::Running:
      state = RunningText(std::chrono::duration_cast<std::chrono::seconds>(now - FRunStart));
      break;
  }
  return state + SilentText(run) + FFolderNote;
}

void TForm1::tmrStatusTimer(TObject*) {
  Supervise();
  const auto now = std::chrono::steady_clock::now();
  const bool running = Mode() != TMode::Idle;
  const TRunView run = RunView();
  lblState->SetCaption(StateText(run));
  lblState->SetWarning(running && (FRetry.Pending() || run.Silent));
  lblBlocks->SetCaption(BlocksText(run.Hunt));
  // The plot is drawn anew only for a picture it has not shown: a new block, or a new run.
  const TLastSaved last = FRunStats.LastSaved();
  lblLastSaved->SetCaption(LastSavedText(last));
  if (last.Seq != FPlotSeq) {
    FPlotSeq = last.Seq;
    plotBlock->SetCaption(BlockPlotCaption(last));
    plotBlock->SetData(BlockPlotData(last));
  }
  lblSamples->SetCaption(SamplesText(run));
  lblStarts->SetCaption(StartsText(run.Hunt));
  lblSilences->SetCaption(SilencesText(run));
  lblWatched->SetCaption(WatchedText(run.Coverage));
  if (running) FWriteRate.Add(now, FRunStats.BytesWritten.load());
  lblDisk->SetCaption(DiskText(run, running ? FWriteRate.Rate() : 0.0));
  lblDisk->SetWarning(DiskWarning(run));
  if (FHooks) {
    const std::string told = FHooks->Told();
    lblHook->SetCaption(told);
    lblHook->SetWarning(!told.empty());
    // The events heard before this look take their lines from it.
    FHooks->Looked(now, LookAtStatus(*this));
  }
}
