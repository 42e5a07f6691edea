// Each line of the worker's, counted and handed to the clock, the rate and the coverage.
#include "HuntModel.h"

// Decides the block or drop line held from the previous Feed, using the current line. It is a
// failure only when this line is WorkerStopped and the file its error text names is the held file.
// Otherwise the file counts as written or dropped. It does nothing when no line is held.
void THuntModel::SettleFile(const TLogEvent& event, TFed& fed) {
  if (!FFilePending) return;
  FFilePending = false;
  fed.SettledZeros = FFileZeros;
  fed.SettledStamp = FFileStamp;
  const std::string_view name = LastPathComponent(FFileName);
  // FFileName keeps its folder prefix, while NamedInError gives only the last component, so both
  // sides are compared by their last component; an empty name never counts as a match.
  if (event.Msg == TLogMsg::WorkerStopped && NamedInError(event.Text) == name && !name.empty()) {
    ++(FFileIsDrop ? FFigures.DropsWriteFailed : FFigures.BlocksWriteFailed);
    fed.File = TFileOutcome::Failed;
    fed.Settled = THuntEvent::BlockNotSaved;
  } else {
    ++(FFileIsDrop ? FFigures.BlocksDropped : FFigures.BlocksSaved);
    fed.File = TFileOutcome::Written;
    fed.Settled = FFileIsDrop ? THuntEvent::BlockDropped : THuntEvent::BlockSaved;
  }
  // The swap hands the name to fed without a copy and leaves FFileName with fed's former empty
  // string.
  fed.SettledFile.swap(FFileName);
}

