// The log stream: lines cut at LF (a CR before it dropped), recognised, and tallied.
#include "LogScan.h"

#include <algorithm>
#include <cstring>

#include "BlockFile.h"
#include "LogVocabulary.h"
#include "Text.h"

namespace {

constexpr std::size_t kExampleChars = 120;

// Floor division: periods of times before 1899 still begin at or before the time.
TTimeMs PeriodStart(TTimeMs t, TTimeMs period) {
  // Integer division truncates toward zero, so negative times are stepped down one period: t -1500
  // with period 1000 gives q -1, remainder -500, so q becomes -2 and the start is -2000.
  TTimeMs q = t / period;
  if (t % period < 0) --q;
  return q * period;
}

}  // namespace

void TExamples::Add(std::string_view example) {
  ++Count;
  // Count counts every example, while First keeps only the first Keep of them.
  if (First.size() < Keep) First.push_back(std::string(example));
}

TLogScan::TLogScan(std::unordered_set<std::string> wanted) : FWanted(std::move(wanted)) {}

void TLogScan::Feed(const char* data, std::size_t size) {
  // Bytes counts every byte fed, including those of lines skipped as overlong.
  FFigures.Bytes += size;
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (FSkipping) {
      // The rest of an overlong line, dropped as it comes.
      if (!lf) {
        // No line end in this chunk: the whole rest belongs to the overlong line, which goes on
        // into the next Feed.
        FSkipped += static_cast<std::size_t>(end - p);
        break;
      }
      FSkipped += static_cast<std::size_t>(lf - p) + 1;
      // The line end closes the overlong line; its number is Lines + 1, given before Lines is
      // raised, and its size counts the line end.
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
      // A line without an end is carried to the next Feed; once the carry passes MaxLine it
      // becomes a skipped line, and its size so far is kept so the reported total includes it.
      if (FCarry.size() > MaxLine) {
        FSkipping = true;
        FSkipped = FCarry.size();
        FCarry.clear();
      }
      break;
    }
    std::string_view line;
    // A carried start is joined with this chunk's piece; otherwise the line is a view into data,
    // with no copy.
    if (!FCarry.empty()) {
      FCarry.append(p, lf);
      line = FCarry;
    } else {
      line = std::string_view(p, static_cast<std::size_t>(lf - p));
    }
    p = lf + 1;
    // Checked before the CR is removed, so a CRLF line's CR counts toward MaxLine; an overlong
    // line is counted but never parsed.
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
  // Views into data must be copied before Feed returns, as the caller's buffer may not outlive the
  // call.
  KeepPrevious();
}

void TLogScan::KeepPrevious() {
  for (std::size_t i = 0; i < kBefore; ++i) {
    // Ascending order matters: after the shift in Line, entry i may view the store of a higher
    // index, which is replaced only later. The copy is made before the swap so its source is
    // intact.
    if (FPrevious[i].data() == FPreviousStore[i].data()) continue;
    std::string copy(FPrevious[i]);
    FPreviousStore[i].swap(copy);
  }
  // Every view is reset to its own store after the swaps.
  for (std::size_t i = 0; i < kBefore; ++i) FPrevious[i] = FPreviousStore[i];
}

void TLogScan::Finish() {
  if (FSkipping) {
    // An overlong last line without a line end is still counted.
    ++FFigures.Lines;
    FFigures.Overlong.Add("line " + std::to_string(FFigures.Lines) + ": " + Grouped(FSkipped) +
                          " bytes, the last, without a line end");
    FSkipping = false;
  } else if (!FCarry.empty()) {
    // An unfinished last line is counted but not parsed; only its printable start is kept.
    ++FFigures.Lines;
    FFigures.CutLastLine = true;
    FFigures.CutLastLineText = Printable(FCarry, kExampleChars);
    FCarry.clear();
  }
  // Drop logs still waiting for their following lines keep the lines gathered so far.
  FPending.clear();
  FHunt.Finish();
  // No later line can settle the last file line, so it is committed as written.
  Commit(THuntModel::TFileOutcome::Written, nullptr);
  // The model's figures, and its clock and coverage, are the report's.
  static_cast<THuntFigures&>(FFigures) = FHunt.Figures();
  FFigures.HasTime = FHunt.HasLines();
  FFigures.First = FHunt.First();
  FFigures.Last = FHunt.Last();
  FFigures.FirstStamp = FHunt.FirstStamp();
  FFigures.LastStamp = FHunt.LastStamp();
  FFigures.Clock = FHunt.Clock();
  FFigures.Coverage = FHunt.Coverage();
  FFigures.RateHz = FHunt.RateHz();
}

void TLogScan::Tally(TTally& tally, TTimeMs period, TTimeMs t) { ++tally[PeriodStart(t, period)]; }

void TLogScan::Keep(std::vector<TKeptLine>& list, TTimeMs t, std::string_view text,
                    std::string_view cause) {
  // Only the first KeepLines entries are kept; later ones are dropped without a count.
  if (list.size() < TLogFigures::KeepLines) list.push_back({t, Printable(text), Printable(cause)});
}

