// Failure injection: which operations of the simulated library fail, at which call, and how,
// parsed from the text of ADCSIM_FAIL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The operations that can be made to fail: the library's export and every method of ILDEV.
enum class TSimOp {
  CreateInstance,
  QueryInterface,
  AddRef,
  Release,
  GetSlotParam,
  OpenLDevice,
  ShutdownLDevice,
  BindStreamBuffer,
  AllocateStreamBuffer,
  ApplyAdcParameters,
  PrepareStart,
  StartAcquisition,
  StopAcquisition,
  LoadBios,
  AsyncRequest,
  ReadPlataDescr,
};
inline constexpr std::size_t kSimOpCount = 16;

const char* SimOpName(TSimOp op);

// The result by which the caller recognises a failure of op when no code is given: a negative
// HRESULT for QueryInterface, -1 for OpenLDevice, 1 for the others.
std::int32_t SimDefaultFailureCode(TSimOp op);

// Whether the caller takes code, returned by op, as success: QueryInterface non-negative,
// OpenLDevice anything but -1, the others 0. AddRef and Release return counts, never success.
bool SimCodeMeansSuccess(TSimOp op, std::int32_t code);

// One injected failure: raise std::runtime_error, or return Code.
struct TSimFailure {
  bool Throw = false;
  std::int32_t Code = 0;
};

// The parsed list "Operation[#N][:throw|:CODE],...". An item without #N applies to every call;
// where several items match a call the first one listed wins.
class TSimFailures {
 public:
  // Parses text (empty: no failures). On a malformed item returns false and describes it in
  // error, without naming the setting.
  bool Parse(std::string_view text, std::string& error);

  // The failure to inject at the call-th call (1-based) of op, if any.
  std::optional<TSimFailure> Match(TSimOp op, std::uint32_t call) const;

 private:
  struct TItem {
    TSimOp Op;
    std::uint32_t Call;  // 0: every call
    TSimFailure Failure;
  };
  std::vector<TItem> FItems;
};

// Raises the exception of an injected ":throw", naming op.
[[noreturn]] void SimThrowInjected(TSimOp op);
