// The log stream: lines cut at LF (a CR before it dropped), recognised, and tallied.
#include "LogScan.h"

#include <algorithm>
#include <cstring>

#include "BlockFile.h"
#include "LogLine.h"
#include "Text.h"

namespace {

constexpr std::size_t kExampleChars = 120;

// Floor division: periods of times before 1899 still begin at or before the time.
TTimeMs PeriodStart(TTimeMs t, TTimeMs period) {
  TTimeMs q = t / period;
  if (t % period < 0) --q;
  return q * period;
}

}  // namespace

void TExamples::Add(std::string_view example) {
  ++Count;
  if (First.size() < Keep) First.push_back(std::string(example));
}

TLogScan::TLogScan(std::unordered_set<std::string> wanted) : FWanted(std::move(wanted)) {}

void TLogScan::Feed(const char* data, std::size_t size) {
  FFigures.Bytes += size;
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (FSkipping) {
      // The rest of an overlong line, dropped as it comes.
      if (!lf) {
        FSkipped += static_cast<std::size_t>(end - p);
        break;
      }
      FSkipped += static_cast<std::size_t>(lf - p) + 1;
      FFigures.Overlong.Add("line " + std::to_string(FFigures.Lines + 1) + ": " +
                            Grouped(FSkipped) + " bytes");
      ++FFigures.Lines;
      FSkipping = false;
      FSkipped = 0;
      p = lf + 1;
      continue;
    }
    if (!lf) {
      FCarry.append(p, end);
      if (FCarry.size() > MaxLine) {
        FSkipping = true;
        FSkipped = FCarry.size();
        FCarry.clear();
      }
      break;
    }
    std::string_view line;
    if (!FCarry.empty()) {
      FCarry.append(p, lf);
      line = FCarry;
    } else {
      line = std::string_view(p, static_cast<std::size_t>(lf - p));
    }
    p = lf + 1;
    if (line.size() > MaxLine) {
      // Counted with its line end, as a line skipped piece by piece is.
      ++FFigures.Lines;
      FFigures.Overlong.Add("line " + std::to_string(FFigures.Lines) + ": " +
                            Grouped(line.size() + 1) + " bytes");
    } else {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Line(line);
    }
    if (!FCarry.empty()) {
      // The views of the previous lines may point into FCarry: keep copies before it changes.
      KeepPrevious();
      FCarry.clear();
    }
  }
  KeepPrevious();
}

void TLogScan::KeepPrevious() {
  for (std::size_t i = 0; i < kBefore; ++i) {
    if (FPrevious[i].data() == FPreviousStore[i].data()) continue;
    std::string copy(FPrevious[i]);
    FPreviousStore[i].swap(copy);
  }
  for (std::size_t i = 0; i < kBefore; ++i) FPrevious[i] = FPreviousStore[i];
}

void TLogScan::Finish() {
  if (FSkipping) {
    ++FFigures.Lines;
    FFigures.Overlong.Add("line " + std::to_string(FFigures.Lines) + ": " + Grouped(FSkipped) +
                          " bytes, the last, without a line end");
    FSkipping = false;
  } else if (!FCarry.empty()) {
    ++FFigures.Lines;
    FFigures.CutLastLine = true;
    FFigures.CutLastLineText = Printable(FCarry, kExampleChars);
    FCarry.clear();
  }
  FPending.clear();
  Commit();
  FFigures.RateHz = FRate.Hz();
  FFigures.Coverage = FCoverage.Finish(FFigures.RateHz);
}

void TLogScan::Tally(TTally& tally, TTimeMs period, TTimeMs t) { ++tally[PeriodStart(t, period)]; }

void TLogScan::Keep(std::vector<TKeptLine>& list, TTimeMs t, std::string_view text,
                    std::string_view cause) {
  if (list.size() < TLogFigures::KeepLines) list.push_back({t, Printable(text), Printable(cause)});
}

TFileLog* TLogScan::FileLine(std::string_view name, std::string_view line, TTimeMs t, bool drop) {
  const std::string key(name);
  if (!FWanted.count(key)) return nullptr;
  TFileLog& log = FFigures.Files[key];
  log = TFileLog{};
  log.Time = FFileLine.Stamp;
  log.LogTime = t;
  log.Line = FFigures.Lines;
  for (std::string_view before : FPrevious)
    if (!before.empty()) log.Lines.push_back(Printable(before));
  log.NamedLine = log.Lines.size();
  log.Lines.push_back(Printable(line));
  if (drop) FPending.push_back({&log, kAfter});
  return &log;
}

