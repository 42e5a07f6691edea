// The fixed texts of the thread log, shared by the worker that writes them and the report that
// reads them back. A line is the time stamp (LogStampFormat, 23 characters), LogStampGap and the
// message, ended by CR LF. Texts that end in a blank or a punctuation mark are heads: the worker
// follows them with the values named beside them. Changing a text here changes the log.
#pragma once

#include <cstddef>
#include <string_view>

namespace LogText {

inline constexpr std::string_view LogStampFormat = "yyyy-mm-dd hh:mm:ss.zzz";
inline constexpr std::size_t LogStampLength = 23;
inline constexpr std::string_view LogStampGap = "   ";
inline constexpr std::string_view LineEnd = "\r\n";

// Worker life, each between two empty messages.
inline constexpr std::string_view ThreadCreated = "*** THREAD CREATED.";
inline constexpr std::string_view DestroyingThread = "*** DESTROYING THREAD.";

// Device connection: each failure names the failed call.
inline constexpr std::string_view CreateInstanceError = "=== CreateInstance(slot) error.";
inline constexpr std::string_view QueryInterfaceError =
    "=== pIUnknown.QueryInterface(IID_ILDEV, pLDev) error.";
inline constexpr std::string_view OpenLDeviceError = "=== pLDev.OpenLDevice error.";
inline constexpr std::string_view GetSlotParamError = "=== pLDev.GetSlotParam(sl) error.";
inline constexpr std::string_view BoardTypeError = "=== sl.BoardType <> E2010B";
inline constexpr std::string_view LoadBiosError = "=== pLDev.LoadBios(e2010m) error.";
inline constexpr std::string_view ReadPlataDescrError = "=== pLDev.ReadPlataDescr(pd) error.";
inline constexpr std::string_view CannotOpenDevice = "=== Cannot open device.";

// Converter start and stop.
inline constexpr std::string_view AdcRestart = "ADC RESTART";  // between two empty messages
inline constexpr std::string_view AdcStartErrors = "=== ADCStart errors.";
inline constexpr std::string_view AdcStartException = "=== ADCStart exception.";
inline constexpr std::string_view AdcStopError = "=== ADCStop error.";
inline constexpr std::string_view AdcStopException = "=== ADCStop exception.";

// The loop: + FLastSync + DataReadSync + sync^ + DataReadCount + n.
inline constexpr std::string_view DataRead = "    Data read : FLastSync = ";
inline constexpr std::string_view DataReadSync = ", sync^ = ";
inline constexpr std::string_view DataReadCount = ", records to read = ";
// + FLastSync + ", sync^ = " + sync^ + ", ring size = " + size.
inline constexpr std::string_view WriteOutsideRing =
    "=== Write position outside the ring: FLastSync = ";
// + about how many + SamplesLostWhy.
inline constexpr std::string_view SamplesLost = "=== Samples lost: about ";
inline constexpr std::string_view SamplesLostWhy = " (the ring was overrun between two reads)";
inline constexpr std::string_view UpdateData = "=== Update data.";
// + FLastICnt + ReadingOverrunIdx + curReqCntIdx.
inline constexpr std::string_view ReadingOverrun = "      Reading overrun : FLastICnt = ";
inline constexpr std::string_view ReadingOverrunIdx = ", curReqCntIdx = ";
// + the error's message.
inline constexpr std::string_view WorkerStopped = "=== Worker stopped by an error: ";

// Block assembly: + iCnt + StartShiftI + i + StartShiftData + data[i] + StartShiftIdx +
// curReqCntIdx (no comma before curReqCntIdx).
inline constexpr std::string_view StartShift1 = "      start shift (1): iCnt = ";
inline constexpr std::string_view StartShift2 = "      start shift (2): iCnt = ";
inline constexpr std::string_view StartShiftI = ", i = ";
inline constexpr std::string_view StartShiftData = ", data[i] = ";
inline constexpr std::string_view StartShiftIdx = " curReqCntIdx = ";
// + the drop file's name as formed (the folder prefix as typed, then the file name).
inline constexpr std::string_view PartialDropped = "        Partial update dropped to ";

// The zero check: ZeroCountOk + z + ZeroCountOkEnd, or ZeroCountSaved + z + DataRecordedTo +
// the block file's name as formed.
inline constexpr std::string_view ZeroCountOk = "      ZeroCount OK (";
inline constexpr std::string_view ZeroCountOkEnd = ")";
inline constexpr std::string_view ZeroCountSaved = "      ZeroCount = ";
inline constexpr std::string_view DataRecordedTo = ", data recorded to ";

}  // namespace LogText
