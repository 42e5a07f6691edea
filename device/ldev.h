// The converter library's interface as this program calls it: IUnknown, ILDEV and the four
// records exchanged with the library. Written from the operations the worker uses; the layout of
// ILDEV has not been checked against the maker's binary library.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#define LDEV_CALL __stdcall
#else
#define LDEV_CALL
#endif

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

// Result codes of the library: 0 is success for every operation but OpenLDevice (failure -1) and
// AsyncRequest (result ignored).
using LResult = std::int32_t;

struct TGuid {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

inline bool operator==(const TGuid& a, const TGuid& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// {32BB8320-B41B-11CF-A6BB-0080C7B2D682}
inline constexpr TGuid IID_ILDEV = {
    0x32BB8320, 0xB41B, 0x11CF, {0xA6, 0xBB, 0x00, 0x80, 0xC7, 0xB2, 0xD6, 0x82}};
// {00000000-0000-0000-C000-000000000046}
inline constexpr TGuid IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr std::int32_t E2010B = 39;  // TSlotParam::BoardType of the E20-10 module

#pragma pack(push, 1)

// Slot parameters, filled by ILDEV::GetSlotParam. Only BoardType is read.
struct TSlotParam {
  std::uint8_t Reserved0[36];
  std::int32_t BoardType;
  std::uint8_t Reserved1[40];
};

// Board description, filled by ILDEV::ReadPlataDescr. Only the two calibration constants are
// read; both stand at offsets that are not multiples of four.
struct TPlataDescr {
  std::uint8_t Reserved0[54];
  float CalOffset;  // added to each raw sample before scaling
  std::uint8_t Reserved1[44];
  float CalScale;  // gain applied after the offset
  std::uint8_t Reserved2[150];
};

// Asynchronous request passed to ILDEV::AsyncRequest. The worker writes Code (4 when opening,
// 7 on every pass), Arg544 (1 on every pass) and Arg1056 (1 when opening); the rest belongs to
// the library.
struct TAsyncRequest {
  std::int32_t Code;
  std::uint8_t Reserved0[540];
  std::int32_t Arg544;
  std::uint8_t Reserved1[508];
  std::int32_t Arg1056;
};

// Converter parameters passed to ApplyAdcParameters and BindStreamBuffer. The worker writes the
// named words on every start and never reads the record back; the Reserved bytes belong to the
// library. RateKHz and Word28 are doubles that are not aligned to eight bytes.
struct TAdcParams {
  std::int32_t Word0;  // 1
  std::uint8_t Reserved4[4];
  std::int32_t SamplesPerRequest;  // 9000
  std::int32_t Word12;             // 64
  std::int32_t Word16;             // 1
  double RateKHz;                  // 1000.0
  double Word28;                   // 0.0
  std::uint8_t Reserved36[4];
  std::int32_t Word40;  // 1
  std::uint8_t Reserved44[8];
  std::int32_t Word52;       // 0
  std::int32_t BlockLength;  // FReqCnt * 9000
  std::int32_t Word60;       // 132
  std::int32_t Word64;       // 0
  std::int32_t Word68;       // 0
  std::int32_t Word72;       // 64
  std::int32_t Word76;       // 1024
  std::int32_t Word80;       // 1
  std::int32_t Word84;       // 0
  std::uint8_t Reserved88[508];
  std::int32_t Word596;  // 1
  std::int32_t Word600;  // 1
};

#pragma pack(pop)

static_assert(sizeof(TSlotParam) == 80);
static_assert(offsetof(TSlotParam, BoardType) == 36);
static_assert(sizeof(TPlataDescr) == 256);
static_assert(offsetof(TPlataDescr, CalOffset) == 54);
static_assert(offsetof(TPlataDescr, CalScale) == 102);
static_assert(sizeof(TAsyncRequest) == 1060);
static_assert(offsetof(TAsyncRequest, Code) == 0);
static_assert(offsetof(TAsyncRequest, Arg544) == 544);
static_assert(offsetof(TAsyncRequest, Arg1056) == 1056);
static_assert(sizeof(TAdcParams) == 604);
static_assert(offsetof(TAdcParams, Word0) == 0);
static_assert(offsetof(TAdcParams, SamplesPerRequest) == 8);
static_assert(offsetof(TAdcParams, Word12) == 12);
static_assert(offsetof(TAdcParams, Word16) == 16);
static_assert(offsetof(TAdcParams, RateKHz) == 20);
static_assert(offsetof(TAdcParams, Word28) == 28);
static_assert(offsetof(TAdcParams, Word40) == 40);
static_assert(offsetof(TAdcParams, Word52) == 52);
static_assert(offsetof(TAdcParams, BlockLength) == 56);
static_assert(offsetof(TAdcParams, Word60) == 60);
static_assert(offsetof(TAdcParams, Word64) == 64);
static_assert(offsetof(TAdcParams, Word68) == 68);
static_assert(offsetof(TAdcParams, Word72) == 72);
static_assert(offsetof(TAdcParams, Word76) == 76);
static_assert(offsetof(TAdcParams, Word80) == 80);
static_assert(offsetof(TAdcParams, Word84) == 84);
static_assert(offsetof(TAdcParams, Word596) == 596);
static_assert(offsetof(TAdcParams, Word600) == 600);

// COM-style base interface. No virtual destructor: objects are freed by their own Release.
struct IUnknown {
  virtual HRESULT LDEV_CALL QueryInterface(const TGuid& iid, void** object) = 0;
  virtual ULONG LDEV_CALL AddRef() = 0;
  virtual ULONG LDEV_CALL Release() = 0;
};

// The converter device. Every call comes from one thread at a time: the worker's, or the window's
// for the final close. The operations stand in this order after IUnknown's three.
struct ILDEV : IUnknown {
  virtual LResult LDEV_CALL GetSlotParam(TSlotParam* sl) = 0;
  virtual LResult LDEV_CALL OpenLDevice() = 0;  // -1 = failure, any other value success
  virtual LResult LDEV_CALL ShutdownLDevice() = 0;
  // Binds the ring: *size becomes the granted length in samples, *data the ring of that many
  // samples, *sync the address of the 32-bit index of the next sample to be written, which the
  // library publishes with release ordering after the samples before it.
  virtual LResult LDEV_CALL BindStreamBuffer(TAdcParams* ap, std::uint32_t* size,
                                             std::int16_t** data, std::int32_t** sync,
                                             std::uint32_t streamId) = 0;
  virtual LResult LDEV_CALL AllocateStreamBuffer(std::uint32_t* size, std::uint32_t streamId) = 0;
  virtual LResult LDEV_CALL ApplyAdcParameters(TAdcParams* ap) = 0;
  virtual LResult LDEV_CALL PrepareStart() = 0;
  virtual LResult LDEV_CALL StartAcquisition() = 0;
  virtual LResult LDEV_CALL StopAcquisition() = 0;
  virtual LResult LDEV_CALL LoadBios(const char* name) = 0;  // zero-terminated 8-bit text
  virtual LResult LDEV_CALL AsyncRequest(TAsyncRequest* request) = 0;
  virtual LResult LDEV_CALL ReadPlataDescr(TPlataDescr* pd) = 0;
};

// The library's one export, looked up by name "CreateInstance".
extern "C" {
typedef IUnknown*(LDEV_CALL* TCreateInstance)(std::uint32_t slot);
}