void TLogScan::Commit() {
  if (!FHaveFileLine) return;
  FHaveFileLine = false;
  TLogFigures& f = FFigures;
  const TFileLine& l = FFileLine;
  if (l.Drop) {
    ++f.BlocksDropped;
    Tally(f.DroppedPerSecond, MsPerSecond, l.Time);
    if (!l.Wanted) f.DroppedMissing.Add(Printable(l.Name, kExampleChars));
    return;
  }
  ++f.BlocksSaved;
  Tally(f.SavedPerSecond, MsPerSecond, l.Time);
  if (l.Since >= 0)
    f.SavedDelays.Add(l.Since);
  else
    ++f.SavedWithoutStart;
  if (!l.Wanted) f.SavedMissing.Add(Printable(l.Name, kExampleChars));
}

// The lines that tell where a block lies in the ring (see TFileLog::RingStart).
void TLogScan::RingLine(const TLogLine& l) {
  const bool afterShift = FAfterShift;
  FAfterShift = false;
  switch (l.Kind) {
    case TLineKind::ThreadCreated:
    case TLineKind::AdcRestart:
      FHaveSync = false;
      FBlockRingKnown = false;
      break;
    case TLineKind::DataRead:
      FHaveSync = true;
      FSync = l.Value2;
      break;
    case TLineKind::StartShift:
      FAfterShift = true;
      FShiftI = l.Value2;
      FShiftCount = l.Value;
      FReqIdx = l.Value3;
      break;
    case TLineKind::UpdateData: {
      const std::int64_t last = FReqIdx >= 0 ? FReqIdx : BlockFile::FullBlockSamples - 1;
      if (afterShift) {
        // Closed by its marker: the block's samples are the iCnt words before it.
        FBlockRingKnown = true;
        FBlockRingStart = FShiftI - FShiftCount;
      } else {
        // Full length at the end of a pass: its last sample is the word before the write
        // position read, at block index curReqCntIdx (or FLastICnt, see below).
        FBlockRingKnown = FHaveSync;
        FBlockRingStart = FSync - 1 - last;
      }
      break;
    }
    case TLineKind::ReadingOverrun:
      // Past full length at the end of a pass: the last sample read is at FLastICnt.
      if (FBlockRingKnown) FBlockRingStart = FSync - 1 - l.Value;
      FReqIdx = l.Value2;
      break;
    default:
      break;
  }
}

void TLogScan::Line(std::string_view line) {
  TLogFigures& f = FFigures;
  ++f.Lines;
  if (!FPending.empty()) {
    for (TPending& pending : FPending) {
      pending.Log->Lines.push_back(Printable(line));
      --pending.Missing;
    }
    std::erase_if(FPending, [](const TPending& p) { return p.Missing == 0; });
  }

  const TLogLine l = ParseLogLine(line);
  if (l.Kind == TLineKind::NotTheLogs) {
    f.NotTheLogs.Add("line " + std::to_string(f.Lines) + ": " + Printable(line, kExampleChars));
  } else if (l.Kind == TLineKind::Unknown) {
    f.Unknown.Add("line " + std::to_string(f.Lines) + ": " + Printable(line, kExampleChars));
  } else {
    const std::size_t steps = f.Clock.Steps().size();
    const TTimeMs t = f.Clock.Next(l, f.Lines);
    if (f.Clock.Steps().size() != steps) FRate.Break();
    if (!f.HasTime) {
      f.First = t;
      f.FirstStamp = l.Time;
      f.HasTime = true;
    }
    f.Last = t;
    f.LastStamp = l.Time;
    Event(l, t, line);
  }

  for (std::size_t i = 0; i + 1 < kBefore; ++i) FPrevious[i] = FPrevious[i + 1];
  FPrevious[kBefore - 1] = line;
}

