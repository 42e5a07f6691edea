// A scripted in-process ILDEV: records every call with its arguments and the bytes of the record
// it was given, answers from a script, and keeps a real reference count. Installed behind
// CreateInstance with Install(), so a worker opens it as it would the converter library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ldev.h"

struct TFakeCall {
  std::thread::id Thread = std::this_thread::get_id();
  std::string Op;
  std::string Bytes;  // the record passed, as the call saw it on entry (empty if none)
  std::string Text;   // LoadBios's name
};

struct TFakeAnswer {
  LResult Result = 0;
  bool Throw = false;
  int AtCall = 0;  // 0: every call; N: only the N-th call of the operation
};

class TFakeDevice : public ILDEV {
 public:
  TFakeDevice();
  ~TFakeDevice();

  // Routes CreateInstance to this device (or to a null result when the script says so).
  void Install();

  // Script: the answer of an operation ("QueryInterface", "OpenLDevice", ..., "Release").
  void Answer(const std::string& op, LResult result, int atCall = 0);
  void Raise(const std::string& op, int atCall = 0);
  bool FailCreate = false;
  std::int32_t BoardType = E2010B;
  float Offset = 0.5f, Scale = 2.0f;
  std::optional<std::uint32_t> GrantedRing;  // the ring length granted; unset: what was asked
  bool NullSync = false;
  // The rate ApplyAdcParameters writes back into the record, in kHz; unset: the record is left
  // as the worker wrote it. 0 tells the worker that the rate is unknown.
  std::optional<double> ReportRateKHz;
  // Called on the caller's thread at every AsyncRequest, before it is answered, with the number
  // of that call (1 is the request of the open, then one per pass of the loop): the point where a
  // test steps a running worker deterministically.
  std::function<void(int call)> OnAsyncRequest;
  // Called on the caller's thread as StartAcquisition is entered, before it is answered: the
  // moment a library starts writing the ring.
  std::function<void()> OnStartAcquisition;

  // What happened.
  std::vector<TFakeCall> Calls;
  std::vector<std::string> Ops() const;
  int Count(const std::string& op) const;
  int Refs() const { return FRefs; }
  std::vector<std::int16_t> Ring;
  std::int32_t Sync = 0;  // the write index behind sync
  // Writes samples into the ring from index at (wrapping), then publishes the write index.
  void Produce(std::uint32_t at, const std::vector<std::int16_t>& samples);
  void Publish(std::int32_t writeIndex) { __atomic_store_n(&Sync, writeIndex, __ATOMIC_RELEASE); }

  HRESULT LDEV_CALL QueryInterface(const TGuid& iid, void** object) override;
  ULONG LDEV_CALL AddRef() override;
  ULONG LDEV_CALL Release() override;
  LResult LDEV_CALL GetSlotParam(TSlotParam* sl) override;
  LResult LDEV_CALL OpenLDevice() override;
  LResult LDEV_CALL ShutdownLDevice() override;
  LResult LDEV_CALL BindStreamBuffer(TAdcParams* ap, std::uint32_t* size, std::int16_t** data,
                                     std::int32_t** sync, std::uint32_t streamId) override;
  LResult LDEV_CALL AllocateStreamBuffer(std::uint32_t* size, std::uint32_t streamId) override;
  LResult LDEV_CALL ApplyAdcParameters(TAdcParams* ap) override;
  LResult LDEV_CALL PrepareStart() override;
  LResult LDEV_CALL StartAcquisition() override;
  LResult LDEV_CALL StopAcquisition() override;
  LResult LDEV_CALL LoadBios(const char* name) override;
  LResult LDEV_CALL AsyncRequest(TAsyncRequest* request) override;
  LResult LDEV_CALL ReadPlataDescr(TPlataDescr* pd) override;

 private:
  // Records the call and returns the scripted result (or raises).
  LResult Enter(const std::string& op, const void* record = nullptr, std::size_t size = 0,
                const std::string& text = "");
  std::map<std::string, TFakeAnswer> FScript;
  std::map<std::string, int> FCounts;
  int FRefs = 0;
};

template <class T>
std::string RecordBytes(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

class TDeviceThread;
class TTempDir;

// A worker on a scripted device, in a folder of its own; not resumed unless the test does so.
// The device is installed behind CreateInstance; the worker, if still there, is freed at the end.
class TFakeRig {
 public:
  explicit TFakeRig(std::int32_t minZeroCnt = 3);
  ~TFakeRig();
  TFakeRig(const TFakeRig&) = delete;
  TFakeRig& operator=(const TFakeRig&) = delete;

  // The worker's log messages after its three creation lines.
  std::vector<std::string> Events() const;
  std::string Folder() const;

  std::unique_ptr<TTempDir> Dir;
  TFakeDevice Fake;
  TDeviceThread* Worker = nullptr;
};