// Each line is timed by the clock first, then settles the file line before it, then has its own
// kind counted. So the TFed it returns carries the settled event before the line's own.
THuntModel::TFed THuntModel::Feed(TTimeMs stamp, const TLogEvent& e, std::uint64_t line) {
  TFed fed;
  const std::size_t steps = FClock.Steps().size();
  const TTimeMs t = FClock.Next(stamp, e, line);
  // A new clock step means the stamps jumped, so the rate measurement is broken off rather than
  // spanning the jump.
  if (FClock.Steps().size() != steps) FRate.Break();
  fed.LogTime = t;
  // Only the first line sets First and FirstStamp; Last and LastStamp move with every line.
  if (!FHasLines) {
    FHasLines = true;
    FFirst = t;
    FFirstStamp = stamp;
  }
  FLast = t;
  FLastStamp = stamp;

  THuntFigures& f = FFigures;
  // The block or drop line before this one: its file was written unless this is the error that
  // names it.
  SettleFile(e, fed);

  switch (e.Msg) {
    case TLogMsg::Empty:
      // The framing of the life lines: it says nothing of a worker, and must not open one
      // before the first "*** THREAD CREATED.".
      break;
    case TLogMsg::ZeroCountOk:
      ++f.BlocksChecked;
      FCoverage.Line(t);
      break;
    case TLogMsg::ZeroCountNotSaved:
      ++f.BlocksChecked;
      ++f.BlocksNotSavedDiskFull;
      FCoverage.Line(t);
      fed.Event = THuntEvent::BlockNotSaved;
      break;
    // The file is not counted here; SettleFile counts it on the next line or at Finish. Only a
    // block adds to BlocksChecked, and a drop keeps -1 for its zeros.
    case TLogMsg::ZeroCountSaved:
    case TLogMsg::PartialDropped:
      if (e.Msg == TLogMsg::ZeroCountSaved) ++f.BlocksChecked;
      FFilePending = true;
      FFileIsDrop = e.Msg == TLogMsg::PartialDropped;
      FFileName.assign(e.Text);
      FFileZeros = FFileIsDrop ? -1 : e.Num[0];
      FFileStamp = stamp;
      FCoverage.Line(t);
      break;
    case TLogMsg::PartialNotSaved:
      ++f.DropsNotSavedDiskFull;
      FCoverage.Line(t);
      fed.Event = THuntEvent::BlockNotSaved;
      break;
    case TLogMsg::ThreadCreated:
      ++f.Workers;
      FCoverage.Created(t);
      FRate.Break();
      break;
    case TLogMsg::DestroyingThread:
      FCoverage.Destroyed(t);
      break;
    case TLogMsg::AdcRestart:
      ++f.ConverterStarts;
      FCoverage.ConverterStart(t);
      FRate.Break();
      break;
    case TLogMsg::DataRead:
      // A negative count is left out of SamplesRead, but the rate is still given it as read.
      if (e.Num[2] > 0) f.SamplesRead += static_cast<std::uint64_t>(e.Num[2]);
      FCoverage.Read(t);
      FRate.Read(t, e.Num[2]);
      break;
    case TLogMsg::LostOverrun:
    case TLogMsg::LostStalledWrite:
    case TLogMsg::LostHeldUp:
    case TLogMsg::LostSkipped:
    case TLogMsg::LostBeforeRestart:
    case TLogMsg::LostBeforeStop:
    case TLogMsg::LostOther: {
      ++f.SamplesLostLines;
      TLostTally& by = f.LostBy[static_cast<std::size_t>(LostWhyOf(e.Msg))];
      ++by.Lines;
      const std::int64_t samples = e.Num[0];
      // A count below one, such as the -1 of a LostOther line with no number, still counts its
      // line but adds no samples.
      if (samples > 0) {
        f.SamplesLost += static_cast<std::uint64_t>(samples);
        by.Samples += static_cast<std::uint64_t>(samples);
      }
      // Losses of the Unread cause go to the coverage as unread time; every other cause goes as
      // samples lost at the present rate.
      if (LostWhyOf(e.Msg) == TLostWhy::Unread)
        FCoverage.Unread(t);
      else
        FCoverage.Lost(t, samples, FRate.Hz());
      FRate.Break();
      fed.Event = THuntEvent::SamplesLost;
      break;
    }
    case TLogMsg::WorkerStopped:
      ++f.WorkerErrors;
      FCoverage.Ended(t);
      break;
    case TLogMsg::GaveUpSilent:
    case TLogMsg::GaveUpNotRestarted:
    case TLogMsg::GaveUpOther:
      ++f.WorkersGivenUp;
      FCoverage.Ended(t);
      break;
    case TLogMsg::CannotOpenDevice:
      ++f.DeviceOpenFailures;
      FCoverage.Ended(t);
      break;
    case TLogMsg::ConverterSilent:
      ++f.SilentLines;
      FCoverage.Silent(t, e.Num[0]);
      FRate.Break();
      fed.Event = THuntEvent::ConverterSilent;
      break;
    case TLogMsg::WritingAgain:
      FCoverage.WritingAgain(t);
      FRate.Break();
      fed.Event = THuntEvent::ConverterWriting;
      break;
    case TLogMsg::SilenceRestart:
      ++f.WatchdogRestarts;
      FCoverage.Line(t);
      break;
    case TLogMsg::MachineSlept:
      ++f.Sleeps;
      FCoverage.Slept(t, e.Num[0]);
      FRate.Break();
      break;
    case TLogMsg::AdcStartErrors:
    case TLogMsg::AdcStartException:
      ++f.ConverterErrors;
      FCoverage.StartFailed(t);
      break;
    case TLogMsg::AdcStopError:
    case TLogMsg::AdcStopException:
      ++f.ConverterErrors;
      FCoverage.Line(t);
      break;
    case TLogMsg::RingRefused:
      ++f.RingsRefused;
      FCoverage.StartFailed(t);
      break;
    case TLogMsg::DiskNearlyFull:
      ++f.DiskFullMarks;
      f.DiskNearlyFull = true;
      FCoverage.Line(t);
      fed.Event = THuntEvent::DiskNearlyFull;
      break;
    case TLogMsg::DiskRoomAgain:
      ++f.DiskRoomMarks;
      f.DiskNearlyFull = false;
      FCoverage.Line(t);
      fed.Event = THuntEvent::DiskRoom;
      break;
    case TLogMsg::FlushBehind:
      // The worker went on watching; only its writes were slow to reach stable storage.
      ++f.FlushBehindLines;
      FCoverage.Line(t);
      fed.Event = THuntEvent::FlushBehind;
      break;
    default:
      FCoverage.Line(t);
      break;
  }
  return fed;
}

// The TFed filled here is local and dropped: it only settles a held file line before the last hunt
// ends.
void THuntModel::Finish() {
  TFed fed;
  SettleFile(TLogEvent{}, fed);
  FCoverage.Finish();
}

THuntFigures THuntModel::Figures() const {
  THuntFigures f = FFigures;
  // A held file line is counted as written here without being settled, which is what Finish will
  // do unless the next line is the error that names it.
  if (FFilePending) ++(FFileIsDrop ? f.BlocksDropped : f.BlocksSaved);
  return f;
}

TCoverage THuntModel::CoverageAt(TTimeMs nowStamp) const {
  // The stamp is turned into log time with the clock's present offset before the coverage is
  // peeked.
  return FCoverage.Peek(nowStamp + FClock.Offset());
}

// stamp is left untouched when no silence is going on; otherwise the silence's start in log time
// is turned back into a stamp.
bool THuntModel::SilentSince(TTimeMs& stamp) const {
  TTimeMs since = 0;
  if (!FCoverage.SilentNow(since)) return false;
  stamp = FClock.StampOf(since);
  return true;
}