void TLogScan::Event(const TLogLine& l, TTimeMs t, std::string_view line) {
  TLogFigures& f = FFigures;
  // The block or drop line before this one: its file was written unless this is the error
  // that names it.
  if (FHaveFileLine) {
    if (l.Kind == TLineKind::WorkerStopped && !l.Name.empty() && l.Name == FFileLine.Name) {
      FHaveFileLine = false;
      ++(FFileLine.Drop ? f.DropsWriteFailed : f.BlocksWriteFailed);
      Keep(f.WriteFailedList, l.Time, l.Message);
    } else {
      Commit();
    }
  }
  RingLine(l);
  switch (l.Kind) {
    case TLineKind::BlockChecked:
    case TLineKind::BlockSaved:
    case TLineKind::BlockNotSaved: {
      ++f.BlocksChecked;
      const TTimeMs minute = PeriodStart(t, MsPerMinute);
      if (minute != FMinute || !FMinuteCount) {
        FMinute = minute;
        FMinuteCount = &f.CheckedPerMinute[minute];
      }
      ++*FMinuteCount;
      const TTimeMs since = FHaveStart ? std::max<TTimeMs>(t - FLastStart, 0) : -1;
      if (since >= 0) f.CheckedDelays.Add(since);
      const bool ringKnown = FBlockRingKnown;
      FBlockRingKnown = false;
      if (l.Kind == TLineKind::BlockNotSaved) {
        ++f.BlocksNotSavedDiskFull;
      } else if (l.Kind == TLineKind::BlockSaved) {
        FFileLine = {
            false, std::string(l.Name), t, l.Time, since, FWanted.count(std::string(l.Name)) != 0};
        FHaveFileLine = true;
        if (TFileLog* log = FileLine(l.Name, line, t, false)) {
          log->Zeros = l.Value;
          log->SinceStart = since;
          log->RingKnown = ringKnown;
          log->RingStart = FBlockRingStart;
        }
      }
      break;
    }
    case TLineKind::BlockDropped: {
      const TTimeMs since = FHaveStart ? std::max<TTimeMs>(t - FLastStart, 0) : -1;
      FFileLine = {
          true, std::string(l.Name), t, l.Time, since, FWanted.count(std::string(l.Name)) != 0};
      FHaveFileLine = true;
      if (TFileLog* log = FileLine(l.Name, line, t, true)) log->SinceStart = since;
      break;
    }
    case TLineKind::DropNotSaved:
      ++f.DropsNotSavedDiskFull;
      break;
    case TLineKind::ThreadCreated:
      ++f.Workers;
      Tally(f.WorkerStartsPerSecond, MsPerSecond, t);
      FHaveStart = false;
      FLastDeviceError.clear();
      FCoverage.Created(t);
      FRate.Break();
      break;
    case TLineKind::DestroyingThread:
      FHaveStart = false;
      FCoverage.Destroyed(t);
      break;
    case TLineKind::AdcRestart:
      ++f.ConverterStarts;
      Tally(f.ConverterStartsPerSecond, MsPerSecond, t);
      FHaveStart = true;
      FLastStart = t;
      FCoverage.ConverterStart(t);
      FRate.Break();
      break;
    case TLineKind::DataRead:
      FCoverage.Read(t);
      FRate.Read(t, l.Value3);
      break;
    case TLineKind::SamplesLost: {
      ++f.SamplesLostLines;
      TLostTally& by = f.LostBy[static_cast<std::size_t>(l.Lost)];
      ++by.Lines;
      if (l.Value > 0) {
        f.SamplesLost += static_cast<std::uint64_t>(l.Value);
        by.Samples += static_cast<std::uint64_t>(l.Value);
      }
      Keep(f.SamplesLostList, l.Time, l.Message);
      FCoverage.Lost(t, l.Value);
      FRate.Break();
      break;
    }
    case TLineKind::WorkerStopped:
      ++f.WorkerErrors;
      FHaveStart = false;
      Keep(f.WorkerErrorList, l.Time, l.Message);
      FCoverage.Ended(t);
      break;
    case TLineKind::WorkerGaveUp:
      ++f.WorkersGivenUp;
      FHaveStart = false;
      Keep(f.WatchList, l.Time, l.Message);
      FCoverage.Ended(t);
      break;
    case TLineKind::ConverterSilent:
      ++f.SilentLines;
      Keep(f.WatchList, l.Time, l.Message);
      FCoverage.Silent(t, l.Value);
      FRate.Break();
      break;
    case TLineKind::WritingAgain:
      Keep(f.WatchList, l.Time, l.Message);
      FCoverage.WritingAgain(t);
      FRate.Break();
      break;
    case TLineKind::SilenceRestart:
      ++f.WatchdogRestarts;
      Keep(f.WatchList, l.Time, l.Message);
      FCoverage.Line(t);
      break;
    case TLineKind::DeviceError:
      FLastDeviceError.assign(l.Message);
      FCoverage.Line(t);
      break;
    case TLineKind::CannotOpenDevice:
      ++f.DeviceOpenFailures;
      FHaveStart = false;
      Keep(f.DeviceOpenFailureList, l.Time, l.Message, FLastDeviceError);
      FLastDeviceError.clear();
      FCoverage.Ended(t);
      break;
    case TLineKind::AdcError:
      ++f.ConverterErrors;
      if (l.Value == 1)
        FCoverage.StartFailed(t);
      else
        FCoverage.Line(t);
      break;
    case TLineKind::RingRefused:
      ++f.RingsRefused;
      Keep(f.RingRefusedList, l.Time, l.Message);
      FCoverage.StartFailed(t);
      break;
    case TLineKind::DiskNearlyFull:
    case TLineKind::DiskRoomAgain:
      ++(l.Kind == TLineKind::DiskNearlyFull ? f.DiskFullMarks : f.DiskRoomMarks);
      Keep(f.DiskList, l.Time, l.Message);
      FCoverage.Line(t);
      break;
    case TLineKind::Empty:
      // The framing of the life lines: it says nothing of a worker, and must not open one
      // before the first "*** THREAD CREATED.".
      break;
    default:
      FCoverage.Line(t);
      break;
  }
}
