// TSimDevice: the simulated E20-10 behind ILDEV. It keeps a reference count, the open and
// firmware state, the ring and its write index, and runs the producer thread that fills the
// ring from the generated stream or a replayed file. Every operation can be made to fail
// through ADCSIM_FAIL; the converter can fall silent (ADCSIM_SILENT) and the device be
// unplugged (ADCSIM_UNPLUG).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimAlarm.h"
#include "SimFailures.h"
#include "SimManifest.h"
#include "SimProducer.h"
#include "SimSettings.h"
#include "SimSource.h"
#include "SimStream.h"
#include "SimTime.h"
#include "SimWindow.h"
#include "ldev.h"

class TSimDevice final : public ILDEV {
 public:
  // A device configured by settings, with a reference count of 1: opens the manifest, loads
  // the replay file or builds the generator. ADCSIM_UNPLUG's window counts from unplugOrigin,
  // which the caller keeps the same for the objects that share the window. Every time the
  // device keeps is time's: when it was made, its starts, its windows, its producer's pacing.
  // time outlives the device. Null, with error naming the setting, on failure.
  static TSimDevice* Create(const TSimSettings& settings, TSimClock::time_point unplugOrigin,
                            std::string& error, TSimTime& time = SimSteadyTime());

  // How many devices exist in the process.
  static int Alive();

  // Injected failures of every operation (ADCSIM_FAIL): a ":throw" raises std::runtime_error
  // and does nothing else. A code, or the caller's failure code when none is given, is
  // returned; the operation's work is done first only when the caller takes the code as
  // success (QueryInterface 0 or more, OpenLDevice anything but -1, others 0). AddRef and
  // Release return the code and leave the count alone. "#N" counts the calls on this object.

  // Unplugging (ADCSIM_UNPLUG): an object that has existed at any moment inside the window
  // fails every ILDEV operation from the window's start on, for good, with its caller's failure
  // code (OpenLDevice -1, the others 1) and without doing its work, whatever ADCSIM_FAIL says
  // (the call is still counted for "#N"). Its producer is stopped at the window's start,
  // having written the words due by then. An object made after the window's end works.
  // IUnknown's three methods always work.

  // Silence (ADCSIM_SILENT): the window counts from this object's first StartAcquisition that
  // starts the producer. Inside it the producer writes nothing, across stops and restarts;
  // after it the stream goes on from the word it paused at.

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
  // 1 without loaded firmware or ring. 0 when it is running already. Inside the silent window
  // the producer writes nothing until the window ends.
  LResult LDEV_CALL StartAcquisition() override;
  // Stops and joins the producer; 0 also when it is not running. Any thread may call it.
  LResult LDEV_CALL StopAcquisition() override;
  LResult LDEV_CALL LoadBios(const char* name) override;            // 0 for "e2010m" only
  LResult LDEV_CALL AsyncRequest(TAsyncRequest* request) override;  // 0; the record is not read
  // Writes the calibration offset and scale (ADCSIM_OFFSET, ADCSIM_SCALE) at bytes 54 and 102.
  LResult LDEV_CALL ReadPlataDescr(TPlataDescr* pd) override;

 private:
  TSimDevice(const TSimSettings& settings, std::optional<TSimSpan> unplug, TSimTime& time);
  ~TSimDevice();

  // Whether this object has met the unplugged window by now, and so fails.
  bool Gone() const;
  // Sets the alarm for the unplugged window's start and end, or notes that it has begun.
  void WatchUnplug();
  // The alarm's action at the window's start: stops the producer.
  void Unplug();

  // Counts a call of op; raises an injected throw; returns the failure code to inject, if any.
  std::optional<std::int32_t> Injected(TSimOp op);
  // Runs body, an operation returning LResult, under the injection rule above.
  template <class TBody>
  LResult Guarded(TSimOp op, TBody body);
  // FControl held. See TSimProducer::Stop for at.
  void StopProducer(std::optional<TSimClock::time_point> at = std::nullopt);
  void Note(const std::string& text);

  const TSimSettings FSettings;
  TSimTime& FTime;
  const TSimClock::time_point FMade;      // when CreateInstance made the object
  const std::optional<TSimSpan> FUnplug;  // ADCSIM_UNPLUG on the process's timeline
  TSimAlarm FAlarm;                       // unplugs at FUnplug's start, notes its end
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
  std::optional<TSimSpan> FSilence;  // ADCSIM_SILENT, placed at the first start of the producer
  TSimProducer FProducer;
};
