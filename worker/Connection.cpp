// TDeviceThread: opening and closing the connection to the converter.

#include "DeviceLibrary.h"
#include "DeviceThread.h"
#include "LogVocabulary.h"

bool TDeviceThread::DeviceOpen() {
  if (FOpened) return true;

  bool result = false;
  pIUnknown = CreateInstance(0);
  if (!pIUnknown) {
    WriteLog(TLogEvent{TLogMsg::CreateInstanceError});
    FOpened = false;
    return false;
  }

  bool shutdownOwed = false;  // OpenLDevice succeeded and nothing has shut the device down yet
  // The failure path's close: shut down what was opened, give back every interface held.
  auto closeFailed = [&] {
    if (pLDev) {
      if (shutdownOwed) {
        shutdownOwed = false;
        pLDev->ShutdownLDevice();
      }
      ILDEV* dev = pLDev;
      pLDev = nullptr;
      dev->Release();
    }
  };

  try {
    void* queried = nullptr;
    FQueryResult = pIUnknown->QueryInterface(IID_ILDEV, &queried);
    if (FQueryResult < 0) {
      WriteLog(TLogEvent{TLogMsg::QueryInterfaceError});
    } else {
      pLDev = static_cast<ILDEV*>(queried);
      if (pLDev->OpenLDevice() == -1) {
        WriteLog(TLogEvent{TLogMsg::OpenLDeviceError});
        closeFailed();
      } else {
        shutdownOwed = true;
        if (pLDev->GetSlotParam(&sl) != 0) {
          WriteLog(TLogEvent{TLogMsg::GetSlotParamError});
          closeFailed();
        } else if (sl.BoardType != E2010B) {
          WriteLog(TLogEvent{TLogMsg::BoardTypeError});
          closeFailed();
        } else if (pLDev->LoadBios("e2010m") != 0) {
          WriteLog(TLogEvent{TLogMsg::LoadBiosError});
          closeFailed();
        } else if (pLDev->ReadPlataDescr(&pd) != 0) {
          WriteLog(TLogEvent{TLogMsg::ReadPlataDescrError});
          closeFailed();
        } else {
          // Bit for bit: the packed record's fields sit at the board's byte offsets.
          SetCalibration(pd.CalOffset, pd.CalScale);
          FAsyncPar.Code = 4;
          FAsyncPar.Arg1056 = 1;
          pLDev->AsyncRequest(&FAsyncPar);
          result = true;
        }
      }
    }
  } catch (...) {
    // An exception from the library must not leave the device open and interfaces held: close
    // as a failure would, then let the error end the worker. Errors of that close are dropped in
    // favour of the first one.
    try {
      closeFailed();
    } catch (...) {
    }
    IUnknown* unk = pIUnknown;
    pIUnknown = nullptr;
    FOpened = false;
    try {
      if (unk) unk->Release();
    } catch (...) {
    }
    throw;
  }

  // FOpened is set first so that, should this Release raise, the destructor still closes an
  // open connection.
  FOpened = result;
  IUnknown* unk = pIUnknown;
  pIUnknown = nullptr;
  unk->Release();
  return result;
}

bool TDeviceThread::DeviceClose() {
  if (!FOpened) return true;
  FOpened = false;
  bool result = true;
  if (!pLDev) return true;
  try {
    if (pLDev->ShutdownLDevice() != 0) result = false;
  } catch (...) {
    result = false;
  }
  try {
    pLDev->Release();
  } catch (...) {
    result = false;
  }
  pLDev = nullptr;
  return result;
}