TFileLog* TLogScan::FileLine(std::string_view name, std::string_view line, TTimeMs t, bool drop) {
  const std::string key(name);
  // Files not wanted get no log entry.
  if (!FWanted.count(key)) return nullptr;
  TFileLog& log = FFigures.Files[key];
  // A repeated name replaces the earlier entry, so the last line naming a file wins.
  log = TFileLog{};
  // The stamp comes from FFileLine, which callers must set before this call.
  log.Time = FFileLine.Stamp;
  log.LogTime = t;
  log.Line = FFigures.Lines;
  // Up to kBefore earlier lines, empty ones skipped; NamedLine then indexes the naming line
  // itself.
  for (std::string_view before : FPrevious)
    if (!before.empty()) log.Lines.push_back(Printable(before));
  log.NamedLine = log.Lines.size();
  log.Lines.push_back(Printable(line));
  // A drop line also gathers the kAfter lines after it, which Line appends while the entry is
  // pending.
  if (drop) FPending.push_back({&log, kAfter});
  return &log;
}

// The block or drop line before: the model has settled whether its file was written.
void TLogScan::Commit(THuntModel::TFileOutcome outcome, const TLogLine* failure) {
  // Each file line is committed once; None leaves it pending for a later line to settle.
  if (!FHaveFileLine || outcome == THuntModel::TFileOutcome::None) return;
  FHaveFileLine = false;
  TLogFigures& f = FFigures;
  const TFileLine& l = FFileLine;
  // A failed write is only kept as a failure line, when one is given; it is not tallied.
  if (outcome == THuntModel::TFileOutcome::Failed) {
    if (failure) Keep(f.WriteFailedList, failure->Time, failure->Message);
    return;
  }
  if (l.Drop) {
    Tally(f.DroppedPerSecond, MsPerSecond, l.Time);
    if (!l.Wanted) f.DroppedMissing.Add(Printable(l.Name, kExampleChars));
    return;
  }
  Tally(f.SavedPerSecond, MsPerSecond, l.Time);
  // Since is -1 when no converter start was known for the block.
  if (l.Since >= 0)
    f.SavedDelays.Add(l.Since);
  else
    ++f.SavedWithoutStart;
  if (!l.Wanted) f.SavedMissing.Add(Printable(l.Name, kExampleChars));
}

// The lines that tell where a block lies in the ring (see TFileLog::RingStart).
void TLogScan::RingLine(const TLogEvent& e) {
  // A marker closes only the UpdateData that comes right after it, so the flag is cleared on every
  // event.
  const bool afterShift = FAfterShift;
  FAfterShift = false;
  switch (e.Msg) {
    case TLogMsg::ThreadCreated:
    case TLogMsg::AdcRestart:
      FHaveSync = false;
      FBlockRingKnown = false;
      break;
    case TLogMsg::DataRead:
      FHaveSync = true;
      FSync = e.Num[1];
      break;
    case TLogMsg::StartShift1:
    case TLogMsg::StartShift2:
      FAfterShift = true;
      FShiftI = e.Num[1];
      FShiftCount = e.Num[0];
      FReqIdx = e.Num[3];
      break;
    case TLogMsg::UpdateData: {
      // curReqCntIdx when one was read, else the last index of a full block.
      const std::int64_t last = FReqIdx >= 0 ? FReqIdx : BlockFile::FullBlockSamples - 1;
      if (afterShift) {
        // Closed by its marker: the block's samples are the iCnt words before it.
        FBlockRingKnown = true;
        // A marker at ring index 5000 with iCnt 3000 puts the block's start at 2000.
        FBlockRingStart = FShiftI - FShiftCount;
      } else {
        // Full length at the end of a pass: its last sample is the word before the write
        // position read, at block index curReqCntIdx (or FLastICnt, see below).
        FBlockRingKnown = FHaveSync;
        // With sync 10000 and last index 2999, the start is 10000 - 1 - 2999 = 7000; it is known
        // only when a data read gave a write position.
        FBlockRingStart = FSync - 1 - last;
      }
      break;
    }
    case TLogMsg::ReadingOverrun:
      // Past full length at the end of a pass: the last sample read is at FLastICnt.
      if (FBlockRingKnown) FBlockRingStart = FSync - 1 - e.Num[0];
      FReqIdx = e.Num[1];
      break;
    default:
      break;
  }
}

