// Each line to the model, then to the analyses.
#include "LogScan.h"

#include "LogVocabulary.h"
#include "Text.h"

namespace {

constexpr std::size_t kExampleChars = 120;

}  // namespace

TLogScan::TLogScan(std::unordered_set<std::string> wanted) : FFiles(FFigures, std::move(wanted)) {}

void TLogScan::Finish() {
  FStream.Finish();
  FFiles.Finish();
  FHunt.Finish();
  Settle(THuntModel::TFileOutcome::Written, nullptr);
  TLogFigures& f = FFigures;
  f.Bytes = FStream.Bytes();
  f.Lines = FStream.Lines();
  f.Overlong = FStream.Overlong();
  f.CutLastLine = FStream.CutLastLine();
  f.CutLastLineText = FStream.CutLastLineText();
  // The model's figures, and its clock and coverage, are the report's.
  static_cast<THuntFigures&>(f) = FHunt.Figures();
  f.HasTime = FHunt.HasLines();
  f.First = FHunt.First();
  f.Last = FHunt.Last();
  f.FirstStamp = FHunt.FirstStamp();
  f.LastStamp = FHunt.LastStamp();
  f.Clock = FHunt.Clock();
  f.Coverage = FHunt.Coverage();
  f.RateHz = FHunt.RateHz();
}

void TLogScan::Line(std::string_view line) {
  FFiles.Line(line);
  const TLogLine l = ParseLogLine(line);
  if (l.Event.Msg == TLogMsg::NotTheLogs || l.Event.Msg == TLogMsg::Unknown) {
    TExamples& skipped =
        l.Event.Msg == TLogMsg::NotTheLogs ? FFigures.NotTheLogs : FFigures.Unknown;
    skipped.Add("line " + std::to_string(FStream.Lines()) + ": " + Printable(line, kExampleChars));
    return;
  }
  Event(l, FHunt.Feed(l.Time, l.Event, FStream.Lines()), line);
}

// A line of the worker's, which the model has counted already.
void TLogScan::Event(const TLogLine& l, const THuntModel::TFed& fed, std::string_view line) {
  const TTimeMs t = fed.LogTime;
  Settle(fed.File, &l);
  FRing.Event(l.Event);
  FStarts.Event(l.Event.Msg, t);
  FTallier.Event(l.Event.Msg, t);
  FKeeper.Event(l);
  if (l.Event.Msg == TLogMsg::ZeroCountSaved || l.Event.Msg == TLogMsg::PartialDropped)
    FileLine(l, t, line);
}

// A line naming a block or drop file: it waits for the next line to tell whether its file was
// written; the folder's files are kept with their lines.
void TLogScan::FileLine(const TLogLine& l, TTimeMs t, std::string_view line) {
  const bool drop = l.Event.Msg == TLogMsg::PartialDropped;
  FFileLine.Drop = drop;
  FFileLine.Name.assign(LastPathComponent(l.Event.Text));
  FFileLine.Time = t;
  FFileLine.Since = FStarts.Since(t);
  FFileLine.Wanted = FFiles.Wanted(FFileLine.Name);
  FHaveFileLine = true;
  if (!FFileLine.Wanted) return;
  TFileLog& log =
      FFiles.Named(FFileLine.Name, l.Time, t, FStream.Lines(), line, FStream.Previous(), drop);
  log.SinceStart = FFileLine.Since;
  if (drop) return;
  log.Zeros = l.Event.Num[0];
  const TRingPlace place = FRing.Block();
  log.RingKnown = place.Known;
  log.RingStart = place.Start;
}

// The block or drop line before: the model has settled whether its file was written.
void TLogScan::Settle(THuntModel::TFileOutcome outcome, const TLogLine* failure) {
  if (!FHaveFileLine || outcome == THuntModel::TFileOutcome::None) return;
  FHaveFileLine = false;
  if (outcome == THuntModel::TFileOutcome::Failed) {
    if (failure) FKeeper.WriteFailed(*failure);
    return;
  }
  const TFileLine& l = FFileLine;
  FTallier.FileWritten(l.Drop, l.Time);
  if (!l.Drop) FStarts.Saved(l.Since);
  if (!l.Wanted) FFiles.Missing(l.Name, l.Drop);
}
