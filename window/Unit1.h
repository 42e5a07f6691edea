// TForm1: the one window. It loads the converter library, holds the three settings, and
// starts, stops and restarts the acquisition worker, by hand or on its timer. It keeps no mode
// variable: its state is the Enabled flags of its controls and of tmrMain.
#pragma once

#include <string>

#include "DeviceThread.h"
#include "Forms.h"
#include "WorkerHost.h"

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

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void btnStartTrdClick(TObject* Sender);
  void btnStopTrdClick(TObject* Sender);
  void btnRestartADCClick(TObject* Sender);
  void btnRestartTrdClick(TObject* Sender);
  void btnAutoRestADCClick(TObject* Sender);
  void btnAutoRestTrdClick(TObject* Sender);
  void tmrMainTimer(TObject* Sender);

  // The current worker, for tests; null when none exists.
  TDeviceThread* Worker() const { return FThread; }

  // The converter library FormCreate loads. Tests point it elsewhere.
  static inline std::string LibraryName = "lcomp.dll";

 private:
  void ReturnToIdle();

  TDeviceThread* FThread = nullptr;  // owned; window's thread only
  bool FLockInitialized = false;
};