void TLogScan::Line(std::string_view line) {
  TLogFigures& f = FFigures;
  ++f.Lines;
  if (!FPending.empty()) {
    // Each pending drop log takes this raw line and counts down; logs with nothing missing are
    // removed.
    for (TPending& pending : FPending) {
      pending.Log->Lines.push_back(Printable(line));
      --pending.Missing;
    }
    std::erase_if(FPending, [](const TPending& p) { return p.Missing == 0; });
  }

  const TLogLine l = ParseLogLine(line);
  if (l.Event.Msg == TLogMsg::NotTheLogs) {
    f.NotTheLogs.Add("line " + std::to_string(f.Lines) + ": " + Printable(line, kExampleChars));
  } else if (l.Event.Msg == TLogMsg::Unknown) {
    f.Unknown.Add("line " + std::to_string(f.Lines) + ": " + Printable(line, kExampleChars));
  } else {
    // The model counts the line first and returns its log time and the outcome of the previous
    // file line.
    Event(l, FHunt.Feed(l.Time, l.Event, f.Lines), line);
  }

  // The window's newest view may point into data or FCarry; Feed's KeepPrevious copies it before
  // that storage changes.
  for (std::size_t i = 0; i + 1 < kBefore; ++i) FPrevious[i] = FPrevious[i + 1];
  FPrevious[kBefore - 1] = line;
}

// What the page keeps of a line of the worker's, which the model has counted already.
void TLogScan::Event(const TLogLine& l, const THuntModel::TFed& fed, std::string_view line) {
  TLogFigures& f = FFigures;
  const TLogEvent& e = l.Event;
  const TTimeMs t = fed.LogTime;
  // The previous file line is settled before this line can start a new one.
  Commit(fed.File, &l);
  RingLine(e);
  if (IsBlockChecked(e.Msg)) {
    const TTimeMs minute = PeriodStart(t, MsPerMinute);
    // The counter is looked up again only when the minute changes.
    if (minute != FMinute || !FMinuteCount) {
      FMinute = minute;
      FMinuteCount = &f.CheckedPerMinute[minute];
    }
    ++*FMinuteCount;
    // The delay is clamped at 0 when the check's log time is before the start, and is -1 without a
    // start.
    const TTimeMs since = FHaveStart ? std::max<TTimeMs>(t - FLastStart, 0) : -1;
    if (since >= 0) f.CheckedDelays.Add(since);
    const bool ringKnown = FBlockRingKnown;
    // A ring position holds only for the next checked block, so it is consumed here.
    FBlockRingKnown = false;
    if (e.Msg == TLogMsg::ZeroCountSaved) {
      const std::string_view name = LastPathComponent(e.Text);
      // FFileLine is set before FileLine, which reads its Stamp.
      FFileLine = {false, std::string(name), t, l.Time, since, FWanted.count(std::string(name)) != 0};
      FHaveFileLine = true;
      if (TFileLog* log = FileLine(name, line, t, false)) {
        log->Zeros = e.Num[0];
        log->SinceStart = since;
        log->RingKnown = ringKnown;
        log->RingStart = FBlockRingStart;
      }
    }
    return;
  }
  if (IsSamplesLost(e.Msg)) {
    Keep(f.SamplesLostList, l.Time, l.Message);
    return;
  }
  if (IsWorkerGaveUp(e.Msg)) {
    FHaveStart = false;
    Keep(f.WatchList, l.Time, l.Message);
    return;
  }
  if (IsDeviceError(e.Msg)) {
    // The last device error is kept as the cause of a later CannotOpenDevice.
    FLastDeviceError.assign(l.Message);
    return;
  }
  switch (e.Msg) {
    case TLogMsg::PartialDropped: {
      const std::string_view name = LastPathComponent(e.Text);
      const TTimeMs since = FHaveStart ? std::max<TTimeMs>(t - FLastStart, 0) : -1;
      FFileLine = {true, std::string(name), t, l.Time, since, FWanted.count(std::string(name)) != 0};
      FHaveFileLine = true;
      if (TFileLog* log = FileLine(name, line, t, true)) log->SinceStart = since;
      break;
    }
    case TLogMsg::ThreadCreated:
      Tally(f.WorkerStartsPerSecond, MsPerSecond, t);
      FHaveStart = false;
      // A new worker starts without a device error cause.
      FLastDeviceError.clear();
      break;
    case TLogMsg::DestroyingThread:
      FHaveStart = false;
      break;
    case TLogMsg::AdcRestart:
      Tally(f.ConverterStartsPerSecond, MsPerSecond, t);
      FHaveStart = true;
      FLastStart = t;
      break;
    case TLogMsg::WorkerStopped:
      FHaveStart = false;
      Keep(f.WorkerErrorList, l.Time, l.Message);
      break;
    case TLogMsg::ConverterSilent:
    case TLogMsg::WritingAgain:
    case TLogMsg::SilenceRestart:
    case TLogMsg::MachineSlept:
      Keep(f.WatchList, l.Time, l.Message);
      break;
    case TLogMsg::CannotOpenDevice:
      FHaveStart = false;
      // The kept device error is attached as the cause, then cleared so it is not given to a later
      // failure.
      Keep(f.DeviceOpenFailureList, l.Time, l.Message, FLastDeviceError);
      FLastDeviceError.clear();
      break;
    case TLogMsg::RingRefused:
      Keep(f.RingRefusedList, l.Time, l.Message);
      break;
    case TLogMsg::DiskNearlyFull:
    case TLogMsg::DiskRoomAgain:
      Keep(f.DiskList, l.Time, l.Message);
      break;
    default:
      break;
  }
}
