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

// The loop's watch on the converter and on itself. Durations in seconds with one decimal.
// + how long no new sample came + Seconds: once, when the silence is noticed.
inline constexpr std::string_view ConverterSilent = "=== Converter silent: no new samples for ";
// + how long the silence lasted + Seconds: once, at the first new sample after it.
inline constexpr std::string_view ConverterWritingAgain = "=== Converter writing again after ";
inline constexpr std::string_view Seconds = " s";
// + the silence so far + SilenceRestartEnd; then the restart's own lines, as for Restart ADC.
inline constexpr std::string_view SilenceRestart = "=== Restarting the converter after ";
inline constexpr std::string_view SilenceRestartEnd = " s of silence";
// + the reason; the worker then ends by itself. Reasons: SilentFor + whole seconds + Seconds, or
// that, then NotRestarted.
inline constexpr std::string_view WorkerGaveUp = "=== Worker stopped: ";
inline constexpr std::string_view SilentFor = "the converter was silent for ";
inline constexpr std::string_view NotRestarted = " and could not be restarted";
// Samples lost for another cause than a lap found at a read: SamplesLost + about how many + one
// of these.
// A block or drop file took so long to write that the device may have overwritten the rest of
// the stretch the pass was reading: + seconds the write held the pass up + StalledWhyEnd.
inline constexpr std::string_view StalledWhy = " (a file write held the worker up for ";
inline constexpr std::string_view StalledWhyEnd = " s, longer than the ring lasts)";
// The worker was held up by something else (a busy machine, a slow log write) so long that the
// device may have overwritten words of the block in hand before they were read: + seconds since
// the pass read the write position + StalledWhyEnd. The count holds the block's words this pass
// read as well as those it had still to read.
inline constexpr std::string_view HeldUpWhy = " (the worker was held up for ";
// After a lap or a stall no marker came in the stretch read; the words up to the next one.
inline constexpr std::string_view SkippedWhy = " (skipped up to the next marker after an overrun)";
// The ring the library bound cannot be read: + its size + RingRefusedEnd. ADCStart then fails.
inline constexpr std::string_view RingRefused = "=== Ring of ";
inline constexpr std::string_view RingRefusedEnd = " samples refused: 1 to 2147483647 can be read";

// The free space of the output folder's disk. + the free space (as "812 MB", "2.3 GB") + end.
inline constexpr std::string_view DiskNearlyFull = "=== Disk nearly full: ";
inline constexpr std::string_view DiskNearlyFullEnd =
    " free; blocks are checked and logged but not saved";
inline constexpr std::string_view DiskRoomAgain = "=== Disk has room again: ";
inline constexpr std::string_view DiskRoomAgainEnd = " free; blocks are saved again";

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
// While the disk is nearly full: ZeroCountSaved + z + NotSavedDiskFull in place of the line that
// names a block file, and PartialNotSaved + the block's samples + DropNotSavedDiskFull in place
// of the one that names a drop file.
inline constexpr std::string_view NotSavedDiskFull = ", not saved (disk nearly full)";
inline constexpr std::string_view PartialNotSaved = "        Partial update of ";
inline constexpr std::string_view DropNotSavedDiskFull = " samples not saved (disk nearly full)";

}  // namespace LogText
