// TSimDevice: the simulated E20-10 behind ILDEV. It keeps a reference count, the open and
// firmware state, the ring and its write index, and runs the producer thread that fills the
// ring from the generated stream or a replayed file. Every operation can be made to fail
// through ADCSIM_FAIL.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimFailures.h"
#include "SimManifest.h"
#include "SimProducer.h"
#include "SimSettings.h"
#include "SimSource.h"
#include "SimStream.h"
#include "ldev.h"

class TSimDevice final : public ILDEV {
 public:
  // A device configured by settings, with a reference count of 1: opens the manifest, loads
  // the replay file or builds the generator. Null, with error naming the setting, on failure.
  static TSimDevice* Create(const TSimSettings& settings, std::string& error);

  // How many devices exist in the process.
  static int Alive();

  // Injected failures of every operation (ADCSIM_FAIL): a ":throw" raises std::runtime_error
  // and does nothing else. A code, or the caller's failure code when none is given, is
  // returned; the operation's work is done first only when the caller takes the code as
  // success (QueryInterface 0 or more, OpenLDevice anything but -1, others 0). AddRef and
  // Release return the code and leave the count alone. "#N" counts the calls on this object.

  // IUnknown: IID_ILDEV and IID_IUnknown give this object with one more reference; any other
  // id gives null and E_NOINTERFACE. The object is freed when its count reaches 0.
  HRESULT LDEV_CALL QueryInterface(const TGuid& iid, void** object) override;
  ULONG LDEV_CALL AddRef() override;
  ULONG LDEV_CALL Release() override;

  // Every operation below but OpenLDevice and ShutdownLDevice returns 1 while the device is
  // not open, and 1 for a null record or out-argument.
  LResult LDEV_CALL GetSlotParam(TSlotParam* sl) override;  // BoardType: 39 or ADCSIM_BOARD_TYPE
  LResult LDEV_CALL OpenLDevice() override;                 // 1, a handle: never fails
  // Stops acquisition and closes; the firmware must be loaded again after a new open. The ring
  // stays valid until the object is freed.
  LResult LDEV_CALL ShutdownLDevice() override;
  // After AllocateStreamBuffer: *size := the ring's length, *data := the ring, *sync := the
  // address of the write index (null with ADCSIM_NULL_SYNC=1). The record is not read.
  LResult LDEV_CALL BindStreamBuffer(TAdcParams* ap, std::uint32_t* size, std::int16_t** data,
                                     std::int32_t** sync, std::uint32_t streamId) override;
  // Stops acquisition and provides a zeroed ring of ADCSIM_RING samples, or of *size when that
  // is unset, with the write index at 0. *size is left as it is. A ring once bound is never
  // freed before the object, so that a reader's pointer into it stays valid.
  LResult LDEV_CALL AllocateStreamBuffer(std::uint32_t* size, std::uint32_t streamId) override;
  // Takes the rate in kHz (byte 20; ADCSIM_RATE_KHZ replaces it) and the block length (byte
  // 56), used from the next StartAcquisition on. 1 for a rate not above 0 or a length below 1.
  LResult LDEV_CALL ApplyAdcParameters(TAdcParams* ap) override;
  LResult LDEV_CALL PrepareStart() override;
  // Starts the producer; the stream goes on where the last stop left it, mid-block perhaps.
  // 1 without loaded firmware or ring. 0 when it is running already.
  LResult LDEV_CALL StartAcquisition() override;
  // Stops and joins the producer; 0 also when it is not running. Any thread may call it.
  LResult LDEV_CALL StopAcquisition() override;
  LResult LDEV_CALL LoadBios(const char* name) override;            // 0 for "e2010m" only
  LResult LDEV_CALL AsyncRequest(TAsyncRequest* request) override;  // 0; the record is not read
  // Writes the calibration offset and scale (ADCSIM_OFFSET, ADCSIM_SCALE) at bytes 54 and 102.
  LResult LDEV_CALL ReadPlataDescr(TPlataDescr* pd) override;

 private:
  explicit TSimDevice(const TSimSettings& settings);
  ~TSimDevice();

  // Counts a call of op; raises an injected throw; returns the failure code to inject, if any.
  std::optional<std::int32_t> Injected(TSimOp op);
  // Runs body, an operation returning LResult, under the injection rule above.
  template <class TBody>
  LResult Guarded(TSimOp op, TBody body);
  void StopProducer();  // FControl held
  void Note(const std::string& text);

  const TSimSettings FSettings;
  std::atomic<ULONG> FRefs{1};
  std::array<std::atomic<std::uint32_t>, kSimOpCount> FCalls{};  // calls per operation
  std::unique_ptr<TSimManifest> FManifest;
  std::unique_ptr<TSimSource> FSource;
  TSimStream* FStream = nullptr;  // FSource when generating, null when replaying

  std::mutex FControl;  // protects every field below, and the producer's start and stop
  bool FOpen = false;
  bool FBiosLoaded = false;
  std::vector<std::int16_t> FRing;
  std::vector<std::vector<std::int16_t>> FRetired;  // earlier rings, kept for their readers
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t FSync = 0;
  double FRateKHz = 1000.0;
  std::uint32_t FBlockLength = 36000;
  TSimProducer FProducer;
};
