// The log stream: lines cut at LF (a CR before it dropped), recognised, and tallied.
#include "LogScan.h"

#include <algorithm>
#include <cstring>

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
}

void TLogScan::Tally(TTally& tally, TTimeMs period, TTimeMs t) { ++tally[PeriodStart(t, period)]; }

void TLogScan::Keep(std::vector<TKeptLine>& list, TTimeMs t, std::string_view text,
                    std::string_view cause) {
  if (list.size() < TLogFigures::KeepLines) list.push_back({t, Printable(text), Printable(cause)});
}

TFileLog* TLogScan::FileLine(std::string_view name, std::string_view line, TTimeMs t, bool drop) {
  const std::string key(name);
  if (!FWanted.count(key)) {
    (drop ? FFigures.DroppedMissing : FFigures.SavedMissing).Add(Printable(name, kExampleChars));
    return nullptr;
  }
  TFileLog& log = FFigures.Files[key];
  log = TFileLog{};
  log.Time = t;
  for (std::string_view before : FPrevious)
    if (!before.empty()) log.Lines.push_back(Printable(before));
  log.NamedLine = log.Lines.size();
  log.Lines.push_back(Printable(line));
  if (drop) FPending.push_back({&log, kAfter});
  return &log;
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
    const TTimeMs t = l.Time;
    if (!f.HasTime) {
      f.First = f.Last = t;
      f.HasTime = true;
    } else {
      f.First = std::min(f.First, t);
      f.Last = std::max(f.Last, t);
    }
    switch (l.Kind) {
      case TLineKind::BlockChecked:
      case TLineKind::BlockSaved: {
        ++f.BlocksChecked;
        const TTimeMs minute = PeriodStart(t, MsPerMinute);
        if (minute != FMinute || !FMinuteCount) {
          FMinute = minute;
          FMinuteCount = &f.CheckedPerMinute[minute];
        }
        ++*FMinuteCount;
        const TTimeMs since = FHaveStart ? std::max<TTimeMs>(t - FLastStart, 0) : -1;
        if (since >= 0) f.CheckedDelays.Add(since);
        if (l.Kind == TLineKind::BlockSaved) {
          ++f.BlocksSaved;
          Tally(f.SavedPerSecond, MsPerSecond, t);
          if (since >= 0)
            f.SavedDelays.Add(since);
          else
            ++f.SavedWithoutStart;
          if (TFileLog* log = FileLine(l.Name, line, t, false)) {
            log->Zeros = l.Value;
            log->SinceStart = since;
          }
        }
        break;
      }
      case TLineKind::BlockDropped:
        ++f.BlocksDropped;
        Tally(f.DroppedPerSecond, MsPerSecond, t);
        if (TFileLog* log = FileLine(l.Name, line, t, true))
          log->SinceStart = FHaveStart ? std::max<TTimeMs>(t - FLastStart, 0) : -1;
        break;
      case TLineKind::ThreadCreated:
        ++f.Workers;
        Tally(f.WorkerStartsPerSecond, MsPerSecond, t);
        FHaveStart = false;
        FLastDeviceError.clear();
        break;
      case TLineKind::DestroyingThread:
        FHaveStart = false;
        break;
      case TLineKind::AdcRestart:
        ++f.ConverterStarts;
        Tally(f.ConverterStartsPerSecond, MsPerSecond, t);
        FHaveStart = true;
        FLastStart = t;
        break;
      case TLineKind::SamplesLost:
        ++f.SamplesLostLines;
        if (l.Value > 0) f.SamplesLost += static_cast<std::uint64_t>(l.Value);
        Keep(f.SamplesLostList, t, l.Message);
        break;
      case TLineKind::WorkerStopped:
        ++f.WorkerErrors;
        FHaveStart = false;
        Keep(f.WorkerErrorList, t, l.Message);
        break;
      case TLineKind::DeviceError:
        FLastDeviceError.assign(l.Message);
        break;
      case TLineKind::CannotOpenDevice:
        ++f.DeviceOpenFailures;
        FHaveStart = false;
        Keep(f.DeviceOpenFailureList, t, l.Message, FLastDeviceError);
        FLastDeviceError.clear();
        break;
      case TLineKind::AdcError:
        ++f.ConverterErrors;
        break;
      default:
        break;
    }
  }

  for (std::size_t i = 0; i + 1 < kBefore; ++i) FPrevious[i] = FPrevious[i + 1];
  FPrevious[kBefore - 1] = line;
}
